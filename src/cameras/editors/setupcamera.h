#pragma once

#include "engine/editors/setupcommunicationstatus.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class TCameraNode;

// The camera's page: the camera's type, pictures on or off, the IP camera's address and
// credentials, and its pan settings, shown only for a camera that reported that it can pan.
// Beside them the camera's link status: connected or not, the checks sent and answered, what it
// reported of itself, and the last error in words that tell a refused login from a camera that
// does not answer. Saving writes the values and makes the node load them at once.
class TSetupCamera : public TSetupCommunicationStatus {
    Q_OBJECT
public:
    explicit TSetupCamera(QWidget* parent = nullptr);
    void LoadValues(TRegistry& key) override;
    void SaveValues(TRegistry& key) override;

    // The node tells the page when the camera's pan-and-tilt report changes.
    void ShowPanSettings(bool show);
    void CameraTypeClick();
    void BtDefaultClick();
    void PanTimeChange();
    void PauseTimeChange();
    void PanMotionClick();
    int CameraTypeIndex() const;
    // The last error of a camera's check as the staff read it: a refused login, no answer at
    // all, or another answer of the camera.
    static QString ErrorText(const QString& error);

    bool PanShown = false;
    QGroupBox* CameraTypeGroup;
    QButtonGroup* CameraType;
    QRadioButton* IPType;
    QRadioButton* USBType;
    QCheckBox* TakePicture;
    QGroupBox* IPCameraSettings;
    QLabel* USBCameraSettingsInfo;
    QLineEdit* IPAddress;
    QLineEdit* User;
    QLineEdit* Password;
    QPushButton* BtDefault;
    QLabel* NoPan;
    QWidget* PanelPan;
    QCheckBox* PanMotion;
    QSlider* PanTime;
    QLabel* LPan;
    QSlider* PauseTime;
    QLabel* LPauseTime;
    QLabel* LNavod;

private:
    TCameraNode* Camera() const;
    // The camera's words over the base's texts: its product, firmware and last error.
    void ShowCameraStatus();
};

// Registers the camera's page with the setup window.
void RegisterCameraPages();
