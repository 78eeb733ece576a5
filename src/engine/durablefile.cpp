#include "engine/durablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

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

void SyncFolder(const QByteArray& folder) {
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteNow(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.constData(), bytes.size()) && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

// One thread for the program's queued writes, started with the first of them and stopped at the
// program's end once every write is done.
class TDurableWriter {
public:
    ~TDurableWriter() {
        {
            std::unique_lock lock(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        if (Thread.joinable())
            Thread.join();
    }

    void Queue(const QString& path, const QByteArray& bytes) {
        {
            std::unique_lock lock(Mutex);
            if (!Pending.contains(path))
                Order.push_back(path);
            Pending.insert(path, bytes);
            if (!Thread.joinable())
                Thread = std::thread([this] { Run(); });
        }
        Wake.notify_all();
    }

    void Flush() {
        std::unique_lock lock(Mutex);
        Done.wait(lock, [this] { return Order.empty() && !Busy; });
    }

private:
    void Run() {
        std::unique_lock lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Stopping || !Order.empty(); });
            if (Order.empty())
                return; // stopping, nothing left
            const QString path = Order.front();
            Order.pop_front();
            const QByteArray bytes = Pending.take(path);
            Busy = true;
            lock.unlock();
            if (!WriteNow(path, bytes))
                qWarning("Lobrana: %s could not be written", qPrintable(path));
            lock.lock();
            Busy = false;
            Done.notify_all();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::deque<QString> Order;
    QHash<QString, QByteArray> Pending;
    bool Busy = false;
    bool Stopping = false;
    std::thread Thread;
};

TDurableWriter& Writer() {
    static TDurableWriter writer;
    return writer;
}

} // namespace

void WriteFileDurablyLater(const QString& path, const QByteArray& bytes) {
    Writer().Queue(path, bytes);
}

void FlushDurableWrites() {
    Writer().Flush();
}

bool WriteFileDurably(const QString& path, const QByteArray& bytes) {
    // A queued write of the path must not land after this one.
    FlushDurableWrites();
    return WriteNow(path, bytes);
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
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    return bytes;
}
