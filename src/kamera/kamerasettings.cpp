/*
 * Reads and writes TKameraSettings as an INI file through QSettings. Load starts from the
 * screen-centred defaults and replaces each value only when the file holds an integer within that
 * value's range. Every subgroup under DEVICE becomes one entry of Devices, holding all of its
 * keys. Save writes the same keys back, turning device names into keys with DeviceKey.
 */
#include "kamera/kamerasettings.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

const QString DeviceGroup = u"DEVICE"_s;

int Number(const QSettings& ini, const QString& key, int fallback, int low, int high) {
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

QString TKameraSettings::DeviceKey(QString name) {
    // QSettings reads slash and backslash as group separators, so both become underscores:
    // "usb/cam" is stored as "usb_cam".
    return name.replace(u'/', u'_').replace(u'\\', u'_');
}

TKameraSettings TKameraSettings::Defaults(QSize screen) {
    TKameraSettings s;
    // Integer division centres the window: a 1920 x 1080 screen with the 370 x 345 default gives
    // Left 775 and Top 367.
    s.Left = (screen.width() - s.Width) / 2;
    s.Top = (screen.height() - s.Height) / 2;
    return s;
}

TKameraSettings TKameraSettings::Load(const QString& path, QSize screen) {
    TKameraSettings s = Defaults(screen);
    QSettings ini(path, QSettings::IniFormat);
    // An unreadable or malformed file gives the defaults unchanged.
    if (ini.status() != QSettings::NoError)
        return s;
    constexpr int Far = 100000;
    s.VideoDevice = Number(ini, u"COMMON/VideoDevice"_s, s.VideoDevice, 0, 255);
    s.Left = Number(ini, u"FORMULAR/Left"_s, s.Left, -Far, Far);
    s.Top = Number(ini, u"FORMULAR/Top"_s, s.Top, -Far, Far);
    s.Height = Number(ini, u"FORMULAR/Height"_s, s.Height, 1, Far);
    s.Width = Number(ini, u"FORMULAR/Width"_s, s.Width, 1, Far);
    s.State = Number(ini, u"FORMULAR/State"_s, s.State, 0, 2);
    ini.beginGroup(DeviceGroup);
    // Groups come back under the keys they were saved with, that is in DeviceKey form.
    const QStringList devices = ini.childGroups();
    for (const QString& device : devices) {
        ini.beginGroup(device);
        QVariantMap values;
        const QStringList keys = ini.childKeys();
        for (const QString& key : keys)
            values.insert(key, ini.value(key));
        s.Devices.insert(device, values);
        ini.endGroup();
    }
    return s;
}

bool TKameraSettings::Save(const QString& path) const {
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(u"COMMON/VideoDevice"_s, VideoDevice);
    ini.setValue(u"FORMULAR/Left"_s, Left);
    ini.setValue(u"FORMULAR/Top"_s, Top);
    ini.setValue(u"FORMULAR/Height"_s, Height);
    ini.setValue(u"FORMULAR/Width"_s, Width);
    ini.setValue(u"FORMULAR/State"_s, State);
    for (auto it = Devices.cbegin(); it != Devices.cend(); ++it)
        for (auto value = it->cbegin(); value != it->cend(); ++value)
            ini.setValue(DeviceGroup + u'/' + DeviceKey(it.key()) + u'/' + value.key(),
                         value.value());
    // sync writes the file now, so that status reports any write error.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
