// Fuzz entry: the simulator's print-data decoder, fed as the bus master feeds a print box: a
// print job header "P" with the byte and line counts, then the data in "T" packets of up to 255
// bytes. The first two input bytes are the header's line count, the rest is the print data.

#include "fuzzentry.h"
#include "simulator.h"

#include "bus/vantrelpacket.h"

#include <cstdlib>

using namespace lobrana::devices;
using lobrana::devsim::TBusSimulator;
using lobrana::devsim::TSimConfig;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int lines = (data[0] << 8) | data[1];
    const QByteArray print =
        QByteArray(reinterpret_cast<const char*>(data) + 2, qsizetype(size) - 2).left(0xFFFF);

    TSimConfig config;
    config.displays.clear();
    QList<QByteArray> sent;
    QList<QJsonObject> tickets;
    TBusSimulator sim(
        config, [&](const QByteArray& frame, int) { sent.append(frame); },
        [&](const QJsonObject& event) {
            if (event.value(QStringLiteral("event")).toString() == u"ticket")
                tickets.append(event);
        });

    QList<TVantrelPacket> requests;
    QByteArray header(4, '\0');
    header[0] = char(print.size() >> 8);
    header[1] = char(print.size());
    header[2] = char(lines >> 8);
    header[3] = char(lines);
    requests.append(TVantrelPacket{0, 0, 'P', header});
    for (qsizetype at = 0; at < print.size(); at += kMaxPacketData)
        requests.append(TVantrelPacket{0, 0, 'T', print.mid(at, kMaxPacketData)});
    std::uint8_t sequence = 0;
    qint64 now = 0;
    for (TVantrelPacket& request : requests) {
        request.Sequence = sequence++;
        sim.Feed(request.Frame(), now += 10);
    }

    // Every request is answered once, in order; the whole job makes exactly one ticket.
    int replies = 0;
    for (const QByteArray& frame : std::as_const(sent)) {
        Check(frame.size() >= kMinFrame && frame[0] == '*');
        if (frame[3] != kReplyAccepted && frame[3] != kReplyRefused)
            continue;
        Check(replies < requests.size() && std::uint8_t(frame[2]) == requests[replies].Sequence);
        ++replies;
    }
    Check(replies == requests.size());
    Check(tickets.size() == 1);
    const QJsonObject& ticket = tickets.first();
    const int decoded = ticket.value(QStringLiteral("lines")).toInt(-1);
    Check(decoded >= 0 && ticket.value(QStringLiteral("short_lines")).toInt(-1) >= 0);
    Check(ticket.contains(QStringLiteral("error")) || decoded == lines);
    return 0;
}
