#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

// A listener for every key pressed or released anywhere in the program.
class TKeyHookVtl : public QObject {
    Q_OBJECT
public:
    // Virtual-key code (16 Shift, 17 Ctrl, 18 Alt, 0x70 F1, ...), scan code, pressed.
    using TProcKeyHook = std::function<void(int vkKey, int scanKey, bool isKeyPressed)>;
    explicit TKeyHookVtl(QObject* parent = nullptr);
    ~TKeyHookVtl() override;
    TProcKeyHook OnKeyHook;
};

// The keyboard hook of the program: an application-wide event filter that hands every key
// event reaching a window to each registered TKeyHookVtl, in registration order. Keys pass on
// unchanged. Lives from program start to program end.
class TKeyboardHook : public QObject {
    Q_OBJECT
public:
    TKeyboardHook();
    ~TKeyboardHook() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The virtual-key code of a Qt key; 0 for keys without one.
    static int VirtualKey(int qtKey);
};

// Which actions a function-key panel offers: global ones, and ones for particular controls.
class TMatchesActionsVtl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    struct TGlobalActionIt {
        QPointer<QAction> Action;
    };
    struct TActionIt {
        QPointer<QAction> Action;
    };
    struct TComponentIt {
        QPointer<QWidget> Component;
        QList<TActionIt> ActionsList;
    };
    using TGlobalActionsList = QList<TGlobalActionIt>;
    using TComponentsList = QList<TComponentIt>;

    TGlobalActionsList GlobalActions;
    TComponentsList ComponentsList;
};

class TFKeyPanelVtl;

// One button of the panel: the action's key in red and its caption in blue, shortened when the
// button is too narrow.
class TFButton : public QAbstractButton {
    Q_OBJECT
public:
    TFButton(TFKeyPanelVtl* panel, QAction* action);
    QAction* Action() const { return Act; }
    // The width that shows all of it: glyph, key and caption.
    int NeededWidth() const;
    // Sets the flags and the caption for the current width (before each painting).
    void Fit();
    // Shows everything again: glyph, key and the whole caption.
    void ResetFlags();
    QString KeyText() const;
    bool GlyphShown = false;
    bool KeyShown = false;
    bool CaptionShown = false;
    QString Caption; // the action's caption without "&", as drawn

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TFKeyPanelVtl* Panel;
    QPointer<QAction> Act;
};

enum class TFKeyCenterText { blLeft, blCenter, blRight };

// The strip of function-key buttons along the bottom of a window. While Shift or Ctrl is held it
// shows only the actions whose keys use that modifier, and "Shift+" or "Ctrl+" at its left end.
class TFKeyPanelVtl : public QFrame {
    Q_OBJECT
public:
    struct TPanelFont {
        QFont Font;
        QColor Color;
    };

    explicit TFKeyPanelVtl(QWidget* parent = nullptr);

    bool ShowCaption() const { return Caption; }
    bool ShowShortCut() const { return ShortCut; }
    bool ShowGlyph() const { return Glyph; }
    bool ShowHint() const { return Hint; }
    void SetShowCaption(bool on) { Change(Caption, on, &TFKeyPanelVtl::RebuildButtons); }
    void SetShowShortCut(bool on) { Change(ShortCut, on, &TFKeyPanelVtl::RebuildButtons); }
    void SetShowGlyph(bool on) { Change(Glyph, on, &TFKeyPanelVtl::RebuildButtons); }
    void SetShowHint(bool on) { Change(Hint, on, &TFKeyPanelVtl::RebuildButtons); }
    int SpaceGlyph() const { return GlyphSpace; }
    int SpaceShortCut() const { return ShortCutSpace; }
    int SpaceCaption() const { return CaptionSpace; }
    bool ButtonAutoSize() const { return AutoSize; }
    void SetSpaceGlyph(int px) { Change(GlyphSpace, px, &TFKeyPanelVtl::Relayout); }
    void SetSpaceShortCut(int px) { Change(ShortCutSpace, px, &TFKeyPanelVtl::Relayout); }
    void SetSpaceCaption(int px) { Change(CaptionSpace, px, &TFKeyPanelVtl::Relayout); }
    void SetButtonAutoSize(bool on) { Change(AutoSize, on, &TFKeyPanelVtl::Relayout); }
    TFKeyCenterText CenterText() const { return Center; }
    bool FlatButton() const { return Flat; }
    const TPanelFont& FontCaption() const { return CaptionFont; }
    const TPanelFont& FontShortCut() const { return ShortCutFont; }
    void SetCenterText(TFKeyCenterText center) { Change(Center, center, &TFKeyPanelVtl::Repaint); }
    void SetFlatButton(bool on) { Change(Flat, on, &TFKeyPanelVtl::Repaint); }
    void SetFontCaption(const TPanelFont& font);
    void SetFontShortCut(const TPanelFont& font);

    // Adds the component to the panel's list; none removes the one set before.
    void SetMatchesActions(TMatchesActionsVtl* matches);
    TMatchesActionsVtl* MatchesActions() const { return Assigned; }
    // The control whose own actions are shown besides the global ones (the focused one).
    void SetCurrentControl(QWidget* control);

    // The window has been loaded: builds the buttons; from now on the panel lays them out.
    void Loaded();
    void RebuildButtons();
    void LayoutButtons();
    bool ActionShown(const QAction* action) const;
    // The widths the buttons get, in creation order.
    QList<int> ButtonWidths(int startX);
    QList<TFButton*> Buttons() const { return ButtonList; }

    bool ShiftHeld = false;
    bool CtrlHeld = false;
    static constexpr int ButtonHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    template <typename T> void Change(T& field, T value, void (TFKeyPanelVtl::*then)()) {
        if (field == value)
            return;
        field = value;
        (this->*then)();
    }
    void Relayout();
    void Repaint() { update(); }
    void KeyHook(int vkKey, int scanKey, bool pressed);
    int StartX() const;
    void AddButton(QAction* action, int n);

    bool Caption = true;
    bool ShortCut = true;
    bool Glyph = false;
    bool Hint = true;
    int GlyphSpace = 0;
    int ShortCutSpace = 6;
    int CaptionSpace = 1;
    TFKeyCenterText Center = TFKeyCenterText::blLeft;
    bool Flat = false;
    bool AutoSize = false;
    TPanelFont CaptionFont;
    TPanelFont ShortCutFont;
    QList<QPointer<TMatchesActionsVtl>> Matches;
    QPointer<TMatchesActionsVtl> Assigned;
    QPointer<QWidget> CurrentControl;
    QList<TFButton*> ButtonList;
    bool Built = false;
    TKeyHookVtl Hook;

    friend class TFButton;
};
