// The pages that ship with the program: one topic for every printer state that opens one, each
// page with its text and drawing; their copy into the program folder on first start, which
// never brings back or overwrites a topic the surgery has; and where the program opens the
// manual and the About box.

#include "app/wiring.h"
#include "engine/durablefile.h"
#include "engine/editors/formsetup.h"
#include "engine/setuptree.h"
#include "manual/formabout.h"
#include "manual/formhelp.h"
#include "manual/rtf.h"
#include "operator/formmainlobrana.h"
#include "support/testenv.h"
#include "support/testnodes.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the manual topics shipped in the build's assets, located under the build folder, and what
// the program does with them. Each shipped page's text and drawing are checked, then how the
// viewing window shows them once PrepareProgramFolder has installed them. The first-start copy is
// checked to skip a topic the program folder already has and not to restore pages deleted later.
// The tray menu must build the manual and About windows on first use and reuse them, and the setup
// button must open a single authoring window.
QString ShippedFolder() {
    return qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/assets/Návody"_s;
}

// Counts pages from 1 up to the first missing .rtf file; with files 1, 2 and 4 it returns 2.
int ShippedPages(const QString& topic) {
    int pages = 0;
    while (QFileInfo::exists(u"%1/%2.%3.rtf"_s.arg(ShippedFolder(), topic).arg(pages + 1)))
        ++pages;
    return pages;
}

void SaveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts"_s;
    QDir().mkpath(dir);
    w->grab().save(dir + u"/"_s + name + u".png"_s);
}

} // namespace

class TstManualPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestEnv> Env;

private slots:
    void init() { Env = std::make_unique<TTestEnv>(); }
    void cleanup() {
        // Unset after each test, so the extra assets folder from firstStartCopiesWholeTopics never
        // reaches a later PrepareProgramFolder.
        qunsetenv("LOBRANA_ASSETS");
        Env.reset();
    }

    // One row per topic, named by its UTF-8 bytes so the Czech names keep their letters.
    void shippedTopics_data() {
        QTest::addColumn<QString>("topic");
        for (const QString& topic :
             {u"Obsah"_s, u"Obstarejte si další roli papíru"_s, u"Vložení nového papíru"_s,
              u"Tiskárna je nedostupná"_s, u"Tiskárna je přehřátá"_s,
              u"Ořezávač papíru se zasekl"_s, u"Hlava tiskárny je zvednutá"_s})
            QTest::newRow(topic.toUtf8().constData()) << topic;
    }
    void shippedTopics() {
        QFETCH(QString, topic);
        const int pages = ShippedPages(topic);
        // At least two pages per topic; a topic whose page 1 is missing counts as 0 and fails
        // here.
        QVERIFY2(pages >= 2, qPrintable(topic));
        for (int n = 1; n <= pages; ++n) {
            const QString stem = u"%1/%2.%3"_s.arg(ShippedFolder(), topic).arg(n);
            const QByteArray rtf = ReadWholeFile(stem + u".rtf"_s);
            const Rtf::TDocument text = Rtf::Parse(rtf);
            // A bold heading and at least one line of steps, read back as written.
            QVERIFY(text.Paragraphs.size() >= 2);
            QVERIFY(text.Paragraphs.first().Runs.first().Bold);
            QVERIFY(text.PlainText().size() > 40);
            // Composing what was parsed must give back the file's exact bytes.
            QCOMPARE(Rtf::Compose(text), rtf);
            // A drawing: not blank, with dark lines.
            const QImage picture(stem + u".jpg"_s);
            QCOMPARE(picture.size(), QSize(720, 540));
            // Samples every fourth pixel both ways, 180 × 135 = 24300 points on a 720 × 540
            // picture, and needs more than 200 of them with grey below 80.
            int dark = 0;
            for (int y = 0; y < picture.height(); y += 4)
                for (int x = 0; x < picture.width(); x += 4)
                    dark += qGray(picture.pixel(x, y)) < 80;
            QVERIFY2(dark > 200, qPrintable(stem));
        }

        // Installed on first start and shown by the viewing window with its picture.
        QVERIFY(PrepareProgramFolder());
        TFormHelp form(TFormHelp::TMode::Viewing);
        form.OpenTopic(topic);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.PageCount(), pages);
        QVERIFY(form.Obrazek->isVisible());
        QVERIFY(form.Editor->toPlainText().size() > 40);
        // Takes a screenshot of each page, then clicks forward.
        for (int n = 1; n <= pages; ++n) {
            SaveShot(&form, u"manual-%1-%2"_s.arg(topic).arg(n));
            QTest::mouseClick(form.BtVpred, Qt::LeftButton);
        }
    }

    void firstStartCopiesWholeTopics() {
        const QString home = ProgramFolder();
        const QString topic = u"Vložení nového papíru"_s;
        QVERIFY(ShippedPages(topic) >= 3);
        // The surgery has rewritten the topic down to two pages, and removed another topic's
        // last page.
        QDir().mkpath(home + u"/Návody"_s);
        // The surgery's own text for pages 1 and 2 of a topic that ships with at least three
        // pages.
        const QByteArray own = "{\\rtf1 Na\\'9ae vlastn\\'ed str\\'e1nka\\par}";
        QVERIFY(WriteFileDurably(u"%1/Návody/%2.1.rtf"_s.arg(home, topic), own));
        QVERIFY(WriteFileDurably(u"%1/Návody/%2.2.rtf"_s.arg(home, topic), own));
        // Assets of their own folder are taken beside the build's.
        const QString extra = Env->Path() + u"/extra-assets"_s;
        QDir().mkpath(extra + u"/Zvuky"_s);
        QVERIFY(WriteFileDurably(extra + u"/Zvuky/Gong.WAV"_s, "RIFF"));
        // LOBRANA_ASSETS names a second assets folder, which is copied beside the build's.
        qputenv("LOBRANA_ASSETS", extra.toLocal8Bit());

        QVERIFY(PrepareProgramFolder());
        // The topic already present stays as it is: page 1 keeps its own text, and neither page 3
        // nor any shipped picture is added.
        QCOMPARE(ReadWholeFile(u"%1/Návody/%2.1.rtf"_s.arg(home, topic)), own);
        QVERIFY(!QFileInfo::exists(u"%1/Návody/%2.3.rtf"_s.arg(home, topic)));
        QVERIFY(!QFileInfo::exists(u"%1/Návody/%2.1.jpg"_s.arg(home, topic)));
        QVERIFY(QFileInfo::exists(home + u"/Zvuky/Gong.WAV"_s));
        const QString other = u"Tiskárna je přehřátá"_s;
        const int pages = ShippedPages(other);
        for (int n = 1; n <= pages; ++n) {
            QCOMPARE(ReadWholeFile(u"%1/Návody/%2.%3.rtf"_s.arg(home, other).arg(n)),
                     ReadWholeFile(u"%1/%2.%3.rtf"_s.arg(ShippedFolder(), other).arg(n)));
            QVERIFY(QFileInfo::exists(u"%1/Návody/%2.%3.jpg"_s.arg(home, other).arg(n)));
        }

        // A page deleted later does not come back on the next start.
        QVERIFY(QFile::remove(u"%1/Návody/%2.%3.rtf"_s.arg(home, other).arg(pages)));
        QVERIFY(QFile::remove(u"%1/Návody/%2.%3.jpg"_s.arg(home, other).arg(pages)));
        // A second start must not take the topic as missing a page and restore it.
        QVERIFY(PrepareProgramFolder());
        QVERIFY(!QFileInfo::exists(u"%1/Návody/%2.%3.rtf"_s.arg(home, other).arg(pages)));
        QVERIFY(!QFileInfo::exists(u"%1/Návody/%2.%3.jpg"_s.arg(home, other).arg(pages)));
    }

    void trayMenuOpensTheContents() {
        QVERIFY(PrepareProgramFolder());
        TFormMainLobrana main(nullptr);
        // The manual window is built only on first use, so nothing exists before the menu item
        // fires.
        QVERIFY(!main.ManualWindowIfBuilt());
        QVERIFY(main.Napoveda->isEnabled());
        main.Napoveda->trigger();
        IManualTopics* manual = main.ManualWindowIfBuilt();
        QVERIFY(manual);
        QVERIFY(manual->IsShown());
        QCOMPARE(manual->Topic(), u"Obsah"_s);
        auto* form = dynamic_cast<TFormHelp*>(manual);
        QVERIFY(form);
        QCOMPARE(form->Mode(), TFormHelp::TMode::Viewing);
        QCOMPARE(form->LPocet->text(), u"1/%1"_s.arg(ShippedPages(u"Obsah"_s)));
        // The same window serves every later topic.
        QCOMPARE(&main.ManualWindow(), manual);
        // Parented to the main window, which therefore owns it.
        QCOMPARE(form->parent(), &main);
    }

    void trayMenuOpensTheAboutBox() {
        TFormMainLobrana main(nullptr);
        // Built the same lazy way as the manual: About is null until the menu item fires once.
        QVERIFY(!main.About);
        main.ZobrazAbout->trigger();
        QVERIFY(main.About);
        QVERIFY(QTest::qWaitForWindowExposed(main.About));
        QCOMPARE(main.About->windowTitle(), u"O programu"_s);
        QCOMPARE(main.About->Name->text(), u"Lobrana"_s);
        // The minor number is padded to two digits, so version 1.5 reads "Verze 1.05".
        QCOMPARE(main.About->Version->text(), u"Verze %1.%2"_s.arg(LOBRANA_VERSION_MAJOR)
                                                  .arg(LOBRANA_VERSION_MINOR, 2, 10, QChar(u'0')));
        QVERIFY(main.About->Licences->text().contains(u"Liberation Sans Bold"_s));
        QVERIFY(main.About->Licences->text().contains(u"espeak-ng"_s));
        // The contact line is README's Czech one, not its English one.
        QFile readme(QStringLiteral(LOBRANA_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // Takes the text after "\nKontakt: " up to the end of that line; it is empty when README
        // has no such line, which the next check rejects.
        const QString contact = text.section(u"\nKontakt: "_s, 1).section(u'\n', 0, 0);
        const QString english = text.section(u"\nContact: "_s, 1).section(u'\n', 0, 0);
        QVERIFY(!contact.isEmpty());
        QCOMPARE(main.About->ContactLine->text(), u"Kontakt: "_s + contact);
        QVERIFY(english.isEmpty() || !main.About->ContactLine->text().contains(english));
        SaveShot(main.About, u"about-box"_s);
        TFormAbout* first = main.About;
        // A second trigger reuses the first box rather than building another.
        main.ZobrazAbout->trigger();
        QCOMPARE(main.About, first);
    }

    void setupWindowOpensAuthoring() {
        TScriptedPrompt prompt;
        QVERIFY(PrepareProgramFolder());
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&prompt);
        RegisterEditorPages();
        TFormSetup setup(&tree);
        setup.Loaded();
        // Parenting the window to setup lets findChildren count it afterwards.
        setup.EditManual = [&setup, &prompt] { TFormHelp::ShowAuthoring(&setup, &prompt); };
        setup.show();
        QTest::mouseClick(setup.ManualBtn, Qt::LeftButton);
        const QList<TFormHelp*> windows = setup.findChildren<TFormHelp*>();
        QCOMPARE(windows.size(), 1);
        TFormHelp* authoring = windows.first();
        QCOMPARE(authoring->Mode(), TFormHelp::TMode::Authoring);
        QVERIFY(QTest::qWaitForWindowExposed(authoring));
        // At least the seven shipped topics, sorted so that "Hlava tiskárny je zvednutá" comes
        // first.
        QVERIFY(authoring->EditNazev->count() >= 7);
        QCOMPARE(authoring->EditNazev->itemText(0), u"Hlava tiskárny je zvednutá"_s);
        SaveShot(authoring, u"manual-authoring"_s);
        QTest::mouseClick(setup.ManualBtn, Qt::LeftButton);
        // A second click opens no second window.
        QCOMPARE(setup.findChildren<TFormHelp*>().size(), 1);
    }
};

QTEST_MAIN(TstManualPages)
#include "tst_manualpages.moc"
