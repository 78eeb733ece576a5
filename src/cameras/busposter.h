#pragma once

#include <QObject>
#include <QThread>

#include <atomic>

class TMessageBus;

// Sends program messages from a thread of its own. A send on the bus waits for the receiver's
// acknowledgement, and a program cannot acknowledge while it is sending itself: were the main
// thread to send while the capture program sends its notice, both would wait and both messages
// would be lost. The main thread only posts; it stays free to acknowledge what arrives.
class TBusPoster : public QObject {
    Q_OBJECT
public:
    explicit TBusPoster(TMessageBus* bus, QObject* parent = nullptr);
    // Delivers what was posted, then ends the thread.
    ~TBusPoster() override;

    // A request of the code with its argument, to one window or (0) to every other program.
    void Post(int code, quint32 argument = 0, quint32 window = 0);
    // Returns once everything posted so far went out.
    void Flush();
    TMessageBus* Bus() const { return MessageBus; }

    // Requests that some program acknowledged, and requests that none did.
    std::atomic<int> Delivered{0};
    std::atomic<int> Undelivered{0};

private:
    TMessageBus* MessageBus;
    QThread Thread;
    QObject* Worker;
};
