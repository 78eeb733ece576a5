#pragma once

// A setup tree with queues, buttons and the device subsystem, whose engine runs locally; print
// boxes talk to the simulator over pseudo-terminals. Ticks are driven directly; the bus runs in
// real time and its events are taken while waiting.

#include "busfixture.h"
#include "support/testenv.h"
#include "support/testnodes.h"

#include "devices/deviceports.h"
#include "devices/displaynode.h"
#include "devices/doorlocknode.h"
#include "devices/printboxnode.h"
#include "engine/buttonsnode.h"
#include "engine/candidate.h"
#include "engine/commands.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

using namespace Qt::StringLiterals;

// The tickets and announcements as short lines ("ticket 001 100 1", "alert 001 6"). With
// Print, each ticket also goes to its print box as a print job without lines; with Refuse, the
// box is told it cannot be printed.
class TRecordingOutputs : public IEngineTickets, public IEngineAudio {
public:
    void RenderTicket(TSetupNode* box, TCandidate* c, bool crossed) override {
        Log << u"ticket %1 %2 %3"_s.arg(box->KeyName).arg(c ? c->Number : -1).arg(crossed);
        auto* b = dynamic_cast<TPrintBoxNode*>(box);
        if (b && Refuse)
            b->TicketRefused(u"Lístek nelze připravit"_s);
        else if (b && Print)
            b->SendTicket(
                2, 0, crossed ? TPrintBoxNode::PrinterTestTicket : TPrintBoxNode::PrinterPrinting,
                QByteArray("\x10\x03", 2));
    }
    bool Print = false;
    bool Refuse = false; // as a ticket that cannot be coded

    void PlayAlert(TSetupNode* owner, int alert, int) override {
        Log << u"alert %1 %2"_s.arg(owner->KeyName).arg(alert);
    }
    int Count(const QString& line) const { return int(Log.count(line)); }
    QStringList Log;
};

// A simulated bus of its own, reachable at a link path.
struct TSimBus {
    TSimLog log;
    std::unique_ptr<lobrana::devsim::TSimRunner> sim;
    QString link;

    TSimBus(const QString& linkPath, lobrana::devsim::TSimConfig config = TBusFixture::Quiet())
        : link(linkPath) {
        sim = std::make_unique<lobrana::devsim::TSimRunner>(
            config, [this](const QJsonObject& o) { log.Add(o); });
        QString error;
        if (!sim->MakeLink(link, &error))
            qWarning("%s", qPrintable(error));
        sim->Start();
    }
    ~TSimBus() { sim.reset(); }
    bool Command(const QString& line) {
        const int before = log.CountEvent(u"ok"_s);
        sim->Post(line);
        return QTest::qWaitFor([&] { return log.CountEvent(u"ok"_s) > before; }, 5000);
    }
    // Events of one name, optionally of one address.
    QList<QJsonObject> Events(const QString& name, int addr = -1) const {
        QList<QJsonObject> list;
        for (const QJsonObject& o : log.All())
            if (o.value(u"event"_s).toString() == name &&
                (addr < 0 || o.value(u"addr"_s).toInt() == addr))
                list.append(o);
        return list;
    }
};

class TDeviceFixture {
public:
    TDeviceFixture() {
        Options.startDelayMs = 0;
        Env.SetNow(QDateTime(QDate(2025, 3, 3), QTime(8, 0)));
        Tree = std::make_unique<TSetupTree>();
        TEnginePorts& ports = Tree->Ports();
        ports.SetHost(&Host);
        ports.SetTickets(&Outputs);
        ports.SetAudio(&Outputs);
        ports.SetPrompt(&Prompt);
        ports.SetLink(Tree.get());
        Host.Ports = &ports;
        TQueuesNode::RegisterDefaults(*Tree);
        TButtonsNode::RegisterDefaults(*Tree);
        TDevicePorts* devices = TDevicePorts::Register(*Tree);
        devices->BusOptions = &Options;
        ports.SetDevices(devices);
        EngineCommands::ExecuteHere(*Tree);
        Tree->OperatorSink = [this](const QByteArray& text) { Texts << text; };
    }
    ~TDeviceFixture() { Tree.reset(); }
    TDeviceFixture(const TDeviceFixture&) = delete;
    TDeviceFixture& operator=(const TDeviceFixture&) = delete;

    // The program's start on an empty store: the first-run defaults with one print box.
    void Start() {
        Tree->Start();
        Tree->Timer().stop();
        Boxes = dynamic_cast<TPrintBoxesNode*>(Tree->PrintBoxesNode);
        Box = Boxes ? Boxes->PrintBoxes().value(0) : nullptr;
        Display = Box && Box->Displays ? Box->Displays->Displays().value(0) : nullptr;
    }
    // Writes values into the box's key and loads them, as its editor does.
    void Configure(TSetupNode* node, const std::function<void(TRegistry&)>& write) {
        TRegistry reg;
        QVERIFY(node->OpenKey(reg));
        write(reg);
        node->Load(reg);
    }
    void ConnectTo(const QString& path) {
        Configure(Box, [&](TRegistry& reg) { reg.WriteString(u"ComDevice"_s, path); });
    }
    // n timer periods, taking the bus events in between.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            QCoreApplication::processEvents();
            Tree->OnTimer();
        }
    }
    QString LinkPath(const QString& name) const { return QDir(Env.Path()).filePath(name); }
    // "*pP" messages of the box that reached the operators, as (printer, paper).
    // The numbers of the last "*pU" of the queue of the mask; empty before any.
    QList<int> NoTicketNumbers(int mask) const {
        QList<int> numbers;
        for (const QByteArray& text : Texts)
            for (const StationMessage::TStateMessage& m : StationMessage::ReadStateMessages(text))
                if (m.Letter == 'U' && m.Id == mask)
                    numbers = m.Numbers;
        return numbers;
    }
    QList<QPair<int, int>> PrinterStates() const {
        QList<QPair<int, int>> states;
        for (const QByteArray& text : Texts)
            for (const StationMessage::TStateMessage& m : StationMessage::ReadStateMessages(text))
                if (m.Letter == 'P')
                    states.append({m.Value, m.Value2});
        return states;
    }

    TTestEnv Env;
    lobrana::devices::TVantrelThread::Options Options;
    TStandaloneHost Host;
    TRecordingOutputs Outputs;
    TScriptedPrompt Prompt;
    std::unique_ptr<TSetupTree> Tree;
    QList<QByteArray> Texts;
    TPrintBoxesNode* Boxes = nullptr;
    TPrintBoxNode* Box = nullptr;
    TDisplayNode* Display = nullptr;
};
