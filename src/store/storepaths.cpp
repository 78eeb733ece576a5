/*
 * Works out where the program keeps its data and its per-user configuration, builds the root key
 * of the configuration store, and narrows file permissions. The configuration name is held in a
 * function-local static, set once and appended to every root key path. The folder functions read
 * environment variables on every call and fall back to folders under the home directory.
 * UseOwnerOnlyFiles sets the process umask, and RestrictProgramFolder then creates the program
 * folder and narrows its mode to 700 when this user owns it.
 */
#include "store/storepaths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString& ConfigName() {
    // A function-local static, so the name is usable whenever it is first needed; empty stands for
    // the default configuration.
    static QString name;
    return name;
}

QString EnvPath(const char* name) {
    // An unset variable and an empty one both give an empty string, and the callers treat both as
    // unset.
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

void SetConfigurationName(const QString& name) {
    ConfigName() = name;
}
QString ConfigurationName() {
    return ConfigName();
}

QString RootKeyPath(int selector) {
    QString root = u"\\Software\\Vantrel\\Waiting room"_s;
    // With the name "Test" the root ends in "Waiting room Test"; with no name it ends in "Waiting
    // room".
    if (!ConfigName().isEmpty())
        root += u' ' + ConfigName();
    switch (selector) {
    case 1:
        return root + u"\\Tickets Repository"_s;
    case 2:
        return root + u"\\Client"_s;
    case 3:
        return root + u"\\Client\\IP Camera"_s;
    // Any selector other than 1 to 3, negatives included, gives the bare root.
    default:
        return root;
    }
}

QString ProgramFolder() {
    QString home = EnvPath("LOBRANA_HOME");
    // A relative value is resolved against the current working directory.
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(home).absolutePath());
    QString data = EnvPath("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + u"/.local/share"_s;
    return QDir::cleanPath(data + u"/lobrana"_s);
}

QString UserConfigFolder() {
    QString config = EnvPath("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + u"/.config"_s;
    return QDir::cleanPath(config + u"/lobrana"_s);
}

void UseOwnerOnlyFiles() {
    ::umask(077);
}

bool RestrictProgramFolder() {
    const QString folder = ProgramFolder();
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(folder)) {
        qWarning("program folder %s cannot be created", qPrintable(folder));
        return false;
    }
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        qWarning("program folder %s cannot be examined", qPrintable(folder));
        return false;
    }
    // Neither group nor others have any bits set, so the folder is already private and is left
    // alone, whoever owns it.
    if ((st.st_mode & 077) == 0)
        return true;
    // Only the owner may change the mode, so chmod is not tried on another user's folder.
    if (st.st_uid != ::geteuid()) {
        qWarning("program folder %s belongs to another user and stays readable by others (mode "
                 "%03o); make it 700",
                 qPrintable(folder), unsigned(st.st_mode & 0777));
        return false;
    }
    if (::chmod(path.constData(), 0700) != 0) {
        qWarning("program folder %s cannot be made private (mode %03o stays)", qPrintable(folder),
                 unsigned(st.st_mode & 0777));
        return false;
    }
    return true;
}
