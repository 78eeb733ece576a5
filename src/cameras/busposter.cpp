/*
 * Sends bus requests from a worker object moved to a thread of its own. Post queues a lambda on
 * the worker and returns at once; the lambda counts each outcome. Flush blocks on an empty
 * blocking call, which returns once everything queued before it has run. The destructor flushes
 * before quitting the thread, and the worker is deleted when the thread finishes.
 */
#include "cameras/busposter.h"

#include "link/messagebus.h"

TBusPoster::TBusPoster(TMessageBus* bus, QObject* parent)
    : QObject(parent), MessageBus(bus), Worker(new QObject) {
    Thread.setObjectName(QStringLiteral("bus poster"));
    Worker->moveToThread(&Thread);
    connect(&Thread, &QThread::finished, Worker, &QObject::deleteLater);
    Thread.start();
}

TBusPoster::~TBusPoster() {
    Flush();
    Thread.quit();
    Thread.wait();
}

void TBusPoster::Post(int code, quint32 argument, quint32 window) {
    // Without a bus or registration, a post is dropped and counted nowhere.
    if (!MessageBus || !MessageBus->IsRegistered())
        return;
    QMetaObject::invokeMethod(
        Worker,
        [this, code, argument, window] {
            if (MessageBus->SendRequest(code, argument, window))
                ++Delivered;
            else
                ++Undelivered;
        },
        Qt::QueuedConnection);
}

void TBusPoster::Flush() {
    // Only while the thread runs: a blocking call to a worker with no running event loop would
    // never return.
    if (Thread.isRunning())
        QMetaObject::invokeMethod(
            Worker, [] {}, Qt::BlockingQueuedConnection);
}
