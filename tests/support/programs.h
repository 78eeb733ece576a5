#pragma once

// The real programs in a test: lobrana-devsim as a process and an operator side that keeps the
// state messages a station receives.

#include "app/wiring.h"
#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "store/registry.h"
#include "store/storepaths.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <functional>

using namespace Qt::StringLiterals;

inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// lobrana-devsim as a program: its JSON lines, commands on its standard input.
class TDevsimProcess {
public:
    explicit TDevsimProcess(const QString& link, const QString& tickets = {}) {
        Clock.start();
        QObject::connect(&Process, &QProcess::readyReadStandardOutput, [this] {
            while (Process.canReadLine()) {
                QJsonObject o = QJsonDocument::fromJson(Process.readLine()).object();
                if (o.isEmpty())
                    continue;
                o.insert(u"at_ms"_s, double(Clock.elapsed())); // when the test saw it
                Events.append(o);
            }
        });
        QStringList args{u"--link"_s, link};
        if (!tickets.isEmpty())
            args << u"--tickets"_s << tickets; // each decoded ticket as a PNG
        Process.start(QString::fromLocal8Bit(qgetenv("LOBRANA_DEVSIM")), args);
    }
    ~TDevsimProcess() {
        Process.kill();
        Process.waitForFinished(5000);
    }
    void Send(const QString& line) { Process.write((line + u'\n').toUtf8()); }
    QList<QJsonObject> Find(const QString& event, int addr = -1) const {
        QList<QJsonObject> found;
        for (const QJsonObject& o : Events)
            if (o.value(u"event"_s).toString() == event &&
                (addr < 0 || o.value(u"addr"_s).toInt() == addr))
                found.append(o);
        return found;
    }
    // The decoded tickets written so far, in print order.
    QList<QJsonObject> Tickets() const {
        QList<QJsonObject> found;
        for (const QJsonObject& o : Find(u"ticket"_s))
            if (o.contains(u"file"_s))
                found.append(o);
        return found;
    }
    QElapsedTimer Clock;
    QProcess Process;
    QList<QJsonObject> Events;
};

class TStationOperator : public IOperatorSide {
public:
    void ReceiveMessage(const QByteArray& text) override {
        for (const StationMessage::TStateMessage& m : StationMessage::ReadStateMessages(text))
            Messages.append(m);
    }
    void SetLinkState(int) override {}
    void SetDevicesState(int) override {}
    void HideWindows() override {}
    void RestoreWindows(bool) override {}
    void MarkRunning() override {}
    void QuitIfStation() override {}
    // The state in the last record of the candidate with that number in the queue of the
    // mask; -1 when none came.
    int State(int mask, int number) const { return Record(mask, number).State; }
    // The arrival in the last record of that candidate.
    double Issued(int mask, int number) const { return Record(mask, number).Issued; }
    // The printer state of the last "*pP"; -1 before any.
    int PrinterState() const {
        int state = -1;
        for (const StationMessage::TStateMessage& m : Messages)
            if (m.Letter == 'P')
                state = m.Value;
        return state;
    }
    bool HadPrinterState(int state) const {
        for (const StationMessage::TStateMessage& m : Messages)
            if (m.Letter == 'P' && m.Value == state)
                return true;
        return false;
    }
    QList<StationMessage::TStateMessage> Messages;

private:
    struct TSeen {
        int State = -1;
        double Issued = 0;
    };
    TSeen Record(int mask, int number) const {
        TSeen found;
        for (const StationMessage::TStateMessage& m : Messages)
            if (m.Letter == 'R' && m.Id == mask && m.Body.size() == TCandidate::RecordSize) {
                TCandidate c(nullptr, nullptr);
                c.ReadRecord(m.Body.constData());
                if (c.Number == number)
                    found = {c.State, c.Issued};
            }
        return found;
    }
};

// Writes the configuration "Srv": a server on port whose print box is on the simulator's link;
// more adds to it. The store is closed again so that the program can take it.
inline bool WriteServerConfiguration(quint16 port, const QString& link,
                                     const std::function<bool(TRegistry&)>& more = {}) {
    SetConfigurationName(u"Srv"_s);
    bool ok = false;
    {
        TRegistry reg;
        ok = reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, TConnectNode::Server);
        reg.WriteInteger(u"Port"_s, port);
        ok = ok && reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001"_s, true);
        reg.WriteString(u"Name"_s, u"Tisková skříňka"_s);
        reg.WriteString(u"ComDevice"_s, link);
        ok = ok && (!more || more(reg));
    }
    TConfigStore::CloseHives();
    SetConfigurationName({});
    return ok;
}

// Starts a station tree (configuration "Sta") connecting to the server on port, with op as its
// operator side.
inline void StartStation(TSetupTree& station, IOperatorSide* op, quint16 port) {
    SetConfigurationName(u"Sta"_s);
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, TConnectNode::Station);
        reg.WriteInteger(u"Port"_s, port);
        reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
    }
    RegisterSubsystems(station);
    station.Operator = op;
    station.Start();
    SetConfigurationName({});
}

// `lobrana --headless Srv` (or another program's command line) with its log.
class THeadlessServer {
public:
    explicit THeadlessServer(QString program = qEnvironmentVariable("LOBRANA_EXE"),
                             QStringList args = {u"--headless"_s, u"Srv"_s})
        : Program(std::move(program)), Args(std::move(args)) {
        QObject::connect(&Process, &QProcess::readyReadStandardError,
                         [this] { Log += Process.readAllStandardError(); });
    }
    bool Start() {
        Process.start(Program, Args);
        return Process.waitForStarted();
    }
    QString Program;
    QStringList Args;
    QProcess Process;
    QByteArray Log;
};
