#pragma once

#include "kamera/kamerasettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QThread>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFKeyPanelVtl;
class TFrameSource;
class TMatchesActionsVtl;
class TMessageBus;
class TVideoView;

// The capture program's window: live preview of the video source, its settings panel, and the
// answers to the main program: ping, show, capture a photo, close.
class TCapture_Form : public QMainWindow {
    Q_OBJECT
public:
    // The folder holds "kamera.ini" and the photos. The bus must be registered already.
    TCapture_Form(TFrameSource* source, TMessageBus* bus, const QString& folder,
                  QWidget* parent = nullptr);
    ~TCapture_Form() override;

    // Shows the window with the stored place and state.
    void Start();

    QString ProgramFolder;
    QSize NativeSize;        // the preview at 100 % zoom
    quint32 PhotoNumber = 0; // of the last capture command
    int StateFlag = 0;       // 0 normal, 1 minimized, 2 maximized

    QAction* ActionCapturePicture = nullptr;
    QAction* ActionSetup = nullptr;
    TFKeyPanelVtl* FKeyPanel = nullptr;
    TMatchesActionsVtl* MatchesActions = nullptr;
    QLabel* LStatus = nullptr;

    // Closes for good (saving the settings); the window's close button only minimizes.
    void CloseProgram();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWindow();
    QGroupBox* BuildSourceGroup();
    QGroupBox* BuildTuningGroup();
    QGroupBox* BuildPreviewGroup();
    void ApplyPlacement(const TKameraSettings& settings);
    void SaveSettings();
    void Received(quint32 first, quint32 sender);
    void ShowProgram();
    void ToggleSettings();
    void FormResize();
    void FitWindow(QSize preview);
    void SetStatus(const QString& text);
    void FillList(QComboBox* box, int kind);
    void SelectDevice();

    void CBVideoSourceChange(int index);
    void VideoGrabberChangeVideoDevice();
    void VideoGrabberDeviceLost();
    void VideoGrabberErrorLog(const QString& severity, const QString& message);
    void VideoGrabberFrameCaptureCompleted(const QString& fileName, bool success);
    void VideoGrabberTVTuningChannel(int channel, bool found, bool weak, qint64 videoHz,
                                     qint64 audioHz);
    void VideoGrabberTVTuningCompleted(bool success);
    void BDeviceClick();
    void BStreamClick();
    void EFrameRateExit();
    void BStartTuneClick();
    void LBChannelsClick();
    void BFullScreenClick();
    void ActionCapturePictureExecute();

    TFrameSource* Source;
    TMessageBus* Bus;
    TKameraSettings Settings;
    bool ResizeOn = false;
    bool Closing = false;

    QFrame* PanelGrabber = nullptr;
    TVideoView* VideoGrabber = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* CBVideoSource = nullptr;
    QComboBox* CBVideoInput = nullptr;
    QComboBox* CBVideoSize = nullptr;
    QLineEdit* EFrameRate = nullptr;
    QComboBox* CBAnalogStd = nullptr;
    QComboBox* CBVideoSubtype = nullptr;
    QPushButton* BDevice = nullptr;
    QPushButton* BStream = nullptr;
    QLineEdit* ECountry = nullptr;
    QPushButton* BStartTune = nullptr;
    QPushButton* BCancelTune = nullptr;
    QListWidget* LBChannels = nullptr;
    QPushButton* BOn = nullptr;
    QPushButton* BOff = nullptr;
    QPushButton* BFullScreen = nullptr;
    QPointer<TVideoView> FullScreenView;
    // Sends the capture notices, in order, without holding up the window.
    QThread NoticeThread;
    QObject* NoticeWorker = nullptr;
};
