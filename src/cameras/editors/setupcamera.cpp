/*
 * Builds and runs the setup page of one camera node: the connection type, the photo switch, the IP
 * camera's address and login, and the pan settings, beneath the status fields of the base page.
 * LoadValues fills the controls from the registry key and hooks the page to the node's pan/tilt
 * callback. SaveValues writes them back in one batch and has the node load them at once.
 * Connection changes reach the page through TLinkViews, and ShowCameraStatus turns the node's
 * error, product and firmware into Czech texts. RegisterCameraPages makes the page available under
 * the editor name the camera node gives.
 */
#include "cameras/editors/setupcamera.h"

#include "cameras/camerasnode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A slider from 0 to maximum. The maxima used here, 100 and 60, match the clamps that
// TCameraNode::Load applies.
QSlider* Bar(int maximum, const QString& name, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, maximum);
    return bar;
}

// The values only an IP camera has; saving a USB camera deletes each of them from its key.
const QStringList IPValues = {u"IPAddress"_s, u"User"_s,    u"Password"_s,
                              u"PanMotion"_s, u"PanTime"_s, u"PauseTime"_s};

} // namespace

TSetupCamera::TSetupCamera(QWidget* parent) : TSetupCommunicationStatus(parent) {
    QVBoxLayout* layout = Controls;

    CameraTypeGroup = new QGroupBox(u"Typ připojení kamery"_s, Body);
    CameraTypeGroup->setObjectName(u"CameraType"_s);
    auto* types = new QHBoxLayout(CameraTypeGroup);
    IPType = new QRadioButton(u"IP kamera"_s, CameraTypeGroup);
    USBType = new QRadioButton(u"USB kamera"_s, CameraTypeGroup);
    CameraType = new QButtonGroup(this);
    // Button ids 0 and 1 match the stored CameraType of an IP camera and of a local camera.
    CameraType->addButton(IPType, 0);
    CameraType->addButton(USBType, 1);
    IPType->setChecked(true);
    types->addWidget(IPType);
    types->addWidget(USBType);
    layout->addWidget(CameraTypeGroup);

    TakePicture = new QCheckBox(u"Ukládat snímek při příchodu"_s, Body);
    TakePicture->setObjectName(u"TakePicture"_s);
    TakePicture->setChecked(true);
    layout->addWidget(TakePicture);

    IPCameraSettings = new QGroupBox(u"Nastavení kamery"_s, Body);
    IPCameraSettings->setObjectName(u"IPCameraSettings"_s);
    auto* settings = new QVBoxLayout(IPCameraSettings);
    auto* form = new QFormLayout;
    IPAddress = new QLineEdit(IPCameraSettings);
    IPAddress->setObjectName(u"IPAddress"_s);
    IPAddress->setMaxLength(50);
    User = new QLineEdit(IPCameraSettings);
    User->setObjectName(u"User"_s);
    User->setMaxLength(50);
    Password = new QLineEdit(IPCameraSettings);
    Password->setObjectName(u"Password"_s);
    Password->setMaxLength(50);
    Password->setEchoMode(QLineEdit::Password);
    BtDefault = new QPushButton(u"Default"_s, IPCameraSettings);
    BtDefault->setObjectName(u"BtDefault"_s);
    form->addRow(u"IP Adresa:"_s, IPAddress);
    form->addRow(u"Uživatel:"_s, User);
    form->addRow(u"Heslo:"_s, Password);
    form->addRow(QString(), BtDefault);
    settings->addLayout(form);

    // The pan panel lies over the red text: one of them shows.
    auto* panArea = new QWidget(IPCameraSettings);
    auto* panStack = new QStackedLayout(panArea);
    NoPan = new QLabel(u"Kamera nepodporuje motorizovaný pohyb."_s, panArea);
    NoPan->setObjectName(u"NoPan"_s);
    NoPan->setStyleSheet(u"color: red; font-weight: bold"_s);
    PanelPan = new QWidget(panArea);
    PanelPan->setObjectName(u"PanelPan"_s);
    auto* pan = new QGridLayout(PanelPan);
    PanMotion = new QCheckBox(u"Pohyb:"_s, PanelPan);
    PanMotion->setObjectName(u"PanMotion"_s);
    PanTime = Bar(100, u"PanTime"_s, PanelPan);
    LPan = new QLabel(PanelPan);
    LPan->setObjectName(u"LPan"_s);
    PauseTime = Bar(60, u"PauseTime"_s, PanelPan);
    LPauseTime = new QLabel(PanelPan);
    LPauseTime->setObjectName(u"LPauseTime"_s);
    LNavod = new QLabel(u"Pohyb započne od přednastavené pozice Home."_s, PanelPan);
    LNavod->setObjectName(u"LNavod"_s);
    LNavod->setStyleSheet(u"color: green; font-weight: bold"_s);
    pan->addWidget(PanMotion, 0, 0);
    pan->addWidget(PanTime, 0, 1);
    pan->addWidget(LPan, 0, 2);
    pan->addWidget(new QLabel(u"Prodleva:"_s, PanelPan), 1, 0);
    pan->addWidget(PauseTime, 1, 1);
    pan->addWidget(LPauseTime, 1, 2);
    pan->addWidget(LNavod, 2, 0, 1, 3);
    panStack->addWidget(NoPan);
    panStack->addWidget(PanelPan);
    // The red text shows until a camera reports pan/tilt support.
    panStack->setCurrentWidget(NoPan);
    settings->addWidget(panArea);
    layout->addWidget(IPCameraSettings);

    USBCameraSettingsInfo =
        new QLabel(u"Nastavení kamery najdete přímo v okně s jejím zobrazením."_s, Body);
    USBCameraSettingsInfo->setObjectName(u"USBCameraSettingsInfo"_s);
    USBCameraSettingsInfo->hide();
    layout->addWidget(USBCameraSettingsInfo);
    layout->addStretch(1);

    // The initial values are set before the signals are connected, so the labels are filled by
    // direct calls.
    PanTime->setValue(3);
    PauseTime->setValue(2);
    PanTimeChange();
    PauseTimeChange();
    PanMotionClick();
    connect(CameraType, &QButtonGroup::idClicked, this, &TSetupCamera::CameraTypeClick);
    connect(BtDefault, &QPushButton::clicked, this, &TSetupCamera::BtDefaultClick);
    connect(PanTime, &QSlider::valueChanged, this, &TSetupCamera::PanTimeChange);
    connect(PauseTime, &QSlider::valueChanged, this, &TSetupCamera::PauseTimeChange);
    connect(PanMotion, &QCheckBox::toggled, this, &TSetupCamera::PanMotionClick);
    // Connected after the base: the camera's texts go over what the base has just shown.
    connect(&TLinkViews::Instance(), &TLinkViews::LinkChanged, this, [this](TLinkNode* node) {
        if (node && node == Link())
            ShowCameraStatus();
    });
}

QString TSetupCamera::ErrorText(const QString& error) {
    if (error.isEmpty())
        return {};
    // No HTTP answer came at all: no connection, or nothing within the time-out.
    if (error == u"Timeout"_s)
        return u"Chyba: kamera neodpovídá – je vypnutá, odpojená od sítě, nebo má jinou IP "
               u"adresu."_s;
    // The code alone: the reason phrase that follows it is the camera's English.
    const int status = error.section(u' ', 0, 0).toInt();
    // 401 and 403 get the login text; for example, "401 Unauthorized" names code 401. Any other
    // positive code gets the generic code text, and a first word that is not a positive number
    // shows the whole error.
    if (status == 401 || status == 403)
        return u"Chyba: kamera odmítla uživatele nebo heslo (kód %1)."_s.arg(status);
    if (status > 0)
        return u"Chyba: kamera odpověděla chybou s kódem %1."_s.arg(status);
    return u"Chyba: kamera odpověděla chybou %1."_s.arg(error);
}

void TSetupCamera::ShowCameraStatus() {
    TCameraNode* camera = Camera();
    // Does nothing when the page's node is not a camera.
    if (!camera)
        return;
    LastError->setText(ErrorText(camera->ErrorText));
    // The product name and firmware that the camera's last answer reported.
    const QString product = camera->RowsText;
    RowsInfo->setText(product.isEmpty() ? QString() : u"Kamera: "_s + product);
    // The product and firmware labels hide while the camera has not reported them.
    RowsInfo->setVisible(!product.isEmpty());
    const QString firmware = camera->VersionText;
    VerzeSW->setText(firmware.isEmpty() ? QString() : u"Verze firmwaru: "_s + firmware);
    VerzeSW->setVisible(!firmware.isEmpty());
}

TCameraNode* TSetupCamera::Camera() const {
    return dynamic_cast<TCameraNode*>(Node);
}

int TSetupCamera::CameraTypeIndex() const {
    return CameraType->checkedId() == 1 ? 1 : 0;
}

void TSetupCamera::LoadValues(TRegistry& key) {
    TSetupCommunicationStatus::LoadValues(key);
    // The camera's texts are shown right after the base values, as in the LinkChanged handler.
    ShowCameraStatus();
    // Any stored type other than 1 selects the IP camera, as Load does.
    const int type = key.ReadInteger(u"CameraType"_s, 0);
    (type == 1 ? USBType : IPType)->setChecked(true);
    // Without a stored value, the check box keeps its current state, which is checked on a new
    // page.
    if (key.ValueExists(u"TakePicture"_s))
        TakePicture->setChecked(key.ReadInteger(u"TakePicture"_s) != 0);
    IPAddress->setText(key.ReadString(u"IPAddress"_s));
    User->setText(key.ReadString(u"User"_s, u"admin"_s));
    Password->setText(key.ReadString(u"Password"_s, u"tobmesk"_s));
    PanMotion->setChecked(key.ReadInteger(u"PanMotion"_s, 0) != 0);
    PanTime->setValue(key.ReadInteger(u"PanTime"_s, 3));
    PauseTime->setValue(key.ReadInteger(u"PauseTime"_s, 2));
    CameraTypeClick();
    TCameraNode* camera = Camera();
    // PanShown is set to the opposite of the wanted state, so ShowPanSettings never returns early
    // here and always switches the stack.
    PanShown = !(camera && camera->PtzAvailable);
    ShowPanSettings(camera && camera->PtzAvailable);
    PanMotionClick();
    if (camera)
        camera->OnPanTiltChanged = [page = QPointer<TSetupCamera>(this)](bool available) {
            if (page)
                page->ShowPanSettings(available);
        };
}

void TSetupCamera::SaveValues(TRegistry& key) {
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        key.WriteInteger(u"TakePicture"_s, TakePicture->isChecked() ? 1 : 0);
        key.WriteInteger(u"CameraType"_s, CameraTypeIndex());
        // A USB camera's key loses every IP value, so none stays behind for a later switch back.
        if (CameraTypeIndex() == 1) {
            for (const QString& name : IPValues)
                key.DeleteValue(name);
        } else {
            // The address is trimmed on write, as Load trims it on read.
            key.WriteString(u"IPAddress"_s, IPAddress->text().trimmed());
            key.WriteString(u"User"_s, User->text());
            key.WriteString(u"Password"_s, Password->text());
            key.WriteInteger(u"PanMotion"_s, PanMotion->isChecked() ? 1 : 0);
            key.WriteInteger(u"PanTime"_s, PanTime->value());
            key.WriteInteger(u"PauseTime"_s, PauseTime->value());
        }
    });
    // The node takes the new values at once.
    if (saved && Node)
        Node->Load(key);
}

void TSetupCamera::ShowPanSettings(bool show) {
    if (show == PanShown)
        return;
    PanShown = show;
    // The stack is reached through PanelPan's parent, the pan area, whose layout is the
    // QStackedLayout made in the constructor.
    auto* stack = static_cast<QStackedLayout*>(PanelPan->parentWidget()->layout());
    stack->setCurrentWidget(show ? PanelPan : static_cast<QWidget*>(NoPan));
}

void TSetupCamera::CameraTypeClick() {
    // Only visibility changes; the hidden IP fields keep their text.
    const bool ip = CameraTypeIndex() == 0;
    IPCameraSettings->setVisible(ip);
    USBCameraSettingsInfo->setVisible(!ip);
}

void TSetupCamera::BtDefaultClick() {
    // Fills the same default login that Load falls back to; nothing is stored until SaveValues.
    User->setText(u"admin"_s);
    Password->setText(u"tobmesk"_s);
}

void TSetupCamera::PanTimeChange() {
    LPan->setText(QString::number(PanTime->value()) + u" s"_s);
}

void TSetupCamera::PauseTimeChange() {
    LPauseTime->setText(QString::number(PauseTime->value()) + u" s"_s);
}

void TSetupCamera::PanMotionClick() {
    // The note about the Home position shows only while motion is checked.
    LNavod->setVisible(PanMotion->isChecked());
}

void RegisterCameraPages() {
    // The name matches the EditorClass that TCameraNode sets.
    TEditorClasses::Register(u"TSetupCamera"_s,
                             [](QWidget* parent) { return new TSetupCamera(parent); });
}
