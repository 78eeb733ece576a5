/*
 * Drives a V4L2 capture device through the TV4l2Device interface. Construction probes the paths,
 * keeps the capture-and-streaming nodes in Entries and opens the first one. OpenCurrent and
 * ReadDevice then cache the inputs, standards, convertible formats, sizes, frame rate and tuner;
 * List and the getters report these caches without asking the device. StartStream requests, maps
 * and queues driver buffers and turns streaming on, after which a socket notifier calls ReadFrame
 * to dequeue, convert into Last and requeue; StopStream undoes all of this. Changes that need the
 * stream stopped go through Restarting, and automatic tuning walks a channel plan on a timer.
 */
#include "kamera/v4l2source.h"

#include "kamera/pixelformat.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <linux/videodev2.h>

using namespace Qt::StringLiterals;

namespace {

// This is the number of buffers requested. The driver may grant another number, and StartStream
// uses the count it returns.
constexpr int BufferCount = 4;
// This is the wait per attempt in Grab. With five attempts, a grab from a silent device can block
// for up to ten seconds.
constexpr int GrabTimeoutMs = 2000;
// Each channel is given this long to settle before TuneStep reads its signal.
constexpr int TuneStepMs = 150;

// Sizes offered for a device that takes any size within a range.
const QSize CommonSizes[] = {{160, 120},   {320, 240},   {352, 288},  {640, 480},
                             {800, 600},   {1024, 768},  {1280, 720}, {1280, 960},
                             {1280, 1024}, {1600, 1200}, {1920, 1080}};

// The driver's fixed-size name arrays need not end in NUL, so strnlen limits the length to the
// array size.
QString Text(const __u8* chars, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(chars),
                             qsizetype(strnlen(reinterpret_cast<const char*>(chars), size)));
}

// V4L2 structures hold unions and reserved fields that must be zero when passed to the driver.
// memset also clears padding, which value-initialisation need not do.
template <typename T> T Zeroed() {
    T value;
    std::memset(&value, 0, sizeof value);
    return value;
}

} // namespace

TV4l2Source::TV4l2Source(TDeviceFactory factory, QStringList paths, QObject* parent)
    : TFrameSource(parent), Factory(std::move(factory)), Paths(std::move(paths)) {
    // An empty factory falls back to the real device node, so tests pass a fake device and the
    // application passes nothing.
    if (!Factory)
        Factory = [] { return std::make_unique<TSystemV4l2Device>(); };
    if (Paths.isEmpty())
        Paths = SystemPaths();
    TuneTimer.setInterval(TuneStepMs);
    connect(&TuneTimer, &QTimer::timeout, this, &TV4l2Source::TuneStep);
    // A device is opened only if the scan found one. Otherwise Current stays -1 and Dev stays
    // null, which the device methods check.
    Rescan();
    if (!Entries.isEmpty()) {
        Current = 0;
        OpenCurrent();
    }
}

TV4l2Source::~TV4l2Source() {
    CloseDevice();
}

QStringList TV4l2Source::SystemPaths() {
    // Only names of the form videoN are kept, and sorting by N as a number puts video2 before
    // video10, which a string sort would not.
    static const QRegularExpression Number(u"^video(\\d+)$"_s);
    QList<QPair<int, QString>> nodes;
    // QDir::System is needed because device nodes are not regular files.
    const QStringList names = QDir(u"/dev"_s).entryList({u"video*"_s}, QDir::System);
    for (const QString& name : names)
        if (const auto m = Number.match(name); m.hasMatch())
            nodes.append({m.captured(1).toInt(), u"/dev/"_s + name});
    std::sort(nodes.begin(), nodes.end());
    QStringList paths;
    for (const auto& node : std::as_const(nodes))
        paths.append(node.second);
    return paths;
}

void TV4l2Source::Rescan() {
    // The current device is remembered by path, because its index may shift when other nodes
    // appear or vanish.
    const QString current =
        Current >= 0 && Current < Entries.size() ? Entries[Current].Path : QString();
    Entries.clear();
    for (const QString& path : std::as_const(Paths)) {
        // Each path is probed with a fresh device that is closed again. The open device Dev is not
        // touched here.
        std::unique_ptr<TV4l2Device> dev = Factory();
        if (!dev->Open(path))
            continue;
        auto cap = Zeroed<v4l2_capability>();
        if (dev->Ioctl(VIDIOC_QUERYCAP, &cap) == 0) {
            // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone,
            // not the whole physical device.
            const quint32 caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            // Metadata and output nodes of the same camera are left out.
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
                Entries.append({path, Text(cap.card, sizeof cap.card)});
        }
        dev->Close();
    }
    // Current becomes -1 if the remembered path is gone. If the same path appears twice, the last
    // match wins.
    Current = -1;
    for (int i = 0; i < Entries.size(); ++i)
        if (Entries[i].Path == current)
            Current = i;
}

QStringList TV4l2Source::Devices() const {
    QStringList names;
    for (const TEntry& entry : Entries)
        names.append(entry.Name);
    return names;
}

void TV4l2Source::SetDevice(int index) {
    if (index < 0 || index >= Entries.size())
        return;
    // The old entry's tuning, stream and device are torn down before Current changes.
    CloseDevice();
    Current = index;
    OpenCurrent();
    // The preview starts by itself on a newly opened device.
    Preview = true;
    // If opening failed, Dev is null and StartStream returns at once.
    StartStream();
    emit DeviceChanged();
}

void TV4l2Source::OpenCurrent() {
    Dev = Factory();
    // On failure Dev is reset to null. ReadDevice still runs so that every cached list ends up
    // empty.
    if (!Dev->Open(Entries[Current].Path)) {
        Fail(u"Zařízení %1 nelze otevřít"_s.arg(Entries[Current].Path));
        Dev.reset();
    }
    ReadDevice();
}

void TV4l2Source::CloseDevice() {
    // StopTuning emits TuningCompleted(false) for a run in progress. The stream must stop while
    // Dev still exists, because StopStream unmaps the buffers and stops streaming through it.
    StopTuning();
    StopStream();
    Dev.reset();
}

void TV4l2Source::ReadDevice() {
    // Every cache is cleared first, so a closed or failed device reports empty lists and -1
    // indices.
    InputNames.clear();
    InputTuners.clear();
    InputIndex = -1;
    StandardIds.clear();
    StandardNames.clear();
    StandardIndex = -1;
    Formats.clear();
    FormatIndex = -1;
    Sizes.clear();
    Size = {};
    TimePerFrame = false;
    Fps = 0;
    Tuner = -1;
    if (!Dev)
        return;

    // Inputs, standards and formats are each enumerated by index until the driver returns an error
    // for the first index past the end.
    for (quint32 i = 0;; ++i) {
        auto input = Zeroed<v4l2_input>();
        input.index = i;
        if (Dev->Ioctl(VIDIOC_ENUMINPUT, &input) != 0)
            break;
        InputNames.append(Text(input.name, sizeof input.name));
        InputTuners.append(input.type == V4L2_INPUT_TYPE_TUNER ? int(input.tuner) : -1);
    }
    int input = 0;
    // If the query fails or returns an input outside the enumerated range, input 0 is assumed.
    if (!InputNames.isEmpty())
        InputIndex =
            Dev->Ioctl(VIDIOC_G_INPUT, &input) == 0 && input >= 0 && input < InputNames.size()
                ? input
                : 0;

    for (quint32 i = 0;; ++i) {
        auto standard = Zeroed<v4l2_standard>();
        standard.index = i;
        if (Dev->Ioctl(VIDIOC_ENUMSTD, &standard) != 0)
            break;
        StandardIds.append(standard.id);
        StandardNames.append(Text(standard.name, sizeof standard.name));
    }
    v4l2_std_id current = 0;
    // An exact id match is preferred. Otherwise the first enumerated standard sharing any bit with
    // the current id is chosen, and the loop stops once StandardIndex is set.
    if (!StandardIds.isEmpty() && Dev->Ioctl(VIDIOC_G_STD, &current) == 0) {
        StandardIndex = int(StandardIds.indexOf(current));
        for (int i = 0; StandardIndex < 0 && i < StandardIds.size(); ++i)
            if (StandardIds[i] & current)
                StandardIndex = i;
    }

    for (quint32 i = 0;; ++i) {
        auto format = Zeroed<v4l2_fmtdesc>();
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Dev->Ioctl(VIDIOC_ENUM_FMT, &format) != 0)
            break;
        // Formats the converter cannot handle are skipped, so FormatIndex and the Subtypes list
        // index only convertible formats.
        if (PixelFormat::CanConvert(format.pixelformat))
            Formats.append(format.pixelformat);
    }
    ReadFormat();
    // When the device's current format is not convertible, the first convertible one is applied,
    // keeping the current size.
    if (FormatIndex < 0 && !Formats.isEmpty())
        ApplyFormat(Formats.first(), Size);
    // With no format, FormatIndex stays -1 and StartStream refuses to stream.
    if (Formats.isEmpty())
        emit ErrorLog(u"chyba"_s, u"Zařízení nedodává žádný známý formát obrazu"_s);

    auto parm = Zeroed<v4l2_streamparm>();
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Dev->Ioctl(VIDIOC_G_PARM, &parm) == 0) {
        const v4l2_fract& tpf = parm.parm.capture.timeperframe;
        TimePerFrame = (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0;
        // The rate is denominator / numerator, so a time per frame of 1/30 gives 30. A zero
        // numerator leaves Fps at 0.
        if (tpf.numerator)
            Fps = double(tpf.denominator) / tpf.numerator;
    }

    // Only an input of tuner type has a tuner index to query.
    if (InputIndex >= 0 && InputTuners[InputIndex] >= 0) {
        auto tuner = Zeroed<v4l2_tuner>();
        tuner.index = quint32(InputTuners[InputIndex]);
        if (Dev->Ioctl(VIDIOC_G_TUNER, &tuner) == 0) {
            Tuner = InputTuners[InputIndex];
            // The low-units flag switches SetFrequency from 62.5 kHz units to 62.5 Hz units.
            TunerLowUnits = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
        }
    }
}

void TV4l2Source::ReadFormat() {
    auto format = Zeroed<v4l2_format>();
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!Dev || Dev->Ioctl(VIDIOC_G_FMT, &format) != 0)
        return;
    Size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
    BytesPerLine = int(format.fmt.pix.bytesperline);
    // This is -1 when the driver's format is not a convertible one; ReadSizes then lists nothing.
    FormatIndex = int(Formats.indexOf(format.fmt.pix.pixelformat));
    ReadSizes();
}

void TV4l2Source::ReadSizes() {
    Sizes.clear();
    if (FormatIndex < 0)
        return;
    for (quint32 i = 0;; ++i) {
        auto frame = Zeroed<v4l2_frmsizeenum>();
        frame.index = i;
        frame.pixel_format = Formats[FormatIndex];
        if (Dev->Ioctl(VIDIOC_ENUM_FRAMESIZES, &frame) != 0)
            break;
        // A discrete size is listed as it is, and enumeration goes on to the next index.
        if (frame.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            Sizes.append(QSize(int(frame.discrete.width), int(frame.discrete.height)));
            continue;
        }
        // A stepwise or continuous entry describes the whole range at index 0, so the common sizes
        // that fit its limits and step are offered and enumeration stops. For example, with
        // min_width 160 and step 16, width 352 fits because (352 - 160) % 16 = 0.
        const v4l2_frmsize_stepwise& s = frame.stepwise;
        for (QSize size : CommonSizes) {
            const auto w = quint32(size.width());
            const auto h = quint32(size.height());
            if (w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height &&
                (s.step_width <= 1 || (w - s.min_width) % s.step_width == 0) &&
                (s.step_height <= 1 || (h - s.min_height) % s.step_height == 0))
                Sizes.append(size);
        }
        break;
    }
    // The current size is always listed, so List can point at it even when enumeration did not
    // yield it.
    if (Size.isValid() && !Sizes.contains(Size))
        Sizes.append(Size);
}

bool TV4l2Source::ApplyFormat(quint32 fourcc, QSize size) {
    auto format = Zeroed<v4l2_format>();
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // This starts from the current format so that fields not set below keep the driver's values.
    // The result is not checked, so a failed query leaves the structure zeroed.
    Dev->Ioctl(VIDIOC_G_FMT, &format);
    format.fmt.pix.pixelformat = fourcc;
    // An invalid size keeps the width and height from the driver.
    if (size.isValid()) {
        format.fmt.pix.width = quint32(size.width());
        format.fmt.pix.height = quint32(size.height());
    }
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // A zero bytesperline lets the driver choose the line stride for the new size.
    format.fmt.pix.bytesperline = 0;
    const bool ok = Dev->Ioctl(VIDIOC_S_FMT, &format) == 0;
    if (!ok)
        Fail(u"Formát obrazu nelze nastavit"_s);
    // The driver may adjust what was asked for; show what it took.
    ReadFormat();
    return ok;
}

TFrameSource::TList TV4l2Source::List(TListKind kind) const {
    TList list;
    switch (kind) {
    case TListKind::Inputs:
        list.Items = InputNames;
        list.Current = InputIndex;
        break;
    case TListKind::Standards:
        list.Items = StandardNames;
        list.Current = StandardIndex;
        break;
    case TListKind::Subtypes:
        for (quint32 fourcc : Formats)
            list.Items.append(PixelFormat::Name(fourcc));
        list.Current = FormatIndex;
        break;
    case TListKind::Sizes:
        for (QSize size : Sizes)
            list.Items.append(u"%1 x %2"_s.arg(size.width()).arg(size.height()));
        // This is -1 when Size is invalid or not listed.
        list.Current = int(Sizes.indexOf(Size));
        break;
    }
    return list;
}

void TV4l2Source::Select(TListKind kind, int index) {
    // Without a device, or with a negative index, nothing is changed.
    if (!Dev || index < 0)
        return;
    switch (kind) {
    case TListKind::Inputs:
        if (index >= InputNames.size())
            return;
        Restarting([&] {
            // The index is passed by address, as the int this ioctl expects. ReadDevice runs even
            // after a failure, reading back the input the driver kept.
            if (Dev->Ioctl(VIDIOC_S_INPUT, &index) != 0)
                Fail(u"Vstup nelze nastavit"_s);
            // Another input may have other standards, formats and a tuner.
            ReadDevice();
        });
        break;
    case TListKind::Standards:
        if (index >= StandardIds.size())
            return;
        Restarting([&] {
            v4l2_std_id id = StandardIds[index];
            if (Dev->Ioctl(VIDIOC_S_STD, &id) == 0)
                StandardIndex = index;
            else
                Fail(u"Analogový standard nelze nastavit"_s);
            // The format and sizes are read again after the standard change.
            ReadFormat();
        });
        break;
    case TListKind::Subtypes:
        if (index < Formats.size())
            Restarting([&] { ApplyFormat(Formats[index], Size); });
        break;
    case TListKind::Sizes:
        // A size can only be applied together with a known format.
        if (index < Sizes.size() && FormatIndex >= 0)
            Restarting([&] { ApplyFormat(Formats[FormatIndex], Sizes[index]); });
        break;
    }
}

void TV4l2Source::Restarting(const std::function<void()>& change) {
    // Whether the stream ran is saved because StopStream clears Streaming. Last is cleared so that
    // Grab cannot return a frame in the old format.
    const bool streaming = Streaming;
    StopStream();
    Last = {};
    change();
    if (streaming)
        StartStream();
}

void TV4l2Source::SetFrameRate(double fps) {
    if (!Dev || !TimePerFrame || fps <= 0)
        return;
    auto parm = Zeroed<v4l2_streamparm>();
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // This asks for 1000 / lround(fps * 1000) seconds per frame. For example, 29.97 fps becomes
    // 1000/29970, keeping three decimals of the rate.
    parm.parm.capture.timeperframe = {1000, quint32(std::lround(fps * 1000))};
    Restarting([&] {
        // The driver writes back the time per frame it accepted, and Fps is taken from that.
        if (Dev->Ioctl(VIDIOC_S_PARM, &parm) != 0)
            Fail(u"Snímkovou frekvenci nelze nastavit"_s);
        else if (parm.parm.capture.timeperframe.numerator)
            Fps = double(parm.parm.capture.timeperframe.denominator) /
                  parm.parm.capture.timeperframe.numerator;
    });
}

bool TV4l2Source::StartStream() {
    // Nothing is done without a device or a convertible format, or when already streaming; the
    // current state is returned.
    if (!Dev || Streaming || FormatIndex < 0)
        return Streaming;
    auto request = Zeroed<v4l2_requestbuffers>();
    request.count = BufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // A granted count of zero is also a failure.
    if (Dev->Ioctl(VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
        Fail(u"Vyrovnávací paměti snímků nelze přidělit"_s);
        return false;
    }
    Streaming = true; // from here StopStream undoes what was done
    for (quint32 i = 0; i < request.count; ++i) {
        auto buffer = Zeroed<v4l2_buffer>();
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        void* start = nullptr;
        if (Dev->Ioctl(VIDIOC_QUERYBUF, &buffer) == 0)
            start = Dev->Map(buffer.length, off_t(buffer.m.offset));
        // A buffer that was mapped but not queued is not yet in Buffers, so it is unmapped here
        // because StopStream would not release it.
        if (!start || Dev->Ioctl(VIDIOC_QBUF, &buffer) != 0) {
            Fail(u"Vyrovnávací paměť snímků nelze připravit"_s);
            if (start)
                Dev->Unmap(start, buffer.length);
            StopStream();
            return false;
        }
        Buffers.append({start, buffer.length});
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Dev->Ioctl(VIDIOC_STREAMON, &type) != 0) {
        Fail(u"Proud snímků nelze spustit"_s);
        StopStream();
        return false;
    }
    // A device without a descriptor gets no notifier. Frames are then read only by direct calls to
    // ReadFrame, as Grab makes.
    if (Dev->Descriptor() >= 0) {
        Notifier = std::make_unique<QSocketNotifier>(Dev->Descriptor(), QSocketNotifier::Read);
        connect(Notifier.get(), &QSocketNotifier::activated, this, &TV4l2Source::ReadFrame);
    }
    return true;
}

void TV4l2Source::StopStream() {
    if (!Streaming)
        return;
    // The stream may stop from within the notifier's own signal.
    if (Notifier) {
        // Disabling the notifier stops further activations until the deferred deletion runs.
        Notifier->setEnabled(false);
        Notifier.release()->deleteLater();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Failures during teardown are ignored, so every step still runs.
    Dev->Ioctl(VIDIOC_STREAMOFF, &type);
    for (const TBuffer& buffer : std::as_const(Buffers))
        Dev->Unmap(buffer.Start, buffer.Length);
    Buffers.clear();
    auto request = Zeroed<v4l2_requestbuffers>();
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // Requesting zero buffers frees the driver's buffers, so the format can change and a later
    // StartStream can request them again.
    Dev->Ioctl(VIDIOC_REQBUFS, &request);
    Streaming = false;
}

void TV4l2Source::ReadFrame() {
    if (!Streaming)
        return;
    auto buffer = Zeroed<v4l2_buffer>();
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // EAGAIN from the non-blocking descriptor, when no frame is ready, just returns. Only the
    // errors that mean the device is gone call Lost.
    if (Dev->Ioctl(VIDIOC_DQBUF, &buffer) != 0) {
        if (errno == ENODEV || errno == EIO || errno == ENXIO)
            Lost();
        return;
    }
    // A buffer flagged as bad, or with an unknown index, is requeued without conversion, and Last
    // keeps the previous good frame.
    if (buffer.index < quint32(Buffers.size()) && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
        const TBuffer& mapped = Buffers[buffer.index];
        const QImage image =
            PixelFormat::Convert(Formats[FormatIndex], static_cast<const uchar*>(mapped.Start),
                                 std::min<std::size_t>(buffer.bytesused, mapped.Length),
                                 Size.width(), Size.height(), BytesPerLine);
        if (!image.isNull())
            Last = image;
    }
    if (Dev->Ioctl(VIDIOC_QBUF, &buffer) != 0 && (errno == ENODEV || errno == EIO)) {
        Lost();
        return;
    }
    // Without preview, the frame is only kept in Last for Grab.
    if (Preview && !Last.isNull())
        emit FrameReady(Last);
}

void TV4l2Source::StartPreview() {
    Preview = true;
    StartStream();
}

void TV4l2Source::StopPreview() {
    Preview = false;
    StopStream();
}

QImage TV4l2Source::Grab() {
    // If the stream was not running, Grab starts it for this call only and stops it again
    // afterwards.
    const bool running = Streaming;
    if (!running) {
        Last = {};
        if (!StartStream())
            return {};
    }
    // A stream that has just started may give a few broken frames first.
    for (int attempt = 0; attempt < 5 && Last.isNull() && Streaming; ++attempt)
        if (Dev->WaitReadable(GrabTimeoutMs))
            ReadFrame();
    const QImage frame = Last;
    // Streaming may have ended inside ReadFrame through Lost, so it is checked again here.
    if (!running && Streaming)
        StopStream();
    return frame;
}

QList<TFrameSource::TControl> TV4l2Source::Controls() const {
    QList<TControl> controls;
    if (!Dev)
        return controls;
    auto query = Zeroed<v4l2_queryctrl>();
    // NEXT_CTRL with id 0 asks for the first control. Each following query ORs the last id with
    // the flag to get the next one.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Dev->Ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
        const quint32 id = query.id;
        // Only writable, enabled controls of integer, boolean or menu type are offered.
        if (!(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
            (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
             query.type == V4L2_CTRL_TYPE_MENU)) {
            TControl control;
            control.Id = id;
            control.Name = Text(query.name, sizeof query.name);
            control.Minimum = query.minimum;
            control.Maximum = query.maximum;
            // The step is at least 1.
            control.Step = std::max(1, query.step);
            control.Default = query.default_value;
            control.Boolean = query.type == V4L2_CTRL_TYPE_BOOLEAN;
            auto value = Zeroed<v4l2_control>();
            value.id = id;
            // If the value cannot be read, the default is shown instead.
            control.Value =
                Dev->Ioctl(VIDIOC_G_CTRL, &value) == 0 ? value.value : query.default_value;
            if (query.type == V4L2_CTRL_TYPE_MENU)
                for (int i = query.minimum; i <= query.maximum; ++i) {
                    auto item = Zeroed<v4l2_querymenu>();
                    item.id = id;
                    item.index = quint32(i);
                    control.Menu.append(Dev->Ioctl(VIDIOC_QUERYMENU, &item) == 0
                                            ? Text(item.name, sizeof item.name)
                                            : QString::number(i));
                }
            controls.append(control);
        }
        // The structure is zeroed again because the driver filled it in during the last query.
        query = Zeroed<v4l2_queryctrl>();
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

void TV4l2Source::SetControl(quint32 id, int value) {
    auto control = Zeroed<v4l2_control>();
    control.id = id;
    control.value = value;
    // Without a device, nothing is done and no error is reported.
    if (Dev && Dev->Ioctl(VIDIOC_S_CTRL, &control) != 0)
        Fail(u"Vlastnost zařízení nelze nastavit"_s);
}

QList<TV4l2Source::TChannel> TV4l2Source::ChannelPlan(int country) {
    QList<TChannel> plan;
    constexpr qint64 MHz = 1000000;
    // The carrier is base + step * (n - first). For example, European channel 22 is 471.25 + 8 =
    // 479.25 MHz, with sound 5.5 or 6.5 MHz higher.
    const auto add = [&plan](int first, int last, qint64 base, qint64 step, qint64 sound) {
        for (int n = first; n <= last; ++n)
            plan.append({n, base + step * (n - first), base + step * (n - first) + sound});
    };
    if (country == 1) { // the American plan, sound 4.5 MHz above the picture
        add(2, 4, 55250000, 6 * MHz, 4500000);
        add(5, 6, 77250000, 6 * MHz, 4500000);
        add(7, 13, 175250000, 6 * MHz, 4500000);
        add(14, 69, 471250000, 6 * MHz, 4500000);
        return plan;
    }
    // The European plan; the D/K countries carry the sound 6.5 MHz above, B/G ones 5.5 MHz.
    static const int DK[] = {420, 421, 7, 48, 36, 359, 40, 380, 375, 86};
    // Codes in DK get the sound carrier 6.5 MHz above the picture, and all other codes 5.5 MHz.
    // Every code other than 1 uses the European plan.
    const qint64 sound =
        std::find(std::begin(DK), std::end(DK), country) != std::end(DK) ? 6500000 : 5500000;
    add(2, 4, 48250000, 7 * MHz, sound);
    add(5, 12, 175250000, 7 * MHz, sound);
    add(21, 69, 471250000, 8 * MHz, sound);
    return plan;
}

bool TV4l2Source::SetFrequency(qint64 hz) {
    auto frequency = Zeroed<v4l2_frequency>();
    frequency.tuner = quint32(Tuner);
    frequency.type = V4L2_TUNER_ANALOG_TV;
    // V4L2 tuner frequencies are in 62.5 kHz steps, or in 62.5 Hz steps with the low flag, so hz *
    // 16 / 1000000 turns 471250000 Hz into 7540, and the low form gives 7540000.
    frequency.frequency = quint32(TunerLowUnits ? hz * 16 / 1000 : hz * 16 / 1000000);
    return Dev && Dev->Ioctl(VIDIOC_S_FREQUENCY, &frequency) == 0;
}

bool TV4l2Source::StartTuning() {
    if (!Dev || Tuner < 0)
        return false;
    StopTuning();
    Plan = ChannelPlan(Country);
    // With position -1, the first TuneStep only tunes channel 0. Each later step reports the
    // channel tuned one step earlier, after it has had TuneStepMs to settle.
    TunePosition = -1;
    TuneStep();
    TuneTimer.start();
    return true;
}

void TV4l2Source::TuneStep() {
    if (TunePosition >= 0 && TunePosition < Plan.size()) {
        auto tuner = Zeroed<v4l2_tuner>();
        tuner.index = quint32(Tuner);
        const bool measured = Dev && Dev->Ioctl(VIDIOC_G_TUNER, &tuner) == 0;
        // signal is on the driver's 0 to 65535 scale. A signal above 0 counts as found, and the
        // third argument is true for a found signal below 0x8000.
        const bool found = measured && tuner.signal > 0;
        const TChannel& channel = Plan[TunePosition];
        emit TuningChannel(channel.Number, found, found && tuner.signal < 0x8000, channel.VideoHz,
                           channel.AudioHz);
    }
    ++TunePosition;
    // Completion is reported only after the last channel has been measured and reported.
    if (TunePosition >= Plan.size()) {
        TuneTimer.stop();
        TunePosition = -1;
        emit TuningCompleted(true);
        return;
    }
    // A frequency that cannot be set aborts the whole run.
    if (!SetFrequency(Plan[TunePosition].VideoHz)) {
        TuneTimer.stop();
        TunePosition = -1;
        Fail(u"Kanál nelze naladit"_s);
        emit TuningCompleted(false);
    }
}

void TV4l2Source::StopTuning() {
    // TuningCompleted(false) is emitted only for a run in progress, so CloseDevice on an idle
    // source emits nothing.
    if (!TuneTimer.isActive() && TunePosition < 0)
        return;
    TuneTimer.stop();
    TunePosition = -1;
    emit TuningCompleted(false);
}

void TV4l2Source::SetChannel(int channel) {
    if (Tuner < 0)
        return;
    // A channel number that is not in the plan is ignored.
    for (const TChannel& c : ChannelPlan(Country))
        if (c.Number == channel) {
            if (!SetFrequency(c.VideoHz))
                Fail(u"Kanál nelze naladit"_s);
            return;
        }
}

void TV4l2Source::Fail(const QString& what) {
    // errno is read here, so Fail must follow the failing call before anything else can change
    // errno.
    emit ErrorLog(u"chyba"_s, what + u": "_s + QString::fromLocal8Bit(std::strerror(errno)));
}

void TV4l2Source::Lost() {
    // Rescan shows whether the node's path is still present. If so it is reopened; otherwise
    // ReadDevice, with Dev null, clears the cached lists.
    CloseDevice();
    Rescan();
    if (Current >= 0)
        OpenCurrent();
    else
        ReadDevice();
    emit DeviceLost();
}
