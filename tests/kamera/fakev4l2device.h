/*
 * Stands in for a V4L2 device in tests: TFakeNode holds the state a test configures and later
 * inspects, and TFakeV4l2Device maps device paths to shared nodes and answers ioctls by reading
 * and writing the node that Open selected. Because the nodes are shared pointers, a test can
 * change a node mid-run (for example set Gone) and read back the counters and SetFormats
 * afterwards. The buffer path runs REQBUFS (allocate), QUERYBUF (offset), Map (offset back to
 * buffer), QBUF (queue index), STREAMON, then DQBUF (copy the frame into the oldest queued
 * buffer). DQBUF fails until STREAMON has run, and S_FMT fails while streaming.
 */
#pragma once

// A V4L2 device in memory: answers the ioctls the video source makes from a description, and
// hands out frames from its buffers. Several fakes may stand for several nodes.

#include "kamera/v4l2device.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <memory>

struct TFakeNode {
    QString Card = QStringLiteral("Fake Camera");
    quint32 Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    struct TInput {
        QString Name;
        bool Tuner = false;
    };
    QList<TInput> Inputs;
    QList<QPair<quint64, QString>> Standards;
    // The current standard ID; G_STD and S_STD touch it only when Standards is non-empty, and
    // S_STD stores any ID without checking it against the list.
    quint64 Standard = 0;
    QList<quint32> Formats;
    // Discrete sizes; empty means a range 160x120 .. 1280x960, steps of 16 and 8.
    QList<QSize> Sizes;
    // Stays 0 until S_FMT asks for a format listed in Formats; BytesPerLine counts any format
    // other than YUYV as 3 bytes per pixel.
    quint32 PixelFormat = 0;
    QSize Size{640, 480};
    bool TimePerFrame = true;
    v4l2_fract TimePerFrameValue{1, 30};
    // Signal strength by frequency (in 62.5 kHz units); missing means no station.
    QMap<quint32, quint16> Stations;
    quint32 Frequency = 0;
    // The bytes of the next frame (the node fills them in as the format says when empty).
    QByteArray Frame;
    bool Gone = false; // unplugged: every ioctl fails with ENODEV

    // Index into Inputs; S_INPUT keeps it in range, and G_TUNER and S_FREQUENCY check that Inputs
    // is non-empty before indexing with it.
    int Input = 0;
    int StreamOns = 0;
    int Dequeued = 0;
    // Example: a request for 640x480 is stored as 640 << 16 | 480 = 41943520; the asked size is
    // recorded before any substitution.
    QList<quint32> SetFormats; // S_FMT calls: width << 16 | height
    QMap<quint32, int> Controls{{V4L2_CID_BRIGHTNESS, 128}};
};

class TFakeV4l2Device : public TV4l2Device {
public:
    explicit TFakeV4l2Device(QMap<QString, std::shared_ptr<TFakeNode>> nodes)
        : Nodes(std::move(nodes)) {}

    bool Open(const QString& path) override {
        // A path missing from Nodes yields an empty pointer, so Open fails and also drops any node
        // that was open before.
        Node = Nodes.value(path);
        return Node != nullptr;
    }
    void Close() override { Node.reset(); }
    void* Map(std::size_t length, off_t offset) override {
        // Reverses QUERYBUF's offset of index * 0x100000; for example, offset 0x200000 maps buffer
        // 2.
        const int i = int(offset / 0x100000);
        if (i >= Buffers.size() || std::size_t(Buffers[i].size()) < length)
            return nullptr;
        return Buffers[i].data();
    }
    void Unmap(void*, std::size_t) override {}
    // Reports readable as soon as streaming starts, even with no buffer queued, so a following
    // DQBUF can still fail with EAGAIN.
    bool WaitReadable(int) override { return Streaming; }
    int Descriptor() const override { return -1; }

    int Ioctl(unsigned long request, void* arg) override {
        if (!Node || Node->Gone)
            return Fail(ENODEV);
        TFakeNode& n = *Node;
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::memset(cap, 0, sizeof *cap);
            Copy(cap->card, sizeof cap->card, n.Card);
            // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
            cap->capabilities = n.Caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = n.Caps;
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(arg);
            if (in->index >= quint32(n.Inputs.size()))
                return Fail(EINVAL);
            Copy(in->name, sizeof in->name, n.Inputs[in->index].Name);
            in->type = n.Inputs[in->index].Tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
            in->tuner = 0;
            return 0;
        }
        case VIDIOC_G_INPUT:
            if (n.Inputs.isEmpty())
                return Fail(ENOTTY);
            *static_cast<int*>(arg) = n.Input;
            return 0;
        case VIDIOC_S_INPUT: {
            const int i = *static_cast<int*>(arg);
            if (i < 0 || i >= n.Inputs.size())
                return Fail(EINVAL);
            n.Input = i;
            return 0;
        }
        case VIDIOC_ENUMSTD: {
            auto* std = static_cast<v4l2_standard*>(arg);
            if (std->index >= quint32(n.Standards.size()))
                return Fail(n.Standards.isEmpty() ? ENODATA : EINVAL);
            std->id = n.Standards[std->index].first;
            Copy(std->name, sizeof std->name, n.Standards[std->index].second);
            return 0;
        }
        case VIDIOC_G_STD:
            if (n.Standards.isEmpty())
                return Fail(ENODATA);
            *static_cast<v4l2_std_id*>(arg) = n.Standard;
            return 0;
        case VIDIOC_S_STD:
            if (n.Standards.isEmpty())
                return Fail(ENODATA);
            n.Standard = *static_cast<v4l2_std_id*>(arg);
            return 0;
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= quint32(n.Formats.size()))
                return Fail(EINVAL);
            f->pixelformat = n.Formats[f->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* f = static_cast<v4l2_frmsizeenum*>(arg);
            if (!n.Formats.contains(f->pixel_format))
                return Fail(EINVAL);
            if (n.Sizes.isEmpty()) {
                if (f->index > 0)
                    return Fail(EINVAL);
                f->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // Fields in order: width 160 to 1280 in steps of 16, height 120 to 960 in steps of
                // 8.
                f->stepwise = {160, 1280, 16, 120, 960, 8};
                return 0;
            }
            if (f->index >= quint32(n.Sizes.size()))
                return Fail(EINVAL);
            f->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            f->discrete = {quint32(n.Sizes[f->index].width()), quint32(n.Sizes[f->index].height())};
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            f->fmt.pix.width = quint32(n.Size.width());
            f->fmt.pix.height = quint32(n.Size.height());
            f->fmt.pix.pixelformat = n.PixelFormat;
            f->fmt.pix.bytesperline = BytesPerLine(n);
            // Example: 640x480 YUYV gives 1280 bytes per line and a sizeimage of 614400.
            f->fmt.pix.sizeimage = BytesPerLine(n) * quint32(n.Size.height());
            return 0;
        }
        case VIDIOC_S_FMT: {
            if (Streaming)
                return Fail(EBUSY);
            auto* f = static_cast<v4l2_format*>(arg);
            n.SetFormats.append(f->fmt.pix.width << 16 | f->fmt.pix.height);
            // An unlisted pixel format is ignored, and the previous one stays in place.
            if (n.Formats.contains(f->fmt.pix.pixelformat))
                n.PixelFormat = f->fmt.pix.pixelformat;
            // Like a driver: the nearest size it has.
            QSize asked(int(f->fmt.pix.width), int(f->fmt.pix.height));
            // With Sizes empty, the asked size is kept unchanged; with a list, an unlisted size
            // becomes the first listed size.
            if (!n.Sizes.isEmpty() && !n.Sizes.contains(asked))
                asked = n.Sizes.first();
            n.Size = asked;
            // Re-enters as G_FMT so that arg reports back the format that was actually applied.
            return Ioctl(VIDIOC_G_FMT, arg);
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (request == VIDIOC_S_PARM) {
                if (!n.TimePerFrame)
                    return Fail(ENOTTY);
                // S_PARM stores the requested interval as given and then reports it back like
                // G_PARM.
                n.TimePerFrameValue = p->parm.capture.timeperframe;
            }
            p->parm.capture.capability = n.TimePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
            p->parm.capture.timeperframe = n.TimePerFrameValue;
            return 0;
        }
        case VIDIOC_G_TUNER: {
            auto* t = static_cast<v4l2_tuner*>(arg);
            if (n.Inputs.isEmpty() || !n.Inputs[n.Input].Tuner || t->index != 0)
                return Fail(EINVAL);
            t->capability = 0;
            t->signal = n.Stations.value(n.Frequency, 0);
            return 0;
        }
        case VIDIOC_S_FREQUENCY: {
            auto* f = static_cast<v4l2_frequency*>(arg);
            if (n.Inputs.isEmpty() || !n.Inputs[n.Input].Tuner)
                return Fail(EINVAL);
            n.Frequency = f->frequency;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            // Only enumeration with V4L2_CTRL_FLAG_NEXT_CTRL is answered: upperBound finds the
            // first control ID above the given one. Starting from NEXT_CTRL | 0 this returns
            // brightness, and querying after brightness hits the end, which yields EINVAL.
            const quint32 after = q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
            auto it = n.Controls.upperBound(after);
            if (!(q->id & V4L2_CTRL_FLAG_NEXT_CTRL) || it == n.Controls.end())
                return Fail(EINVAL);
            std::memset(q, 0, sizeof *q);
            q->id = it.key();
            q->type = V4L2_CTRL_TYPE_INTEGER;
            // Every control reports the same integer description, with range 0 to 255 and default
            // 128.
            Copy(q->name, sizeof q->name, QStringLiteral("Brightness"));
            q->maximum = 255;
            q->step = 1;
            q->default_value = 128;
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            if (!n.Controls.contains(c->id))
                return Fail(EINVAL);
            if (request == VIDIOC_S_CTRL)
                n.Controls[c->id] = c->value;
            c->value = n.Controls[c->id];
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            // Each REQBUFS discards all existing buffers and the queue; a count of 0 leaves none.
            // Each new buffer holds one frame at the current format plus 4096 spare bytes.
            Buffers.clear();
            Queued.clear();
            for (quint32 i = 0; i < r->count; ++i)
                Buffers.append(
                    QByteArray(int(BytesPerLine(n) * quint32(n.Size.height())) + 4096, 0));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= quint32(Buffers.size()))
                return Fail(EINVAL);
            b->length = quint32(Buffers[b->index].size());
            b->m.offset = b->index * 0x100000;
            return 0;
        }
        case VIDIOC_QBUF:
            // Queue order is first-in, first-out; DQBUF takes from the front.
            Queued.append(static_cast<v4l2_buffer*>(arg)->index);
            return 0;
        case VIDIOC_DQBUF: {
            if (!Streaming || Queued.isEmpty())
                return Fail(EAGAIN);
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->index = Queued.takeFirst();
            // A frame the test has set takes precedence; otherwise the white pattern at the
            // current size is used.
            const QByteArray frame = n.Frame.isEmpty() ? Pattern(n) : n.Frame;
            // The copy is capped at the buffer length, while bytesused reports the full frame
            // size.
            std::memcpy(Buffers[b->index].data(), frame.constData(),
                        std::min<std::size_t>(std::size_t(frame.size()),
                                              std::size_t(Buffers[b->index].size())));
            b->bytesused = quint32(frame.size());
            b->flags = 0;
            ++n.Dequeued;
            return 0;
        }
        case VIDIOC_STREAMON:
            Streaming = true;
            ++n.StreamOns;
            return 0;
        case VIDIOC_STREAMOFF:
            Streaming = false;
            return 0;
        default:
            // ENOTTY is what a driver returns for an ioctl it does not support.
            return Fail(ENOTTY);
        }
    }

    // A YUYV frame of one colour: Y 235, U 128, V 128 (white), unless the test sets Frame.
    static QByteArray Pattern(const TFakeNode& n) {
        QByteArray frame;
        // Each 4-byte group covers two pixels, so 640x480 gives 153600 groups, or 614400 bytes.
        for (int i = 0; i < n.Size.width() * n.Size.height() / 2; ++i)
            frame.append("\xEB\x80\xEB\x80", 4);
        return frame;
    }

    // Set by STREAMON and STREAMOFF and held on the device rather than the node, so it survives
    // Close and Open.
    bool Streaming = false;

private:
    static quint32 BytesPerLine(const TFakeNode& n) {
        return n.PixelFormat == V4L2_PIX_FMT_YUYV ? quint32(n.Size.width()) * 2
                                                  : quint32(n.Size.width()) * 3;
    }
    static int Fail(int error) {
        // Mirrors a real ioctl, which returns -1 and leaves the cause in errno.
        errno = error;
        return -1;
    }
    static void Copy(__u8* to, std::size_t size, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::memset(to, 0, size);
        // Copying at most size - 1 bytes leaves the final byte as the terminating NUL, so longer
        // names are truncated.
        std::memcpy(to, bytes.constData(),
                    std::min<std::size_t>(size - 1, std::size_t(bytes.size())));
    }

    QMap<QString, std::shared_ptr<TFakeNode>> Nodes;
    // The node chosen by the last Open, or empty after Close or a failed Open.
    std::shared_ptr<TFakeNode> Node;
    // Indexed by buffer index; replaced in full on each REQBUFS.
    QList<QByteArray> Buffers;
    QList<quint32> Queued;
};
