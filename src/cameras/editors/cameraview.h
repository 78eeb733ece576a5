#pragma once

#include "cameras/cameraaccess.h"

#include <QObject>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMediaPlayer;
class QMenu;
class QPushButton;
class QSlider;
class QStackedLayout;
class QVideoWidget;
class TFormIPCamera;

// The camera view of a main program: turns the camera state messages "*pH" into the camera's
// menu item, opens the IP camera's live view or asks the capture program to show its window,
// and keeps "Visible" and the window's place per user.
class TCamera : public QObject {
    Q_OBJECT
public:
    enum TType { IPType = 0, LocalType = 1, NoCamera = 2 };

    // The item goes into the menu at position 2.
    explicit TCamera(QMenu* menu, QObject* parent = nullptr);
    ~TCamera() override;

    // Applies every camera state message of a state text, in order.
    void ReceiveMessage(const QByteArray& text);
    void SetCameraType(int type);
    void SetCaption(const QString& text);
    void SetAccess(const TCameraAccess& access);
    void SetAvailable(bool available);
    void ShowIPWindow();
    void ShowCaptureWindow();
    // Writes the window's place and size, then "Visible".
    void SaveState();
    void RemoveMenuItem();
    bool HasMenuItem() const;

    // True on a station (a local camera then gets no menu item).
    std::function<bool()> IsStation;
    // Sends the show command to the capture program.
    std::function<void()> ShowCapture;

    TCameraAccess Access;
    QString Caption;
    int CameraType = NoCamera;
    bool Visible = false;
    bool Available = false;
    // "ZobrazKameru": the menu item's action, disabled while the camera is not available.
    QAction* ZobrazKameru;
    QMenu* Menu;
    TFormIPCamera* Window = nullptr;

private:
    void Run();
    void EnsureMenuItem();
};

// The IP camera's live view: the size bar "Velikost", "Znovu", and the stream, shown by the
// program's own player; the page "IPCamera.htm" that names the stream is written on every
// build.
class TFormIPCamera : public QWidget {
    Q_OBJECT
public:
    explicit TFormIPCamera(TCamera* owner, QWidget* parent = nullptr);
    ~TFormIPCamera() override;

    void SetAccess(const TCameraAccess& access);
    void SetCaption(const QString& text);
    // Sizes the window, writes the page and opens the stream.
    void BuildPage();
    void WriteState();

    // 160 × 2^size wide, three quarters of that high.
    static QSize StreamSize(int size);
    // The 28 lines of "IPCamera.htm".
    static QByteArray PageText(const TCameraAccess& access, int size);
    // The stream with the credentials; invalid without an address or port.
    static QUrl StreamUrl(const TCameraAccess& access, int size);
    static QString PageFile();

    static constexpr int PanelHeight = 30;
    QWidget* pVelikost;
    QSlider* tbVelikost;
    QPushButton* btRefresh;
    // The text shown instead of the picture while there is none.
    QLabel* Message;
    TCameraAccess Access;
    int PageBuilds = 0;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void OpenStream();
    void ShowMessage(const QString& text);

    TCamera* Owner;
    QStackedLayout* Stack;
    QMediaPlayer* Player = nullptr;
    QVideoWidget* Video = nullptr;
};
