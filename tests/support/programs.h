#pragma once

// The real programs in a test: lobrana-devsim as a process and an operator side that keeps the
// state messages a station receives.

#include "engine/candidate.h"
#include "engine/operatorside.h"
#include "engine/stationmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// lobrana-devsim as a program: its JSON lines, commands on its standard input.
class TDevsimProcess {
public:
    explicit TDevsimProcess(const QString& link) {
        QObject::connect(&Process, &QProcess::readyReadStandardOutput, [this] {
            while (Process.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(Process.readLine()).object();
                if (!o.isEmpty())
                    Events.append(o);
            }
        });
        Process.start(QString::fromLocal8Bit(qgetenv("LOBRANA_DEVSIM")),
                      {QStringLiteral("--link"), link, QStringLiteral("--announce")});
    }
    ~TDevsimProcess() {
        Process.kill();
        Process.waitForFinished(5000);
    }
    void Send(const QString& line) { Process.write((line + QLatin1Char('\n')).toUtf8()); }
    QList<QJsonObject> Find(const QString& event, int addr = -1) const {
        QList<QJsonObject> found;
        for (const QJsonObject& o : Events)
            if (o.value(QStringLiteral("event")).toString() == event &&
                (addr < 0 || o.value(QStringLiteral("addr")).toInt() == addr))
                found.append(o);
        return found;
    }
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
    int State(int mask, int number) const {
        int found = -1;
        for (const StationMessage::TStateMessage& m : Messages)
            if (m.Letter == 'R' && m.Id == mask && m.Body.size() == TCandidate::RecordSize) {
                TCandidate c(nullptr, nullptr);
                c.ReadRecord(m.Body.constData());
                if (c.Number == number)
                    found = c.State;
            }
        return found;
    }
    QList<StationMessage::TStateMessage> Messages;
};
