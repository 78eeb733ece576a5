/*
 * Runs the bus master's body thread. After a start-up wait, it loops: each turn it sends one
 * packet, taken in rotation from the devices, then reads bytes into a receiver, passes each reply
 * to the device whose request it matches, and answers device messages. Every event goes to the
 * owner's thread through Deliver, which queues a call on m_context and blocks the body until that
 * call has finished or shutdown begins. Shared holds the handlers, the start and stop flags and
 * the count of handlers in progress under one mutex. The destructor sets stopping and clears the
 * handlers before stopping the body, so a body blocked in Deliver wakes up.
 */
#include "bus/vantrelthread.h"

#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace lobrana::devices {

// Each queued delivery captures a shared_ptr copy of this block, so a call that runs after the
// thread object is gone still finds its mutex, flags and condition variable.
struct TVantrelThread::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    // Once set it stays set in this file; Deliver then queues nothing and stops waiting, and
    // Execute skips the loop.
    bool stopping = false;
    bool startNow = false;
    int delivering = 0; // handlers running in the owner's thread now
    ReplyEvent onReply;
    MessageEvent onMessage;
    TimeoutEvent onTimeout;
    PortLostEvent onPortLost;
    TextLog errorLog;

    // Returns a copy taken under the lock, so callers invoke the handler without holding the
    // mutex; a handler can then call the setters or destroy the bus master without locking the
    // same non-recursive mutex again.
    template <typename T> T Get(T Shared::*member) {
        std::lock_guard lock(mutex);
        return this->*member;
    }
};

namespace {

// An EComError names its own class; for any other exception the RTTI name is demangled, and the
// raw mangled name is used when demangling fails (status not 0).
QString ClassNameOf(const std::exception& e) {
    if (const auto* com = dynamic_cast<const EComError*>(&e))
        return com->ClassName();
    int status = 0;
    // With a null buffer the demangler allocates the result with malloc, hence std::free below,
    // which also accepts null.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return text;
}

QString MessageOf(const std::exception& e) {
    if (const auto* com = dynamic_cast<const EComError*>(&e))
        return com->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TVantrelThread::TVantrelThread(const QString& portName, QObject* parent)
    : TVantrelThread(portName, Options{}, parent) {}

// The clock falls back to the monotonic singleton. m_context has no parent and belongs to the
// constructing thread, so queued deliveries run in that thread's event loop.
TVantrelThread::TVantrelThread(const QString& portName, const Options& options, QObject* parent)
    : TComThread(portName, QStringLiteral("TVantrelThread"), parent), Devices(this),
      m_shared(std::make_shared<Shared>()), m_context(new QObject),
      m_clock(options.clock ? options.clock : TMonotonicClock::Instance()),
      m_startDelayMs(options.startDelayMs) {
    // Started last because the body reads m_shared, m_clock and m_startDelayMs, which are all set
    // by now.
    StartBody();
}

TVantrelThread::~TVantrelThread() {
    // The body, woken from a delivery below, must find itself stopped before it sends again.
    RequestStop();
    {
        // A delivery still queued finds stopping under this lock and returns without calling
        // anything.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->onReply = nullptr;
        m_shared->onMessage = nullptr;
        m_shared->onTimeout = nullptr;
        m_shared->onPortLost = nullptr;
    }
    // Wakes both Execute's start-up wait and a Deliver wait; each checks stopping in its
    // predicate.
    m_shared->cv.notify_all();
    StopBody();
    bool busy = false;
    {
        std::lock_guard lock(m_shared->mutex);
        // A count above zero means this destructor runs inside a handler that was called from a
        // queued call on m_context.
        busy = m_shared->delivering > 0;
    }
    // Destroyed from inside a handler: the context still carries that call.
    if (busy)
        m_context->deleteLater();
    else
        delete m_context;
}

// The setters lock because the body and the queued calls read handlers through Get from other
// threads.
void TVantrelThread::SetOnReply(ReplyEvent handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->onReply = std::move(handler);
}

void TVantrelThread::SetOnMessage(MessageEvent handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->onMessage = std::move(handler);
}

void TVantrelThread::SetOnTimeout(TimeoutEvent handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->onTimeout = std::move(handler);
}

void TVantrelThread::SetOnPortLost(PortLostEvent handler) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->onPortLost = std::move(handler);
}

void TVantrelThread::SetErrorLog(TextLog hook) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->errorLog = std::move(hook);
}

void TVantrelThread::StartNow() {
    {
        std::lock_guard lock(m_shared->mutex);
        // Set under the lock before notifying, so Execute's predicate sees it even when the notify
        // comes before the wait starts.
        m_shared->startNow = true;
    }
    m_shared->cv.notify_all();
}

// Called on the body thread, so this error log runs there, while errors inside deliveries are
// logged in the owner's thread.
void TVantrelThread::LogError(const QString& text) {
    if (auto log = m_shared->Get(&Shared::errorLog))
        log(text);
}

// Runs `work` in the owner's thread and waits until it returned or the bus master is being
// destroyed. `work` must not touch the bus master after calling a handler: the handler may
// destroy it.
void TVantrelThread::Deliver(std::function<void(Shared&)> work) {
    auto shared = m_shared;
    // done lives on the heap because the queued call may run after this method returned early on
    // stopping.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(shared->mutex);
        // Already stopping: nothing is queued and nothing waited for.
        if (shared->stopping)
            return;
    }
    QMetaObject::invokeMethod(
        m_context,
        [shared, done, work = std::move(work)] {
            {
                std::lock_guard lock(shared->mutex);
                // Checked again in the owner's thread, since the destructor may have run between
                // queueing and running; the work is then skipped but the waiter is still released.
                if (shared->stopping) {
                    *done = true;
                    shared->cv.notify_all();
                    return;
                }
                // Raised before the work runs, so a destructor called from inside a handler sees
                // itself as busy and defers deleting m_context.
                ++shared->delivering;
            }
            // Exceptions from the work or a handler are logged as "Class:message" and swallowed,
            // so they never escape into the event loop and the body is always released.
            try {
                work(*shared);
            } catch (const std::exception& e) {
                if (auto log = shared->Get(&Shared::errorLog))
                    log(ClassNameOf(e) + u':' + MessageOf(e));
            } catch (...) {
                if (auto log = shared->Get(&Shared::errorLog))
                    log(QStringLiteral("Exception:unknown error"));
            }
            std::lock_guard lock(shared->mutex);
            --shared->delivering;
            *done = true;
            shared->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    // Returns on stopping even while a handler still runs; see the rule above about not touching
    // the bus master.
    shared->cv.wait(lock, [&] { return *done || shared->stopping; });
}

// Round robin: for example, with 3 devices and m_rotation 4, the scan starts at 1 and tries 1, 2,
// 0. The first device that offers a transmission wins, and m_rotation becomes start + 1 (2 here),
// whichever device served. With no devices, or none offering, the Choice is empty. A timed-out
// packet is reported only together with a transmission from the same device.
TVantrelThread::Choice TVantrelThread::NextPacket(std::uint8_t sequence) {
    Choice choice;
    // The list stays locked for the whole scan, so the owner's thread cannot add or remove devices
    // partway through; it is released before any delivery.
    auto lock = Devices.Lock();
    const int count = Devices.Count();
    if (count == 0)
        return choice;
    const qint64 now = m_clock->NowMs();
    const int start = m_rotation % count;
    for (int k = 0; k < count; ++k) {
        auto device = Devices.At((start + k) % count);
        TVantrelChoice c = device->NextPacket(sequence, now);
        if (!c.transmission)
            continue;
        m_rotation = (start + 1) % count;
        choice.packet = std::move(c.transmission);
        if (c.timedOut) {
            choice.timedOutDevice = device;
            choice.timedOut = std::move(c.timedOut);
        }
        break;
    }
    return choice;
}

void TVantrelThread::DispatchReply(const TVantrelPacket& reply) {
    std::shared_ptr<TVantrelDevice> device;
    std::unique_ptr<TVantrelPacket> request;
    {
        auto lock = Devices.Lock();
        // The first device whose MatchReply returns a request takes the reply; with no match,
        // request stays null and nothing is delivered.
        for (int i = 0, n = Devices.Count(); i < n && !request; ++i) {
            device = Devices.At(i);
            request = device->MatchReply(reply);
        }
    }
    // Delivered after the list lock is released, because the handler may change the device list.
    if (request)
        DeliverReply(device, reply, *request);
}

void TVantrelThread::DeliverReply(const std::shared_ptr<TVantrelDevice>& device,
                                  const TVantrelPacket& reply, const TVantrelPacket& request) {
    // The reply and request are captured by value. The device may have been removed while the call
    // waited in the queue, so Contains filters it out; the captured shared_ptr keeps the object
    // itself alive.
    Deliver([this, device, reply, request](Shared& shared) {
        if (!Devices.Contains(device.get()))
            return;
        if (auto handler = shared.Get(&Shared::onReply))
            handler(this, device.get(), reply.Data, reply.Command, request);
    });
}

void TVantrelThread::DeliverTimeout(const std::shared_ptr<TVantrelDevice>& device,
                                    const TVantrelPacket& packet) {
    Deliver([this, device, packet](Shared& shared) {
        if (!Devices.Contains(device.get()))
            return;
        if (auto handler = shared.Get(&Shared::onTimeout))
            handler(this, device.get(), packet);
    });
}

// Turns a device message into its answer in place. Before the handler runs, the answer defaults to
// data 0 and the message's own command. For example, a handler that sets replyData 5 and
// replyCommand kReplyAccepted leaves Command kReplyAccepted and Data a single byte 0x05.
void TVantrelThread::HandleMessage(TVantrelPacket& message) {
    struct Answer {
        std::uint8_t data = 0;
        char command = 0;
    };
    // The answer lives on the heap because the queued call can outlive this frame when Deliver
    // returns on stopping.
    auto answer = std::make_shared<Answer>();
    answer->command = message.Command;
    const TVantrelPacket copy = message;
    Deliver([this, answer, copy](Shared& shared) {
        if (auto handler = shared.Get(&Shared::onMessage))
            handler(this, copy, answer->data, answer->command);
    });
    message.Command = answer->command;
    message.Data = QByteArray(1, char(answer->data));
}

void TVantrelThread::Execute() {
    {
        std::unique_lock lock(m_shared->mutex);
        // Waits up to m_startDelayMs for the owner to configure the port; StartNow ends the wait
        // early, and a stop returns before the port is touched.
        m_shared->cv.wait_for(lock, std::chrono::milliseconds(m_startDelayMs),
                              [&] { return m_shared->startNow || m_shared->stopping; });
        if (m_shared->stopping)
            return;
    }
    SetTimeouts(Timeouts{});
    m_loopRunning = true;
    // Only std::exception is caught here; m_loopRunning drops to false after a port failure, an
    // exception or a stop.
    try {
        Loop();
    } catch (const std::exception& e) {
        LogError(ClassNameOf(e) + u':' + MessageOf(e));
    }
    m_loopRunning = false;
}

// Each turn: take the next device packet when nothing is pending, write it, read what has arrived,
// then handle a finished frame. A device message's answer is put in current, so it is written at
// the top of the next turn ahead of any device packet. sequence wraps from 255 to 0 and advances
// only when a packet is taken.
void TVantrelThread::Loop() {
    TVantrelReceiver receiver;
    std::unique_ptr<TVantrelPacket> current;
    std::uint8_t sequence = 0;
    // The line's own timing (silences inside a frame) runs on the monotonic clock, like the
    // port's read time-outs; the bus clock paces resends and polls.
    const IMillisecondClock& lineClock = *TMonotonicClock::Instance();

    while (!Stopping()) {
        ClearError();
        QThread::yieldCurrentThread();

        if (!current) {
            Choice choice = NextPacket(sequence);
            if (choice.packet) {
                current = std::move(choice.packet);
                ++sequence;
            }
            // Blocks until the timeout handler has run in the owner's thread.
            if (choice.timedOutDevice)
                DeliverTimeout(choice.timedOutDevice, *choice.timedOut);
        }
        if (current && !Stopping()) { // a handler may have destroyed the bus master
            WriteString(current->Frame());
            if (LogEnabled && m_packetLog)
                m_packetLog(QStringLiteral("TX:"), *current);
            // Written once here; anything sent again must come back from a later NextPacket.
            current.reset();
        }

        const int n = ReadBytes(receiver.Space(), receiver.Wanted());
        // A negative count means the port failed: the error is logged on this thread, the owner is
        // told through onPortLost, and returning ends the loop.
        if (n < 0) {
            // The line is gone; turning on would only spin. The owner closes the port.
            const QString text = QStringLiteral("TVantrelThread:the port failed");
            LogError(text);
            Deliver([this](Shared& s) {
                if (auto handler = s.Get(&Shared::onPortLost))
                    handler(this, QStringLiteral("the port failed"));
            });
            return;
        }
        // Silences are measured on the monotonic line clock against the character time, whatever
        // bus clock was given.
        TVantrelReceiver::Result received = receiver.Take(n, lineClock.NowMs(), CharacterMicros());
        if (LogEnabled && m_textLog && received.crcFailed)
            m_textLog(QStringLiteral("CRC Failed"));
        if (LogEnabled && m_textLog && received.cutShort)
            m_textLog(QStringLiteral("Frame cut short"));
        // No whole frame yet: the next turn sends or reads again.
        if (!received.frame)
            continue;
        auto packet = std::make_unique<TVantrelPacket>(std::move(*received.frame));

        // Replies only go to the matching device's handler; nothing is sent back.
        if (packet->Command == kReplyAccepted || packet->Command == kReplyRefused) {
            if (LogEnabled && m_packetLog)
                m_packetLog(QStringLiteral("RX Reply:"), *packet);
            DispatchReply(*packet);
            continue;
        }
        if (LogEnabled && m_packetLog)
            m_packetLog(QStringLiteral("RX Message:"), *packet);
        // m_lastMessageSequence starts at -1, so the first message is always handled. A repeat of
        // the last sequence, for example a second message 7 after a handled 7, is answered again
        // without calling the handler.
        if (int(packet->Sequence) != m_lastMessageSequence.load())
            HandleMessage(*packet);
        m_lastMessageSequence = packet->Sequence;
        // Messages with these two commands were routed away above, so a repeated message always
        // goes back as kReplyRefused with its own data; a handled one keeps the handler's command
        // only when it is one of the two.
        if (packet->Command != kReplyAccepted && packet->Command != kReplyRefused)
            packet->Command = kReplyRefused;
        packet->List = nullptr;
        current = std::move(packet);
    }
}

} // namespace lobrana::devices
