/*
 * Builds the designer's modal dialogs: a font picker, editors for one text or picture element, the
 * prompt for a layout name, and the print preview. The text and picture editors change the element
 * they were given by reference while the user types. Field edits reach Apply, which writes the
 * fields to the element and calls the caller's Changed callback. A copy taken at construction
 * (Kept) lets reject restore the element and call Changed once more. The text editor's font button
 * goes through the replaceable FontChooser rather than the font dialog directly, and the preview
 * builds a print job from the elements and decodes its data into an image.
 */
#include "tickets/designer/setupticketdialogs.h"

#include "store/registry.h"
#include "tickets/ticketfonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace TDesignEdits;

namespace {

// QString::toInt gives 0 for empty or unparsable text, so a cleared field reads as zero.
int NumberIn(const QLineEdit* edit) {
    return edit->text().toInt();
}

// Puts a value into an edit without moving the caret, and without the edit's signals.
void SetNumber(QLineEdit* edit, int value) {
    // The caret is clamped to the new text's length; the blocker keeps every slot connected to the
    // edit from running for this programmatic change.
    const int caret = edit->cursorPosition();
    const QSignalBlocker block(edit);
    edit->setText(QString::number(value));
    edit->setCursorPosition(std::min(caret, int(edit->text().size())));
}

// Holds a typed number at most `limit`.
void Limit(QLineEdit* edit, int limit) {
    // Only lowers a value, and anything at or below the limit, negatives included, is left alone:
    // with limit 278, a typed 300 becomes 278.
    if (NumberIn(edit) > limit)
        SetNumber(edit, limit);
}

QPushButton* Button(const QString& text, QWidget* parent, const QString& name) {
    auto* button = new QPushButton(text, parent);
    // The object name lets the button be found by name with findChild.
    button->setObjectName(name);
    return button;
}

// A line edit for a position or size.
QLineEdit* NumberEdit(QWidget* parent, const QString& name) {
    // The validator accepts -9999..9999, and the width fits the text "-00000" plus 12 pixels.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Typed values have three digits; an element dragged off the canvas shows where it is.
    edit->setValidator(new QIntValidator(-9999, 9999, edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u"-00000"_s) + 12);
    return edit;
}

} // namespace

// --- TTicketFontDialog

TTicketFontDialog::TTicketFontDialog(const TTextFont& font, QWidget* parent) : QDialog(parent) {
    // The family list starts with Arial and Out Line, then adds each installed family not yet
    // listed; the combo is editable, so a name outside the list can be typed.
    setWindowTitle(u"Písmo"_s);
    FontName = new QComboBox(this);
    FontName->setObjectName(u"FontName"_s);
    FontName->setEditable(true);
    QStringList names{u"Arial"_s, u"Out Line"_s};
    for (const QString& family : QFontDatabase::families())
        if (!names.contains(family))
            names << family;
    FontName->addItems(names);
    FontName->setCurrentText(font.Name);
    FontSize = new QSpinBox(this);
    FontSize->setObjectName(u"FontSize"_s);
    // QSpinBox clamps a starting size outside MinFontSize..MaxFontSize into that range.
    FontSize->setRange(MinFontSize, MaxFontSize);
    FontSize->setValue(font.Size);
    Bold = new QCheckBox(u"Tučné"_s, this);
    Bold->setChecked(font.Bold);
    Italic = new QCheckBox(u"Kurzíva"_s, this);
    Italic->setChecked(font.Italic);
    Sample = new QLabel(this);
    Sample->setMinimumSize(300, 60);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Button(u"OK"_s, this, u"BOk"_s), QDialogButtonBox::AcceptRole);
    buttons->addButton(Button(u"Zruš"_s, this, u"BCancel"_s), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"Písmo:"_s, this), 0, 0);
    grid->addWidget(FontName, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"Velikost:"_s, this), 1, 0);
    grid->addWidget(FontSize, 1, 1);
    grid->addWidget(Bold, 2, 1);
    grid->addWidget(Italic, 2, 2);
    grid->addWidget(Sample, 3, 0, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(FontName, &QComboBox::currentTextChanged, this, &TTicketFontDialog::ShowSample);
    connect(FontSize, &QSpinBox::valueChanged, this, &TTicketFontDialog::ShowSample);
    connect(Bold, &QCheckBox::toggled, this, &TTicketFontDialog::ShowSample);
    connect(Italic, &QCheckBox::toggled, this, &TTicketFontDialog::ShowSample);
    // Shows the sample for the starting font before any control changes.
    ShowSample();
}

TTextFont TTicketFontDialog::Chosen() const {
    // The name is trimmed, so a name of only spaces comes out empty, which the default FontChooser
    // treats as a cancel.
    return {FontName->currentText().trimmed(), FontSize->value(), Bold->isChecked(),
            Italic->isChecked()};
}

void TTicketFontDialog::ShowSample() {
    // A throwaway label gets the chosen font through SetFont, so the sample shows the QFont and
    // caption the label itself derives.
    TMyLabel sample(Chosen().Name, 13, false, false, u"Příliš žluťoučký kůň 123"_s, {}, 0, 0, 0);
    SetFont(sample, Chosen());
    Sample->setFont(sample.Font());
    Sample->setText(sample.Caption());
}

TFontChooser& FontChooser() {
    // Static, so a function assigned through the returned reference replaces the default for every
    // later call; the default returns nothing on cancel or an empty name.
    static TFontChooser chooser = [](QWidget* parent,
                                     const TTextFont& font) -> std::optional<TTextFont> {
        TTicketFontDialog dialog(font, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.Chosen().Name.isEmpty())
            return std::nullopt;
        return dialog.Chosen();
    };
    return chooser;
}

// --- TSetupTicketText

TSetupTicketText::TSetupTicketText(TMyLabel& label, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), Label(label), Kept(label), Changed(std::move(changed)),
      DialogFont(FontOf(label)) {
    // Kept is a copy of the label for reject; DialogFont starts as the label's font and is what
    // KindChosen and ChooseFont replace.
    setWindowTitle(u"Nastavení textu"_s);
    Edit = new QLineEdit(label.FirstText(), this);
    Edit->setObjectName(u"Edit"_s);
    Edit->setFixedWidth(313);
    PevnyText = new QLabel(label.MiddleText(), this);
    PevnyText->setObjectName(u"PevnyText"_s);
    EditPo = new QLineEdit(label.LastText(), this);
    EditPo->setObjectName(u"EditPo"_s);
    TypTextu = new QComboBox(this);
    TypTextu->setObjectName(u"TypTextu"_s);
    // Items go in kind order, so a combo index equals the label's text type.
    for (int kind = 0; kind < TMyLabel::KindCount; ++kind)
        TypTextu->addItem(TMyLabel::KindCaption(kind));
    TypTextu->setCurrentIndex(label.TextType());
    FontButton = Button(u"Font"_s, this, u"FontButton"_s);
    LabelFont = new QLabel(FontText(label), this);
    LabelFont->setObjectName(u"LabelFont"_s);
    EditTop = NumberEdit(this, u"EditTop"_s);
    EditTop->setText(QString::number(label.Top));
    EditLeft = NumberEdit(this, u"EditLeft"_s);
    EditLeft->setText(QString::number(label.Left));
    BOk = Button(u"OK"_s, this, u"BOk"_s);
    BOk->setDefault(true);
    BCancel = Button(u"Zruš"_s, this, u"BCancel"_s);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(Edit);
    row->addWidget(PevnyText);
    row->addWidget(EditPo);
    row->addStretch(1);
    layout->addLayout(row);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(u"Druh:"_s, this));
    kindRow->addWidget(TypTextu);
    kindRow->addSpacing(12);
    kindRow->addWidget(FontButton);
    kindRow->addWidget(LabelFont, 1);
    layout->addLayout(kindRow);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(new QLabel(u"Shora:"_s, this));
    placeRow->addWidget(EditTop);
    placeRow->addSpacing(12);
    placeRow->addWidget(new QLabel(u"Zleva:"_s, this));
    placeRow->addWidget(EditLeft);
    placeRow->addStretch(1);
    placeRow->addWidget(BOk);
    placeRow->addWidget(BCancel);
    layout->addLayout(placeRow);
    // Hides or sizes the first row's fields for the starting kind.
    LayOutRow();

    // Texts apply on every keystroke. Position fields are only capped while typed and apply when
    // editing finishes, so a half-typed number does not move the element.
    connect(Edit, &QLineEdit::textEdited, this, &TSetupTicketText::Apply);
    connect(EditPo, &QLineEdit::textEdited, this, &TSetupTicketText::Apply);
    connect(EditTop, &QLineEdit::textEdited, this,
            [this] { Limit(EditTop, DesignHeight - EditMargin); });
    connect(EditLeft, &QLineEdit::textEdited, this,
            [this] { Limit(EditLeft, DesignWidth - EditMargin); });
    connect(EditTop, &QLineEdit::editingFinished, this, &TSetupTicketText::Apply);
    connect(EditLeft, &QLineEdit::editingFinished, this, &TSetupTicketText::Apply);
    // activated fires only for a choice the user makes, not for setCurrentIndex.
    connect(TypTextu, &QComboBox::activated, this, &TSetupTicketText::KindChosen);
    connect(FontButton, &QPushButton::clicked, this, &TSetupTicketText::ChooseFont);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetupTicketText::KindChosen(int kind) {
    // Every kind choice resets the font to Arial 13 bold, and Number then gets the outline face at
    // 107. For kinds other than Normal, both texts are replaced by the kind's defaults; the table
    // is indexed by kind and holds KindCount entries.
    DialogFont = {u"Arial"_s, 13, true, false};
    if (kind != TMyLabel::Normal) {
        static const char16_t* const firsts[TMyLabel::KindCount] = {
            u"", u"Příchod", u"Jste", u"Přijdete na řadu ", u"", u"Jste"};
        // setText does not emit textEdited, so Apply is called explicitly further down to take
        // these texts.
        Edit->setText(QString::fromUtf16(firsts[kind]));
        EditPo->setText(kind == TMyLabel::Position ? u"ve frontě"_s : QString());
    }
    if (kind == TMyLabel::Number)
        DialogFont = {QString::fromUtf16(TTicketFonts::OutLineName), 107, true, false};
    Label.SetTextType(kind);
    Label.ShowSample();
    PevnyText->setText(Label.MiddleText());
    SetFont(Label, DialogFont);
    // FitState.Wanted is cleared so Fit starts afresh with the new kind and font instead of
    // carrying an earlier fit over.
    FitState.Wanted.reset();
    Apply();
    LayOutRow();
}

void TSetupTicketText::ChooseFont() {
    // A cancelled choice changes nothing. Otherwise the font is fitted without Apply, so the texts
    // and position are not reread from the fields.
    const std::optional<TTextFont> font = FontChooser()(this, DialogFont);
    if (!font)
        return;
    DialogFont = *font;
    FitState.Wanted.reset();
    SetFont(Label, DialogFont);
    Fit();
    Changed();
}

void TSetupTicketText::Apply() {
    if (Cancelled)
        return;
    // The combo index becomes the text type directly, and an empty position field gives 0.
    Label.SetTextType(TypTextu->currentIndex());
    Label.SetFirstText(Edit->text());
    Label.SetLastText(EditPo->text());
    Label.Top = NumberIn(EditTop);
    Label.Left = NumberIn(EditLeft);
    Fit();
    Changed();
}

void TSetupTicketText::Fit() {
    // Name, bold and italic go straight to the label; the size goes in as FitState.ChosenSize, and
    // TDesignEdits::Fit decides the size actually used.
    Label.FontName = DialogFont.Name;
    Label.Bold = DialogFont.Bold;
    Label.Italic = DialogFont.Italic;
    FitState.ChosenSize = DialogFont.Size;
    // When Fit returns true, the label's texts are copied back into the edits. The blockers keep
    // Apply from running again for that copy.
    if (TDesignEdits::Fit(Label, FitState)) {
        const QSignalBlocker blockFirst(Edit);
        const QSignalBlocker blockLast(EditPo);
        Edit->setText(Label.FirstText());
        EditPo->setText(Label.LastText());
    }
    // The font caption is refreshed on every fit, whether or not the texts changed.
    LabelFont->setText(FontText(Label));
}

void TSetupTicketText::LayOutRow() {
    // Normal text uses one 313-wide edit; other kinds show the fixed middle text between two
    // 150-wide edits.
    const bool plain = TypTextu->currentIndex() == TMyLabel::Normal;
    PevnyText->setVisible(!plain);
    EditPo->setVisible(!plain);
    Edit->setFixedWidth(plain ? 313 : 150);
    EditPo->setFixedWidth(150);
}

void TSetupTicketText::accept() {
    // A position still being typed is taken; an element left as it was stays so.
    if (NumberIn(EditTop) != Label.Top || NumberIn(EditLeft) != Label.Left)
        Apply();
    QDialog::accept();
}

void TSetupTicketText::reject() {
    // Cancelled is set before the element is restored so that no later Apply overwrites the
    // restore; Changed then lets the page move and repaint the element back.
    Cancelled = true;
    Label = Kept;
    Changed();
    QDialog::reject();
}

// --- TSetupTicketImage

TSetupTicketImage::TSetupTicketImage(TMyImage& image, std::function<void()> changed,
                                     QWidget* parent)
    : QDialog(parent), Image(image), Kept(image.Left, image.Top, image.Width(), image.Height()),
      Changed(std::move(changed)) {
    // Kept holds left, top, width and height at opening, both for reject and as the aspect
    // fallback in Edited.
    setWindowTitle(u"Nastavení obrázku"_s);
    EditTop = NumberEdit(this, u"EditTop"_s);
    EditLeft = NumberEdit(this, u"EditLeft"_s);
    EditHeight = NumberEdit(this, u"EditHeight"_s);
    EditWidth = NumberEdit(this, u"EditWidth"_s);
    EditTop->setText(QString::number(image.Top));
    EditLeft->setText(QString::number(image.Left));
    EditHeight->setText(QString::number(image.Height()));
    EditWidth->setText(QString::number(image.Width()));
    Proportional = new QCheckBox(u"Použít původní poměr stran"_s, this);
    Proportional->setObjectName(u"Proportional"_s);
    BOk = Button(u"OK"_s, this, u"BOk"_s);
    BOk->setDefault(true);
    BCancel = Button(u"Zruš"_s, this, u"BCancel"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"Shora:"_s, this), 0, 0);
    grid->addWidget(EditTop, 0, 1);
    grid->addWidget(new QLabel(u"Zleva:"_s, this), 0, 2);
    grid->addWidget(EditLeft, 0, 3);
    grid->addWidget(new QLabel(u"Výška:"_s, this), 1, 0);
    grid->addWidget(EditHeight, 1, 1);
    grid->addWidget(new QLabel(u"Šířka:"_s, this), 1, 2);
    grid->addWidget(EditWidth, 1, 3);
    grid->addWidget(Proportional, 2, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BOk);
    buttons->addWidget(BCancel);
    grid->addLayout(buttons, 3, 0, 1, 4);

    // Each keystroke caps the fields and, when proportional, recomputes the other size; the
    // element itself changes only when editing finishes.
    for (QLineEdit* edit : {EditTop, EditLeft, EditHeight, EditWidth}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { Edited(edit); });
        connect(edit, &QLineEdit::editingFinished, this, &TSetupTicketImage::Apply);
    }
    // Turning the option on recomputes the height from the current width before applying; turning
    // it off applies the fields as they are.
    connect(Proportional, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Edited(EditWidth);
        Apply();
    });
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetupTicketImage::Edited(QLineEdit* edit) {
    // Left and top are capped first, so the width and height caps use their final values: with
    // left at 200, the width is held at DesignWidth - 200.
    Limit(EditLeft, DesignWidth - EditMargin);
    Limit(EditTop, DesignHeight - EditMargin);
    Limit(EditWidth, DesignWidth - NumberIn(EditLeft));
    Limit(EditHeight, DesignHeight - NumberIn(EditTop));
    if (!Proportional->isChecked())
        return;
    // The picture's own aspect; a picture that could not be loaded keeps the one it has.
    const QSize natural = Image.IsLoaded() ? Image.Bitmap().size() : Kept.size();
    // An empty natural size would divide by zero, so the ratio is skipped.
    if (natural.isEmpty())
        return;
    // Left or width edits drive the height, while top or height edits drive the width. A 400 x 100
    // bitmap with width 90 gives 90 * 100 / 400 = 22.5, which rounds half-even to 22.
    if (edit == EditLeft || edit == EditWidth)
        SetNumber(EditHeight,
                  RoundHalfEven(double(NumberIn(EditWidth)) * natural.height() / natural.width()));
    else
        SetNumber(EditWidth,
                  RoundHalfEven(double(NumberIn(EditHeight)) * natural.width() / natural.height()));
    // The computed side is capped again because it may exceed its room on the canvas, which can
    // leave the ratio inexact.
    Limit(EditWidth, DesignWidth - NumberIn(EditLeft));
    Limit(EditHeight, DesignHeight - NumberIn(EditTop));
}

void TSetupTicketImage::Apply() {
    if (Cancelled)
        return;
    // Sizes go into StoredWidth and StoredHeight, while accept compares the fields against Width()
    // and Height().
    Image.Top = NumberIn(EditTop);
    Image.Left = NumberIn(EditLeft);
    Image.StoredWidth = NumberIn(EditWidth);
    Image.StoredHeight = NumberIn(EditHeight);
    Changed();
}

void TSetupTicketImage::accept() {
    // Apply runs only when a field differs from the element, which catches a field still being
    // typed; an element left untouched is not written again.
    if (NumberIn(EditTop) != Image.Top || NumberIn(EditLeft) != Image.Left ||
        NumberIn(EditWidth) != Image.Width() || NumberIn(EditHeight) != Image.Height())
        Apply();
    QDialog::accept();
}

void TSetupTicketImage::reject() {
    // Restores from Kept after setting Cancelled, so the editingFinished of a field losing the
    // focus applies nothing; Changed then repaints the restored element.
    Cancelled = true;
    Image.Left = Kept.left();
    Image.Top = Kept.top();
    Image.StoredWidth = Kept.width();
    Image.StoredHeight = Kept.height();
    Changed();
    QDialog::reject();
}

// --- TFormSetupTicketSave

TFormSetupTicketSave::TFormSetupTicketSave(QWidget* parent) : QDialog(parent) {
    setWindowTitle(u"Dotaz"_s);
    TicketName = new QComboBox(this);
    TicketName->setObjectName(u"TicketName"_s);
    TicketName->setEditable(true);
    TicketName->setInsertPolicy(QComboBox::NoInsert);
    TicketName->setMinimumWidth(260);
    // Offers the names under the repository key when that key opens, then clears the text so a
    // name must be typed or picked; NoInsert keeps typed names out of the list.
    TRegistry reg;
    if (reg.OpenKey(TTicketsRepository::KeyPath(), true))
        TicketName->addItems(reg.GetKeyNames());
    TicketName->setCurrentText({});
    BOk = Button(u"OK"_s, this, u"BOk"_s);
    BOk->setDefault(true);
    BCancel = Button(u"Zruš"_s, this, u"BCancel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Zadejte jméno ukládaného lístku:"_s, this));
    layout->addWidget(TicketName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BOk);
    buttons->addWidget(BCancel);
    layout->addLayout(buttons);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- TFormTicketPreview

TFormTicketPreview::TFormTicketPreview(const TElementRefs& elements, const TTicketValues& values,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"Náhled lístku"_s);
    // An error from building the job skips decoding, and a decoding failure fills error instead;
    // either way the summary shows the error and the picture stays empty.
    TFormPrint form;
    Job = MakeLayoutPrintJob(form, elements, values);
    QString error = Job.Error;
    if (error.isEmpty())
        Printed = DecodePrintData(Job.Data, &error);
    Picture = new QLabel(this);
    Picture->setObjectName(u"Picture"_s);
    if (!Printed.isNull())
        Picture->setPixmap(QPixmap::fromImage(Printed));
    Picture->setFrameShape(QFrame::Box);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(Picture);
    scroll->setAlignment(Qt::AlignHCenter);
    // The minimum width fits the ticket's dot width plus both frames and 24 pixels.
    scroll->setMinimumWidth(TicketWidth + 2 * scroll->frameWidth() + 24);
    QStringList lines;
    if (error.isEmpty())
        lines << u"Tiskárna dostane %1 × %2 bodů (%3 bajtů). Číslo %4, pořadí %5."_s.arg(
            QString::number(TicketWidth), QString::number(Job.Lines),
            QString::number(Job.Data.size()), QString::number(values.Number),
            QString::number(values.Position));
    else
        lines << u"Lístek nelze vytisknout: "_s + error;
    // Skipped items are listed even when the ticket prints.
    for (const QString& problem : Job.Problems)
        lines << u"Vynecháno: "_s + problem;
    Summary = new QLabel(lines.join(u'\n'), this);
    Summary->setObjectName(u"Summary"_s);
    Summary->setWordWrap(true);
    auto* close = Button(u"Zavřít"_s, this, u"BOk"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(scroll, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The height is the picture plus 140, but no more than the screen's available height less 80,
    // or 700 when there is no parent screen.
    const QScreen* screen = parent ? parent->screen() : nullptr;
    const int available = screen ? screen->availableGeometry().height() - 80 : 700;
    resize(sizeHint().width(), std::min(available, Picture->sizeHint().height() + 140));
}
