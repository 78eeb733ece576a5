/*
 * Shows the camera in a main program. TCamera reads the camera state messages, keeps the type,
 * caption, login and availability, and adds or removes its menu item. TFormIPCamera is the IP
 * camera's window: it writes an HTML page naming the stream and plays the RTSP stream with Qt
 * Multimedia. ReceiveMessage calls TCamera's setters in a fixed order, and the setters forward
 * caption and login to the window when one exists. Availability decides whether the window reopens
 * or hides. Visible, the window's place and its size are kept under one per-user registry key.
 */
#include "cameras/editors/cameraview.h"

#include "codec/cp1250.h"
#include "engine/helpers.h"
#include "engine/stationmessage.h"
#include "store/registry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Both classes read and write their values under this one key.
QString ViewKey() {
    return RootKeyPath(3);
}

// Qt Multimedia ends the program when it finds no back end: the player is made only when the
// chosen (or any) back end's plug-in is there.
bool MediaBackendPresent() {
    const QString chosen = qEnvironmentVariable("QT_MEDIA_BACKEND");
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString& path : paths) {
        const QDir dir(path + u"/multimedia"_s);
        // Only file names are checked. With QT_MEDIA_BACKEND set to abc, only libabcmediaplugin.so
        // matches; unset, any lib*mediaplugin.so does.
        const QStringList plugins = dir.entryList({u"lib*mediaplugin.so"_s}, QDir::Files);
        for (const QString& plugin : plugins)
            if (chosen.isEmpty() || plugin == u"lib"_s + chosen + u"mediaplugin.so"_s)
                return true;
    }
    return false;
}

} // namespace

TCamera::TCamera(QMenu* menu, QObject* parent) : QObject(parent), Menu(menu) {
    // The action starts disabled until a state message makes the camera available.
    ZobrazKameru = new QAction(this);
    ZobrazKameru->setObjectName(u"ZobrazKameru"_s);
    ZobrazKameru->setEnabled(false);
    connect(ZobrazKameru, &QAction::triggered, this, &TCamera::Run);
    TRegistry reg(THive::User);
    // Visible stays false when the key or value is missing.
    if (reg.OpenKeyReadOnly(ViewKey()))
        Visible = reg.ReadInteger(u"Visible"_s, 0) != 0;
}

TCamera::~TCamera() {
    // The window is made without a Qt parent, so it is deleted here.
    delete Window;
}

void TCamera::ReceiveMessage(const QByteArray& text) {
    // Only 'H' messages matter. The type is set first so that EnsureMenuItem, called inside
    // SetCaption, sees it. The login block is read only from a connected IP camera, and Value 1
    // means available.
    for (const StationMessage::TStateMessage& m : StationMessage::ReadStateMessages(text)) {
        if (m.Letter != 'H')
            continue;
        SetCameraType(m.Id);
        if (m.Id == NoCamera || (m.Id == LocalType && IsStation && IsStation()))
            RemoveMenuItem();
        if (m.Id != NoCamera)
            SetCaption(m.Text);
        if (m.Id == IPType && m.Value == 1)
            SetAccess(TCameraAccess::FromBlock(m.Body));
        SetAvailable(m.Value == 1);
    }
}

void TCamera::SetCameraType(int type) {
    CameraType = type;
}

void TCamera::Run() {
    if (CameraType == IPType)
        ShowIPWindow();
    else if (CameraType == LocalType)
        ShowCaptureWindow();
}

bool TCamera::HasMenuItem() const {
    return Menu && Menu->actions().contains(ZobrazKameru);
}

void TCamera::EnsureMenuItem() {
    // No item is added without a menu, when one is already there, with no camera, or for a local
    // camera on a station.
    if (!Menu || HasMenuItem() || CameraType == NoCamera ||
        (CameraType == LocalType && IsStation && IsStation()))
        return;
    const QList<QAction*> actions = Menu->actions();
    // The item goes before the third action, or last when the menu has two actions or fewer.
    Menu->insertAction(actions.size() > 2 ? actions[2] : nullptr, ZobrazKameru);
}

void TCamera::RemoveMenuItem() {
    if (Menu)
        Menu->removeAction(ZobrazKameru);
}

void TCamera::SetCaption(const QString& text) {
    if (text != Caption) {
        Caption = text;
        ZobrazKameru->setText(text);
        if (Window)
            Window->SetCaption(text);
    }
    // Also with an unchanged caption: a camera that comes back after "no camera" gets its item.
    EnsureMenuItem();
}

void TCamera::SetAccess(const TCameraAccess& access) {
    // When SameLogin reports no change, nothing is forwarded, so the window keeps its page and
    // stream.
    if (access.SameLogin(Access))
        return;
    Access = access;
    if (Window)
        Window->SetAccess(access);
}

void TCamera::SetAvailable(bool available) {
    if (available == Available)
        return;
    Available = available;
    ZobrazKameru->setEnabled(available);
    // When the camera becomes available with the view remembered as open, the view reopens; an IP
    // window also rebuilds, since ShowIPWindow rebuilds only on a changed login. When it becomes
    // unavailable, the window hides. hideEvent sets Visible false on this hide, and the assignment
    // after hide() restores whether the window was shown.
    if (available) {
        if (Visible) {
            Run();
            if (CameraType == IPType && Window)
                Window->BuildPage();
        }
    } else if (Window) {
        const bool shown = Window->isVisible();
        Window->hide();
        Visible = shown;
    }
}

void TCamera::ShowIPWindow() {
    // Made once and reused; caption and access are set before it shows.
    if (!Window)
        Window = new TFormIPCamera(this);
    Window->SetCaption(Caption);
    Window->SetAccess(Access);
    Window->show();
    Visible = true;
}

void TCamera::ShowCaptureWindow() {
    if (ShowCapture)
        ShowCapture();
}

void TCamera::SaveState() {
    // The window writes first, under the same key; Visible is written even without a window.
    if (Window)
        Window->WriteState();
    TRegistry reg(THive::User);
    if (reg.OpenKey(ViewKey(), true))
        reg.WriteInteger(u"Visible"_s, Visible ? 1 : 0);
}

TFormIPCamera::TFormIPCamera(TCamera* owner, QWidget* parent)
    : QWidget(parent, Qt::Dialog), Owner(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pVelikost = new QWidget(this);
    pVelikost->setObjectName(u"pVelikost"_s);
    pVelikost->setFixedHeight(PanelHeight);
    auto* panel = new QHBoxLayout(pVelikost);
    panel->setContentsMargins(4, 2, 4, 2);
    panel->addWidget(new QLabel(u"Velikost"_s, pVelikost));
    tbVelikost = new QSlider(Qt::Horizontal, pVelikost);
    tbVelikost->setObjectName(u"tbVelikost"_s);
    // The three slider positions are the three sizes of StreamSize, starting at the middle one.
    tbVelikost->setRange(0, 2);
    tbVelikost->setPageStep(1);
    tbVelikost->setValue(1);
    tbVelikost->setMaximumWidth(80);
    panel->addWidget(tbVelikost);
    btRefresh = new QPushButton(u"Znovu"_s, pVelikost);
    btRefresh->setObjectName(u"btRefresh"_s);
    panel->addWidget(btRefresh);
    panel->addStretch(1);
    layout->addWidget(pVelikost);
    auto* area = new QWidget(this);
    Stack = new QStackedLayout(area);
    Message = new QLabel(area);
    Message->setObjectName(u"Message"_s);
    Message->setAlignment(Qt::AlignCenter);
    Message->setWordWrap(true);
    // The message label is the stack's first page; the video widget is added when the player is
    // made.
    Stack->addWidget(Message);
    layout->addWidget(area, 1);
    Access = TCameraAccess{};
    Access.User.clear();
    Access.Password.clear();
    TRegistry reg(THive::User);
    // Top, Left and Size are each applied only when stored. Size is restored before valueChanged
    // is connected, so restoring it does not build the page.
    if (reg.OpenKeyReadOnly(ViewKey())) {
        QPoint at = pos();
        if (reg.ValueExists(u"Top"_s))
            at.setY(reg.ReadInteger(u"Top"_s));
        if (reg.ValueExists(u"Left"_s))
            at.setX(reg.ReadInteger(u"Left"_s));
        move(at);
        if (reg.ValueExists(u"Size"_s))
            tbVelikost->setValue(reg.ReadInteger(u"Size"_s, 1));
    }
    connect(tbVelikost, &QSlider::valueChanged, this, &TFormIPCamera::BuildPage);
    connect(btRefresh, &QPushButton::clicked, this, &TFormIPCamera::BuildPage);
}

TFormIPCamera::~TFormIPCamera() {
    // Clears the owner's pointer only if it still points here, so TCamera neither uses nor deletes
    // a window that is gone.
    if (Owner && Owner->Window == this)
        Owner->Window = nullptr;
    if (Player)
        Player->stop();
}

void TFormIPCamera::SetCaption(const QString& text) {
    setWindowTitle(text);
}

void TFormIPCamera::SetAccess(const TCameraAccess& access) {
    if (access.SameLogin(Access))
        return;
    Access = access;
    BuildPage();
}

QSize TFormIPCamera::StreamSize(int size) {
    // The size is clamped to 0..2: 0 gives 160×120, 1 gives 320×240 and 2 gives 640×480.
    const int w = 160 * (1 << std::clamp(size, 0, 2));
    return {w, int(std::lround(w / 4.0 * 3))};
}

QString TFormIPCamera::PageFile() {
    return AbsoluteFromProgram(u"IPCamera.htm"_s);
}

QByteArray TFormIPCamera::PageText(const TCameraAccess& a, int size) {
    // Width and height go both into the object and into the stream's resolution; for example, size
    // 1 gives 320, 240 and resolution=320x240.
    const QSize s = StreamSize(size);
    const QString w = QString::number(s.width());
    const QString h = QString::number(s.height());
    const QString b12(12, u' ');
    const QString b6(6, u' ');
    auto param = [&](const QString& name, const QString& value) {
        return b6 + u"<PARAM NAME=\""_s + name + u"\" VALUE=\""_s + value + u"\" />"_s;
    };
    const QStringList lines = {
        u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
        u"\"http://www.w3.org/TR/html4/frameset.dtd\">"_s,
        u"<HTML>"_s,
        u"  <BODY marginwidth=\"0\" marginheight=\"0\" topmargin=\"0\" leftmargin=\"0\">"_s,
        u"\t   <object class=\"activex\""_s,
        b12 + u"classid=\"clsid:"_s + a.ActiveXClassID + u'"',
        b12 + u"id=\"CamV\""_s,
        b12 + u"width=\""_s + w + u'"',
        b12 + u"height=\""_s + h + u'"',
        b12 + u"codebase=\""_s + a.CabFile + u"\">"_s,
        param(u"MediaURL"_s, u"rtsp://"_s + a.IPAddress + u':' + a.RtspPort +
                                 u"/h264/1/media.amp?resolution="_s + w + u'x' + h),
        param(u"HttpPort"_s, u"80"_s),
        param(u"AudioMode"_s, u"0"_s),
        param(u"RTSPStream"_s, u"TCP"_s),
        param(u"Language"_s, u"Czech"_s),
        b6 + u"<PARAM NAME=\"MediaUsername\" VALUE=\""_s + a.User + u"\"  />"_s,
        b6 + u"<PARAM NAME=\"MediaPassword\" VALUE=\""_s + a.Password + u"\"  />"_s,
        param(u"MouseWheelZoom"_s, u"0"_s),
        b6 + u"<PARAM NAME=\"AutoStart\" VALUE=\"1\">"_s,
        param(u"DisplayMessages"_s, u"0"_s),
        param(u"StretchToFit"_s, u"0"_s),
        param(u"FullScreen"_s, u"0"_s),
        param(u"EnableReconnect"_s, u"1"_s),
        param(u"NetworkTimeout"_s, u"15000"_s),
        param(u"UIMode"_s, u"1"_s),
        param(u"MDMode"_s, u"0"_s),
        u"    </object>"_s,
        u"  </BODY>"_s,
        u"</HTML>"_s,
    };
    QByteArray text;
    // Each line is encoded in Cp1250 and ends with a line feed.
    for (const QString& line : lines)
        text += Cp1250::Encode(line) + '\n';
    return text;
}

QUrl TFormIPCamera::StreamUrl(const TCameraAccess& a, int size) {
    const QSize s = StreamSize(size);
    bool ok = false;
    const int port = a.RtspPort.toInt(&ok);
    // Returns an empty URL without an address, or when RtspPort is not a number in 1..65535, an
    // empty RtspPort included.
    if (a.IPAddress.isEmpty() || !ok || port <= 0 || port > 65535)
        return {};
    QUrl url;
    url.setScheme(u"rtsp"_s);
    url.setHost(a.IPAddress);
    url.setPort(port);
    url.setPath(u"/h264/1/media.amp"_s);
    url.setQuery(u"resolution=%1x%2"_s.arg(s.width()).arg(s.height()));
    // The user and password go into the URL's user info; the query carries the size, so size 2
    // gives resolution=640x480.
    url.setUserName(a.User);
    url.setPassword(a.Password);
    return url.isValid() ? url : QUrl();
}

void TFormIPCamera::BuildPage() {
    // Counts every build, whether or not the page gets written.
    ++PageBuilds;
    const int size = tbVelikost->value();
    const QSize s = StreamSize(size);
    // Adds 21 px to the width and 4 px plus the panel to the height; size 1 gives 341×274.
    resize(s.width() + 21, s.height() + 4 + PanelHeight);
    // The page holds the password: it is readable by this user alone. A page that cannot be
    // written is left as it was.
    QSaveFile page(PageFile());
    if (page.open(QIODevice::WriteOnly)) {
        page.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        page.write(PageText(Access, size));
        page.commit();
    }
    OpenStream();
}

void TFormIPCamera::ShowMessage(const QString& text) {
    Message->setText(text);
    Stack->setCurrentWidget(Message);
}

void TFormIPCamera::OpenStream() {
    // A station that the server does not let see the camera gets its block without the login.
    if (Owner && Owner->IsStation && Owner->IsStation() && !Access.IPAddress.isEmpty() &&
        Access.User.isEmpty() && Access.Password.isEmpty()) {
        if (Player)
            Player->stop();
        ShowMessage(u"Kamera je dostupná jen na serveru"_s);
        return;
    }
    const QUrl url = StreamUrl(Access, tbVelikost->value());
    if (url.isEmpty()) {
        ShowMessage(u"Kamera zatím nesdělila adresu svého obrazu."_s);
        return;
    }
    // The player and video widget are made on first use only, after the back-end check, so a
    // missing back end leaves just the message.
    if (!Player) {
        if (!MediaBackendPresent()) {
            ShowMessage(u"Obraz kamery nelze zobrazit: chybí přehrávač videa."_s);
            return;
        }
        Player = new QMediaPlayer(this);
        Video = new QVideoWidget(this);
        Stack->addWidget(Video);
        Player->setVideoOutput(Video);
        // The texts name the stream without its credentials.
        connect(Player, &QMediaPlayer::errorOccurred, this, [this] {
            QUrl shown = Player->source();
            shown.setUserInfo({});
            ShowMessage(u"Obraz kamery nelze otevřít:\n"_s + shown.toString());
        });
        connect(Player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    // The picture replaces the message only once data is buffering or buffered, so
                    // the connecting text stays until then.
                    if (status == QMediaPlayer::BufferedMedia ||
                        status == QMediaPlayer::BufferingMedia)
                        Stack->setCurrentWidget(Video);
                });
    }
    ShowMessage(u"Připojuji se ke kameře..."_s);
    // Stop, then set and play, so each build starts the stream afresh.
    Player->stop();
    Player->setSource(url);
    Player->play();
}

void TFormIPCamera::WriteState() {
    TRegistry reg(THive::User);
    // Nothing is written when the key cannot be opened.
    if (!reg.OpenKey(ViewKey(), true))
        return;
    reg.WriteInteger(u"Top"_s, pos().y());
    reg.WriteInteger(u"Left"_s, pos().x());
    reg.WriteInteger(u"Size"_s, tbVelikost->value());
}

void TFormIPCamera::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only a hide the program makes itself clears Visible; a spontaneous one from the window
    // system keeps it. The stream stops in both cases.
    if (!event->spontaneous() && Owner)
        Owner->Visible = false;
    if (Player)
        Player->stop();
}
