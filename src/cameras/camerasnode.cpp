/*
 * Keeps the camera nodes of the setup tree. A container passes photo, answer and state requests on
 * to its cameras. Each camera node polls an IP camera over HTTP, or pings the capture program for
 * a local camera. Tick drives the work: every PollTicks it starts a poll, and silence longer than
 * SilenceTicks turns the state to not connected and, for a local camera, starts the capture
 * program again. Answers arrive through WatchdogDone or CaptureAnswered and end in AnswerReceived
 * or AnswerFailed, which set the state, texts and pan availability; every state change sends a
 * camera state message through the tree.
 */
#include "cameras/camerasnode.h"

#include "cameras/camerahttp.h"
#include "cameras/cameraports.h"
#include "codec/cp1250.h"
#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "link/messagebus.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QThreadPool>

using namespace Qt::StringLiterals;

// MaxChildren and ChildClass limit the container to a single camera node.
TCamerasNode::TCamerasNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Kamery"_s;
    AddText = u"Kameru"_s;
    KeyName = u"Cameras"_s;
    ImageIndex = 38;
    Kind = Container;
    MaxChildren = 1;
    ChildClass = ClassOf<TCameraNode>();
}

// Children that are not camera nodes are skipped, and cameras are visited in the children's order.
void TCamerasNode::ForEachCamera(const std::function<void(TCameraNode*)>& visit) const {
    for (const auto& child : Children())
        if (auto* camera = dynamic_cast<TCameraNode*>(child.get()))
            visit(camera);
}

void TCamerasNode::TakePhotos(int photoId) {
    ForEachCamera([photoId](TCameraNode* c) { c->TakePhoto(photoId); });
}

void TCamerasNode::CaptureAnswered() {
    ForEachCamera([](TCameraNode* c) { c->AnswerReceived({}, {}, false); });
}

// `any` records whether a camera was visited; with none, one no-camera message goes out so the
// views drop their camera item.
void TCamerasNode::SendCameraStates() {
    bool any = false;
    ForEachCamera([&any](TCameraNode* c) {
        any = true;
        c->SendCameraState();
    });
    if (!any && Tree())
        Tree()->Distribute(StationMessage::NoCamera());
}

// Starts from Connected, so an empty container reports connected. One camera whose ConnectState is
// not Connected makes the result NotConnected; CountsAsConnected is not consulted here.
int TCamerasNode::ConnectionState() const {
    int state = TLinkNode::Connected;
    ForEachCamera([&state](TCameraNode* c) {
        if (c->ConnectState != TLinkNode::Connected)
            state = TLinkNode::NotConnected;
    });
    return state;
}

bool TCamerasNode::HasLocalCamera() const {
    bool local = false;
    ForEachCamera([&local](TCameraNode* c) { local = local || c->IsLocal(); });
    return local;
}

// Pan reads its parameters and sends its commands through this node. A command goes over HTTP only
// for an IP camera with an address; otherwise it is dropped.
TCameraNode::TCameraNode(TSetupTree* tree, TSetupNode* parent)
    : TLinkNode(tree, parent), HttpClient(std::make_unique<TCameraHttp>()) {
    Caption = u"Kamera"_s;
    AddText = u"Kameru"_s;
    TitleText = u"Kamery"_s;
    EditorClass = u"TSetupCamera"_s;
    Editable = true;
    Kind = NumberedItem;
    ImageIndex = 40;
    ConnectedImage = 39;
    ConnectState = NotConnected;
    Pan.GetParams = [this] { return GetPanParams(); };
    Pan.Send = [this](TPanCycle::TCommand command) {
        if (!IsLocal() && !Access.IPAddress.isEmpty())
            HttpClient->Get(TCameraHttp::Control, Access, TPanCycle::Path(command), {});
    };
}

TCameraNode::~TCameraNode() {
    // A camera left turning gets its stop; the node does not wait for any request.
    if (Pan.IsMoving() && !IsLocal() && !Access.IPAddress.isEmpty()) {
        // The stop goes through a client of its own, because HttpClient ends with this node. That
        // client has a 5 s limit and deletes itself from its own callback.
        auto* last = new TCameraHttp;
        last->TimeoutMs = 5000;
        last->Get(TCameraHttp::Control, Access, TPanCycle::Path(TPanCycle::Stop),
                  [last](const THttpResult&) { last->deleteLater(); });
    }
    // Pending requests are aborted before the node goes, since their callbacks capture this.
    HttpClient->AbortAll();
    // The operators learn that the camera has gone (not when the whole tree goes).
    if (Tree() && Parent && Tree()->CamerasNode == Parent && Parent->ChildCount() == 0)
        Tree()->Distribute(StationMessage::NoCamera());
}

void TCameraNode::Load(TRegistry& key) {
    TakePicture = key.ReadInteger(u"TakePicture"_s, 1) != 0;
    // Any stored type other than LocalCamera is read as an IP camera.
    CameraType = key.ReadInteger(u"CameraType"_s, IPCamera) == LocalCamera ? LocalCamera : IPCamera;
    // The address is trimmed before Cut, so surrounding spaces never count as an address.
    Access.IPAddress = TCameraAccess::Cut(key.ReadString(u"IPAddress"_s).trimmed());
    Access.User = TCameraAccess::Cut(key.ReadString(u"User"_s, u"admin"_s));
    Access.Password = TCameraAccess::Cut(key.ReadString(u"Password"_s, u"tobmesk"_s));
    PanMotion = key.ReadInteger(u"PanMotion"_s, 0) != 0;
    // Stored values are bounded to the slider ranges of the setup page; for example, a stored
    // PanTime of 250 becomes 100.
    PanTime = std::clamp(key.ReadInteger(u"PanTime"_s, 3), 0, 100);
    PauseTime = std::clamp(key.ReadInteger(u"PauseTime"_s, 2), 0, 60);
    // The state goes out at once, so the views see the new type and address.
    SendCameraState();
}

void TCameraNode::SetConnectState(int state) {
    // Every connection change is followed by a state message, so the views follow it.
    TLinkNode::SetConnectState(state);
    SendCameraState();
}

bool TCameraNode::CountsAsConnected() const {
    // An IP camera without an address never counts as connected, whatever ConnectState says.
    return ConnectState == Connected && (IsLocal() || !Access.IPAddress.isEmpty());
}

QByteArray TCameraNode::CameraState(bool withLogin) const {
    // Works on a copy, so Access keeps its login; withLogin false blanks only the user and
    // password in the block.
    TCameraAccess access = Access;
    if (!withLogin) {
        access.User.clear();
        access.Password.clear();
    }
    return StationMessage::CameraState(CameraType, CountsAsConnected(), Caption, access.ToBlock());
}

void TCameraNode::SendCameraState() {
    if (!Tree())
        return;
    // The login goes to this program's own view and to the stations allowed to see the camera;
    // the others get the block with it blank.
    if (TConnectNode* link = Tree()->ConnectNode)
        link->Distribute(CameraState(true), CameraState(false));
    else
        Tree()->Distribute(CameraState(true));
}

TPanCycle::TParams TCameraNode::GetPanParams() const {
    // Motion is on only when the camera reported pan/tilt support and the setting enables it.
    return {PtzAvailable && PanMotion, PanTime, PauseTime};
}

void TCameraNode::Tick() {
    TLinkNode::Tick();
    // A poll starts when more than PollTicks ticks have passed, so every 31 ticks while nothing
    // answers. A local camera gets a ping. An IP camera gets a watchdog request, unless one is
    // still running. Only a request that really starts counts as sent.
    if (Ticks - LastPoll > PollTicks) {
        LastPoll = Ticks;
        if (IsLocal()) {
            if (TCameraPorts* ports = TCameraPorts::Of(Tree()))
                ports->Post(ProgramMessage::Ping);
            SetSentCount(SentCount + 1);
        } else if (StartWatchdog()) {
            SetSentCount(SentCount + 1);
        }
    }
    // Ten seconds after the start a silent camera counts as not connected; a silent capture
    // program is started then, and again every ten seconds until it answers.
    if (ConnectState == NotConnected &&
        (Ticks == SilenceTicks ||
         (IsLocal() && Ticks > SilenceTicks && Ticks - LastAnswer >= SilenceTicks))) {
        // LastAnswer moves to now, so a local camera's restart repeats only after another
        // SilenceTicks, at ticks 100, 200, 300 and so on. An IP camera only passes through here
        // once, at tick 100.
        LastAnswer = Ticks;
        if (IsLocal()) {
            SetConnectState(NotConnected);
            StartCapture();
        }
    }
    // A connected camera silent for more than SilenceTicks drops to NotConnected; for example, a
    // last answer at 400 drops it at 501. A local camera's capture program is then started again.
    if (ConnectState == Connected && Ticks - LastAnswer > SilenceTicks) {
        LastAnswer = Ticks;
        SetConnectState(NotConnected);
        if (IsLocal())
            StartCapture();
    }
    // Pan advances by one tick's length in milliseconds, whatever the connection state.
    Pan.Advance(TickMs);
}

void TCameraNode::StartCapture() {
    if (TCameraPorts* ports = TCameraPorts::Of(Tree()))
        ports->StartCapture();
}

QString TCameraNode::WatchdogPath() {
    return u"/param.cgi?action=list&group=Brand.ProdShortName,Properties.Firmware.Version,"
           u"ActiveX.ClassID,ActiveX.ID,Network.RTSP.Port,Properties.PTZ.ShowPTZSetting"_s;
}

bool TCameraNode::StartWatchdog() {
    // Allows one watchdog at a time and none without an address. The address is captured so that
    // an answer arriving after the address changed can be recognised.
    if (Access.IPAddress.isEmpty() || Watchdog)
        return false;
    Watchdog = true;
    const QString address = Access.IPAddress;
    HttpClient->Get(TCameraHttp::Control, Access, WatchdogPath(),
                    [this, address](const THttpResult& result) { WatchdogDone(address, result); });
    return true;
}

TCameraNode::TAnswer TCameraNode::ReadAnswer(const QByteArray& body) {
    QHash<QString, QString> values;
    // Each line is split at its first '='. CR line ends are cut, lines without '=' or starting
    // with it are skipped, and for a name given twice the first value wins.
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString name = Cp1250::Decode(line.left(eq));
        if (!values.contains(name))
            values.insert(name, Cp1250::Decode(line.mid(eq + 1)));
    }
    TAnswer a;
    a.Product = values.value(u"Brand.ProdShortName"_s);
    a.Firmware = values.value(u"Properties.Firmware.Version"_s);
    a.ClassId = values.value(u"ActiveX.ClassID"_s);
    // Built even when ActiveX.ID is missing, which gives "classes/.cab".
    a.CabFile = u"classes/"_s + values.value(u"ActiveX.ID"_s) + u".cab"_s;
    a.RtspPort = values.value(u"Network.RTSP.Port"_s);
    // True only for the exact value "yes".
    a.PanTilt = values.value(u"Properties.PTZ.ShowPTZSetting"_s) == u"yes"_s;
    return a;
}

void TCameraNode::WatchdogDone(const QString& address, const THttpResult& result) {
    // Cleared before anything else, so the next poll can start whatever this answer turns out to
    // be.
    Watchdog = false;
    // The camera was changed meanwhile: this answer is about another one.
    if (IsLocal() || address != Access.IPAddress)
        return;
    // Only a complete 200 answer counts. An answered non-200 reports its error text. Anything
    // else, including a 200 cut short, is reported as "Timeout", which the setup page shows as no
    // answer.
    if (result.Answered && result.Status == 200 && result.Complete) {
        const TAnswer a = ReadAnswer(result.Body);
        Access.ActiveXClassID = TCameraAccess::Cut(a.ClassId);
        Access.CabFile = TCameraAccess::Cut(a.CabFile);
        Access.RtspPort = TCameraAccess::Cut(a.RtspPort);
        AnswerReceived(a.Product, a.Firmware, a.PanTilt);
    } else if (result.Answered && result.Status != 200) {
        AnswerFailed(result.ErrorText());
    } else {
        AnswerFailed(u"Timeout"_s);
    }
}

void TCameraNode::SetPanTilt(bool available) {
    // OnPanTiltChanged fires only on a real change.
    if (available == PtzAvailable)
        return;
    PtzAvailable = available;
    if (OnPanTiltChanged)
        OnPanTiltChanged(available);
}

void TCameraNode::AnswerReceived(const QString& product, const QString& firmware, bool panTilt) {
    // LastPoll is set as well, so the next poll waits a full PollTicks after an answer.
    // CaptureAnswered passes empty texts and false, so a local camera shows no product and no
    // pan/tilt.
    LastAnswer = LastPoll = Ticks;
    SetReceivedCount(ReceivedCount + 1);
    SetConnectState(Connected);
    SetErrorText({});
    SetRowsText(product);
    SetVersionText(firmware);
    SetPanTilt(panTilt);
    // Only an IP camera's pan resumes; AnswerFailed pauses it.
    if (!IsLocal())
        Pan.Resume();
}

void TCameraNode::AnswerFailed(const QString& error) {
    // Pausing first keeps pan commands from going to a camera that does not answer.
    Pan.Pause();
    SetConnectState(NotConnected);
    SetErrorText(error);
    SetPanTilt(false);
}

QString TCameraNode::PhotoFile(int photoId) {
    // For example, photo 42 gives Fotky/42.jpg in the program folder.
    return AbsoluteFromProgram(u"Fotky/"_s + QString::number(photoId) + u".jpg"_s);
}

int TCameraNode::PicturesRunning() const {
    return HttpClient->Running(TCameraHttp::Pictures);
}

void TCameraNode::TakePhoto(int photoId) {
    if (!TakePicture)
        return;
    // A local camera gets the capture message with the photo number masked to the argument bits;
    // no file is written here.
    if (IsLocal()) {
        if (TCameraPorts* ports = TCameraPorts::Of(Tree()))
            ports->Post(ProgramMessage::Capture, quint32(photoId) & ProgramMessage::ArgumentMask);
        return;
    }
    // More than five pictures in flight: this one is not taken.
    if (Access.IPAddress.isEmpty() || PicturesRunning() >= MaxPictures)
        return;
    // The path is computed before the request, so the callback captures only the file name and not
    // the node.
    const QString file = PhotoFile(photoId);
    HttpClient->Get(TCameraHttp::Pictures, Access, u"/image.cgi?resolution=cif"_s,
                    [file](const THttpResult& result) {
                        // Only a whole answer becomes a photo; the file appears whole or not at
                        // all, written off the main thread.
                        if (!result.Answered || result.Status != 200 || !result.Complete ||
                            result.Body.isEmpty())
                            return;
                        QThreadPool::globalInstance()->start([file, body = result.Body] {
                            // The folder is made on each write, so a removed Fotky folder comes
                            // back.
                            QDir().mkpath(QFileInfo(file).path());
                            QSaveFile out(file);
                            // A short write cancels, which leaves any earlier file of that name
                            // untouched.
                            if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size())
                                out.commit();
                            else
                                out.cancelWriting();
                        });
                    });
}
