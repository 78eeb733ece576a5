// The manual window through its controls: paging through a topic with gaps and missing
// pictures, hiding on an empty topic, and in authoring mode adding, deleting, saving and the
// topic list. Screenshots go to the build's artefacts.

#include "engine/durablefile.h"
#include "manual/formhelp.h"
#include "manual/rtf.h"
#include "support/testenv.h"
#include "support/testnodes.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives the manual window as a user would, through clicks, typed keys and its combo box, and
// checks it against the page files it reads and writes in the manual folder. Each page is written
// as RTF text plus a JPEG in one solid colour, so a page number can be read back from a picture's
// centre colour. FileText and FilePicture read the files, while Shown, ShownPicture and Buttons
// read the window. Each test gets a fresh TTestEnv in init, and cleanup destroys the form before
// that environment. Authoring tests pass the scripted Prompt, so questions are answered and
// recorded without dialogs.
const QString Topic = u"Vložení nového papíru"_s;

// Wraps the text in a one-run RTF document at 28 half-points. It calls first() on the new
// document's paragraphs, so it relies on a fresh TDocument already holding one paragraph.
QByteArray PageText(const QString& text) {
    Rtf::TDocument doc;
    Rtf::TRun run;
    run.Text = text;
    run.HalfPoints = 28;
    doc.Paragraphs.first().Append(run);
    return Rtf::Compose(doc);
}

// Builds an 80 × 60 picture in a single colour, saved at quality 95 so that after compression the
// centre pixel stays near that colour for ColorPage to match.
QByteArray Jpeg(QColor color) {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// The colours that tell the pages' pictures apart.
QColor PageColor(int n) {
    static const QList<QColor> colors = {Qt::red,    Qt::green,   Qt::blue,
                                         Qt::yellow, Qt::magenta, Qt::cyan};
    // Pages past six wrap around: page 7 gives (7 - 1) % 6 = 0, which is red, the same as page 1.
    // n must be at least 1, because n = 0 would give index -1.
    return colors.at((n - 1) % colors.size());
}

// Typing as the keyboard does, also letters beyond ASCII.
void Type(QWidget* w, const QString& text) {
    // Each character goes as key text with Key_unknown, so letters such as 'ž' reach the widget as
    // typed input rather than as a key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void SaveShot(QWidget* w, const QString& name) {
    // With the variable unset, the folder becomes "/artifacts" at the root.
    const QString dir = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts"_s;
    QDir().mkpath(dir);
    w->grab().save(dir + u"/"_s + name + u".png"_s);
}

} // namespace

class TstFormHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestEnv> Env;
    TScriptedPrompt Prompt;
    std::unique_ptr<TFormHelp> Form;

    // For example, topic "A", page 3 and ".rtf" give Folder()/A.3.rtf.
    static QString PageFile(const QString& topic, int n, const QString& extension) {
        return TFormHelp::Folder() + u'/' + topic + u'.' + QString::number(n) + extension;
    }
    // Page n: "Strana n" and a picture in the page's colour, each when asked for.
    static void WritePage(const QString& topic, int n, bool text = true, bool picture = true) {
        // A failing QVERIFY here returns from this helper only; the failure is still recorded for
        // the running test.
        QDir().mkpath(TFormHelp::Folder());
        if (text)
            QVERIFY(
                WriteFileDurably(PageFile(topic, n, u".rtf"_s), PageText(u"Strana %1"_s.arg(n))));
        if (picture)
            QVERIFY(WriteFileDurably(PageFile(topic, n, u".jpg"_s), Jpeg(PageColor(n))));
    }
    static QString FileText(const QString& topic, int n) {
        bool ok = false;
        const QByteArray bytes = ReadWholeFile(PageFile(topic, n, u".rtf"_s), &ok);
        return ok ? Rtf::Parse(bytes).PlainText() : u"<none>"_s;
    }
    // The colour nearest to the picture file's centre among the pages' colours, 0 for none.
    static int FilePicture(const QString& topic, int n) {
        const QImage image(PageFile(topic, n, u".jpg"_s));
        // Gives 0 when the file is missing or unreadable, and -1 when the centre colour matches no
        // page colour.
        return image.isNull() ? 0 : ColorPage(image.pixelColor(image.rect().center()));
    }
    static int ColorPage(QColor c) {
        // Sums the three channel differences and takes the first page under 60. For example, a
        // pixel (250, 3, 2) against red (255, 0, 0) gives 5 + 3 + 2 = 10, so page 1.
        for (int n = 1; n <= 6; ++n) {
            const QColor p = PageColor(n);
            if (qAbs(p.red() - c.red()) + qAbs(p.green() - c.green()) + qAbs(p.blue() - c.blue()) <
                60)
                return n;
        }
        return -1;
    }
    // The page colour of the picture on show, 0 when it is hidden.
    int ShownPicture() const {
        // A page without a picture is expected to hide the label, and that reads here as 0.
        if (Form->Obrazek->isHidden())
            return 0;
        const QImage image = Form->Obrazek->pixmap().toImage();
        return ColorPage(image.pixelColor(image.rect().center()));
    }
    QString Shown() const { return Form->Editor->toPlainText(); }
    // Enabled flags of back, forward, picture and delete as a four-character string; on page 1 of
    // 4 it reads "0111".
    QString Buttons() const {
        QString s;
        for (QPushButton* b : {Form->BtVzad, Form->BtVpred, Form->BtPicture, Form->BtDel})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }
    void BuildAuthoring() {
        // Passing the scripted Prompt makes every question the window asks land in Prompt.Asked
        // and be answered by Prompt.Answer.
        Form = std::make_unique<TFormHelp>(TFormHelp::TMode::Authoring, nullptr, &Prompt);
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Chooses a topic in the combo box as the author does, with the keyboard.
    void ChooseTopic(const QString& name) {
        // The topic must already be in the list; otherwise the QVERIFY stops here, before a key
        // loop that could never reach index -1.
        const int index = Form->EditNazev->findText(name);
        QVERIFY(index >= 0);
        Form->EditNazev->setFocus();
        // Each arrow key moves the current index one step toward the wanted one, so the switch
        // goes through the combo box's own key handling.
        while (Form->EditNazev->currentIndex() != index)
            QTest::keyClick(Form->EditNazev,
                            Form->EditNazev->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    // A picture file the author picks.
    QString PictureFile(int colorPage) {
        // Written once per colour inside the test environment, outside the manual folder, so the
        // window has to take the picture from elsewhere.
        const QString path = Env->Path() + u"/chosen%1.jpg"_s.arg(colorPage);
        if (!QFileInfo::exists(path))
            WriteFileDurably(path, Jpeg(PageColor(colorPage)));
        return path;
    }

private slots:
    void init() {
        // A fresh environment for every test, so page files from one test never show up in the
        // next.
        Env = std::make_unique<TTestEnv>();
        Prompt = TScriptedPrompt();
    }
    void cleanup() {
        // The window goes first, while the environment it was built in still exists.
        Form.reset();
        Env.reset();
    }

    void viewingPagesWithGaps() {
        // Pages 1, 2 and 4 exist: the count follows the highest number, 4, and page 3 is shown
        // empty.
        WritePage(Topic, 1);
        WritePage(Topic, 2, true, false); // text without a picture
        WritePage(Topic, 4);
        // Its files are named "<Topic>.B.7", so they begin with the topic's name; if they were
        // taken as its pages, the count would read 7 instead of 4.
        WritePage(u"Vložení nového papíru.B"_s, 7); // another topic that begins alike
        Form = std::make_unique<TFormHelp>(TFormHelp::TMode::Viewing);
        // In viewing mode the window stays hidden, with no topic, until OpenTopic.
        QVERIFY(Form->isHidden());
        QCOMPARE(Form->LPocet->text(), u"0/0"_s);
        QVERIFY(!Form->HoldTopic());
        QVERIFY(Form->Editor->isReadOnly());
        QVERIFY(Form->Editace->isHidden());
        QCOMPARE(Form->windowTitle(), u"Nápověda"_s);

        Form->OpenTopic(Topic);
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QCOMPARE(Form->LNazev->text(), Topic);
        QCOMPARE(Form->PageCount(), 4);
        QCOMPARE(Form->LPocet->text(), u"1/4"_s);
        QCOMPARE(Shown(), u"Strana 1"_s);
        QCOMPARE(ShownPicture(), 1);
        // Back is off on the first page; forward, picture and delete are on.
        QCOMPARE(Buttons(), u"0111"_s);
        QCOMPARE(Form->Editor->font().pointSize(), 16);
        SaveShot(Form.get(), u"manual-viewing"_s);

        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        QCOMPARE(Form->LPocet->text(), u"2/4"_s);
        QCOMPARE(Shown(), u"Strana 2"_s);
        // Page 2 has text but no picture, so the picture is hidden.
        QCOMPARE(ShownPicture(), 0);
        QCOMPARE(Buttons(), u"1111"_s);
        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        QCOMPARE(Form->LPocet->text(), u"3/4"_s);
        // Page 3 has no files at all and shows empty text.
        QCOMPARE(Shown(), QString());
        QCOMPARE(ShownPicture(), 0);
        SaveShot(Form.get(), u"manual-viewing-empty-page"_s);
        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        QCOMPARE(Shown(), u"Strana 4"_s);
        QCOMPARE(ShownPicture(), 4);
        // On the last page forward is off, so the string reads "1011".
        QCOMPARE(Buttons(), u"1011"_s);
        QTest::mouseClick(Form->BtVzad, Qt::LeftButton);
        QCOMPARE(Form->LPocet->text(), u"3/4"_s);
        QVERIFY(Form->Saved());

        // Reopening starts at page 1; "Konec" hides the window.
        Form->OpenTopic(Topic);
        QCOMPARE(Form->LPocet->text(), u"1/4"_s);
        QTest::mouseClick(Form->BtKonec, Qt::LeftButton);
        QVERIFY(Form->isHidden());
    }

    void viewingTopicsWithoutPages() {
        WritePage(u"Jediná"_s, 1);
        // Names whose page part is no page number are not pages.
        QVERIFY(WriteFileDurably(PageFile(u"Jediná"_s, 0, u".rtf"_s), PageText(u"0"_s)));
        QVERIFY(WriteFileDurably(TFormHelp::Folder() + u"/Jediná.x.rtf"_s, PageText(u"x"_s)));
        Form = std::make_unique<TFormHelp>(TFormHelp::TMode::Viewing);
        Form->OpenTopic(u"Jediná"_s);
        // Neither of the two extra files counts, so the counter stays at 1/1 and both back and
        // forward are off.
        QCOMPARE(Form->LPocet->text(), u"1/1"_s);
        QCOMPARE(Buttons(), u"0011"_s);

        // An empty name hides the window and leaves no page.
        Form->OpenTopic(QString());
        QVERIFY(Form->isHidden());
        QCOMPARE(Form->LPocet->text(), u"0/0"_s);
        QCOMPARE(Form->Topic(), QString());

        // A topic without files is shown without a page.
        Form->OpenTopic(u"Neznámá"_s);
        QVERIFY(Form->isVisible());
        QCOMPARE(Form->LPocet->text(), u"0/0"_s);
        // Without a page every button is off, delete and picture included.
        QCOMPARE(Buttons(), u"0000"_s);
        QCOMPARE(Shown(), QString());
    }

    void managerInterface() {
        Form = std::make_unique<TFormHelp>(TFormHelp::TMode::Viewing);
        // Checked through the interface the rest of the program uses, not through the form's own
        // members.
        IManualTopics& manual = *Form;
        QVERIFY(!manual.HoldTopic());
        manual.SetHoldTopic(true);
        QVERIFY(manual.HoldTopic());
        manual.OpenTopic(u"Tiskárna je přehřátá"_s);
        QVERIFY(manual.IsShown());
        QCOMPARE(manual.Topic(), u"Tiskárna je přehřátá"_s);
        manual.MoveFrameTo(QPoint(12, 34));
        QCOMPARE(manual.FrameRect().topLeft(), QPoint(12, 34));
        QVERIFY(manual.FrameRect().width() >= 360 + 380);
    }

    void authoringAddsAfterTheShownPage() {
        for (int n = 1; n <= 4; ++n)
            WritePage(Topic, n);
        BuildAuthoring();
        // Authoring mode swaps the topic label for the editable combo box and makes the editor
        // writable.
        QVERIFY(!Form->Editor->isReadOnly());
        QVERIFY(Form->Editace->isVisible());
        QVERIFY(Form->EditNazev->isVisible());
        QVERIFY(Form->LNazev->isHidden());
        ChooseTopic(Topic);
        QCOMPARE(Form->LPocet->text(), u"1/4"_s);
        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);

        // A cancelled choice adds nothing.
        Form->ChoosePicture = [] { return QString(); };
        // An empty path from ChoosePicture is taken as a cancel, so the counter stays at 2/4.
        QTest::mouseClick(Form->BtAdd, Qt::LeftButton);
        QCOMPARE(Form->LPocet->text(), u"2/4"_s);

        Form->ChoosePicture = [this] { return PictureFile(6); };
        QTest::mouseClick(Form->BtAdd, Qt::LeftButton);
        // The page is added after shown page 2: the new page becomes page 3 and is shown, and the
        // total grows from 4 to 5.
        QCOMPARE(Form->LPocet->text(), u"3/5"_s);
        QCOMPARE(Shown(), QString());
        QCOMPARE(ShownPicture(), 6);
        // Adding writes the files at once, so nothing is left unsaved.
        QVERIFY(Form->Saved());
        // Pages 3 and 4 moved to 4 and 5, text and picture each; the new page is 3.
        const QList<QString> texts = {u"Strana 1"_s, u"Strana 2"_s, QString(), u"Strana 3"_s,
                                      u"Strana 4"_s};
        const QList<int> pictures = {1, 2, 6, 3, 4};
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(FileText(Topic, n), texts[n - 1]);
            QCOMPARE(FilePicture(Topic, n), pictures[n - 1]);
        }
        // No page 6 appears, so each file moved once rather than being copied.
        QVERIFY(!QFileInfo::exists(PageFile(Topic, 6, u".rtf"_s)));
        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        QCOMPARE(Shown(), u"Strana 3"_s);
        QCOMPARE(ShownPicture(), 3);
    }

    void authoringAddsIntoAGap() {
        WritePage(Topic, 1);
        WritePage(Topic, 3);
        BuildAuthoring();
        ChooseTopic(Topic);
        Form->ChoosePicture = [this] { return PictureFile(5); };
        QTest::mouseClick(Form->BtAdd, Qt::LeftButton);
        // Pages 1 and 3 existed, giving a count of 3; adding after page 1 makes the new page 2 and
        // the count 4.
        QCOMPARE(Form->LPocet->text(), u"2/4"_s);
        // The empty page 2 moved to 3 and stays empty: no file of the old page 3 takes it.
        QCOMPARE(FileText(Topic, 3), u"<none>"_s);
        QCOMPARE(FilePicture(Topic, 3), 0);
        QCOMPARE(FileText(Topic, 4), u"Strana 3"_s);
        QCOMPARE(FilePicture(Topic, 2), 5);
    }

    void authoringDeletes_data() {
        // Each row gives the page to delete and the prompt's answer, then the expected counter,
        // the shown text and the remaining page texts in order.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("page 2 of 4") << 2 << true << u"2/3"_s << u"Strana 3"_s
                                     << QStringList{u"Strana 1"_s, u"Strana 3"_s, u"Strana 4"_s};
        // Deleting the last of four pages shows the new last page, 3 of 3.
        QTest::newRow("the last page") << 4 << true << u"3/3"_s << u"Strana 3"_s
                                       << QStringList{u"Strana 1"_s, u"Strana 2"_s, u"Strana 3"_s};
        QTest::newRow("answered No")
            << 2 << false << u"2/4"_s << u"Strana 2"_s
            << QStringList{u"Strana 1"_s, u"Strana 2"_s, u"Strana 3"_s, u"Strana 4"_s};
    }
    void authoringDeletes() {
        QFETCH(int, page);
        QFETCH(bool, yes);
        QFETCH(QString, counter);
        QFETCH(QString, shown);
        QFETCH(QStringList, files);
        for (int n = 1; n <= 4; ++n)
            WritePage(Topic, n);
        BuildAuthoring();
        ChooseTopic(Topic);
        // ChooseTopic leaves page 1 shown, so forward is clicked until the wanted page appears.
        while (Form->Page() < page)
            QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        Prompt.Answer = yes;
        QTest::mouseClick(Form->BtDel, Qt::LeftButton);
        // The confirmation is asked exactly once, whether the answer is Yes or No.
        QCOMPARE(Prompt.Asked, QStringList{u"Chcete smazat list kapitoly?"_s});
        QCOMPARE(Form->LPocet->text(), counter);
        QCOMPARE(Shown(), shown);
        // Pages 1 to 5 are checked, so a leftover page past the new end is caught.
        for (int n = 1; n <= 5; ++n) {
            const bool exists = n <= files.size();
            QCOMPARE(FileText(Topic, n), exists ? files[n - 1] : u"<none>"_s);
            // Each picture went with its text.
            if (exists)
                QCOMPARE(FilePicture(Topic, n), files[n - 1].mid(7).toInt());
            else
                QCOMPARE(FilePicture(Topic, n), 0);
        }
    }

    void authoringDeletesTheOnlyPage() {
        WritePage(Topic, 1);
        BuildAuthoring();
        ChooseTopic(Topic);
        // With a single page, back and forward are off while picture and delete are on.
        QCOMPARE(Buttons(), u"0011"_s);
        QTest::mouseClick(Form->BtDel, Qt::LeftButton);
        QCOMPARE(Form->LPocet->text(), u"0/0"_s);
        QCOMPARE(Buttons(), u"0000"_s);
        QCOMPARE(Shown(), QString());
        QCOMPARE(ShownPicture(), 0);
        // Both of the page's files are removed, leaving the manual folder with no file.
        QVERIFY(QDir(TFormHelp::Folder()).entryList(QDir::Files).isEmpty());
    }

    void authoringUnsavedAndSaved() {
        WritePage(Topic, 1);
        WritePage(Topic, 2, true, false);
        BuildAuthoring();
        ChooseTopic(Topic);
        // The window colour before any edit, for comparison once saving turns it back.
        const QColor normal = Form->palette().color(QPalette::Window);
        QVERIFY(Form->Saved());
        QVERIFY(!Form->BtSave->isEnabled());

        // Typing makes the page unsaved: the window turns red and "Ulož" is enabled.
        Form->Editor->setFocus();
        Form->Editor->moveCursor(QTextCursor::End);
        Type(Form->Editor, u" a víc"_s);
        // Typing alone marks the page unsaved; nothing has been written yet.
        QVERIFY(!Form->Saved());
        QCOMPARE(Form->palette().color(QPalette::Window), QColor(Qt::red));
        QVERIFY(Form->BtSave->isEnabled());
        SaveShot(Form.get(), u"manual-authoring-unsaved"_s);
        QTest::mouseClick(Form->BtSave, Qt::LeftButton);
        QVERIFY(Form->Saved());
        QCOMPARE(Form->palette().color(QPalette::Window), normal);
        QVERIFY(!Form->BtSave->isEnabled());
        // The typed text follows the page's own text, because the cursor was moved to the end
        // first.
        QCOMPARE(FileText(Topic, 1), u"Strana 1 a víc"_s);
        SaveShot(Form.get(), u"manual-authoring-saved"_s);

        // A new picture for the page without one: unsaved until saved, then in its file.
        QTest::mouseClick(Form->BtVpred, Qt::LeftButton);
        QCOMPARE(ShownPicture(), 0);
        Form->ChoosePicture = [this] { return PictureFile(3); };
        QTest::mouseClick(Form->BtPicture, Qt::LeftButton);
        QCOMPARE(ShownPicture(), 3);
        QVERIFY(!Form->Saved());
        // Until it is saved, the new picture exists only in the window; page 2 still has no .jpg
        // file.
        QCOMPARE(FilePicture(Topic, 2), 0);
        QTest::mouseClick(Form->BtSave, Qt::LeftButton);
        QCOMPARE(FilePicture(Topic, 2), 3);
        // Saving the picture leaves the page's text as it was.
        QCOMPARE(FileText(Topic, 2), u"Strana 2"_s);

        // Leaving and coming back loads what was saved.
        QTest::mouseClick(Form->BtVzad, Qt::LeftButton);
        QCOMPARE(Shown(), u"Strana 1 a víc"_s);
        // Moving to another page reloads page 1 from its file.
        QVERIFY(Form->Saved());
    }

    void authoringFormatsWithKeys() {
        BuildAuthoring();
        // The topic name is typed straight into the combo box while no files exist, so saving
        // creates page 1.
        Form->EditNazev->setEditText(Topic);
        Form->Editor->setFocus();
        Type(Form->Editor, u"a "_s);
        QTest::keyClick(Form->Editor, Qt::Key_B, Qt::ControlModifier);
        Type(Form->Editor, u"tučně"_s);
        QTest::keyClick(Form->Editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(Form->Editor, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(Form->Editor, Qt::Key_Plus, Qt::ControlModifier);
        Type(Form->Editor, u" větší"_s);
        QTest::mouseClick(Form->BtSave, Qt::LeftButton);
        const Rtf::TDocument saved = Rtf::Parse(ReadWholeFile(PageFile(Topic, 1, u".rtf"_s)));
        QCOMPARE(saved.Paragraphs.size(), 1);
        const QList<Rtf::TRun> runs = saved.Paragraphs.first().Runs;
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].Text, u"a "_s);
        QVERIFY(!runs[0].Bold);
        QCOMPARE(runs[0].HalfPoints, 32); // the editor's 16 points
        QCOMPARE(runs[1].Text, u"tučně"_s);
        QVERIFY(runs[1].Bold);
        QCOMPARE(runs[2].Text, u" větší"_s);
        QVERIFY(!runs[2].Bold && runs[2].Italic);
        // 36 half-points is 18 points, up from the editor's 16.
        QCOMPARE(runs[2].HalfPoints, 36);
    }

    void authoringTopicList() {
        // Four topics are written in unsorted order, one with a lower-case initial and one
        // starting with 'Č'.
        for (const QString& name : {u"Zvonek"_s, u"Čištění"_s, u"Alarm"_s, u"cesta"_s})
            WritePage(name, 1, true, false);
        // A second page of "Alarm" must not list that topic twice.
        WritePage(u"Alarm"_s, 2, true, false);
        BuildAuthoring();
        QStringList items;
        for (int i = 0; i < Form->EditNazev->count(); ++i)
            items << Form->EditNazev->itemText(i);
        // Sorted without regard to case, with 'Č' after 'c': cesta comes before Čištění, and Alarm
        // appears once.
        QCOMPARE(items, QStringList({u"Alarm"_s, u"cesta"_s, u"Čištění"_s, u"Zvonek"_s}));

        // A new topic: its name typed, its first page written and saved.
        Form->EditNazev->setFocus();
        // Selecting all first makes the typed name replace the current text.
        Form->EditNazev->lineEdit()->selectAll();
        Type(Form->EditNazev, u"Baterie"_s);
        Form->Editor->setFocus();
        Type(Form->Editor, u"Vyměňte baterii."_s);
        QTest::mouseClick(Form->BtSave, Qt::LeftButton);
        QCOMPARE(FileText(u"Baterie"_s, 1), u"Vyměňte baterii."_s);
        QCOMPARE(Form->LPocet->text(), u"1/1"_s);
        // After saving, the new topic is in the list, sorted between Alarm and cesta at index 1,
        // and the count grows from 4 to 5.
        QCOMPARE(Form->EditNazev->itemText(1), u"Baterie"_s);
        QCOMPARE(Form->EditNazev->count(), 5);

        // Choosing another topic opens it.
        ChooseTopic(u"Alarm"_s);
        // Alarm has two pages, so the counter reads 1/2.
        QCOMPARE(Form->LPocet->text(), u"1/2"_s);
        QCOMPARE(Shown(), u"Strana 1"_s);
    }

    void authoringRefusesNamesOutsideTheFolder() {
        BuildAuthoring();
        // The ".." leads out of the manual folder; the mimo.1.rtf checked below is where such a
        // page would land.
        Form->EditNazev->setEditText(u"../mimo"_s);
        Form->Editor->setFocus();
        Type(Form->Editor, u"text"_s);
        QTest::mouseClick(Form->BtSave, Qt::LeftButton);
        // The refusal is one message to the author, and the page stays unsaved.
        QCOMPARE(Prompt.Asked.size(), 1);
        QVERIFY(!Form->Saved());
        QVERIFY(!QFileInfo::exists(ProgramFolder() + u"/mimo.1.rtf"_s));
        QVERIFY(QDir(TFormHelp::Folder()).entryList(QDir::Files).isEmpty());
    }

    // A name typed over the shown topic that leads out of the folder deletes nothing there,
    // nor any page of the topic.
    void authoringDeleteRefusesNamesOutsideTheFolder() {
        WritePage(Topic, 1);
        WritePage(Topic, 2);
        // These files sit where page 1 of "../mimo" would resolve, so a delete through that name
        // would remove them.
        const QString outside = ProgramFolder() + u"/mimo.1"_s;
        QVERIFY(WriteFileDurably(outside + u".rtf"_s, "{\\rtf1 mimo}"));
        QVERIFY(WriteFileDurably(outside + u".jpg"_s, Jpeg(PageColor(1))));
        BuildAuthoring();
        ChooseTopic(Topic);
        QCOMPARE(Form->LPocet->text(), u"1/2"_s);
        Form->EditNazev->setFocus();
        // Ctrl+A selects the shown topic's name, so the typed name replaces it.
        QTest::keyClick(Form->EditNazev, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Form->EditNazev, u"../mimo"_s);
        QCOMPARE(Form->EditNazev->currentText(), u"../mimo"_s);
        Prompt.Answer = true;
        QTest::mouseClick(Form->BtDel, Qt::LeftButton);
        QCOMPARE(Prompt.Asked.size(), 1);
        // The only question asked is the one about the name, so the delete confirmation is never
        // reached even though Answer is Yes.
        QVERIFY2(Prompt.Asked.first().startsWith(u"Zadejte název kapitoly"_s),
                 qPrintable(Prompt.Asked.first()));
        QVERIFY(QFileInfo::exists(outside + u".rtf"_s));
        QVERIFY(QFileInfo::exists(outside + u".jpg"_s));
        QCOMPARE(FileText(Topic, 1), u"Strana 1"_s);
        QCOMPARE(FileText(Topic, 2), u"Strana 2"_s);
        // The window stays on the topic it showed, at page 1 of 2.
        QCOMPARE(Form->LPocet->text(), u"1/2"_s);
    }
};

QTEST_MAIN(TstFormHelp)
#include "tst_formhelp.moc"
