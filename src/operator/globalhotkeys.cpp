/*
 * Grabs keys on the X11 root window so that chosen combinations reach the program whatever window
 * has the focus, and turns their presses into Pressed signals. Register maps a virtual key code to
 * a key symbol, then to this keyboard's key code, and grabs it four times, once for each Caps Lock
 * and Num Lock combination; the grab is kept in Grabs under its identifier. The native event
 * filter, which the constructor installs only on the xcb platform, matches each key press against
 * Grabs. Release, Unregister and the destructor give the grabs back to the server.
 */
#include "operator/globalhotkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Num Lock and Caps Lock must not keep a hot key from being seen.
constexpr unsigned NumLockMask = XCB_MOD_MASK_2;
// Each combination of Caps Lock and Num Lock that a grab is repeated with; X matches the modifier
// state exactly, so one grab alone would miss presses made with either lock on.
constexpr unsigned LockVariants[] = {0, XCB_MOD_MASK_LOCK, NumLockMask,
                                     XCB_MOD_MASK_LOCK | NumLockMask};
// The only modifier bits compared when a press arrives, so the lock bits in the event's state drop
// out; they are the same bits XModifiers can produce.
constexpr unsigned RelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Turns the program's modifier flags into an X mask: flags 3 (Alt and Ctrl) give Mod1 | Control.
// Other bits are ignored.
unsigned XModifiers(int flags) {
    unsigned mask = 0;
    if (flags & 1)
        mask |= XCB_MOD_MASK_1;
    if (flags & 2)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & 4)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// The display, connection and root window of the running Qt application; all stay null or zero off
// X11.
struct TX11 {
    Display* Dpy = nullptr;
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
};

// Fetched afresh on each call from Qt's X11 native interface; the root window is looked up only
// when both the display and the connection exist.
TX11 X11() {
    TX11 x;
    auto* app = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app)
        return x;
    x.Dpy = app->display();
    x.Connection = app->connection();
    if (x.Dpy && x.Connection)
        x.Root = xcb_window_t(DefaultRootWindow(x.Dpy));
    return x;
}

// Logs the X error code and returns the text shown to the operator: its own message for code 10,
// otherwise a general one that carries the code.
QString GrabErrorText(int code) {
    qInfo("Lobrana: the X server refused a global hot key (error %d)", code);
    if (code == 10) // BadAccess: another client grabbed it
        return u"Klávesová zkratka je již používána jiným programem"_s;
    return u"Klávesovou zkratku nelze zaregistrovat (chyba %1)"_s.arg(code);
}

} // namespace

// The filter is installed only when keys can be grabbed, and Filtering records this so that the
// destructor removes it again. Off X11 the notice is logged once per process, however many
// instances are made, through the function-local static.
TGlobalHotKeys::TGlobalHotKeys(QObject* parent) : QObject(parent) {
    if (Available()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        Filtering = true;
    } else if (static bool told = false; !told) {
        told = true;
        qInfo("Lobrana: no global hot keys on the platform \"%s\"; the operator windows' "
              "buttons serve instead",
              qPrintable(QGuiApplication::platformName()));
    }
}

// Grabs are released before the filter goes; the filter is removed only if it was installed and
// the application object still exists.
TGlobalHotKeys::~TGlobalHotKeys() {
    UnregisterAll();
    if (Filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TGlobalHotKeys::Available() {
    return QGuiApplication::platformName() == u"xcb"_s && X11().Connection;
}

// Letters 65-90 map to XK_a onwards (67 gives XK_c), 48-57 to the digits, 96-105 to the keypad
// digits and 112-135 to F1-F24, each by its offset from the first symbol; the rest are listed one
// by one. Anything unlisted gives 0, which Register reports as a missing key.
unsigned long TGlobalHotKeys::KeySymOf(int vk) {
    if (vk >= 65 && vk <= 90)
        return XK_a + (vk - 65);
    if (vk >= 48 && vk <= 57)
        return XK_0 + (vk - 48);
    if (vk >= 96 && vk <= 105)
        return XK_KP_0 + (vk - 96);
    if (vk >= 112 && vk <= 135)
        return XK_F1 + (vk - 112);
    switch (vk) {
    case 8:
        return XK_BackSpace;
    case 13:
        return XK_Return;
    case 19:
        return XK_Pause;
    case 20:
        return XK_Caps_Lock;
    case 27:
        return XK_Escape;
    case 32:
        return XK_space;
    case 33:
        return XK_Prior;
    case 34:
        return XK_Next;
    case 35:
        return XK_End;
    case 36:
        return XK_Home;
    case 37:
        return XK_Left;
    case 38:
        return XK_Up;
    case 39:
        return XK_Right;
    case 40:
        return XK_Down;
    case 45:
        return XK_Insert;
    case 46:
        return XK_Delete;
    case 106:
        return XK_KP_Multiply;
    case 107:
        return XK_KP_Add;
    case 109:
        return XK_KP_Subtract;
    case 110:
        return XK_KP_Decimal;
    case 111:
        return XK_KP_Divide;
    case 144:
        return XK_Num_Lock;
    case 145:
        return XK_Scroll_Lock;
    case 186:
        return XK_semicolon;
    case 187:
        return XK_equal;
    case 188:
        return XK_comma;
    case 189:
        return XK_minus;
    case 190:
        return XK_period;
    case 191:
        return XK_slash;
    case 192:
        return XK_grave;
    case 219:
        return XK_bracketleft;
    case 220:
        return XK_backslash;
    case 221:
        return XK_bracketright;
    case 222:
        return XK_apostrophe;
    default:
        return 0;
    }
}

bool TGlobalHotKeys::IsRegistered(int id) const {
    for (const TGrab& g : Grabs)
        if (g.Id == id)
            return true;
    return false;
}

// Registering an identifier again replaces its earlier grab, because Unregister runs first. Error
// is cleared on every call, so it only ever describes the latest failure.
bool TGlobalHotKeys::Register(int id, int modifiers, int virtualKey) {
    Error.clear();
    Unregister(id);
    if (!Filtering)
        return true;
    const TX11 x = X11();
    const unsigned long sym = KeySymOf(virtualKey);
    // XKeysymToKeycode finds the physical key that produces the symbol on the current keymap; 0
    // means none does, and the same 0 also covers a virtual key with no symbol.
    const unsigned keyCode = sym ? XKeysymToKeycode(x.Dpy, KeySym(sym)) : 0;
    if (keyCode == 0) {
        Error = u"Klávesa %1 na této klávesnici není"_s.arg(virtualKey);
        return false;
    }
    const TGrab grab{id, keyCode, XModifiers(modifiers)};
    // Each grab is checked with a round trip so that a refusal is known at once. On the first
    // failure the variants are released and the grab is not added to Grabs. Example: Register(5,
    // 6, 65) grabs A with Control|Shift four times, with nothing, Lock, Mod2 and both added.
    for (unsigned variant : LockVariants) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(x.Connection, 1, x.Root, uint16_t(grab.Modifiers | variant),
                                 xcb_keycode_t(keyCode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The error reply is allocated by xcb and is the caller's to free.
        if (xcb_generic_error_t* error = xcb_request_check(x.Connection, cookie)) {
            Error = GrabErrorText(error->error_code);
            std::free(error);
            Release(grab);
            return false;
        }
    }
    Grabs.append(grab);
    return true;
}

void TGlobalHotKeys::Release(const TGrab& grab) {
    const TX11 x = X11();
    if (!x.Connection)
        return;
    // A variant that was never grabbed (or was grabbed by another program) is left alone: the
    // server only releases grabs of this client.
    for (unsigned variant : LockVariants)
        xcb_ungrab_key(x.Connection, xcb_keycode_t(grab.KeyCode), x.Root,
                       uint16_t(grab.Modifiers | variant));
    xcb_flush(x.Connection);
}

// Walks backwards so that removeAt never shifts an unvisited entry into the current index.
void TGlobalHotKeys::Unregister(int id) {
    for (int i = int(Grabs.size()) - 1; i >= 0; --i)
        if (Grabs[i].Id == id) {
            Release(Grabs[i]);
            Grabs.removeAt(i);
        }
}

void TGlobalHotKeys::UnregisterAll() {
    for (const TGrab& g : Grabs)
        Release(g);
    Grabs.clear();
}

// Returning true consumes the press, so Qt does not deliver it to the focused widget; anything
// unmatched passes through. Example: with the grab above, Ctrl+Shift+A typed with Num Lock on
// carries Mod2 in its state, which the mask removes, so the press matches and Pressed(5) is
// emitted.
bool TGlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || Grabs.isEmpty())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; masking it lets such
    // presses match too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* key = static_cast<xcb_key_press_event_t*>(message);
    const unsigned modifiers = key->state & RelevantModifiers;
    for (const TGrab& g : Grabs)
        if (g.KeyCode == key->detail && g.Modifiers == modifiers) {
            // The loop returns straight after the signal, since a connected slot may register or
            // unregister keys and so change Grabs.
            const int id = g.Id;
            emit Pressed(id);
            return true;
        }
    return false;
}
