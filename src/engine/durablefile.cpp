/*
 * Replaces files by writing a temporary file, flushing it and renaming it over the target, either
 * at once or through one background thread started on first use. Queue merges each new write of a
 * path into that path's pending entry, places the path in Order and wakes Run. Run takes one write
 * or job at a time and does the disk work outside the lock, logs when a path starts or stops
 * failing, and collects done callbacks in Results. Deliver runs those callbacks on the thread that
 * calls it, normally through a queued call on the application object. Flush waits on Done until
 * nothing is queued or running.
 */
#include "engine/durablefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Loops because write may store fewer bytes than asked for; an interrupted call (EINTR) is
// retried, and any other error returns false with errno left set for the caller.
bool WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Flushing the folder makes the rename itself last after a crash; a folder that cannot be opened
// is skipped, and the result of fsync is not checked.
void SyncFolder(const QByteArray& folder) {
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// 0, or the errno of the first step that failed.
int WriteNow(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    // The queue files hold the patients and the operators' notes: the user's alone.
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // error keeps the first failure: write or fdatasync first, then close only if nothing failed
    // yet, then rename only if every step before it succeeded.
    int error = 0;
    if (!WriteAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    // On any failure the temporary file is removed; the rename either never ran or failed, so the
    // target keeps its old contents.
    if (error != 0) {
        ::unlink(temp.constData());
        return error;
    }
    SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return 0;
}

// One thread for the program's queued writes, started with the first of them and stopped at the
// program's end once every write is done.
class TDurableWriter {
public:
    // Runs when the static writer is destroyed at exit: Stopping lets Run return only once Order
    // and Jobs are both empty, so writes still pending land before the join.
    ~TDurableWriter() {
        {
            std::unique_lock lock(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        if (Thread.joinable())
            Thread.join();
    }

    // A newer write of a path already queued replaces the bytes but keeps the queue place and the
    // earlier done callbacks. For example, writes A then B of one path give one WriteNow of B and
    // two done calls with its result.
    void Queue(const QString& path, const QByteArray& bytes, TWriteDone done, bool urgent) {
        {
            std::unique_lock lock(Mutex);
            TPending& pending = Pending[path];
            pending.Bytes = bytes;
            if (done)
                pending.Done.push_back(std::move(done));
            auto queued = std::find(Order.begin(), Order.end(), path);
            if (queued == Order.end()) {
                Place(path, urgent);
            } else if (urgent && !Urgent.contains(path)) {
                Order.erase(queued);
                Place(path, true);
            }
            // The thread is started under the lock, so two callers cannot both start it.
            if (!Thread.joinable())
                Thread = std::thread([this] { Run(); });
        }
        Wake.notify_all();
    }

    void AddJob(std::function<void()> job) {
        {
            std::unique_lock lock(Mutex);
            Jobs.push_back(std::move(job));
            if (!Thread.joinable())
                Thread = std::thread([this] { Run(); });
        }
        Wake.notify_all();
    }

    // Busy covers the item that has been taken off the queues but is still running outside the
    // lock; without it Flush could return during the last write.
    void Flush() {
        std::unique_lock lock(Mutex);
        Done.wait(lock, [this] { return Order.empty() && Jobs.empty() && !Busy; });
    }

    // The results are swapped out under the lock and run after it is released, so a callback may
    // queue new writes. Clearing Posted lets the next finished write post a new delivery.
    void Deliver() {
        std::vector<std::pair<TWriteDone, int>> results;
        {
            std::unique_lock lock(Mutex);
            results.swap(Results);
            Posted = false;
        }
        for (auto& [done, error] : results)
            done(error);
    }

private:
    struct TPending {
        QByteArray Bytes;
        std::vector<TWriteDone> Done;
    };

    // Urgent writes line up behind the urgent ones already waiting, ahead of all others.
    void Place(const QString& path, bool urgent) {
        if (!urgent) {
            Order.push_back(path);
            return;
        }
        // Finds the first entry that is not urgent. For example, Order [u1, u2, n1] with a new
        // urgent u3 becomes [u1, u2, u3, n1].
        auto at = std::find_if(Order.begin(), Order.end(),
                               [this](const QString& p) { return !Urgent.contains(p); });
        Order.insert(at, path);
        Urgent.insert(path);
    }

    // Holds the lock except while a job or WriteNow runs, so Queue can add or replace entries
    // meanwhile.
    void Run() {
        std::unique_lock lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Stopping || !Order.empty() || !Jobs.empty(); });
            // Reached only when Stopping ended the wait with both queues empty.
            if (Order.empty() && Jobs.empty())
                return; // stopping, nothing left
            // A job goes first unless the head of Order is urgent. Urgent paths sit at the front,
            // so a job waits only for the urgent writes ahead of it.
            if (!Jobs.empty() && (Order.empty() || !Urgent.contains(Order.front()))) {
                std::function<void()> job = std::move(Jobs.front());
                Jobs.pop_front();
                Busy = true;
                lock.unlock();
                job();
                lock.lock();
                Busy = false;
                Done.notify_all();
                continue;
            }
            const QString path = Order.front();
            Order.pop_front();
            Urgent.remove(path);
            // The entry is taken before unlocking, so a write of the same path queued during
            // WriteNow starts a fresh entry, is placed in Order again and lands after this one.
            TPending pending = Pending.take(path);
            Busy = true;
            lock.unlock();
            const int error = WriteNow(path, pending.Bytes);
            lock.lock();
            // A path is logged when it starts failing and when it is written again.
            if (error != 0 && !Failing.contains(path)) {
                Failing.insert(path);
                qWarning("Lobrana: %s could not be written: %s", qPrintable(path),
                         std::strerror(error));
            } else if (error == 0 && Failing.remove(path)) {
                qInfo("Lobrana: %s is written again", qPrintable(path));
            }
            for (TWriteDone& done : pending.Done)
                Results.emplace_back(std::move(done), error);
            // One queued call covers many finished writes. Without an application object the
            // results stay in Results until Deliver is called directly.
            if (!pending.Done.empty() && !Posted) {
                if (QCoreApplication* app = QCoreApplication::instance()) {
                    Posted = true;
                    QMetaObject::invokeMethod(
                        app, [this] { Deliver(); }, Qt::QueuedConnection);
                }
            }
            Busy = false;
            Done.notify_all();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::deque<QString> Order;
    std::deque<std::function<void()>> Jobs;
    QSet<QString> Urgent;
    QHash<QString, TPending> Pending;
    QSet<QString> Failing;
    std::vector<std::pair<TWriteDone, int>> Results;
    bool Posted = false;
    bool Busy = false;
    bool Stopping = false;
    std::thread Thread;
};

// One writer for the process, built on first use; its destructor finishes the queue at program
// exit.
TDurableWriter& Writer() {
    static TDurableWriter writer;
    return writer;
}

} // namespace

void WriteFileDurablyLater(const QString& path, const QByteArray& bytes, TWriteDone done,
                           bool urgent) {
    Writer().Queue(path, bytes, std::move(done), urgent);
}

void RunOnWriterThread(std::function<void()> job) {
    Writer().AddJob(std::move(job));
}

void FlushDurableWrites() {
    Writer().Flush();
}

void DeliverDurableWriteResults() {
    Writer().Deliver();
}

// Flush comes first so that Deliver finds the results of every write queued so far.
void FinishDurableWrites() {
    Writer().Flush();
    Writer().Deliver();
}

bool WriteFileDurably(const QString& path, const QByteArray& bytes) {
    // A queued write of the path must not land after this one.
    FlushDurableWrites();
    return WriteNow(path, bytes) == 0;
}

QByteArray ReadWholeFile(const QString& path, bool* ok) {
    FlushDurableWrites();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    QByteArray bytes = file.readAll();
    // ok follows the file's error state after readAll, so a read that fails after the open also
    // gives false.
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    return bytes;
}
