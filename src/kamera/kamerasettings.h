#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

// The settings file "kamera.ini" of the capture program: the chosen device, and the window's
// place and state. A missing file, or a missing or unreadable value, gives its default.
struct TKameraSettings {
    int VideoDevice = 0;
    int Left = 0;
    int Top = 0;
    int Height = 345;
    int Width = 370;
    int State = 1; // 0 normal, 1 minimized, 2 maximized
    // The chosen input, size, pixel format, standard and frame rate of each device by its
    // key, kept for the video source.
    QMap<QString, QVariantMap> Devices;
    // A device's name as a key of the file.
    static QString DeviceKey(QString name);

    // The defaults centre the window on a screen of that size.
    static TKameraSettings Defaults(QSize screen);
    static TKameraSettings Load(const QString& path, QSize screen);
    // False when the file could not be written.
    bool Save(const QString& path) const;

    bool operator==(const TKameraSettings&) const = default;
};
