/*
 * Builds frames for the bus, reassembles received bytes into checked frames, and keeps the send
 * queues of each device. The owner's thread queues packets with AddPacket and AddCyclicPacket. The
 * bus side asks each device for NextPacket, which holds one pending packet until MatchReply takes
 * it with a reply of the same address and sequence, or until ReplyTimeout passes and it is resent.
 * Queue's lock guards the pending packet and LastSent, and both Add and NextPacket take it before
 * the other list's lock, so the two locks are always taken in the same order.
 */
#include "bus/vantrelpacket.h"

#include "bus/crc16.h"
#include "bus/serialport.h"

#include <cstring>

namespace lobrana::devices {

QByteArray TVantrelPacket::Frame() const {
    const QByteArray body = Data.left(kMaxPacketData);
    QByteArray frame;
    frame.reserve(body.size() + 7);
    frame.append('*');
    frame.append(char(Address));
    frame.append(char(Sequence));
    frame.append(Command);
    // The body is at most 255 bytes, so its length fits in the one length byte.
    frame.append(char(body.size()));
    frame.append(body);
    frame.append(2, '\0');
    // The two zero bytes appended before this are overwritten with the CRC by mode 1. The CRC
    // covers address, sequence, command, length and data, not the start mark: with 3 data bytes
    // the frame is 10 bytes, the CRC runs over bytes 1..7 and goes into bytes 8 and 9.
    Crc16(reinterpret_cast<std::uint8_t*>(frame.data()) + 1, int(body.size()) + 4, 1);
    return frame;
}

qint64 TVantrelReceiver::FrameGapMs(int characterMicros) {
    // Four character times, rounded up to whole ms, with a floor of 30 ms: at 9600 8N1, 4 × 1042
    // µs gives 5 ms, so 30 ms applies; at 110 baud, 4 × 90,910 µs gives 364 ms.
    const qint64 gap = (qint64(kFrameGapCharacters) * characterMicros + 999) / 1000;
    return std::max<qint64>(gap, kFrameGapMinMs);
}

TVantrelReceiver::Result TVantrelReceiver::Take(int count, qint64 nowMs, int characterMicros) {
    Result result;
    if (count > 0) {
        // The caller reads at most Wanted() bytes into Space(), so the held bytes stay within one
        // frame.
        m_count += count;
        m_expected -= count;
        m_lastByteMs = nowMs;
    }
    if (m_expected > 0) {
        // A read that found nothing proves that no byte came since the last one was taken.
        if (count == 0 && m_count > 0 && nowMs - m_lastByteMs > FrameGapMs(characterMicros)) {
            // Nothing more is waited for: held bytes are searched for a start mark again, and
            // the one they begin with, if any, did not start a frame after all.
            result.cutShort = m_buffer[0] == '*';
            // Wiping the mark and setting m_expected to 0 makes Wanted() 0, so the next Take runs
            // without a read and searches for a start mark after the wiped one.
            m_buffer[0] = 0;
            m_expected = 0;
        }
        return result;
    }

    // Resynchronise on the first start mark.
    const void* mark = std::memchr(m_buffer.data(), '*', size_t(m_count));
    if (!mark) {
        // Held bytes with no start mark cannot begin a frame and are all dropped.
        m_count = 0;
    } else if (const int p = int(static_cast<const char*>(mark) - m_buffer.data()); p > 0) {
        // The start mark is moved to the front so that the frame fields sit at fixed offsets.
        std::memmove(m_buffer.data(), m_buffer.data() + p, size_t(m_count - p));
        m_count -= p;
    }
    // The length byte is at offset 4, but nothing is decoded until a frame of the minimum size is
    // held.
    if (m_count < kMinFrame) {
        m_expected = kMinFrame - m_count;
        return result;
    }
    // For example, a length byte of 3 gives a frame of 3 + 7 = 10 bytes.
    const int frameLength = std::uint8_t(m_buffer[4]) + kMinFrame;
    if (frameLength > m_count) {
        m_expected = frameLength - m_count;
        return result;
    }
    // Bytes held beyond this frame stay for the next call.
    m_expected = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(m_buffer.data());
    // Mode 2 checks the two bytes after address..data: for the 10-byte frame that is 10 - 3 = 7
    // bytes.
    if (Crc16(bytes + 1, frameLength - 3, 2) != 1) {
        // As after a silence, the wiped mark and the zero m_expected make the next Take
        // resynchronise on a later start mark inside these bytes.
        m_buffer[0] = 0;
        result.crcFailed = true;
        return result;
    }
    TVantrelPacket& packet = result.frame.emplace();
    packet.Address = bytes[1];
    packet.Sequence = bytes[2];
    packet.Command = char(bytes[3]);
    packet.Data = QByteArray(m_buffer.data() + 5, frameLength - kMinFrame);
    // Bytes beyond the frame move to the front, and since m_expected is 0 the next Take examines
    // them before any read.
    std::memmove(m_buffer.data(), m_buffer.data() + frameLength, size_t(m_count - frameLength));
    m_count -= frameLength;
    return result;
}

void TVantrelPacketList::Append(std::unique_ptr<TVantrelPacket> packet) {
    auto lock = Lock();
    packet->List = this;
    m_items.push_back(std::move(packet));
}

std::unique_ptr<TVantrelPacket> TVantrelPacketList::TakeFirst() {
    auto lock = Lock();
    if (m_items.empty())
        return nullptr;
    auto packet = std::move(m_items.front());
    m_items.pop_front();
    return packet;
}

std::unique_ptr<TVantrelPacket> TVantrelPacketList::CopyFirstAndRotate(TVantrelPacketList* owner) {
    auto lock = Lock();
    if (m_items.empty())
        return nullptr;
    // The copy goes out and the original moves to the back, so the cyclic packets are sent in
    // turn, over and over.
    auto copy = std::make_unique<TVantrelPacket>(*m_items.front());
    copy->List = owner;
    auto head = std::move(m_items.front());
    m_items.pop_front();
    m_items.push_back(std::move(head));
    return copy;
}

void TVantrelPacketList::RemoveCommand(char command) {
    auto lock = Lock();
    // Walking from the back means an erase shifts only the entries already visited.
    for (auto i = m_items.size(); i-- > 0;)
        if (m_items[i]->Command == command)
            m_items.erase(m_items.begin() + qsizetype(i));
}

int TVantrelPacketList::Count() const {
    auto lock = Lock();
    return int(m_items.size());
}

QList<QByteArray> TVantrelPacketList::DataOf(char command) const {
    auto lock = Lock();
    QList<QByteArray> result;
    for (const auto& p : m_items)
        if (p->Command == command)
            result.append(p->Data);
    return result;
}

TVantrelDevice::TVantrelDevice(std::uint8_t address, int period)
    : Address(address), Period(period), Queue(this), CyclicQueue(this) {}

TVantrelDevice::~TVantrelDevice() = default;

void TVantrelDevice::Add(TVantrelPacketList& list, char command, const QByteArray& data,
                         bool replace) {
    // Only with `replace` must the data fit in one packet; otherwise any length is split into
    // several packets.
    if (data.size() > kMaxPacketData && replace)
        throw EComError(
            QStringLiteral("Ilegal combination (Data Length %1 and cache").arg(data.size()),
            QStringLiteral("Exception"));
    // The list's mutex is recursive, so locking it again when `list` is Queue itself does not
    // block.
    auto lock = Queue.Lock();
    auto listLock = list.Lock();
    if (replace)
        list.RemoveCommand(command);
    qsizetype offset = 0;
    // A do-while loop, so empty data still queues one packet without data; 600 bytes become
    // packets of 255, 255 and 90 bytes.
    do {
        auto packet = std::make_unique<TVantrelPacket>();
        packet->Address = Address;
        packet->Command = command;
        packet->Data = data.mid(offset, kMaxPacketData);
        list.Append(std::move(packet));
        offset += kMaxPacketData;
    } while (offset < data.size());
}

void TVantrelDevice::AddPacket(char command, const QByteArray& data, bool replace) {
    Add(Queue, command, data, replace);
}

void TVantrelDevice::AddCyclicPacket(char command, const QByteArray& data, bool replace) {
    Add(CyclicQueue, command, data, replace);
    auto lock = Queue.Lock();
    // With LastSent at 0, the next NextPacket finds the period passed, once the bus clock is
    // beyond Period, and sends a cyclic packet as soon as no pending or one-shot packet stands
    // before it.
    LastSent = 0;
}

bool TVantrelDevice::HasPending() const {
    auto lock = Queue.Lock();
    return m_pending != nullptr;
}

std::optional<TVantrelPacket> TVantrelDevice::PendingCopy() const {
    auto lock = Queue.Lock();
    if (!m_pending)
        return std::nullopt;
    return *m_pending;
}

TVantrelChoice TVantrelDevice::NextPacket(std::uint8_t sequence, qint64 now) {
    TVantrelChoice choice;
    auto lock = Queue.Lock();
    auto cyclicLock = CyclicQueue.Lock();
    // While a packet is pending, the device sends nothing else until a reply takes it or
    // ReplyTimeout passes.
    if (m_pending) {
        if (now - LastSent <= ReplyTimeout)
            return choice;
        ++m_pending->Tries;
    } else if (auto next = Queue.TakeFirst()) {
        m_pending = std::move(next);
    } else if (now - LastSent > Period && !CyclicQueue.IsEmpty()) {
        m_pending = CyclicQueue.CopyFirstAndRotate(&Queue);
    } else {
        return choice;
    }
    LastSent = now;
    // Each transmission, a resend included, carries the sequence given now, so MatchReply accepts
    // only a reply to the latest send.
    m_pending->Sequence = sequence;
    choice.transmission = std::make_unique<TVantrelPacket>(*m_pending);
    choice.transmission->List = nullptr;
    // The report comes on the send where the count of resends reaches MaxTries: with 3, that is
    // the third resend, the fourth transmission.
    if (m_pending->Tries == MaxTries)
        choice.timedOut = *m_pending;
    return choice;
}

std::unique_ptr<TVantrelPacket> TVantrelDevice::MatchReply(const TVantrelPacket& reply) {
    auto lock = Queue.Lock();
    if (!m_pending || reply.Address != Address || reply.Sequence != m_pending->Sequence)
        return nullptr;
    // Moving out the pending packet empties the slot, so the next NextPacket picks a new packet.
    return std::move(m_pending);
}

std::shared_ptr<TVantrelDevice> TVantrelDeviceList::AddDevice(std::uint8_t address, int period) {
    auto device = std::make_shared<TVantrelDevice>(address, period);
    auto lock = Lock();
    m_items.push_back(device);
    return device;
}

bool TVantrelDeviceList::RemoveDevice(const TVantrelDevice* device) {
    auto lock = Lock();
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->get() == device) {
            // Only the list's reference is dropped; the device lives on while other shared
            // pointers hold it.
            m_items.erase(it);
            return true;
        }
    return false;
}

bool TVantrelDeviceList::Contains(const TVantrelDevice* device) const {
    auto lock = Lock();
    for (const auto& d : m_items)
        if (d.get() == device)
            return true;
    return false;
}

int TVantrelDeviceList::Count() const {
    auto lock = Lock();
    return int(m_items.size());
}

std::shared_ptr<TVantrelDevice> TVantrelDeviceList::At(int index) const {
    auto lock = Lock();
    // An index out of range gives an empty pointer instead of an error.
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(index)];
}

} // namespace lobrana::devices
