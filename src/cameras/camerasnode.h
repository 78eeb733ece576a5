#pragma once

#include "cameras/cameraaccess.h"
#include "cameras/pancycle.h"
#include "engine/linknode.h"

#include <functional>
#include <memory>

class TCameraHttp;
class TCameraNode;

// "Kamery": the container of the camera (at most one).
class TCamerasNode : public TSetupNode {
public:
    TCamerasNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TCamerasNode"); }

    // A new candidate: every camera takes its picture.
    void TakePhotos(int photoId);
    // The capture program answered: every camera counts an answer.
    void CaptureAnswered();
    // Every camera sends its state; without a camera "*pH002" goes out.
    void SendCameraStates();
    // 2 when every camera is connected (also when there is none), else 1.
    int ConnectionState() const;
    bool HasLocalCamera() const;
    void ForEachCamera(const std::function<void(TCameraNode*)>& visit) const;
};

// One camera: an IP camera watched and photographed over HTTP, or a local camera served by the
// capture program, which this node starts and commands over the program message bus.
class TCameraNode : public TLinkNode {
public:
    enum TCameraType { IPCamera = 0, LocalCamera = 1 };
    static constexpr int MaxPictures = 5;
    // Ticks between two checks, of silence before "not connected", and before the capture
    // program is started.
    static constexpr int PollTicks = 30;
    static constexpr int SilenceTicks = 100;
    static constexpr int TickMs = 100;

    TCameraNode(TSetupTree* tree, TSetupNode* parent);
    ~TCameraNode() override;
    QString ClassName() const override { return QStringLiteral("TCameraNode"); }
    void Load(TRegistry& key) override;
    void Tick() override;
    void SetConnectState(int state) override;

    // A picture for the photo number, unless pictures are off.
    void TakePhoto(int photoId);
    void AnswerReceived(const QString& product, const QString& firmware, bool panTilt);
    void AnswerFailed(const QString& error);
    // "*pH" with the type, the state, the caption and, for a connected IP camera, the block.
    // withLogin false: the block's user name and password blank.
    QByteArray CameraState(bool withLogin) const;
    void SendCameraState();
    TPanCycle::TParams GetPanParams() const;
    bool IsLocal() const { return CameraType == LocalCamera; }
    // A local camera in state 2; an IP camera in state 2 with an address.
    bool CountsAsConnected() const;
    int PicturesRunning() const;
    bool WatchdogRunning() const { return Watchdog; }
    TCameraHttp& Http() const { return *HttpClient; }

    // "Fotky/" + the photo number + ".jpg" in the program folder.
    static QString PhotoFile(int photoId);
    static QString WatchdogPath();
    // The watchdog's answer read as name=value lines.
    struct TAnswer {
        QString Product;
        QString Firmware;
        QString ClassId;
        QString CabFile;
        QString RtspPort;
        bool PanTilt = false;
    };
    static TAnswer ReadAnswer(const QByteArray& body);

    bool TakePicture = true;
    int CameraType = IPCamera;
    TCameraAccess Access;
    bool PtzAvailable = false;
    bool PanMotion = false;
    int PanTime = 3;
    int PauseTime = 2;
    int LastPoll = 0;
    int LastAnswer = 0;
    TPanCycle Pan;
    // The setup page, while it shows this camera: told when PtzAvailable changes.
    std::function<void(bool)> OnPanTiltChanged;

private:
    bool StartWatchdog();
    void WatchdogDone(const QString& address, const struct THttpResult& result);
    void SetPanTilt(bool available);
    void StartCapture();

    std::unique_ptr<TCameraHttp> HttpClient;
    bool Watchdog = false;
};
