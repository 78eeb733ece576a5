#pragma once

#include <QWidget>

#include <initializer_list>
#include <optional>

class QLabel;
class QLineEdit;

// Places of windows on the desktop.
int CenteredTop(int height);
int CenteredLeft(int width);
// Sets the form's top (left) to the value, moved up (left) so the form ends inside the desktop.
void KeepTopOnDesktop(QWidget* form, int top);
void KeepLeftOnDesktop(QWidget* form, int left);

// A number field of an editor page: the edit and, below it, a red message that names the allowed
// range while the text is not a whole number inside it. A page saves nothing while any of its
// fields refuses its text, so a mistyped "1O" is shown instead of being read as 1.
class TNumberField : public QWidget {
    Q_OBJECT
public:
    TNumberField(int minimum, int maximum, const QString& text, QWidget* parent = nullptr);

    QLineEdit* Edit;
    QLabel* Message;

    void SetRange(int minimum, int maximum);
    int Minimum() const { return Low; }
    int Maximum() const { return High; }
    QString Text() const;
    void SetText(const QString& text);
    void SetValue(int value);
    // The number in the field when it is a whole number inside the range.
    std::optional<int> Value() const;
    // Shows or hides the message; true when the text is accepted.
    bool Check();
    // Makes a label beside the field (placed at the top of its cell) stand level with the edit,
    // above the message. Returns the label.
    QLabel* Level(QLabel* label) const;

    // A whole decimal number (an optional sign, digits, blanks around), none for anything else.
    static std::optional<qint64> Parse(const QString& text);
    // The message shown for a refused text.
    static QString RangeMessage(int minimum, int maximum);

signals:
    // The user edited the text.
    void Edited();

private:
    int Low;
    int High;
};

// Checks every field and shows the message of each refused one; the first refused field gets the
// focus. True when all are accepted.
bool CheckNumberFields(std::initializer_list<TNumberField*> fields);
