/*
 * Derives the lock file's path from the configuration name and wraps a QLockFile, which Acquire
 * takes and Refusal explains when another program holds it.
 */
#include "app/instancelock.h"

#include "engine/helpers.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Configuration names are case-insensitive, as the keys they name.
QString LockPath(const QString& configuration) {
    // Case folding makes "Ordinace" and "ORDINACE" share one file, and percent-encoding leaves
    // only ASCII that is valid in a file name, hence fromLatin1.
    const QByteArray folded = QUrl::toPercentEncoding(configuration.toCaseFolded());
    const QString name = configuration.isEmpty()
                             ? u"Lobrana.lock"_s
                             : u"Lobrana "_s + QString::fromLatin1(folded) + u".lock"_s;
    return ProgramFolder() + u'/' + name;
}

} // namespace

TInstanceLock::TInstanceLock(const QString& configuration)
    : Configuration(configuration), Path(LockPath(configuration)), Lock(Path) {
    // Only a lock whose program is gone is stale, however old it is.
    Lock.setStaleLockTime(0);
}

bool TInstanceLock::Acquire(int waitMs) {
    // tryLock retries until waitMs runs out, removing a lock whose owner has died.
    return Lock.tryLock(waitMs);
}

QString TInstanceLock::Refusal() const {
    qint64 pid = 0;
    QString host, program;
    // When the lock file's contents cannot be read, the process number is left out of the text.
    const bool known = Lock.getLockInfo(&pid, &host, &program);
    const QString name = Configuration.isEmpty() ? u"(default)"_s : Configuration;
    QString text = u"Lobrana: the configuration %1 already runs on the program folder %2"_s.arg(
        name, ProgramFolder());
    if (known)
        text += u" (process %1)"_s.arg(pid);
    return text + u"; a second engine would write the same data files"_s;
}
