#include "store/storepaths.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

QString& ConfigName() {
    static QString name;
    return name;
}

QString EnvPath(const char* name) {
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
    if (!ConfigName().isEmpty())
        root += u' ' + ConfigName();
    switch (selector) {
    case 1:
        return root + u"\\Tickets Repository"_s;
    case 2:
        return root + u"\\Client"_s;
    case 3:
        return root + u"\\Client\\IP Camera"_s;
    default:
        return root;
    }
}

QString ProgramFolder() {
    QString home = EnvPath("LOBRANA_HOME");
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
