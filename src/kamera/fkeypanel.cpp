/*
 * Implements a strip of function-key buttons, one per action, whose glyph, shortcut key and
 * caption change with the held Shift or Ctrl key and with the focused control. TKeyboardHook
 * filters every application key event, turns the key into an integer code and calls each
 * TKeyHookVtl kept in a process-wide list. The panel's hook tracks Shift and Ctrl and rebuilds its
 * buttons from the assigned TMatchesActionsVtl lists, but only after Loaded() has been called.
 * LayoutButtons gives the buttons their widths, and each TFButton shortens its own content while
 * painting until it fits.
 */
#include "kamera/fkeypanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Every TKeyHookVtl in existence, in the order they were made.
QList<TKeyHookVtl*>& ListHook() {
    // Created on first use and shared by all hooks; the hook constructor appends to it and the
    // destructor removes from it, so only live hooks are listed.
    static QList<TKeyHookVtl*> list;
    return list;
}

// Side of the square icon area, used both for measuring and for painting, so the two always agree.
constexpr int GlyphSize = 16;

QFont PanelFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

} // namespace

TKeyHookVtl::TKeyHookVtl(QObject* parent) : QObject(parent) {
    ListHook().append(this);
}

TKeyHookVtl::~TKeyHookVtl() {
    ListHook().removeOne(this);
}

TKeyboardHook::TKeyboardHook() {
    qApp->installEventFilter(this);
}

TKeyboardHook::~TKeyboardHook() {
    if (qApp)
        qApp->removeEventFilter(this);
}

// F1 to F24 map to consecutive codes from 0x70, so F3 gives 0x72. Letters and digits keep their Qt
// value, because Qt::Key_A through Key_Z and Key_0 through Key_9 equal their character codes. A
// few named keys get fixed codes, and any other key gives 0, which the panel's KeyHook ignores.
int TKeyboardHook::VirtualKey(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    switch (qtKey) {
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Tab:
        return 9;
    default:
        return 0;
    }
}

// Always returns false, so the filter only observes and every key still reaches its normal
// receiver.
bool TKeyboardHook::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches its window first and then travels through the widgets; take it once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int vk = VirtualKey(key->key());
        const int scan = int(key->nativeScanCode() & 0xFF);
        const bool pressed = event->type() == QEvent::KeyPress;
        // A handler may make or destroy hooks: call the ones listed now that still exist.
        const QList<QPointer<TKeyHookVtl>> hooks(ListHook().cbegin(), ListHook().cend());
        for (const QPointer<TKeyHookVtl>& hook : hooks)
            if (hook && hook->OnKeyHook)
                hook->OnKeyHook(vk, scan, pressed);
    }
    return false;
}

// Without focus, a click leaves the focused control unchanged, so the panel's per-control buttons
// stay as they are.
TFButton::TFButton(TFKeyPanelVtl* panel, QAction* action)
    : QAbstractButton(panel), Panel(panel), Act(action) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (Act)
            Act->trigger();
    });
    ResetFlags();
}

// Keeps only the part after the first "+", so "Ctrl+S" shows "S" and "Ctrl+Shift+S" shows
// "Shift+S". The result is cut to 50 characters.
QString TFButton::KeyText() const {
    if (!Act)
        return {};
    QString text = Act->shortcut().toString(QKeySequence::PortableText);
    const qsizetype plus = text.indexOf(u'+');
    // A lone "+" is the plus key itself.
    if (plus >= 0 && text.size() > 1)
        text = text.mid(plus + 1);
    return text.left(50);
}

// Restores the full content from the panel's settings; Fit then takes parts away again.
void TFButton::ResetFlags() {
    GlyphShown = Panel->ShowGlyph() && Act && !Act->icon().isNull();
    KeyShown = Panel->ShowShortCut();
    CaptionShown = Panel->ShowCaption();
    Caption = Act ? Act->text().remove(u'&') : QString();
}

// Each shown part counts with its leading space; a shortcut with no key text adds nothing.
int TFButton::NeededWidth() const {
    int width = 0;
    if (GlyphShown)
        width += GlyphSize + Panel->SpaceGlyph();
    const QString key = KeyText();
    if (KeyShown && !key.isEmpty())
        width += QFontMetrics(Panel->FontShortCut().Font).horizontalAdvance(key) +
                 Panel->SpaceShortCut();
    if (CaptionShown)
        width += QFontMetrics(Panel->FontCaption().Font).horizontalAdvance(Caption) +
                 Panel->SpaceCaption();
    return width;
}

// Drops the glyph first, then trims the caption until it fits. Each round cuts 3 characters and
// appends "..", so "Capture" becomes "Capt..", "Cap..", "Ca.." and then "C..", after which the
// caption is hidden. The caption shrinks every round, so the loop ends.
void TFButton::Fit() {
    ResetFlags();
    while (width() < NeededWidth()) {
        if (GlyphShown)
            GlyphShown = false;
        else if (CaptionShown && Caption.size() <= 3)
            CaptionShown = false;
        else if (CaptionShown)
            Caption = Caption.chopped(3) + u".."_s;
        else
            break; // the key alone does not fit; it is drawn clipped
    }
}

void TFButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.features = Panel->FlatButton() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    else
        option.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

    // Fitting runs on every paint because the width may have changed since the last layout.
    Fit();
    // Spare is negative when even the key text does not fit; the clip set below then cuts off the
    // overflow.
    const int spare = width() - NeededWidth();
    int x = Panel->CenterText() == TFKeyCenterText::blCenter  ? spare / 2
            : Panel->CenterText() == TFKeyCenterText::blRight ? spare
                                                              : 0;
    // Moves the content by one pixel while the button is down, to go with the sunken bevel.
    const int shift = isDown() ? 1 : 0;
    x += shift;
    const QRect area = rect().translated(0, shift);
    p.setClipRect(rect());
    if (GlyphShown) {
        x += Panel->SpaceGlyph();
        Act->icon().paint(&p,
                          QRect(x, area.top() + (height() - GlyphSize) / 2, GlyphSize, GlyphSize));
        x += GlyphSize;
    }
    // Draws one text part in its own font and colour and moves x past it.
    const auto text = [&](const TFKeyPanelVtl::TPanelFont& font, int space, const QString& s) {
        x += space;
        p.setFont(font.Font);
        p.setPen(font.Color);
        const int w = QFontMetrics(font.Font).horizontalAdvance(s);
        p.drawText(QRect(x, area.top(), w, height()), Qt::AlignLeft | Qt::AlignVCenter, s);
        x += w;
    };
    const QString key = KeyText();
    if (KeyShown && !key.isEmpty())
        text(Panel->FontShortCut(), Panel->SpaceShortCut(), key);
    if (CaptionShown)
        text(Panel->FontCaption(), Panel->SpaceCaption(), Caption);
}

// The height of 20 lasts only until RebuildButtons sets it from ButtonHeight and the frame width.
TFKeyPanelVtl::TFKeyPanelVtl(QWidget* parent) : QFrame(parent) {
    setObjectName(u"FKeyPanelVtl"_s);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedHeight(20);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    CaptionFont = {PanelFont(u"MS Sans Serif"_s), Qt::blue};
    ShortCutFont = {PanelFont(u"MS SANS SERIF"_s), Qt::red};
    // Key events reach the panel through its Hook member's callback.
    Hook.OnKeyHook = [this](int vk, int scan, bool pressed) { KeyHook(vk, scan, pressed); };
    // Focus is tracked only within this panel's window, so focus changes in other windows never
    // rebuild it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == window())
            SetCurrentControl(now);
    });
}

void TFKeyPanelVtl::SetFontCaption(const TPanelFont& font) {
    CaptionFont = font;
    Relayout();
}

void TFKeyPanelVtl::SetFontShortCut(const TPanelFont& font) {
    ShortCutFont = font;
    Relayout();
}

// A non-null list is added once and becomes Assigned. Null removes the list assigned before. Until
// Loaded() has run, nothing is rebuilt.
void TFKeyPanelVtl::SetMatchesActions(TMatchesActionsVtl* matches) {
    if (matches) {
        if (!Matches.contains(matches))
            Matches.append(matches);
    } else {
        Matches.removeAll(Assigned);
    }
    Assigned = matches;
    if (Built)
        RebuildButtons();
}

void TFKeyPanelVtl::SetCurrentControl(QWidget* control) {
    if (CurrentControl == control)
        return;
    CurrentControl = control;
    // Focus changes matter only when some list holds per-control actions; otherwise the buttons
    // stay as they are.
    const bool perControl = std::any_of(Matches.cbegin(), Matches.cend(), [](const auto& m) {
        return m && !m->ComponentsList.isEmpty();
    });
    if (Built && perControl)
        RebuildButtons();
}

// Must run before any buttons exist; until then RebuildButtons and LayoutButtons are skipped.
void TFKeyPanelVtl::Loaded() {
    Built = true;
    RebuildButtons();
}

// The shortcut's modifiers must match the held key. With Shift held only shortcuts containing
// "Shift" qualify, and with nothing held only shortcuts without Shift or Ctrl. The action must
// also have a glyph, caption or key text that the panel is set to show.
bool TFKeyPanelVtl::ActionShown(const QAction* action) const {
    if (!action)
        return false;
    const QString s = action->shortcut().toString(QKeySequence::PortableText);
    const bool shift = s.contains(u"Shift"_s);
    const bool ctrl = s.contains(u"Ctrl"_s);
    const bool belongs =
        (ShiftHeld && shift) || (CtrlHeld && ctrl) || (!ShiftHeld && !CtrlHeld && !shift && !ctrl);
    return belongs && ((Glyph && !action->icon().isNull()) ||
                       (Caption && !action->text().isEmpty()) || (ShortCut && !s.isEmpty()));
}

void TFKeyPanelVtl::AddButton(QAction* action, int n) {
    auto* button = new TFButton(this, action);
    button->setObjectName(u"GButton"_s + QString::number(n));
    // The 90 pixels last only until LayoutButtons sets the real geometry.
    button->resize(90, ButtonHeight);
    if (Hint)
        button->setToolTip(action->toolTip());
    ButtonList.append(button);
}

void TFKeyPanelVtl::RebuildButtons() {
    hide();
    qDeleteAll(ButtonList);
    ButtonList.clear();
    // Lists that have been destroyed become null QPointers and are dropped here. With no lists
    // left the panel stays hidden.
    Matches.removeAll(nullptr);
    if (Matches.isEmpty())
        return;
    // n counts every action examined, shown or not, so button names follow the actions' position
    // in the lists.
    int n = 0;
    for (const QPointer<TMatchesActionsVtl>& matches : std::as_const(Matches)) {
        for (const auto& item : std::as_const(matches->GlobalActions))
            if (++n; ActionShown(item.Action))
                AddButton(item.Action, n);
        if (!CurrentControl)
            continue;
        for (const auto& component : std::as_const(matches->ComponentsList))
            if (component.Component == CurrentControl)
                for (const auto& item : component.ActionsList)
                    if (++n; ActionShown(item.Action))
                        AddButton(item.Action, n);
    }
    LayoutButtons();
    setFixedHeight(ButtonHeight + 2 * frameWidth());
    for (TFButton* button : std::as_const(ButtonList))
        button->show();
    show();
    update();
}

int TFKeyPanelVtl::StartX() const {
    const QFontMetrics metrics(ShortCutFont.Font);
    return ShiftHeld  ? metrics.horizontalAdvance(u"Shift    "_s)
           : CtrlHeld ? metrics.horizontalAdvance(u"Ctrl    "_s)
                      : 0;
}

// With AutoSize each button gets its own need. Otherwise, if the largest need fits in an equal
// share, every button gets that width. If not, widths come from rounded running totals so they add
// up to the space: 100 pixels over 3 buttons give 33, 34 and 33.
QList<int> TFKeyPanelVtl::ButtonWidths(int startX) {
    QList<int> widths;
    const int count = int(ButtonList.size());
    if (count == 0)
        return widths;
    QList<int> needed;
    for (TFButton* button : std::as_const(ButtonList)) {
        button->ResetFlags(); // all of it, before any shortening
        needed.append(button->NeededWidth());
    }
    if (AutoSize)
        return needed;
    const double share = double(contentsRect().width() - startX) / count;
    const int largest = *std::max_element(needed.cbegin(), needed.cend());
    for (int k = 1; k <= count; ++k)
        widths.append(largest < share
                          ? largest
                          : int(std::nearbyint(k * share) - std::nearbyint((k - 1) * share)));
    return widths;
}

void TFKeyPanelVtl::LayoutButtons() {
    if (!Built)
        return;
    int x = StartX();
    const QList<int> widths = ButtonWidths(x);
    const QRect inner = contentsRect();
    for (int i = 0; i < ButtonList.size(); ++i) {
        // Each button gets 5 pixels beyond its width, and x moves by the same amount, so the
        // buttons sit edge to edge.
        ButtonList[i]->setGeometry(inner.left() + x, inner.top(), widths[i] + 5, ButtonHeight);
        x += widths[i] + 5;
    }
}

void TFKeyPanelVtl::Relayout() {
    LayoutButtons();
    update();
}

void TFKeyPanelVtl::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutButtons();
}

// Only codes 16 and 17, which VirtualKey gives Shift and Ctrl, matter. Pressing one sets it and
// clears the other, and releasing either clears both. The early return skips the rebuild when the
// state is unchanged, as with auto-repeat.
void TFKeyPanelVtl::KeyHook(int vkKey, int, bool pressed) {
    if (vkKey != 16 && vkKey != 17)
        return;
    const bool shift = vkKey == 16 && pressed;
    const bool ctrl = vkKey == 17 && pressed;
    if (shift == ShiftHeld && ctrl == CtrlHeld)
        return;
    ShiftHeld = shift;
    CtrlHeld = ctrl;
    if (Built)
        RebuildButtons();
    update();
}

// Draws "Shift+" or "Ctrl+" in the space at the left that StartX keeps free of buttons.
void TFKeyPanelVtl::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!ShiftHeld && !CtrlHeld)
        return;
    QPainter p(this);
    p.setFont(ShortCutFont.Font);
    p.setPen(ShortCutFont.Color);
    p.drawText(contentsRect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               CtrlHeld ? u"Ctrl+"_s : u"Shift+"_s);
}
