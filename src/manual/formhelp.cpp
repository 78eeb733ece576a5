/*
 * Implements the manual window, whose state is the shown topic, the page count (Pages) and the
 * current page (Current). OpenTopic finds a topic's highest page number among the files, and
 * SetPage moves Current, refreshes the counter and buttons through UpdateCounter and loads that
 * page's text and picture through ShowPage. Every file path comes from PagePath, which uses the
 * text of EditNazev, so viewing mode copies the topic name into that hidden box. In authoring mode
 * an edit turns the window red through SetSaved(false). Saving writes the page's files, adding
 * inserts a page by renaming the later pages' files upward, and deleting renames them downward.
 */
#include "manual/formhelp.h"

#include "engine/durablefile.h"
#include "engine/helpers.h"
#include "engine/userprompt.h"
#include "manual/rtf.h"

#include <QBuffer>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// A 4:3 box that every picture is stretched to fill (setScaledContents), whatever its own size.
constexpr int PictureWidth = 360;
constexpr int PictureHeight = 270;

QPushButton* MakeButton(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // A button that is not auto-default cannot become the dialog's default button, so the Enter
    // key does not press it.
    button->setAutoDefault(false);
    return button;
}

// The bytes of a picture file as JPEG: a JPEG file as it is, another picture converted; empty
// when the file cannot be read as a picture.
QByteArray PictureFileAsJpeg(const QString& path) {
    bool ok = false;
    const QByteArray bytes = ReadWholeFile(path, &ok);
    // A file that cannot be read gives empty bytes, which callers take as "not a picture".
    if (!ok)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // format() looks at the content, not the file name. A JPEG is returned byte for byte, so it is
    // not re-encoded, once canRead shows that it decodes.
    if (reader.format() == "jpeg") {
        if (!reader.canRead())
            return {};
        return bytes;
    }
    // Any other readable format is decoded and re-encoded as JPEG at quality 90.
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    image.save(&out, "JPG", 90);
    return out.data();
}

} // namespace

TFormHelp::TFormHelp(TMode mode, QWidget* parent, IUserPrompt* prompt)
    : QDialog(parent), Answerer(prompt), WindowMode(mode) {
    setObjectName(u"FormHelp"_s);
    setWindowTitle(u"Nápověda"_s);
    // Without automatic fill, the red Window colour that SetSaved sets for an unsaved page would
    // not be painted.
    setAutoFillBackground(true);
    // The palette is captured before any change, so that SetSaved(true) can always return to it.
    NormalPalette = palette();

    QFont bold = font();
    bold.setBold(true);
    LNazev = new QLabel(this);
    LNazev->setObjectName(u"LNazev"_s);
    LNazev->setFont(bold);
    EditNazev = new QComboBox(this);
    EditNazev->setObjectName(u"EditNazev"_s);
    EditNazev->setEditable(true);
    // With NoInsert, typing a new topic name does not add it to the list. A name joins the list
    // only through AddTopicName after a successful save.
    EditNazev->setInsertPolicy(QComboBox::NoInsert);
    EditNazev->setMinimumWidth(260);
    LPocet = new QLabel(u"0/0"_s, this);
    LPocet->setObjectName(u"LPocet"_s);
    LPocet->setFont(bold);
    LPocet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* header = new QHBoxLayout;
    header->addWidget(LNazev, 1);
    header->addWidget(EditNazev, 1);
    header->addWidget(LPocet);

    // The picture keeps its place when it is hidden, so the window keeps its size.
    auto* pictureArea = new QWidget(this);
    pictureArea->setFixedSize(PictureWidth, PictureHeight);
    Obrazek = new QLabel(pictureArea);
    Obrazek->setObjectName(u"Obrazek"_s);
    Obrazek->setGeometry(0, 0, PictureWidth, PictureHeight);
    Obrazek->setScaledContents(true);
    Obrazek->hide();

    Editor = new QTextEdit(this);
    Editor->setObjectName(u"Editor"_s);
    QFont serif;
    serif.setFamilies({u"Liberation Serif"_s, u"DejaVu Serif"_s});
    serif.setStyleHint(QFont::Serif);
    serif.setPointSize(16);
    Editor->setFont(serif);
    Editor->setFixedSize(380, PictureHeight);
    // The editor takes no rich text from pasting. Formatting comes only from loaded pages and the
    // keys added by AddFormattingKeys.
    Editor->setAcceptRichText(false);

    BtVzad = MakeButton(u"Vzad"_s, u"BtVzad"_s, this);
    BtVpred = MakeButton(u"Vpřed"_s, u"BtVpred"_s, this);
    BtKonec = MakeButton(u"Konec"_s, u"BtKonec"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtVzad);
    buttons->addWidget(BtVpred);
    buttons->addStretch(1);
    buttons->addWidget(BtKonec);

    Editace = new QWidget(this);
    Editace->setObjectName(u"Editace"_s);
    BtPicture = MakeButton(u"Obrázek"_s, u"BtPicture"_s, Editace);
    BtDel = MakeButton(u"Smaž"_s, u"BtDel"_s, Editace);
    BtSave = MakeButton(u"Ulož"_s, u"BtSave"_s, Editace);
    BtAdd = MakeButton(u"Přidej"_s, u"BtAdd"_s, Editace);
    auto* editing = new QHBoxLayout(Editace);
    editing->setContentsMargins(0, 0, 0, 0);
    editing->addWidget(BtPicture);
    editing->addWidget(BtAdd);
    editing->addWidget(BtDel);
    editing->addStretch(1);
    editing->addWidget(BtSave);

    auto* layout = new QGridLayout(this);
    layout->addLayout(header, 0, 0);
    layout->addWidget(pictureArea, 1, 0);
    layout->addWidget(Editor, 1, 1);
    layout->addWidget(Editace, 2, 0, 1, 2);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtVpred, &QPushButton::clicked, this, &TFormHelp::BtVpredClick);
    connect(BtVzad, &QPushButton::clicked, this, &TFormHelp::BtVzadClick);
    connect(BtKonec, &QPushButton::clicked, this, &TFormHelp::BtKonecClick);
    connect(BtPicture, &QPushButton::clicked, this, &TFormHelp::BtPictureClick);
    connect(BtSave, &QPushButton::clicked, this, &TFormHelp::BtSaveClick);
    connect(BtAdd, &QPushButton::clicked, this, &TFormHelp::BtAddClick);
    connect(BtDel, &QPushButton::clicked, this, &TFormHelp::BtDelClick);
    connect(EditNazev, &QComboBox::activated, this, &TFormHelp::EditNazevChange);
    // ShowPage's loading also fires textChanged, but ShowPage ends with SetSaved(true), so only
    // the author's edits leave the page unsaved.
    connect(Editor, &QTextEdit::textChanged, this, [this] {
        if (WindowMode == TMode::Authoring)
            SetSaved(false);
    });

    // This is the default chooser. Callers may replace ChoosePicture, and ChosenPicture only calls
    // it.
    ChoosePicture = [this] {
        return QFileDialog::getOpenFileName(this, u"Obrázek"_s, Folder(),
                                            u"Obrázky JPEG (*.jpg)"_s);
    };

    const bool authoring = WindowMode == TMode::Authoring;
    Editace->setVisible(authoring);
    EditNazev->setVisible(authoring);
    LNazev->setVisible(!authoring);
    Editor->setReadOnly(!authoring);
    UpdateCounter();
    SetSaved(true);
    if (authoring) {
        AddFormattingKeys();
        FillTopicList();
        // No topic is selected at first, so EditNazevChange takes the first choice as new
        // (LastChosen starts empty).
        EditNazev->setCurrentIndex(-1);
        // The authoring window shows itself. A viewing window stays hidden until OpenTopic is
        // given a name.
        show();
    }
}

TFormHelp* TFormHelp::ShowAuthoring(QWidget* owner, IUserPrompt* prompt) {
    // The QPointer becomes null when the window is deleted on close, so a closed window is built
    // anew; a different owner also gets a new window.
    static QPointer<TFormHelp> window;
    if (!window || window->parent() != owner) {
        window = new TFormHelp(TMode::Authoring, owner, prompt);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString TFormHelp::Folder() {
    return QDir(ProgramFolder()).filePath(u"Návody"_s);
}

void TFormHelp::OpenTopic(const QString& name) {
    TopicName = name;
    LNazev->setText(name);
    if (WindowMode == TMode::Viewing)
        EditNazev->setEditText(name);
    if (name.isEmpty()) {
        SetPage(0);
        SetPageCount(0);
        hide();
        return;
    }
    show();
    raise();
    int highest = 0;
    QString topic;
    int page = 0;
    // The count is the highest page number, not the number of files. For example, "Obsah.1.rtf"
    // and "Obsah.3.rtf" give 3 pages, and page 2 then shows empty.
    const QFileInfoList files =
        QDir(Folder()).entryInfoList({u"*.rtf"_s}, QDir::Files | QDir::Readable);
    for (const QFileInfo& file : files)
        if (ReadPageFileName(file.fileName(), &topic, &page) && topic == name)
            highest = qMax(highest, page);
    SetPageCount(highest);
    // A topic without pages shows no page rather than page 1 of 0.
    SetPage(highest > 0 ? 1 : 0);
}

void TFormHelp::SetPageCount(int count) {
    Pages = count;
    UpdateCounter();
}

void TFormHelp::SetPage(int page) {
    Current = page;
    UpdateCounter();
    ShowPage();
}

void TFormHelp::UpdateCounter() {
    // For example, with Current 1 and Pages 3, the label reads "1/3", "Vzad" is disabled and
    // "Vpřed" is enabled. With Pages 0, picture and delete are disabled too.
    LPocet->setText(u"%1/%2"_s.arg(Current).arg(Pages));
    const bool pages = Pages > 0;
    BtPicture->setEnabled(pages);
    BtDel->setEnabled(pages);
    BtVpred->setEnabled(pages && Current < Pages);
    BtVzad->setEnabled(pages && Current > 1);
}

void TFormHelp::ShowPage() {
    QByteArray text;
    QByteArray picture;
    // Files are read only for a real page. A missing file reads as empty, which clears the editor
    // or hides the picture.
    if (Pages > 0 && Current > 0 && !TopicName.isEmpty()) {
        text = ReadWholeFile(PagePath() + u".rtf"_s);
        picture = ReadWholeFile(PagePath() + u".jpg"_s);
    }
    // Loading is no edit: it leaves nothing to undo.
    Editor->document()->setUndoRedoEnabled(false);
    if (text.isEmpty())
        Editor->clear();
    else
        Rtf::Read(text, Editor->document());
    Editor->document()->setUndoRedoEnabled(true);
    ShowPicture(picture);
    // Loading the text fired textChanged, which marked the page unsaved in authoring mode, so the
    // saved state is restored here.
    SetSaved(true);
}

void TFormHelp::ShowPicture(const QByteArray& jpeg) {
    QImage image;
    if (!jpeg.isEmpty())
        image.loadFromData(jpeg);
    if (image.isNull()) {
        PictureBytes.clear();
        Obrazek->clear();
        Obrazek->hide();
        return;
    }
    // PictureBytes keeps exactly the bytes that were shown, and SavePage writes them back
    // unchanged. A picture that does not decode leaves PictureBytes empty, so SavePage removes the
    // picture file.
    PictureBytes = jpeg;
    Obrazek->setPixmap(QPixmap::fromImage(image));
    Obrazek->show();
}

void TFormHelp::SetSaved(bool saved) {
    IsSaved = saved;
    if (saved) {
        setPalette(NormalPalette);
    } else {
        QPalette red = NormalPalette;
        red.setColor(QPalette::Window, Qt::red);
        setPalette(red);
    }
    // The save button is enabled only while the page has unsaved changes.
    BtSave->setEnabled(!saved);
}

QString TFormHelp::PagePath(int n) const {
    // For example, with "Tisk" in EditNazev and n = 2, this gives Folder() + "/Tisk.2". The path
    // uses EditNazev and not TopicName, so an author's new name is used as soon as it is saved.
    return Folder() + u'/' + EditNazev->currentText() + u'.' + QString::number(n < 0 ? Current : n);
}

void TFormHelp::FillTopicList() {
    QString topic;
    int page = 0;
    for (const QString& name : QDir(Folder()).entryList({u"*.rtf"_s}, QDir::Files))
        if (ReadPageFileName(name, &topic, &page))
            AddTopicName(topic);
}

void TFormHelp::AddTopicName(const QString& name) {
    // Names sort in Czech order, ignoring case. The collator is built once, at the first call.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // The list stays sorted, so the scan stops at the first item that sorts after the name; an
    // exact duplicate adds nothing. For example, adding "Papír" to "Obsah", "Tisk" inserts it at
    // index 1.
    int at = 0;
    for (; at < EditNazev->count(); ++at) {
        const QString item = EditNazev->itemText(at);
        if (item == name)
            return;
        if (collator.compare(item, name) > 0)
            break;
    }
    // Inserting must not change the name being edited.
    const QString edited = EditNazev->currentText();
    EditNazev->insertItem(at, name);
    EditNazev->setEditText(edited);
}

void TFormHelp::RenumberPage(int from, int to) {
    for (const QString& extension : {u".rtf"_s, u".jpg"_s}) {
        const QString source = PagePath(from) + extension;
        const QString target = PagePath(to) + extension;
        // Page `to` becomes what page `from` was, also when that has no picture or no text.
        QFile::remove(target);
        if (QFileInfo::exists(source))
            QFile::rename(source, target);
    }
}

void TFormHelp::BtVpredClick() {
    // These checks repeat the button states of UpdateCounter, so a direct call cannot move outside
    // 1..Pages.
    if (Current < Pages)
        SetPage(Current + 1);
}

void TFormHelp::BtVzadClick() {
    if (Current > 1)
        SetPage(Current - 1);
}

void TFormHelp::BtKonecClick() {
    // A viewing window is only hidden, so its owner keeps using it. Closing the authoring window
    // deletes it, because ShowAuthoring set WA_DeleteOnClose.
    if (WindowMode == TMode::Viewing)
        hide();
    else
        close();
}

QByteArray TFormHelp::ChosenPicture() {
    const QString path = ChoosePicture();
    // A cancelled dialog gives an empty path, which returns empty without a message. Only a chosen
    // file that is not a picture is reported.
    if (path.isEmpty())
        return {};
    const QByteArray jpeg = PictureFileAsJpeg(path);
    if (jpeg.isEmpty())
        TSilentPrompt::Or(Answerer).Inform(
            u"Soubor „%1“ není obrázek."_s.arg(QFileInfo(path).fileName()));
    return jpeg;
}

void TFormHelp::BtPictureClick() {
    const QByteArray jpeg = ChosenPicture();
    if (jpeg.isEmpty())
        return;
    // Only the shown picture changes here. The file on disk is written by the next save.
    ShowPicture(jpeg);
    SetSaved(false);
}

bool TFormHelp::CheckTopicName() const {
    const QString name = EditNazev->currentText();
    // Each of these names could make PagePath leave the folder or make a hidden file, for example
    // "..", "a/b" or a name of blanks only.
    if (name.trimmed().isEmpty() || name.startsWith(u'.') || name.contains(u'/') ||
        name.contains(u'\\')) {
        TSilentPrompt::Or(Answerer).Inform(
            u"Zadejte název kapitoly: nesmí být prázdný, začínat tečkou ani "
            u"obsahovat znaky / a \\."_s);
        return false;
    }
    return true;
}

bool TFormHelp::SavePage() {
    if (!CheckTopicName())
        return false;
    // Text written into a topic without pages becomes its first page.
    if (Current < 1) {
        Current = 1;
        Pages = qMax(Pages, 1);
    }
    const QString path = PagePath();
    QDir().mkpath(Folder());
    // ok collects both results, so the picture is still written when the text fails, and either
    // failure is reported.
    bool ok = WriteFileDurably(path + u".rtf"_s, Rtf::Write(*Editor->document()));
    // What is saved is what is shown: a page shown without a picture keeps none.
    if (PictureBytes.isEmpty())
        QFile::remove(path + u".jpg"_s);
    else
        ok = WriteFileDurably(path + u".jpg"_s, PictureBytes) && ok;
    if (!ok) {
        TSilentPrompt::Or(Answerer).Inform(
            u"List kapitoly se nepodařilo uložit do „%1“."_s.arg(path));
        return false;
    }
    const QString name = EditNazev->currentText();
    // Only after a successful save does the name join the list and become the shown topic.
    AddTopicName(name);
    TopicName = name;
    LNazev->setText(name);
    UpdateCounter();
    SetSaved(true);
    return true;
}

void TFormHelp::BtSaveClick() {
    SavePage();
}

void TFormHelp::BtAddClick() {
    // The picture is chosen first, so cancelling changes nothing.
    const QByteArray jpeg = ChosenPicture();
    if (jpeg.isEmpty())
        return;
    // Unsaved edits of the current page are saved first, and a failed save stops the insertion.
    if (!CheckTopicName() || (!IsSaved && !SavePage()))
        return;
    const int oldLast = Pages;
    Pages += 1;
    Current += 1;
    // The files are renamed from the last page down, so no page is overwritten before it has
    // moved. For example, with Pages 3 and Current 1, this gives Pages 4 and Current 2, renames 3
    // to 4, then 2 to 3, and the new page 2 is saved with the picture and empty text.
    for (int n = oldLast; n >= Current; --n)
        RenumberPage(n, n + 1);
    Editor->document()->setUndoRedoEnabled(false);
    Editor->clear();
    Editor->document()->setUndoRedoEnabled(true);
    ShowPicture(jpeg);
    SavePage();
}

void TFormHelp::BtDelClick() {
    if (Pages < 1 || Current < 1)
        return;
    // The typed name makes the paths: one that leads out of the folder deletes nothing.
    if (!CheckTopicName() ||
        !TSilentPrompt::Or(Answerer).Confirm(u"Chcete smazat list kapitoly?"_s))
        return;
    // The later pages move down one place. For example, deleting page 2 of 3 renames 3 to 2 and
    // shows page 2 of 2. Deleting the only page leaves 0/0.
    QFile::remove(PagePath() + u".rtf"_s);
    QFile::remove(PagePath() + u".jpg"_s);
    for (int n = Current + 1; n <= Pages; ++n)
        RenumberPage(n, n - 1);
    SetPageCount(Pages - 1);
    SetPage(qMin(Current, Pages));
}

void TFormHelp::EditNazevChange(int index) {
    const QString name = EditNazev->itemText(index);
    // activated fires again when the same item is picked. Reopening the topic would reload page 1
    // over the shown text, so a repeated name is ignored; an index below 0 names no item.
    if (index < 0 || name == LastChosen)
        return;
    LastChosen = name;
    OpenTopic(name);
}

void TFormHelp::AddFormattingKeys() {
    const auto key = [this](const QKeySequence& sequence, auto change) {
        auto* shortcut = new QShortcut(sequence, Editor);
        // The keys act only while the editor has focus. Each one builds a format with just the
        // changed property and merges it, so other properties of the selection or of the next
        // typed text stay.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, change] {
            QTextCharFormat format;
            change(Editor->currentCharFormat(), format);
            Editor->mergeCurrentCharFormat(format);
        });
    };
    key(QKeySequence::Bold, [](const QTextCharFormat& now, QTextCharFormat& f) {
        // Any weight from DemiBold up counts as bold, the same threshold as Rtf::FromTextDocument.
        f.setFontWeight(now.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    });
    key(QKeySequence::Italic,
        [](const QTextCharFormat& now, QTextCharFormat& f) { f.setFontItalic(!now.fontItalic()); });
    key(QKeySequence::Underline, [](const QTextCharFormat& now, QTextCharFormat& f) {
        f.setFontUnderline(!now.fontUnderline());
    });
    const auto size = [this](const QTextCharFormat& now) {
        // A format without its own size reports 0, so the editor's font size is used instead.
        return now.fontPointSize() > 0 ? now.fontPointSize() : Editor->font().pointSizeF();
    };
    key(QKeySequence::ZoomIn, [size](const QTextCharFormat& now, QTextCharFormat& f) {
        // Sizes change in steps of 2 pt and stay within 6 to 72 pt. For example, 16 pt becomes 18
        // pt.
        f.setFontPointSize(qMin(size(now) + 2, 72.0));
    });
    key(QKeySequence::ZoomOut, [size](const QTextCharFormat& now, QTextCharFormat& f) {
        f.setFontPointSize(qMax(size(now) - 2, 6.0));
    });
}
