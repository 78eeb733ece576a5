#pragma once

#include "tickets/designer/designedits.h"
#include "tickets/ticketrender.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Písmo": the face, a size of 9..120, bold and italic of a text element.
class TTicketFontDialog : public QDialog {
    Q_OBJECT
public:
    TTicketFontDialog(const TDesignEdits::TTextFont& font, QWidget* parent = nullptr);
    TDesignEdits::TTextFont Chosen() const;

    QComboBox* FontName;
    QSpinBox* FontSize;
    QCheckBox* Bold;
    QCheckBox* Italic;
    QLabel* Sample;

private:
    void ShowSample();
};

// Asks for a font; none when the user cancels. Tests put their own answer here.
using TFontChooser = std::function<std::optional<TDesignEdits::TTextFont>(
    QWidget* parent, const TDesignEdits::TTextFont& font)>;
TFontChooser& FontChooser();

// "Nastavení textu": edits one text element in place; "Zruš" puts it back as it was.
class TSetupTicketText : public QDialog {
    Q_OBJECT
public:
    // `changed` runs after every change of the element (the page moves and repaints it).
    TSetupTicketText(TMyLabel& label, std::function<void()> changed, QWidget* parent = nullptr);

    QLineEdit* Edit;
    QLabel* PevnyText;
    QLineEdit* EditPo;
    QComboBox* TypTextu;
    QPushButton* FontButton;
    QLabel* LabelFont;
    QLineEdit* EditTop;
    QLineEdit* EditLeft;
    QPushButton* BOk;
    QPushButton* BCancel;

    // OK keeps what the fields say, also a field still being typed in.
    void accept() override;
    void reject() override;

private:
    void KindChosen(int kind);
    void ChooseFont();
    // Kind, texts and position from the fields to the element, then fitted.
    void Apply();
    void Fit();
    void LayOutRow();

    TMyLabel& Label;
    const TMyLabel Kept;
    // Set by "Zruš": the fields that lose the focus as the dialog closes apply nothing.
    bool Cancelled = false;
    std::function<void()> Changed;
    TDesignEdits::TTextFont DialogFont;
    TDesignEdits::TFitState FitState;
};

// "Nastavení obrázku": position and size of one picture element; "Zruš" puts them back.
class TSetupTicketImage : public QDialog {
    Q_OBJECT
public:
    TSetupTicketImage(TMyImage& image, std::function<void()> changed, QWidget* parent = nullptr);

    QLineEdit* EditTop;
    QLineEdit* EditLeft;
    QLineEdit* EditHeight;
    QLineEdit* EditWidth;
    QCheckBox* Proportional;
    QPushButton* BOk;
    QPushButton* BCancel;

    void accept() override;
    void reject() override;

private:
    void Edited(QLineEdit* edit);
    void Apply();

    TMyImage& Image;
    const QRect Kept; // left, top, width, height when the dialog opened
    bool Cancelled = false;
    std::function<void()> Changed;
};

// "Dotaz": the name to save the layout under, among the saved ones.
class TFormSetupTicketSave : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetupTicketSave(QWidget* parent = nullptr);
    QComboBox* TicketName;
    QPushButton* BOk;
    QPushButton* BCancel;
};

// "Náhled lístku": the ticket as the printer will print it, dot for dot.
class TFormTicketPreview : public QDialog {
    Q_OBJECT
public:
    TFormTicketPreview(const TElementRefs& elements, const TTicketValues& values,
                       QWidget* parent = nullptr);
    // The decoded print data (null when the ticket cannot be printed).
    QImage Printed;
    TPrintJob Job;
    QLabel* Picture;
    QLabel* Summary;
};
