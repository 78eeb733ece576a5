/*
 * Places windows within the primary screen's available area, and provides TNumberField, a line
 * edit with a red range message below it. The field reads its text only through Parse and Value,
 * which refuse anything that is not a whole number between Low and High. Check shows or hides the
 * message and tints the edit. Typing, a range change or setting the text reruns Check only while a
 * message is already visible, so a new error first appears when editing finishes.
 * CheckNumberFields checks a group of fields and puts the focus on the first refused one.
 */
#include "engine/editors/uihelpers.h"

#include "engine/helpers.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QRect Desktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed 1366 by 768 area is used.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

} // namespace

int CenteredTop(int height) {
    const QRect desk = Desktop();
    return CenteredStartIn(desk.top(), desk.height(), height);
}
int CenteredLeft(int width) {
    const QRect desk = Desktop();
    return CenteredStartIn(desk.left(), desk.width(), width);
}

void KeepTopOnDesktop(QWidget* form, int top) {
    const QRect desk = Desktop();
    form->move(form->x(),
               KeepInsideArea(top, form->frameGeometry().height(), desk.top(), desk.height()));
}

void KeepLeftOnDesktop(QWidget* form, int left) {
    const QRect desk = Desktop();
    form->move(KeepInsideArea(left, form->frameGeometry().width(), desk.left(), desk.width()),
               form->y());
}

TNumberField::TNumberField(int minimum, int maximum, const QString& text, QWidget* parent)
    : QWidget(parent), Low(minimum), High(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    Edit = new QLineEdit(text, this);
    // Eleven characters: a sign plus the ten digits that Parse accepts.
    Edit->setMaxLength(11);
    // Wide enough for the largest allowed number, not for a whole line.
    const int digits =
        int(QString::number(std::max(std::abs(qint64(minimum)), qint64(maximum))).size());
    Edit->setMinimumWidth(Edit->fontMetrics().horizontalAdvance(u'0') * (digits + 3));
    Edit->setMaximumWidth(Edit->fontMetrics().horizontalAdvance(u'0') * (digits + 8));
    Message = new QLabel(this);
    Message->setStyleSheet(u"color: #c80000; font-weight: bold"_s);
    Message->hide();
    layout->addWidget(Edit);
    layout->addWidget(Message);
    connect(Edit, &QLineEdit::textEdited, this, [this] {
        // A message already shown follows the typing; a new one waits for the check.
        if (Message->isVisibleTo(this))
            Check();
        emit Edited();
    });
    connect(Edit, &QLineEdit::editingFinished, this, &TNumberField::Check);
}

void TNumberField::SetRange(int minimum, int maximum) {
    Low = minimum;
    High = maximum;
    if (Message->isVisibleTo(this))
        Check();
}

QString TNumberField::Text() const {
    return Edit->text();
}

void TNumberField::SetText(const QString& text) {
    Edit->setText(text);
    if (Message->isVisibleTo(this))
        Check();
}

void TNumberField::SetValue(int value) {
    SetText(QString::number(value));
}

std::optional<qint64> TNumberField::Parse(const QString& text) {
    // Up to ten digits can exceed int, so the value is parsed as qint64 and narrowed only after
    // Value has checked the range. For example, "1O" does not match.
    static const QRegularExpression number(u"^\\s*[+-]?[0-9]{1,10}\\s*$"_s);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<int> TNumberField::Value() const {
    const std::optional<qint64> value = Parse(Edit->text());
    // For example, with the range 0 to 999, " 42 " gives 42, while "1000" and an empty text give
    // none.
    if (!value || *value < Low || *value > High)
        return std::nullopt;
    return int(*value);
}

QString TNumberField::RangeMessage(int minimum, int maximum) {
    return u"Číslo od %1 do %2"_s.arg(minimum).arg(maximum);
}

bool TNumberField::Check() {
    const bool accepted = Value().has_value();
    // The text is updated even while the message is hidden, so it always names the current range.
    Message->setText(RangeMessage(Low, High));
    Message->setVisible(!accepted);
    Edit->setStyleSheet(
        accepted ? QString() : u"QLineEdit { background: #ffe0e0; border: 1px solid #c80000 }"_s);
    return accepted;
}

QLabel* TNumberField::Level(QLabel* label) const {
    label->setMinimumHeight(Edit->sizeHint().height());
    return label;
}

bool CheckNumberFields(std::initializer_list<TNumberField*> fields) {
    TNumberField* first = nullptr;
    for (TNumberField* f : fields)
        if (!f->Check() && !first)
            first = f;
    if (first) {
        // The whole text is selected, so the next keystroke replaces it.
        first->Edit->setFocus();
        first->Edit->selectAll();
    }
    return !first;
}
