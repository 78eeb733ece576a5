#pragma once

#include "engine/connectnode.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

class TSetupTree;

// Sends Qt's log lines to the systemd journal when the program runs under it (JOURNAL_STREAM
// is set): each line on standard error with its priority in front ("<6>..."), as journald
// reads them. Otherwise the log stays as it is.
void InstallJournalLog();

// Lines of one kind of event: at most Burst per window; the rest are counted and told in one
// line when the window is over, so that a busy or misbehaving day keeps the log small.
class TRateLimiter {
public:
    static constexpr int Burst = 5;
    static constexpr qint64 WindowMs = 60000;
    // True when a line of the kind may be written now. At the start of a new window,
    // suppressed holds how many lines of the kind the last window kept back.
    bool Allow(const QString& kind, qint64 nowMs, int* suppressed);

private:
    struct TWindow {
        qint64 Start = 0;
        int Count = 0;
        int Suppressed = 0;
    };
    QHash<QString, TWindow> Windows;
};

// The events a surgery looks for in a server's log, one line each: the waiting room opened
// and closed, print boxes' printer and paper states, stations joining and leaving, and
// messages and connections that were refused. Follows the state messages as a station does
// and looks at the link once a second.
class TEventLog : public QObject {
    Q_OBJECT
public:
    explicit TEventLog(TSetupTree& tree, QObject* parent = nullptr);
    // Writes the line unless its kind has said enough lately (INFO or WARNING priority).
    void Log(const QString& kind, const QString& text, bool warning = false);
    // Once a second: stations and refusals.
    void Poll();

private:
    void Attach();
    void OnState(const QByteArray& text);
    TSetupTree& Tree;
    std::shared_ptr<TConnectNode::TStateListener> Listener;
    TRateLimiter Limiter;
    QTimer PollTimer;
    QHash<int, QPair<int, int>> Printers; // print box -> printer and paper state
    int Open = -1;
    int Stations = 0;
    int Errors = 0;
    int Malformed = 0;
};
