#pragma once

#include "kamera/framesource.h"
#include "kamera/v4l2device.h"

#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

// A video device of the system (V4L2, single-planar capture, streaming through mapped buffers).
// Lists what the device reports; what it does not report stays empty and disabled.
class TV4l2Source : public TFrameSource {
    Q_OBJECT
public:
    using TDeviceFactory = std::function<std::unique_ptr<TV4l2Device>()>;
    // Looks at the device nodes in paths (the video nodes of the system when empty) through
    // devices that factory makes, and opens the first capture device.
    explicit TV4l2Source(TDeviceFactory factory = {}, QStringList paths = {},
                         QObject* parent = nullptr);
    ~TV4l2Source() override;

    // /dev/video0, /dev/video1, ... in the order of their numbers.
    static QStringList SystemPaths();

    QStringList Devices() const override;
    int Device() const override { return Current; }
    void SetDevice(int index) override;
    TList List(TListKind kind) const override;
    void Select(TListKind kind, int index) override;
    bool HasTuner() const override { return Tuner >= 0; }
    bool CanSetFrameRate() const override { return TimePerFrame; }
    void SetFrameRate(double fps) override;
    double FrameRate() const override { return Fps; }
    QSize VideoSize() const override { return Size; }
    void StartPreview() override;
    void StopPreview() override;
    bool IsPreviewing() const override { return Preview; }
    QImage Grab() override;
    QList<TControl> Controls() const override;
    void SetControl(quint32 id, int value) override;
    void SetCountryCode(int code) override { Country = code; }
    bool StartTuning() override;
    void StopTuning() override;
    void SetChannel(int channel) override;

    // Looks for devices again (after a device was lost); keeps the current one when it is
    // still there.
    void Rescan();
    // Dequeues the frame that is ready, if any (the descriptor's notifier calls it).
    void ReadFrame();
    // One step of automatic tuning: measures the channel set before and sets the next (the
    // tuning timer calls it).
    void TuneStep();

    // A TV channel: number, picture and sound carrier in Hz.
    struct TChannel {
        int Number;
        qint64 VideoHz;
        qint64 AudioHz;
    };
    // The channels of the country's band plan (by its telephone code).
    static QList<TChannel> ChannelPlan(int country);

private:
    struct TEntry {
        QString Path;
        QString Name;
    };
    struct TBuffer {
        void* Start = nullptr;
        std::size_t Length = 0;
    };

    void OpenCurrent();
    void CloseDevice();
    void ReadDevice();
    void ReadFormat();
    void ReadSizes();
    bool ApplyFormat(quint32 fourcc, QSize size);
    bool StartStream();
    void StopStream();
    // Runs a change that needs the stream stopped, and starts it again afterwards.
    void Restarting(const std::function<void()>& change);
    bool SetFrequency(qint64 hz);
    void Fail(const QString& what);
    void Lost();

    TDeviceFactory Factory;
    QStringList Paths;
    QList<TEntry> Entries;
    int Current = -1;
    std::unique_ptr<TV4l2Device> Dev;

    QStringList InputNames;
    QList<int> InputTuners; // the tuner of each input, -1 for a camera input
    int InputIndex = -1;
    QList<quint64> StandardIds;
    QStringList StandardNames;
    int StandardIndex = -1;
    QList<quint32> Formats;
    int FormatIndex = -1;
    QList<QSize> Sizes;
    QSize Size;
    int BytesPerLine = 0;
    bool TimePerFrame = false;
    double Fps = 0;

    int Tuner = -1;
    bool TunerLowUnits = false;
    int Country = 420;
    QList<TChannel> Plan;
    int TunePosition = -1;
    QTimer TuneTimer;

    bool Preview = false;
    bool Streaming = false;
    QList<TBuffer> Buffers;
    std::unique_ptr<QSocketNotifier> Notifier;
    QImage Last;
};
