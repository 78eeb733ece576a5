#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

// The video source behind the capture window: device, input, size, pixel format and analog
// standard lists with their current items, frame rate, preview, the TV tuner and the device's
// own controls. Everything a device does not offer comes back empty or false; the window shows
// it disabled.
class TFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A list as the window shows it: items and the index of the current one (-1 for none).
    struct TList {
        QStringList Items;
        int Current = -1;
    };
    enum class TListKind { Inputs, Sizes, Subtypes, Standards };

    // A device control (brightness, contrast, ...) for the device dialog.
    struct TControl {
        quint32 Id = 0;
        QString Name;
        int Minimum = 0;
        int Maximum = 0;
        int Step = 1;
        int Default = 0;
        int Value = 0;
        bool Boolean = false;
        QStringList Menu; // items of a menu control, indexed from Minimum
    };

    virtual QStringList Devices() const = 0;
    virtual int Device() const = 0;
    // Opens the device of that index (closing the current one); DeviceChanged follows.
    virtual void SetDevice(int index) = 0;

    virtual TList List(TListKind kind) const = 0;
    virtual void Select(TListKind kind, int index) = 0;

    virtual bool IsDV() const { return false; }
    virtual bool HasTuner() const { return false; }
    bool HasStandards() const { return !List(TListKind::Standards).Items.isEmpty(); }
    bool HasInputs() const { return !List(TListKind::Inputs).Items.isEmpty(); }

    virtual bool CanSetFrameRate() const = 0;
    virtual void SetFrameRate(double fps) = 0;
    virtual double FrameRate() const = 0;

    // The size of the frames the device delivers now.
    virtual QSize VideoSize() const = 0;

    // Preview: frames arrive as FrameReady while it runs.
    virtual void StartPreview() = 0;
    virtual void StopPreview() = 0;
    virtual bool IsPreviewing() const = 0;
    // The current frame, fetched from the device when the preview is off; null when the device
    // gives none.
    virtual QImage Grab() = 0;

    virtual QList<TControl> Controls() const { return {}; }
    virtual void SetControl(quint32 /*id*/, int /*value*/) {}

    // TV tuner (only with HasTuner).
    virtual void SetCountryCode(int /*code*/) {}
    // False when tuning could not start.
    virtual bool StartTuning() { return false; }
    virtual void StopTuning() {}
    virtual void SetChannel(int /*channel*/) {}

    // The chosen input, size, pixel format, standard and frame rate of the current device, for
    // keeping them between runs, and putting them back.
    QVariantMap Settings() const;
    void ApplySettings(const QVariantMap& settings);

signals:
    void DeviceChanged();
    void DeviceLost();
    void ErrorLog(const QString& severity, const QString& message);
    void FrameReady(const QImage& frame);
    void TuningChannel(int channel, bool found, bool weak, qint64 videoHz, qint64 audioHz);
    void TuningCompleted(bool success);
};
