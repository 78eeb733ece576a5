#pragma once

// A private PulseAudio server with null sinks "card1", "card2", ... and a silent source "mic"
// for one test program. It must start before the program first asks Qt for audio devices. Runs as
// root as well (no system mode, no autospawn, anonymous access on its own socket).

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class TPulseFixture {
public:
    // keepLatency: a quiet low-latency stream runs on every sink (below); without it the sinks
    // are as fresh as a server on which nothing has played yet.
    bool Start(int sinks, bool keepLatency = true) {
        const QString socket = Dir.filePath(QStringLiteral("pulse.sock"));
        qputenv("XDG_RUNTIME_DIR", Dir.path().toLocal8Bit());
        qputenv("HOME", Dir.path().toLocal8Bit());
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toLocal8Bit());
        qputenv("PULSE_COOKIE", Dir.filePath(QStringLiteral("cookie")).toLocal8Bit());
        QStringList args{QStringLiteral("-n"),
                         QStringLiteral("--daemonize=no"),
                         QStringLiteral("--system=false"),
                         QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disallow-exit"),
                         QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--log-target=stderr")};
        for (int i = 1; i <= sinks; ++i)
            args << QStringLiteral("-L")
                 << QStringLiteral("module-null-sink sink_name=card%1 rate=44100").arg(i);
        // A silent microphone to record from.
        args << QStringLiteral("-L") << QStringLiteral("module-null-source source_name=mic");
        args << QStringLiteral("-L")
             << QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket;
        // The server's log stays beside its socket.
        Server.setProcessChannelMode(QProcess::MergedChannels);
        Server.setStandardOutputFile(Dir.filePath(QStringLiteral("pulse.log")));
        Server.start(QStringLiteral("pulseaudio"), args);
        if (!Server.waitForStarted(5000))
            return false;
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            up = Pactl({QStringLiteral("info")});
            if (!up)
                QTest::qWait(50);
        }
        if (!up)
            return false;
        if (!keepLatency)
            return true;
        // A null sink nobody asks for a short latency renders in blocks of two seconds; a quiet
        // low-latency stream on each keeps it working like a sound card.
        for (int i = 1; i <= sinks; ++i) {
            auto* keeper = new QProcess;
            keeper->setStandardInputFile(QStringLiteral("/dev/zero"));
            keeper->start(QStringLiteral("pacat"),
                          {QStringLiteral("--playback"), QStringLiteral("--latency-msec=10"),
                           QStringLiteral("--device=card%1").arg(i), QStringLiteral("--raw")});
            Keepers.emplace_back(keeper);
        }
        const QStringList inputs{QStringLiteral("list"), QStringLiteral("short"),
                                 QStringLiteral("sink-inputs")};
        if (!QTest::qWaitFor([&] { return PactlLines(inputs) >= sinks; }, 5000))
            return false;
        // The sinks' first two-second block passes before they follow the short latency.
        QTest::qWait(2500);
        return true;
    }
    ~TPulseFixture() { Stop(); }
    void Stop() {
        for (auto& k : Keepers) {
            k->kill();
            k->waitForFinished(3000);
        }
        Keepers.clear();
        if (Server.state() == QProcess::NotRunning)
            return;
        Server.terminate();
        if (!Server.waitForFinished(3000))
            Server.kill();
        Server.waitForFinished(3000);
    }
    bool Pactl(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    // The number of lines pactl prints, -1 when it fails.
    int PactlLines(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(3000) || p.exitCode() != 0)
            return -1;
        return int(p.readAllStandardOutput().count('\n'));
    }
    QString Path() const { return Dir.path(); }

private:
    QTemporaryDir Dir;
    QProcess Server;
    std::vector<std::unique_ptr<QProcess>> Keepers;
};

// Records a sink's monitor into a WAV file (44100 Hz, stereo, 16 bits) while it lives.
class TMonitorRecording {
public:
    TMonitorRecording(const QString& sink, const QString& file) : File(file) {
        Recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=20"),
                        QStringLiteral("--file-format=wav"), file});
        Recorder.waitForStarted(3000);
        QTest::qWait(150); // the stream is connected
    }
    ~TMonitorRecording() { Finish(); }
    void Finish() {
        if (Recorder.state() == QProcess::NotRunning)
            return;
        QTest::qWait(150);
        Recorder.terminate();
        Recorder.waitForFinished(3000);
    }

private:
    QString File;
    QProcess Recorder;
};

// The RMS amplitude (0 to 1) of one channel of a WAV file (1 left, 2 right; 0 all mixed), as
// sox measures it; -1 when sox cannot read the file.
inline double SoxRms(const QString& file, int channel = 0) {
    QProcess sox;
    QStringList args{file, QStringLiteral("-n")};
    if (channel > 0)
        args << QStringLiteral("remix") << QString::number(channel);
    args << QStringLiteral("stat");
    sox.start(QStringLiteral("sox"), args);
    if (!sox.waitForFinished(10000) || sox.exitCode() != 0)
        return -1;
    const QString out = QString::fromLocal8Bit(sox.readAllStandardError());
    const auto m =
        QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.eE+-]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}
