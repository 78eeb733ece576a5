// The bus master's pace across a step of the time of day, as NTP or an administrator makes it.
// The time of day of this whole process is stepped here, so this test runs on its own.
#include "busfixture.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

using namespace lobrana::devices;

namespace {

std::atomic<long> g_stepSeconds{0};

template <typename Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Every reading of the time of day in this process passes through these two.
extern "C" int clock_gettime(clockid_t clock, timespec* ts) noexcept {
    static const auto real = Next<int (*)(clockid_t, timespec*)>("clock_gettime");
    const int result = real(clock, ts);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        ts->tv_sec += g_stepSeconds.load();
    return result;
}

extern "C" int gettimeofday(timeval* tv, void* tz) noexcept {
    static const auto real = Next<int (*)(timeval*, void*)>("gettimeofday");
    const int result = real(tv, tz);
    if (result == 0)
        tv->tv_sec += g_stepSeconds.load();
    return result;
}

class TestBusClock : public QObject {
    Q_OBJECT
private slots:
    void timeOfDayStepsDoNotDisturbResends();
};

void TestBusClock::timeOfDayStepsDoNotDisturbResends() {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    g_stepSeconds = -60;
    QVERIFY(QDateTime::currentMSecsSinceEpoch() < before); // the step reaches the clock
    g_stepSeconds = 0;

    TBusFixture bus(TBusFixture::Quiet(), true);
    QVERIFY(bus.Command(QStringLiteral("silent on")));
    int timeouts = 0;
    bus.master->SetOnTimeout(
        [&](TVantrelThread*, TVantrelDevice*, const TVantrelPacket&) { ++timeouts; });
    auto device = bus.master->Devices.AddDevice(0, 1000);
    auto sent = [&] { return bus.log.Frames(QStringLiteral("rx"), 0).size(); };
    device->AddPacket('B', QByteArray("x"), false);
    QVERIFY(QTest::qWaitFor([&] { return sent() == 1; }, 5000));

    QElapsedTimer timer;
    timer.start();
    g_stepSeconds = -3600; // the time of day goes back an hour: the resend still comes
    QVERIFY(QTest::qWaitFor([&] { return sent() == 2; }, 3000));
    QVERIFY(timer.elapsed() >= 800);

    timer.restart();
    g_stepSeconds = 3600; // two hours forward: no early resend, no early time-out
    QTest::qWait(500);
    QCOMPARE(sent(), qsizetype(2));
    QVERIFY(QTest::qWaitFor([&] { return sent() == 3; }, 3000));
    QVERIFY(timer.elapsed() >= 800);
    QCOMPARE(timeouts, 0); // due on the third resend, not yet
}

QTEST_GUILESS_MAIN(TestBusClock)
#include "tst_busclock.moc"
