/*
 * Main window of the camera program. It shows frames of a TFrameSource, lets the user pick device,
 * input, size, standard, subtype, frame rate and TV channel, and saves a JPEG photo when the main
 * program asks over TMessageBus. The constructor builds the widgets, connects the source, loads
 * kamera.ini and applies the device's stored settings; Start puts back the stored placement, and a
 * real close saves both. FormResize turns panel and video size into a zoom, and outside a
 * maximized window FitWindow resizes the window around the preview, with ResizeOn keeping the
 * resizes this causes from starting another pass. Capture notices leave through a worker object on
 * a thread of its own.
 */
#include "kamera/captureform.h"

#include "kamera/fkeypanel.h"
#include "kamera/framesource.h"
#include "kamera/jpegcodec.h"
#include "kamera/sourcedialogs.h"
#include "kamera/videoview.h"
#include "link/messagebus.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using Kind = TFrameSource::TListKind;

namespace {

// Fixed width of the settings panel; the sizes below are the least the preview panel and the whole
// window may get, with and without that panel.
constexpr int SettingsWidth = 296;
const QSize GrabberMinimum(332, 268);
const QSize WithSettingsMinimum(640, 450);
const QSize WithoutSettingsMinimum(344, 357);

QPushButton* Button(const QString& text, QWidget* parent, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QComboBox* Combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Lets the lists shrink to about eight characters, so long device or format names do not widen
    // the fixed settings panel.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

} // namespace

TCapture_Form::TCapture_Form(TFrameSource* source, TMessageBus* bus, const QString& folder,
                             QWidget* parent)
    : QMainWindow(parent), Source(source), Bus(bus) {
    setObjectName(u"Capture_Form"_s);
    setWindowTitle(u"Kamera"_s);
    BuildWindow();

    // The settings panel starts hidden.
    Panel1->show();
    NativeSize = Source->VideoSize();
    ToggleSettings();

    connect(Source, &TFrameSource::DeviceChanged, this,
            &TCapture_Form::VideoGrabberChangeVideoDevice);
    connect(Source, &TFrameSource::DeviceLost, this, &TCapture_Form::VideoGrabberDeviceLost);
    connect(Source, &TFrameSource::ErrorLog, this, &TCapture_Form::VideoGrabberErrorLog);
    connect(Source, &TFrameSource::TuningChannel, this,
            &TCapture_Form::VideoGrabberTVTuningChannel);
    connect(Source, &TFrameSource::TuningCompleted, this,
            &TCapture_Form::VideoGrabberTVTuningCompleted);
    // Each frame goes to the preview and, while one exists, to the full-screen view.
    connect(Source, &TFrameSource::FrameReady, this, [this](const QImage& frame) {
        VideoGrabber->SetFrame(frame);
        if (FullScreenView)
            FullScreenView->SetFrame(frame);
    });

    // Filled before SelectDevice, which sets the current index from the source.
    CBVideoSource->addItems(Source->Devices());
    SelectDevice();

    ProgramFolder = QDir(folder).absolutePath() + u'/';
    const QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    Settings = TKameraSettings::Load(ProgramFolder + u"kamera.ini"_s, screen);
    const QStringList devices = Source->Devices();
    // A stored device index beyond the devices present falls back to the first. Settings are
    // looked up by that device's key and applied only when a device exists, so each device keeps
    // its own.
    const int device = Settings.VideoDevice < devices.size() ? Settings.VideoDevice : 0;
    Source->SetDevice(device);
    if (device < devices.size())
        Source->ApplySettings(Settings.Devices.value(TKameraSettings::DeviceKey(devices[device])));
    // Fills the lists and enables the controls for the device now chosen.
    VideoGrabberChangeVideoDevice();
    SetStatus({});

    connect(Bus, &TMessageBus::Received, this, &TCapture_Form::Received);
    // A plain object whose only job is to run queued notices on NoticeThread; the thread deletes
    // it when it finishes.
    NoticeWorker = new QObject;
    NoticeWorker->moveToThread(&NoticeThread);
    connect(&NoticeThread, &QThread::finished, NoticeWorker, &QObject::deleteLater);
    NoticeThread.start();
}

TCapture_Form::~TCapture_Form() {
    // Notices still waiting go out before the program ends.
    QMetaObject::invokeMethod(
        NoticeWorker, [] {}, Qt::BlockingQueuedConnection);
    NoticeThread.quit();
    NoticeThread.wait();
    delete FullScreenView;
}

void TCapture_Form::BuildWindow() {
    ActionCapturePicture = new QAction(u"Sejmout obrázek"_s, this);
    ActionCapturePicture->setObjectName(u"ActionCapturePicture"_s);
    ActionCapturePicture->setShortcut(Qt::Key_F4);
    connect(ActionCapturePicture, &QAction::triggered, this,
            &TCapture_Form::ActionCapturePictureExecute);
    addAction(ActionCapturePicture); // only its key: not in the menu nor the tool bar
    ActionSetup = new QAction(u"Nastavení"_s, this);
    ActionSetup->setObjectName(u"ActionSetup"_s);
    ActionSetup->setShortcut(Qt::Key_F10);
    connect(ActionSetup, &QAction::triggered, this, &TCapture_Form::ToggleSettings);

    QMenu* video = menuBar()->addMenu(u"&Video"_s);
    video->addAction(ActionSetup);
    QToolBar* tools = addToolBar(u"Nástroje"_s);
    tools->setObjectName(u"ToolBar1"_s);
    tools->setMovable(false);
    tools->addAction(ActionSetup);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    outer->addLayout(row, 1);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    PanelGrabber = new QFrame(central);
    PanelGrabber->setObjectName(u"PanelGrabber"_s);
    PanelGrabber->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PanelGrabber->setMinimumSize(GrabberMinimum);
    PanelGrabber->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grabberLayout = new QGridLayout(PanelGrabber);
    grabberLayout->setContentsMargins(0, 0, 0, 0);
    VideoGrabber = new TVideoView(PanelGrabber);
    VideoGrabber->setObjectName(u"VideoGrabber"_s);
    grabberLayout->addWidget(VideoGrabber, 0, 0, Qt::AlignCenter);
    left->addWidget(PanelGrabber, 1);
    Panel3 = new QFrame(central);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    Panel3->hide();
    left->addWidget(Panel3);
    row->addLayout(left, 1);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFixedWidth(SettingsWidth);
    auto* settings = new QVBoxLayout(Panel1);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(2);
    settings->addWidget(BuildSourceGroup());
    settings->addWidget(BuildTuningGroup());
    settings->addWidget(BuildPreviewGroup());
    auto* status = new QGroupBox(u"Status"_s, Panel1);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(6, 2, 6, 4);
    LStatus = new QLabel(status);
    LStatus->setObjectName(u"LStatus"_s);
    LStatus->setWordWrap(true);
    QFont bold = LStatus->font();
    bold.setBold(true);
    LStatus->setFont(bold);
    LStatus->setStyleSheet(u"color: red"_s);
    statusLayout->addWidget(LStatus);
    settings->addWidget(status);
    settings->addStretch(1);
    row->addWidget(Panel1, 0, Qt::AlignTop);

    MatchesActions = new TMatchesActionsVtl(this);
    MatchesActions->setObjectName(u"MatchesActionsVtl1"_s);
    MatchesActions->GlobalActions.append({ActionSetup});
    FKeyPanel = new TFKeyPanelVtl(central);
    FKeyPanel->SetMatchesActions(MatchesActions);
    outer->addWidget(FKeyPanel);
    setCentralWidget(central);
    FKeyPanel->Loaded();
}

QGroupBox* TCapture_Form::BuildSourceGroup() {
    auto* group = new QGroupBox(u"Zdroj videa"_s, Panel1);
    auto* form = new QFormLayout(group);
    form->setContentsMargins(6, 2, 6, 4);
    form->setVerticalSpacing(2);
    CBVideoSource = Combo(group, "CBVideoSource");
    form->addRow(CBVideoSource);
    CBVideoInput = Combo(group, "CBVideoInput");
    form->addRow(u"Vstup:"_s, CBVideoInput);
    CBVideoSize = Combo(group, "CBVideoSize");
    form->addRow(u"Velikost:"_s, CBVideoSize);
    EFrameRate = new QLineEdit(u"25"_s, group);
    EFrameRate->setObjectName(u"EFrameRate"_s);
    form->addRow(u"Obr./sek."_s, EFrameRate);
    CBAnalogStd = Combo(group, "CBAnalogStd");
    form->addRow(u"Analog. std.:"_s, CBAnalogStd);
    CBVideoSubtype = Combo(group, "CBVideoSubtype");
    form->addRow(u"Subtyp:"_s, CBVideoSubtype);
    BDevice = Button(u"Zařízení"_s, group, "BDevice");
    BStream = Button(u"Proud"_s, group, "BStream");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BDevice);
    buttons->addWidget(BStream);
    form->addRow(buttons);

    // activated fires only on the user's choice, so SelectDevice setting the index does not change
    // the device.
    connect(CBVideoSource, &QComboBox::activated, this, &TCapture_Form::CBVideoSourceChange);
    const auto select = [this](QComboBox* box, Kind kind) {
        // Each list passes its kind and the chosen index to the source.
        connect(box, &QComboBox::activated, this, [this, kind](int index) {
            Source->Select(kind, index);
            // Another input, standard or format may change what the other lists offer.
            VideoGrabberChangeVideoDevice();
            if (kind == Kind::Sizes || kind == Kind::Subtypes || kind == Kind::Inputs)
                FormResize();
        });
    };
    select(CBVideoInput, Kind::Inputs);
    select(CBVideoSize, Kind::Sizes);
    select(CBAnalogStd, Kind::Standards);
    select(CBVideoSubtype, Kind::Subtypes);
    connect(EFrameRate, &QLineEdit::editingFinished, this, &TCapture_Form::EFrameRateExit);
    connect(BDevice, &QPushButton::clicked, this, &TCapture_Form::BDeviceClick);
    connect(BStream, &QPushButton::clicked, this, &TCapture_Form::BStreamClick);
    return group;
}

QGroupBox* TCapture_Form::BuildTuningGroup() {
    auto* group = new QGroupBox(u"Výběr kanálu"_s, Panel1);
    auto* layout = new QGridLayout(group);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setVerticalSpacing(2);
    auto* label = new QLabel(u"&kód země :"_s, group);
    ECountry = new QLineEdit(u"420"_s, group);
    ECountry->setObjectName(u"ECountry"_s);
    label->setBuddy(ECountry);
    BStartTune = Button(u"Start ladění"_s, group, "BStartTune");
    BCancelTune = Button(u"Přerušit"_s, group, "BCancelTune");
    LBChannels = new QListWidget(group);
    LBChannels->setObjectName(u"LBChannels"_s);
    LBChannels->setMaximumHeight(72);
    layout->addWidget(label, 0, 0);
    layout->addWidget(ECountry, 0, 1);
    layout->addWidget(BStartTune, 1, 0);
    layout->addWidget(BCancelTune, 1, 1);
    layout->addWidget(LBChannels, 2, 0, 1, 2);
    connect(BStartTune, &QPushButton::clicked, this, &TCapture_Form::BStartTuneClick);
    // Cancel goes straight to the source; its completion signal then sets the status.
    connect(BCancelTune, &QPushButton::clicked, Source, &TFrameSource::StopTuning);
    connect(LBChannels, &QListWidget::itemClicked, this, &TCapture_Form::LBChannelsClick);
    return group;
}

QGroupBox* TCapture_Form::BuildPreviewGroup() {
    auto* group = new QGroupBox(u"Náhled"_s, Panel1);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 4);
    BOn = Button(u"Zapnout"_s, group, "BOn");
    BOff = Button(u"Vypnout"_s, group, "BOff");
    BFullScreen = Button(u"Celá obrazovka"_s, group, "BFullScreen");
    layout->addWidget(BOn);
    layout->addWidget(BOff);
    layout->addWidget(BFullScreen);
    connect(BOn, &QPushButton::clicked, Source, &TFrameSource::StartPreview);
    connect(BOff, &QPushButton::clicked, this, [this] {
        Source->StopPreview();
        // Clears the shown frame so the last picture does not stay after the preview stops.
        VideoGrabber->SetFrame({});
    });
    connect(BFullScreen, &QPushButton::clicked, this, &TCapture_Form::BFullScreenClick);
    return group;
}

void TCapture_Form::Start() {
    ApplyPlacement(Settings);
}

// The stored place is put back once, when the program starts; later activations leave the
// window where the user moved it.
void TCapture_Form::ApplyPlacement(const TKameraSettings& settings) {
    // Off while moving, resizing and showing, so those events do not fit the window to a half-set
    // geometry; one FormResize runs at the end.
    ResizeOn = false;
    move(settings.Left, settings.Top);
    resize(settings.Width, settings.Height);
    // The codes match StateFlag: 0 is normal, 2 is maximized, and any other value, 1 among them,
    // is minimized.
    switch (settings.State) {
    case 0:
        showNormal();
        break;
    case 2:
        showMaximized();
        break;
    default:
        showMinimized();
        break;
    }
    NativeSize = Source->VideoSize();
    ResizeOn = true;
    FormResize();
}

void TCapture_Form::SaveSettings() {
    // Geometry is stored only from a normal window, so a minimized or maximized size does not
    // replace the normal place.
    if (StateFlag == 0 && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        Settings.Left = x();
        Settings.Top = y();
        Settings.Height = height();
        Settings.Width = width();
    }
    Settings.State = StateFlag;
    const QStringList devices = Source->Devices();
    const int device = Source->Device();
    // The current device's settings are stored under its key, replacing what was stored for it and
    // leaving other devices' entries as they are.
    if (device >= 0 && device < devices.size()) {
        Settings.VideoDevice = device;
        Settings.Devices.insert(TKameraSettings::DeviceKey(devices[device]), Source->Settings());
    }
    Settings.Save(ProgramFolder + u"kamera.ini"_s);
}

void TCapture_Form::Received(quint32 first, quint32 sender) {
    using namespace ProgramMessage;
    // Answers coming to this program need no handling.
    if (IsAnswer(first))
        return;
    // The sender waits for the acknowledgement; everything is done after it went out.
    switch (CodeOf(first)) {
    case Ping:
        QMetaObject::invokeMethod(
            this, [this, first, sender] { Bus->SendAnswer(first, sender); }, Qt::QueuedConnection);
        break;
    case ShowCapture:
        QMetaObject::invokeMethod(
            this,
            [this, first, sender] {
                ShowProgram();
                Bus->SendAnswer(first, sender);
            },
            Qt::QueuedConnection);
        break;
    case Capture:
        // No answer here: the notice sent after the photo, whether saved or not, takes its place.
        QMetaObject::invokeMethod(
            this,
            [this, first] {
                PhotoNumber = ArgumentOf(first);
                ActionCapturePicture->trigger();
            },
            Qt::QueuedConnection);
        break;
    case CloseCapture:
        // CloseCapture gets no answer.
        QMetaObject::invokeMethod(this, &TCapture_Form::CloseProgram, Qt::QueuedConnection);
        break;
    default:
        break; // other codes are not for this program
    }
}

void TCapture_Form::ShowProgram() {
    // Minimizing first and restoring brings the window to the front from wherever it was.
    if (StateFlag != 1)
        setWindowState(windowState() | Qt::WindowMinimized);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TCapture_Form::CloseProgram() {
    // Lets closeEvent really close instead of minimizing.
    Closing = true;
    close();
}

void TCapture_Form::closeEvent(QCloseEvent* event) {
    if (!Closing) {
        // The close button keeps the program available to the main program: it only minimizes.
        event->ignore();
        StateFlag = 1;
        showMinimized();
        return;
    }
    SaveSettings();
    if (FullScreenView)
        FullScreenView->close();
    event->accept();
}

void TCapture_Form::changeEvent(QEvent* event) {
    // Minimized wins when both flags are set.
    if (event->type() == QEvent::WindowStateChange)
        StateFlag = windowState() & Qt::WindowMinimized   ? 1
                    : windowState() & Qt::WindowMaximized ? 2
                                                          : 0;
    QMainWindow::changeEvent(event);
}

void TCapture_Form::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the program for good, unlike the close button.
        CloseProgram();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TCapture_Form::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Each resize refits the preview; FormResize ignores the resizes it causes itself.
    FormResize();
}

void TCapture_Form::FormResize() {
    // Skipped while another pass runs or while the window is minimized.
    if (!ResizeOn || (windowState() & Qt::WindowMinimized))
        return;
    // ResizeOn stays off while FitWindow resizes the window, so the resizeEvent that follows does
    // not start another pass.
    ResizeOn = false;
    const QSize video = Source->VideoSize();
    if (video.isValid())
        NativeSize = video;
    // With no video size known at all, 320×240 is used.
    if (!NativeSize.isValid())
        NativeSize = QSize(320, 240);
    // 16 pixels of frame are taken off the panel: a 656×496 panel gives 640×480, and with a
    // 320×240 video both scales are 2 and the zoom is 200.
    const QSize g = PanelGrabber->size() - QSize(16, 16);
    const double byHeight = double(g.height()) / NativeSize.height();
    const double byWidth = double(g.width()) / NativeSize.width();
    // A maximized window cannot grow to the video: the preview fits inside it instead.
    const bool fixedWindow = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // A normal window takes the larger scale and then grows to fit it. A 640×480 video in a
    // 320×300 space gives 0.625 by height and 0.5 by width, so the zoom is 63 and the window
    // widens. A maximized window takes 0.5, a zoom of 50, so the picture fits.
    const double scale = fixedWindow ? std::min(byHeight, byWidth) : std::max(byHeight, byWidth);
    const int zoom = std::clamp(int(std::lround(100 * scale)), 10, 400);
    VideoGrabber->SetZoom(NativeSize, zoom);
    if (!fixedWindow)
        FitWindow(VideoGrabber->size());
    ResizeOn = true;
}

void TCapture_Form::FitWindow(QSize preview) {
    // The preview plus its 16-pixel frame, at least the panel minimum: a 320×240 preview gives
    // 336×268.
    const QSize grabber = (preview + QSize(16, 16)).expandedTo(GrabberMinimum);
    const bool settings = !Panel1->isHidden();
    // Below a preview lower than the settings panel, the spacer panel takes the rest.
    const bool spacer = settings && grabber.height() < Panel1->sizeHint().height();
    // With the spacer, the preview panel's height is fixed to the preview; without it, the panel
    // only keeps its minimum height.
    Panel3->setVisible(spacer);
    PanelGrabber->setMinimumHeight(spacer ? grabber.height() : GrabberMinimum.height());
    PanelGrabber->setMaximumHeight(spacer ? grabber.height() : QWIDGETSIZE_MAX);
    // Lay the window out now, so the preview panel has its size for the present contents.
    centralWidget()->layout()->activate();
    layout()->activate();
    // Everything that is not the preview panel: menu, tool bar, settings panel, key panel and
    // margins.
    const QSize chrome = size() - PanelGrabber->size();
    // With the spacer, the height comes from the minimum sizes alone, because a requested height
    // of 0 is always expanded.
    QSize target(chrome.width() + grabber.width(), spacer ? 0 : chrome.height() + grabber.height());
    target = target.expandedTo(settings ? WithSettingsMinimum : WithoutSettingsMinimum)
                 .expandedTo(minimumSizeHint());
    if (target != size())
        resize(target);
}

void TCapture_Form::ToggleSettings() {
    // ResizeOn is off while the panel flips, so FitWindow's resize does not call FormResize;
    // afterwards it is restored to what it was.
    const bool resizing = ResizeOn;
    ResizeOn = false;
    if (!Panel1->isHidden()) {
        Panel1->hide();
        // The spacer panel is only used beside the settings.
        Panel3->hide();
        ActionSetup->setText(u"Nastavení"_s);
    } else {
        Panel1->show();
        ActionSetup->setText(u"Zavřít nastavení"_s);
    }
    FitWindow(VideoGrabber->size());
    FKeyPanel->RebuildButtons();
    ResizeOn = resizing;
}

void TCapture_Form::SetStatus(const QString& text) {
    LStatus->setText(text);
}

void TCapture_Form::FillList(QComboBox* box, int kind) {
    const TFrameSource::TList list = Source->List(Kind(kind));
    box->clear();
    box->addItems(list.Items);
    // The current index is set only when the list has items.
    if (!list.Items.isEmpty())
        box->setCurrentIndex(list.Current);
}

void TCapture_Form::SelectDevice() {
    CBVideoSource->setCurrentIndex(Source->Device());
    // Disabled when no device is present.
    CBVideoSource->setEnabled(CBVideoSource->count() > 0);
}

void TCapture_Form::CBVideoSourceChange(int index) {
    Source->SetDevice(index);
    const QStringList devices = Source->Devices();
    // The stored settings of the newly chosen device are applied when the index names a device.
    if (index >= 0 && index < devices.size())
        Source->ApplySettings(Settings.Devices.value(TKameraSettings::DeviceKey(devices[index])));
    FormResize();
}

void TCapture_Form::VideoGrabberChangeVideoDevice() {
    const bool tuner = Source->HasTuner();
    // The stream dialog is offered for every source except DV.
    BStream->setEnabled(!Source->IsDV());
    BStartTune->setEnabled(tuner);
    BCancelTune->setEnabled(tuner);
    ECountry->setEnabled(tuner);
    LBChannels->setEnabled(tuner);
    CBAnalogStd->setEnabled(Source->HasStandards());
    CBVideoInput->setEnabled(Source->HasInputs());
    EFrameRate->setEnabled(Source->CanSetFrameRate());
    BDevice->setEnabled(Source->Device() >= 0);
    SelectDevice();
    FillList(CBVideoSize, int(Kind::Sizes));
    FillList(CBVideoSubtype, int(Kind::Subtypes));
    FillList(CBAnalogStd, int(Kind::Standards));
    FillList(CBVideoInput, int(Kind::Inputs));
    CBVideoSize->setEnabled(CBVideoSize->count() > 0);
    CBVideoSubtype->setEnabled(CBVideoSubtype->count() > 0);
}

void TCapture_Form::VideoGrabberDeviceLost() {
    SetStatus(u"Zařízení ztraceno!"_s);
    CBVideoSource->clear();
    CBVideoSource->addItems(Source->Devices());
    VideoGrabberChangeVideoDevice();
}

void TCapture_Form::VideoGrabberErrorLog(const QString& severity, const QString& message) {
    SetStatus(u"["_s + severity + u"] "_s + message);
}

void TCapture_Form::BDeviceClick() {
    SourceDialogs::ExecDeviceDialog(*Source, this);
    // Only the standards list is read again after the device dialog.
    FillList(CBAnalogStd, int(Kind::Standards));
}

void TCapture_Form::BStreamClick() {
    SourceDialogs::ExecStreamDialog(*Source, this);
    // After the stream dialog, the rate (two decimals), sizes and subtypes are read again and the
    // preview is refitted.
    EFrameRate->setText(QString::number(Source->FrameRate(), 'f', 2));
    FillList(CBVideoSize, int(Kind::Sizes));
    FillList(CBVideoSubtype, int(Kind::Subtypes));
    FormResize();
}

void TCapture_Form::EFrameRateExit() {
    bool ok = false;
    const double value = EFrameRate->text().trimmed().toDouble(&ok);
    // The whole frames of the number; a text that is no number gives 25.
    const int fps = ok && value >= 1 ? int(value) : 25;
    Source->SetFrameRate(fps);
}

void TCapture_Form::BStartTuneClick() {
    LBChannels->clear();
    bool ok = false;
    const int country = ECountry->text().trimmed().toInt(&ok);
    // A country code that is not a number is passed as 0.
    Source->SetCountryCode(ok ? country : 0);
    // The status changes only when tuning actually started.
    if (Source->StartTuning())
        SetStatus(u"Ladím..."_s);
}

void TCapture_Form::VideoGrabberTVTuningChannel(int channel, bool found, bool weak, qint64 videoHz,
                                                qint64) {
    QString item = QString::number(channel);
    if (found)
        item +=
            (weak ? u"(-)"_s : u"(+)"_s) + u": "_s + QString::number(videoHz / 1000000) + u" Mhz"_s;
    else
        item += u"..."_s;
    LBChannels->addItem(item);
    // The newest channel is selected, so the list follows the scan.
    LBChannels->setCurrentRow(LBChannels->count() - 1);
}

void TCapture_Form::VideoGrabberTVTuningCompleted(bool success) {
    SetStatus(success ? u"hotovo"_s : u"přerušeno"_s);
}

void TCapture_Form::LBChannelsClick() {
    const QListWidgetItem* item = LBChannels->currentItem();
    if (!item)
        return;
    static const QRegularExpression Digits(u"^\\d*"_s);
    // The leading digits are the channel: "21(+): 471 Mhz" and "21..." both give 21, and a text
    // without leading digits gives 0.
    Source->SetChannel(Digits.match(item->text()).captured(0).toInt());
}

void TCapture_Form::BFullScreenClick() {
    // Made on first use with no parent; it deletes itself when closed, and its Leave signal closes
    // it.
    if (!FullScreenView) {
        FullScreenView = new TVideoView;
        FullScreenView->setAttribute(Qt::WA_DeleteOnClose);
        FullScreenView->setWindowTitle(u"Kamera"_s);
        connect(FullScreenView, &TVideoView::Leave, FullScreenView, &QWidget::close);
    }
    // Starts with the current frame, so the view is not empty until the next frame arrives.
    FullScreenView->SetFrame(VideoGrabber->Frame());
    FullScreenView->showFullScreen();
}

void TCapture_Form::ActionCapturePictureExecute() {
    // Photo number 17 is saved as 17.jpg in the program folder.
    const QString file = ProgramFolder + QString::number(PhotoNumber) + u".jpg"_s;
    const QImage frame = Source->Grab();
    // An empty grab counts as a failure, and no file is written.
    VideoGrabberFrameCaptureCompleted(file, !frame.isNull() && JpegCodec::WriteFile(frame, file));
}

void TCapture_Form::VideoGrabberFrameCaptureCompleted(const QString& fileName, bool success) {
    if (!success)
        VideoGrabberErrorLog(u"chyba"_s, u"Obrázek %1 nelze uložit"_s.arg(fileName));
    // The notice goes out either way: the main program counts Kamera as alive, and the photo is
    // simply missing.
    // Sent from the notice thread: the main program may be sending to this one at the same
    // moment and waits for its acknowledgement, which this thread gives meanwhile.
    const quint32 notice = ProgramMessage::Request(ProgramMessage::Capture, PhotoNumber);
    TMessageBus* bus = Bus;
    // Takes the bus and the notice by value rather than the form, and runs on the notice thread in
    // queue order.
    QMetaObject::invokeMethod(
        NoticeWorker, [bus, notice] { bus->SendAnswer(notice); }, Qt::QueuedConnection);
}
