// Announcement figures on a private PulseAudio null sink: from queuing a call to its first
// sound handed to the card, the silence between two files of one announcement as recorded from
// the sink's monitor, and the CPU an idle audio subsystem uses.

#include "../../tests/audio/pulsefixture.h"
#include "../../tests/audio/tones.h"
#include "audio/announcer.h"
#include "audio/audiosubsystem.h"
#include "audio/queuealert.h"
#include "audio/wavplayer.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The longest run of silence between the first and the last sound of a recording, in ms.
double LongestInnerSilenceMs(const QString& file) {
    const auto sound = WavFile::Read(file);
    if (!sound || sound->Bits != 16)
        return -1;
    const auto* s = reinterpret_cast<const qint16*>(sound->Data.constData());
    const qint64 frames = sound->Frames();
    auto loud = [&](qint64 f) { return std::abs(s[f * sound->Channels]) > 300; };
    qint64 first = 0, last = frames - 1;
    while (first < frames && !loud(first))
        ++first;
    while (last > first && !loud(last))
        --last;
    // A sine crosses zero: count only runs longer than a few periods of the tones used.
    qint64 longest = 0, run = 0;
    for (qint64 f = first; f <= last; ++f) {
        run = loud(f) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest * 1000.0 / sound->SampleRate;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TPulseFixture pulse;
    if (!pulse.Start(1)) {
        std::puts("audio: no PulseAudio server could be started");
        return 1;
    }
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a.wav"_s), b = dir.filePath(u"b.wav"_s);
    WriteTone(a, 300, 440, 1, 22050);
    WriteTone(b, 300, 660, 1, 44100);
    const QList<TSoundCard> cards = SoundCards::List();
    TAnnouncer announcer;
    TMultiZvuk call;
    call.SoundCard = cards.value(0);
    call.LeftLevel = call.RightLevel = call.Volume = 65000;
    call.Wavs.Count = 2;
    call.Wavs.Files[0] = a;
    call.Wavs.Files[1] = b;

    // 1. Queuing a call to its first sound handed to the card, 50 calls.
    QList<double> starts;
    QElapsedTimer clock;
    QObject::connect(&announcer, &TAnnouncer::FileStarted, [&](int, const QString& file) {
        if (file == a)
            starts << clock.nsecsElapsed() / 1e6;
    });
    for (int i = 0; i < 50; ++i) {
        clock.start();
        announcer.QueueAnnouncement(call);
        if (!QTest::qWaitFor([&] { return announcer.Count() == 0; }, 10000))
            std::puts("audio: an announcement did not end");
    }
    std::sort(starts.begin(), starts.end());
    if (starts.size() == 50)
        std::printf("audio: call queued to first sound handed to the card: median %.2f ms, p99 "
                    "%.2f ms over 50 calls (+ at most %d ms the card holds ahead; goal < 150 ms)\n",
                    starts[25], starts[49], 60);

    // 2. The silence between the two files of one announcement, on the sink's monitor.
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
        const QString recorded = dir.filePath(u"gap%1.wav"_s.arg(i));
        {
            TMonitorRecording rec(u"card1"_s, recorded);
            announcer.QueueAnnouncement(call);
            if (!QTest::qWaitFor([&] { return announcer.Count() == 0; }, 10000))
                std::puts("audio: an announcement did not end");
        }
        worst = std::max(worst, LongestInnerSilenceMs(recorded));
    }
    std::printf("audio: silence between two files of one announcement: at most %.2f ms over 5 "
                "recordings (goal < 30 ms)\n",
                worst);

    // 3. An idle audio subsystem with eight queues' audio outputs, for 5 s.
    qputenv("LOBRANA_HOME", dir.filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toLocal8Bit());
    {
        TSetupTree tree;
        new TAudioSubsystem(&tree);
        TQueuesNode::RegisterDefaults(tree);
        tree.Start();
        tree.Timer().stop(); // only the audio subsystem is left to run
        const double cpu0 = CpuSeconds();
        QElapsedTimer idle;
        idle.start();
        QTest::qWait(5000);
        const double percent = (CpuSeconds() - cpu0) / (idle.elapsed() / 1000.0) * 100;
        std::printf("audio: idle audio subsystem: %.3f %% of a core (goal < 1 %%)\n", percent);
    }
    return 0;
}
