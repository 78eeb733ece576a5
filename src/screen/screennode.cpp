/*
 * Holds the screen's settings and drives its TScreenServer from them: Load reads and bounds them,
 * Apply starts, restarts or stops listening and reports the outcome to the operator side, and Tick
 * runs the server's housekeeping, retries a failed port and refreshes the editor page. Engine
 * state reaches OnState through the follower registered with a parent connect node, and Request
 * asks the engine for the queues the server still lacks.
 */
#include "screen/screennode.h"

#include "engine/engineports.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QTimer>

using namespace Qt::StringLiterals;

TScreenNode::TScreenNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Obrazovka"_s;
    TitleText = u"obrazovky v čekárně"_s;
    KeyName = u"Screen"_s;
    EditorClass = u"TSetupScreen"_s;
    Editable = true;
    Follower = std::make_shared<TConnectNode::TStateFollower>(
        [this](const TStateUpdate& update) { OnState(update); });
    if (auto* link = dynamic_cast<TConnectNode*>(parent))
        link->AddStateFollower(Follower);
}

TScreenNode::~TScreenNode() {
    if (IsListening())
        qInfo("Lobrana: screen stopped");
}

bool TScreenNode::IsListening() const {
    return ScreenServer.IsListening();
}

void TScreenNode::CreateFixedChildren() {
    ScreenServer.SetOpened(Tree()->Ports().Host().Opened());
    // Made while the program runs (no longer a station): the queues are asked for at once;
    // at start the engine's first full list comes by itself.
    if (Tree()->IsLoaded)
        QTimer::singleShot(0, &ScreenServer,
                           [this] { Tree()->SendToEngine(StationMessage::SendQueueStates()); });
}

void TScreenNode::Load(TRegistry& key) {
    Enabled = key.ReadBool(u"Enabled"_s, Enabled);
    Port = key.ReadInteger(u"Port"_s, Port);
    // Out-of-range ports fall back to 8080, and the duration is clamped to 0 to 6000 ticks.
    if (Port <= 0 || Port > 65535)
        Port = 8080;
    Address = key.ReadString(u"Address"_s, Address).trimmed();
    Duration = std::clamp(key.ReadInteger(u"Duration"_s, Duration), 0, 6000);
    Apply();
}

void TScreenNode::Apply() {
    ScreenServer.SetBlinkMs(Duration * 100);
    // Example: on, no address and port 8080 give |8080, and off gives an empty text, so only a
    // change of switch, address or port gets past the check below.
    const QString settings = Enabled ? Address + u'|' + QString::number(Port) : QString();
    // A failed listen with unchanged settings is retried only by Tick, which clears Applied first.
    if (settings == Applied && (IsListening() || !Enabled))
        return;
    Applied = settings;
    ScreenServer.Close();
    // The warning is logged on the first failure only, not on each retry.
    const bool failedBefore = ListenFailed;
    ListenFailed = false;
    if (!Enabled) {
        qInfo("Lobrana: screen off");
        TellOperator();
        return;
    }
    const QHostAddress address =
        Address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(Address);
    if (address.isNull() || !ScreenServer.Listen(address, quint16(Port))) {
        ListenFailed = true;
        if (!failedBefore)
            qWarning("Lobrana: screen cannot listen on %s port %d", qPrintable(Address), Port);
        TellOperator();
        return;
    }
    qInfo("Lobrana: screen listening on port %d", Port);
    TellOperator();
}

void TScreenNode::TellOperator() {
    if (IOperatorSide* op = Tree() ? Tree()->Operator : nullptr)
        op->SetScreenProblem(
            ListenFailed && Enabled ? u"Obrazovka v čekárně neběží: "_s + StatusText() : QString());
}

QString TScreenNode::StatusText() const {
    if (!Enabled)
        return u"Vypnuto"_s;
    if (ListenFailed)
        return u"Port %1 nelze otevřít (používá ho jiný program, nebo k němu chybí oprávnění); "
               u"zkouší se znovu každých 10 s"_s.arg(Port);
    const int screens = ScreenServer.ScreenCount();
    return u"Běží na portu %1, připojené obrazovky: %2"_s.arg(ScreenServer.Port()).arg(screens);
}

void TScreenNode::Tick() {
    TSetupNode::Tick();
    // A tick is 100 ms, since Duration times 100 gives milliseconds: the rest of this method runs
    // once a second, and the retry every 10 s.
    if (Ticks % 10 != 0)
        return;
    ScreenServer.Housekeeping();
    // A port that could not be opened is tried again while the node is on.
    if (Enabled && ListenFailed && Ticks % 100 == 0) {
        Applied.clear();
        Apply();
    }
    if (OnRefresh)
        OnRefresh();
}

void TScreenNode::OnState(const TStateUpdate& update) {
    Request(ScreenServer.Follow(update));
}

void TScreenNode::Request(const QList<int>& masks) {
    // Each queue is asked for once while its candidates stay unknown.
    const QSet<int> unlisted(masks.begin(), masks.end());
    // Queues that are no longer unlisted are forgotten, so one that turns unknown again is asked
    // for anew. Example: masks 2 and 4 with Requested {4, 8} leave {4}, ask for 2 and end with {2,
    // 4}.
    Requested.intersect(unlisted);
    const QSet<int> asked = unlisted - Requested;
    Requested += asked;
    if (asked.isEmpty())
        return;
    // Not from inside the engine's broadcast: the answer is a broadcast of its own.
    QTimer::singleShot(0, &ScreenServer, [this, asked] {
        QByteArray text;
        for (int mask : asked)
            text += StationMessage::RequestQueue(mask);
        Tree()->SendToEngine(text);
    });
}
