#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>

// Keys that reach this program wherever the keyboard focus is. On X11 each key is grabbed on the
// root window (with the Caps Lock and Num Lock variants, so that they do not hide it); on other
// platforms there are none and the program says so once.
class TGlobalHotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TGlobalHotKeys(QObject* parent = nullptr);
    ~TGlobalHotKeys() override;

    // True where keys can be grabbed (the xcb platform).
    static bool Available();
    // The X key symbol of a virtual key code, 0 when it has none.
    static unsigned long KeySymOf(int virtualKey);

    // Grabs the modifier flags (Alt 1, Ctrl 2, Shift 4) with the virtual key under the
    // identifier. False with the reason in Error when the key cannot be had (another program
    // holds it, the key does not exist on this keyboard). Without global keys it does nothing
    // and answers true.
    bool Register(int id, int modifiers, int virtualKey);
    void Unregister(int id);
    void UnregisterAll();
    QString Error;
    bool IsRegistered(int id) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Pressed(int id);

private:
    struct TGrab {
        int Id;
        unsigned KeyCode;
        unsigned Modifiers; // X modifier mask without the lock variants
    };
    void Release(const TGrab& grab);
    QList<TGrab> Grabs;
    bool Filtering = false;
};
