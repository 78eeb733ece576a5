/*
 * Checks a framer that cuts a byte stream into whole "*p" messages for one direction, commands or
 * states. Most tests feed the same text in slices of several sizes, so the result must not depend
 * on how the bytes arrive. FeedAll runs one framer over the slices, flushes it, and collects the
 * messages, the refused count and any Overflow. The other tests cover counting garbage in
 * StationMessage's counters, holding back a keep-alive at the end of the input, and the pending
 * bound that makes Feed report Overflow. A last group checks which peer addresses TStationFilter
 * allows.
 */
#include "link/linkframer.h"

#include "engine/stationmessage.h"
#include "netaccess/stationfilter.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray Text(const char* s) {
    return QByteArray(s);
}

// Builds a 108-byte "*pR002" message: the 6-byte header plus 102 fill bytes. With '*' as the fill,
// the body is full of bytes that could start a marker.
QByteArray Candidate(char fill) {
    QByteArray m("*pR002");
    m += QByteArray(102, fill);
    return m;
}

// Everything one framing run gives back: the messages in order, the runs the framer refused, and
// whether any Feed returned Overflow.
struct TFramed {
    QList<QByteArray> Messages;
    int Refused = 0;
    bool Overflow = false;
};

// mid clips the last slice, so text.size() need not be a multiple of chunk. Flush must come last
// to release a message still held at the end, such as a bare "*pW". Refused is read after Flush so
// the count includes the last run.
TFramed FeedAll(TLinkFramer::Direction dir, const QByteArray& text, int chunk) {
    TLinkFramer framer(dir);
    TFramed framed;
    for (qsizetype i = 0; i < text.size(); i += chunk)
        if (framer.Feed(text.mid(i, chunk), framed.Messages) == TLinkFramer::Overflow)
            framed.Overflow = true;
    framer.Flush(framed.Messages);
    framed.Refused = framer.Refused();
    return framed;
}

} // namespace

class TestLinkFramer : public QObject {
    Q_OBJECT
private slots:
    void messagesComeBackWholeHoweverTheyArrive_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<QByteArray>>("messages");
        // The explicit length keeps all 17 bytes, with the "*p" sequences inside the note. They
        // must not split the message.
        QByteArray note("*pC002105N\x06*pA*p!", 17); // a note holding markers
        QTest::newRow("commands") << int(TLinkFramer::Commands)
                                  << QList<QByteArray>{"*pD002", "*pW",           "*pW002105",
                                                       note,     "*pC002105Q004", "*pC002105R\x03",
                                                       "*pM1",   "*pQ004C",       "*pX",
                                                       "*pF"};
        // In UTF-8, 'ř' takes two bytes, so 15 bytes end right after it and leave out the final
        // 'e'. The body keeps bytes above 0x7f.
        QByteArray name("*pF002\x08K sestře", 15);
        QByteArray state("*pK002");
        state += QByteArray(38, '\0');
        QByteArray camera("*pH0001\x02IP");
        camera += QByteArray(306, '*');
        // The last message but one has an explicit length of 11, so its NUL and the 0x01 after it
        // stay in the message.
        QTest::newRow("states") << int(TLinkFramer::States)
                                << QList<QByteArray>{
                                       "*pX",          name,
                                       state,          "*pC002",
                                       Candidate('*'), "*pE002",
                                       "*pQ0011",      "*pH002",
                                       camera,         QByteArray("*pP001\x02OK\x00\x01", 11),
                                       "*pH002"};
    }
    void messagesComeBackWholeHoweverTheyArrive() {
        QFETCH(int, direction);
        QFETCH(QList<QByteArray>, messages);
        QByteArray text = messages.join();
        // A chunk of 1 splits every marker, and the full size feeds everything at once. Every
        // split must give the same list and refuse nothing.
        for (int chunk : {1, 2, 7, 64, int(text.size())}) {
            const TFramed framed = FeedAll(TLinkFramer::Direction(direction), text, chunk);
            QCOMPARE(framed.Messages, messages);
            QCOMPARE(framed.Refused, 0);
        }
    }

    // What can never be a message is passed over up to the next "*p" and counted once per run;
    // the whole messages around it come through however the bytes arrive.
    void garbageIsPassedOverAndCounted_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<int>("refused");
        const auto commands = int(TLinkFramer::Commands);
        const auto states = int(TLinkFramer::States);
        QTest::newRow("letters for digits")
            << commands << Text("*pD002*pDxyz*pD004") << QList<QByteArray>{"*pD002", "*pD004"} << 1;
        QTest::newRow("stray byte")
            << commands << Text("*pX\xff*pF") << QList<QByteArray>{"*pX", "*pF"} << 1;
        QTest::newRow("unknown letter")
            << commands << Text("*pZ002*pD002") << QList<QByteArray>{"*pD002"} << 1;
        QTest::newRow("bad sub-letter")
            << commands << Text("*pC002105X*pX") << QList<QByteArray>{"*pX"} << 1;
        QTest::newRow("http") << commands << Text("GET / HTTP/1.1\r\n\r\n*pX")
                              << QList<QByteArray>{"*pX"} << 1;
        QTest::newRow("a star inside the run")
            << commands << Text("xx*yy*zz*pX") << QList<QByteArray>{"*pX"} << 1;
        // Three runs are refused: "ab" before the first message, "cd" between the two messages and
        // "ef" at the end. The last one is only counted once Flush ends it.
        QTest::newRow("runs on both sides")
            << commands << Text("ab*pXcd*pXef") << QList<QByteArray>{"*pX", "*pX"} << 3;
        // The refused runs are "q", the bare "*p" followed straight away by another marker, and
        // "*pZ", which has an unknown letter.
        QTest::newRow("garbage at a marker")
            << commands << Text("q*p*pZ*pX") << QList<QByteArray>{"*pX"} << 3;
        // A one-byte field holding the next message's "*p": the message was cut short and is
        // refused; the next one stays whole. A lone '*' at the end is the field itself.
        QTest::newRow("commands cut short")
            << commands << Text("*pM*pD002*pQ002*pX*pM1*pM*")
            << QList<QByteArray>{"*pD002", "*pX", "*pM1", "*pM*"} << 2;
        QTest::newRow("states cut short")
            << states << Text("*pM*pX*pQ001*pQ002*") << QList<QByteArray>{"*pX", "*pQ002*"} << 2;
        QTest::newRow("a command among states")
            << states << Text("*pD002*pX") << QList<QByteArray>{"*pX"} << 1;
        QTest::newRow("a camera without its availability digit")
            << states << Text("*pH001xab*pS") << QList<QByteArray>{"*pS"} << 1;
    }
    void garbageIsPassedOverAndCounted() {
        QFETCH(int, direction);
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(int, refused);
        for (int chunk : {1, 2, 3, 5, int(text.size())}) {
            // The counters accumulate over all rows and chunk sizes, so only their growth during
            // this run is compared.
            const int before = StationMessage::Counters().MalformedCommands +
                               StationMessage::Counters().MalformedStates;
            const TFramed framed = FeedAll(TLinkFramer::Direction(direction), text, chunk);
            QCOMPARE(framed.Messages, messages);
            QCOMPARE(framed.Refused, refused);
            QVERIFY(!framed.Overflow);
            // The refused runs count where the connect page shows them.
            QCOMPARE(StationMessage::Counters().MalformedCommands +
                         StationMessage::Counters().MalformedStates,
                     before + refused);
        }
    }

    // "*pW" is a whole message but also the start of "*pW002105". The framer holds it while it is
    // the last bytes fed, and the next digits settle which message it is. Flush releases a
    // trailing "*pW" and leaves nothing pending.
    void keepAliveWaitsOnlyAtTheEnd() {
        TLinkFramer framer(TLinkFramer::Commands);
        QList<QByteArray> out;
        QCOMPARE(framer.Feed("*pD002*pW", out), TLinkFramer::Ok);
        QCOMPARE(out, QList<QByteArray>{"*pD002"});
        QVERIFY(framer.HasAmbiguousTail());
        QCOMPARE(framer.Feed("002", out), TLinkFramer::Ok);
        QVERIFY(!framer.HasAmbiguousTail());
        QCOMPARE(framer.Feed("105", out), TLinkFramer::Ok);
        QCOMPARE(out.last(), Text("*pW002105"));
        QCOMPARE(framer.Feed("*pW", out), TLinkFramer::Ok);
        framer.Flush(out);
        QCOMPARE(out.last(), Text("*pW"));
        QCOMPARE(framer.Pending(), 0);
    }

    void unfinishedFloodOverflows() {
        TLinkFramer framer(TLinkFramer::States);
        QList<QByteArray> out;
        // A camera message can never be longer than 569 bytes; a peer that keeps a message open
        // that long is cut off by the framer's limit at the latest.
        QByteArray open("*pF002\xff");
        // An unfinished message is held without Overflow, so Pending counts all 7 of its bytes.
        QCOMPARE(framer.Feed(open, out), TLinkFramer::Ok);
        QCOMPARE(framer.Pending(), open.size());
        TLinkFramer flood(TLinkFramer::Commands);
        QByteArray big;
        for (int i = 0; i < 12000; ++i)
            big += "*pD002";
        QCOMPARE(flood.Feed(big, out), TLinkFramer::Ok); // whole messages are never a flood
        QCOMPARE(out.size(), 12000);
        // Bytes passed over without any whole message close the connection at the bound.
        for (const char fill : {'*', 'x'}) {
            TLinkFramer junk(TLinkFramer::Commands);
            QCOMPARE(junk.Feed(QByteArray("*pX"), out), TLinkFramer::Ok);
            const QByteArray chunk(4096, fill);
            TLinkFramer::Result result = TLinkFramer::Ok;
            qsizetype fed = 0;
            // The loop stops at the first result other than Ok, or once more than twice MaxPending
            // bytes have been fed. A framer that never overflows therefore leaves the loop with Ok
            // and fails the next check.
            while (result == TLinkFramer::Ok && fed <= 2 * TLinkFramer::MaxPending) {
                result = junk.Feed(chunk, out);
                fed += chunk.size();
            }
            QCOMPARE(result, TLinkFramer::Overflow);
            // The bound is not reached early: Overflow comes only in a chunk that brings the bytes
            // passed over close to MaxPending.
            QVERIFY(fed > TLinkFramer::MaxPending - 4096);
            // After Overflow, nothing is held.
            QCOMPARE(junk.Pending(), 0);
        }
    }

    // An empty allowed string uses the default set: loopback, private IPv4 (also in IPv6-mapped
    // form), 172.16/12 up to 172.31, IPv6 loopback and unique local addresses. A list replaces
    // that set entirely, and its entries may be separated by a comma or a space.
    void stationFilter_data() {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("allows");
        QTest::newRow("loopback") << QString() << u"127.0.0.1"_s << true;
        QTest::newRow("mapped private") << QString() << u"::ffff:192.168.4.20"_s << true;
        QTest::newRow("172.16/12") << QString() << u"172.31.255.1"_s << true;
        QTest::newRow("172.32") << QString() << u"172.32.0.1"_s << false;
        QTest::newRow("public") << QString() << u"8.8.8.8"_s << false;
        QTest::newRow("ipv6 loopback") << QString() << u"::1"_s << true;
        QTest::newRow("unique local") << QString() << u"fd12::5"_s << true;
        QTest::newRow("global v6") << QString() << u"2001:db8::1"_s << false;
        QTest::newRow("list: network")
            << u"192.168.1.0/24, 10.0.0.5"_s << u"192.168.1.77"_s << true;
        QTest::newRow("list: single") << u"192.168.1.0/24, 10.0.0.5"_s << u"10.0.0.5"_s << true;
        QTest::newRow("list replaces default")
            << u"192.168.1.0/24 10.0.0.5"_s << u"127.0.0.1"_s << false;
    }
    void stationFilter() {
        QFETCH(QString, allowed);
        QFETCH(QString, peer);
        QFETCH(bool, allows);
        QCOMPARE(TStationFilter(allowed).Allows(QHostAddress(peer)), allows);
    }
};

// Runs without a GUI application. The moc include is needed because TestLinkFramer declares
// Q_OBJECT inside a .cpp file.
QTEST_GUILESS_MAIN(TestLinkFramer)
#include "tst_linkframer.moc"
