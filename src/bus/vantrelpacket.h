#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace lobrana::devices {

class TVantrelPacketList;
class TVantrelDevice;
class TVantrelDeviceList;
class TVantrelThread;

inline constexpr int kMaxPacketData = 255;
inline constexpr int kMinFrame = 7; // start mark, address, sequence, command, length, CRC
inline constexpr int kMaxFrame = kMaxPacketData + kMinFrame;
inline constexpr char kReplyAccepted = 'A';
inline constexpr char kReplyRefused = 'N';

// One frame's content; a packet queued for sending knows its list.
struct TVantrelPacket {
    std::uint8_t Address = 0;
    std::uint8_t Sequence = 0; // set when the packet is taken for transmission
    char Command = 0;
    QByteArray Data; // 0..255 bytes
    int Tries = 0;   // resends so far
    TVantrelPacketList* List = nullptr;

    // The frame on the wire: start mark, address, sequence, command, length, data, CRC (high
    // byte first). Data beyond 255 bytes is not carried.
    QByteArray Frame() const;
};

// The receiving half of the bus master: bytes as the port delivers them go in, whole frames with
// a good CRC come out, one per call. Bytes before a start mark are dropped. After a bad CRC, or a
// silence inside a frame (a frame cut short, or a damaged length byte that promises bytes that
// never come), the search for a start mark goes on inside the rejected bytes, so a frame that
// followed them is still found.
class TVantrelReceiver {
public:
    // A device sends a frame without pauses: silence inside a frame for longer than this many
    // character times at the line speed means the frame will not be completed ...
    static constexpr int kFrameGapCharacters = 4;
    // ... but never less than this: USB serial adapters hand received bytes over in packets up
    // to 16 ms apart (their latency timer), so shorter silences occur inside sound frames.
    static constexpr int kFrameGapMinMs = 30;
    static qint64 FrameGapMs(int characterMicros);

    struct Result {
        std::optional<TVantrelPacket> frame; // a whole frame with a good CRC
        bool crcFailed = false;
        bool cutShort = false; // a partial frame was given up after a silence
    };

    // Where the next read puts its bytes, and how many it may bring; 0 when the bytes held may
    // already make a frame (the next Take looks at them without a read).
    char* Space() { return m_buffer.data() + m_count; }
    int Wanted() const { return m_expected; }
    int Held() const { return m_count; }

    // Takes the `count` bytes a read just put into Space(); 0 means the read waited and nothing
    // came. `nowMs` is the reading of a monotonic clock after the read; `characterMicros` the
    // time one character takes at the present line settings.
    Result Take(int count, qint64 nowMs, int characterMicros);

private:
    std::array<char, kMaxFrame> m_buffer{}; // bytes held and wanted never exceed one frame
    int m_count = 0;
    int m_expected = kMinFrame;
    qint64 m_lastByteMs = 0;
};

// A locked first-in-first-out list of packets that knows its device.
class TVantrelPacketList {
public:
    explicit TVantrelPacketList(TVantrelDevice* device) : m_device(device) {}
    TVantrelPacketList(const TVantrelPacketList&) = delete;
    TVantrelPacketList& operator=(const TVantrelPacketList&) = delete;

    TVantrelDevice* Device() const { return m_device; }
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

    // Each of these takes the lock itself.
    void Append(std::unique_ptr<TVantrelPacket> packet);
    std::unique_ptr<TVantrelPacket> TakeFirst();
    // A copy of the head (belonging to `owner`), with the head moved to the end.
    std::unique_ptr<TVantrelPacket> CopyFirstAndRotate(TVantrelPacketList* owner);
    // Drops every packet with this command, walking from the last to the first.
    void RemoveCommand(char command);
    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    QList<QByteArray> DataOf(char command) const; // for inspection

private:
    TVantrelDevice* m_device;
    mutable std::recursive_mutex m_mutex;
    std::deque<std::unique_ptr<TVantrelPacket>> m_items;
};

// What a device's turn yields: the transmission copy and, when this was the resend that used up
// the tries, a copy of the pending packet for the time-out report.
struct TVantrelChoice {
    std::unique_ptr<TVantrelPacket> transmission;
    std::optional<TVantrelPacket> timedOut;
};

// One addressed device on the bus.
class TVantrelDevice {
public:
    TVantrelDevice(std::uint8_t address, int period);
    TVantrelDevice(const TVantrelDevice&) = delete;
    TVantrelDevice& operator=(const TVantrelDevice&) = delete;
    ~TVantrelDevice();

    std::uint8_t Address;
    qint64 LastSent = 0; // ms of the bus clock; 0 at creation
    int Period;          // ms of idle time before the next cyclic packet
    int ReplyTimeout = 1000;
    int MaxTries = 3;
    void* Owner = nullptr; // the node that owns this device

    TVantrelPacketList Queue;       // one-shot packets; its lock also guards Pending
    TVantrelPacketList CyclicQueue; // repeated in turn while idle

    // Queued from the owner's thread. Data is cut into packets of 255 bytes; with `replace`,
    // not-yet-sent packets of the command are dropped first, and data above 255 bytes is refused
    // with EComError ("Ilegal combination (Data Length %d and cache").
    void AddPacket(char command, const QByteArray& data, bool replace);
    void AddCyclicPacket(char command, const QByteArray& data, bool replace);

    bool HasPending() const;
    std::optional<TVantrelPacket> PendingCopy() const;

    // Bus side: the packet to send now, if any (`now` in ms of the bus clock).
    TVantrelChoice NextPacket(std::uint8_t sequence, qint64 now);
    // Bus side: takes the reply when it answers the pending packet; returns the request.
    std::unique_ptr<TVantrelPacket> MatchReply(const TVantrelPacket& reply);

private:
    void Add(TVantrelPacketList& list, char command, const QByteArray& data, bool replace);

    std::unique_ptr<TVantrelPacket> m_pending;
};

// A locked list of devices that knows its bus master.
class TVantrelDeviceList {
public:
    explicit TVantrelDeviceList(TVantrelThread* thread) : m_thread(thread) {}
    TVantrelDeviceList(const TVantrelDeviceList&) = delete;
    TVantrelDeviceList& operator=(const TVantrelDeviceList&) = delete;

    TVantrelThread* Thread() const { return m_thread; }
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

    std::shared_ptr<TVantrelDevice> AddDevice(std::uint8_t address, int period);
    // Removes the device; an event already on its way for it is not delivered.
    bool RemoveDevice(const TVantrelDevice* device);
    bool Contains(const TVantrelDevice* device) const;
    int Count() const;
    std::shared_ptr<TVantrelDevice> At(int index) const;

private:
    TVantrelThread* m_thread;
    mutable std::recursive_mutex m_mutex;
    std::deque<std::shared_ptr<TVantrelDevice>> m_items;
};

} // namespace lobrana::devices
