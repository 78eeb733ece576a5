// lobrana-devsim: the print box controller, displays and door inputs of one device bus, on a
// pseudo-terminal, driven by commands on standard input, reporting as JSON lines.
#include "simrunner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace lobrana::devsim;

namespace {

// Set only while Run is executing, so a signal that arrives before start-up or after the loop has
// ended does nothing.
TSimRunner* g_runner = nullptr;

// Stop sets the stop flag and writes to the wake pipe, so the runner's ppoll returns and the loop
// ends after the current pass.
void OnSignal(int) {
    if (g_runner)
        g_runner->Stop();
}

// Flushes after every line so that a script reading a pipe sees each event as it happens rather
// than when the stdio buffer fills.
void PrintLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Shown as part of the --help text; TBusSimulator::Command is what actually parses these lines.
const char* kCommands =
    "Commands on standard input, one per line:\n"
    "  press N [N ...]        key message with the key bits N (0..7) set\n"
    "  paper LEVEL            paper level byte 0..2 (reported with an \"E\" message)\n"
    "  fault CODE | fault none  refuse print requests with the fault byte CODE, hexadecimal\n"
    "                         10..14 (\"fault 13\" sends 0x13: out of paper), or stop refusing\n"
    "  stall [on|off]         the printer takes print jobs but never finishes them (no end\n"
    "                         report, no ticket), as a printer that hangs\n"
    "  door INPUT VALUE       door-sensor input 0/1 becomes 0/1 (\"V\" message)\n"
    "  announce [ADDRESS]     \"R\" announcement of one device, or of all\n"
    "  text TEXT              \"X\" message with the text\n"
    "  message ADDR LETTER [HEX]  any message\n"
    "  silent [on|off] [ADDR] send nothing at all: no replies, messages or resends (all\n"
    "                         devices or one address)\n"
    "  corrupt N              corrupt the CRC of the next N frames sent\n"
    "  garbage N              put N garbage bytes before the next frame sent\n"
    "  delay MS               delay every reply by MS milliseconds\n"
    "  dup                    send the next message twice with the same sequence\n"
    "  raw HEX                put these bytes on the line as they are\n"
    "  quit\n";

} // namespace

// Turns the command-line options into a TSimConfig, builds the runner, prints the start-up lines
// and then runs the loop on this thread with standard input as the command source. Exit code 2
// means a bad option value, 1 means a pseudo-terminal, link or other runtime failure, and anything
// else is what Run returns.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lobrana-devsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LOBRANA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates the devices of one Lobrana device bus on a pseudo-terminal.\n") +
        QString::fromLatin1(kCommands));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Make PATH a link to the device side."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption tickets(QStringLiteral("tickets"),
                                     QStringLiteral("Write printed tickets as PNG files to DIR."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption display(
        QStringLiteral("display"),
        QStringLiteral("Simulate a display at ADDRESS with ROWS rows (default 2); repeatable. "
                       "Without it: one display, address 1, two rows."),
        QStringLiteral("ADDRESS[:ROWS]"));
    const QCommandLineOption noDisplays(QStringLiteral("no-displays"),
                                        QStringLiteral("Simulate no display."));
    const QCommandLineOption noController(QStringLiteral("no-controller"),
                                          QStringLiteral("No print box controller at address 0."));
    const QCommandLineOption version(QStringLiteral("sw-version"),
                                     QStringLiteral("Announced version (default 1.0)."),
                                     QStringLiteral("MAJOR.MINOR"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("Announced name (default lobrana-devsim)."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Line speed for pacing (default 57600)."),
                                  QStringLiteral("BITS"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Deliver bytes at the line speed."));
    const QCommandLineOption announce(
        QStringLiteral("announce"),
        QStringLiteral("Announce every device at start, as at power-on (the default)."));
    const QCommandLineOption noAnnounce(
        QStringLiteral("no-announce"),
        QStringLiteral("Start silent: no announcement until the \"announce\" command."));
    parser.addOptions({link, tickets, display, noDisplays, noController, version, name, baud, pace,
                       announce, noAnnounce});
    parser.process(app);

    // Any field not set below keeps the default from the TSimConfig definition.
    TSimConfig config;
    config.ticketsDir = parser.value(tickets);
    config.controller = !parser.isSet(noController);
    config.pace = parser.isSet(pace);
    config.announceAtStart = !parser.isSet(noAnnounce);
    if (parser.isSet(baud)) {
        bool ok = false;
        // A non-numeric value fails toInt and is rejected, as is "--baud 0", because ByteTimeMs
        // divides by the baud rate.
        config.baud = parser.value(baud).toInt(&ok);
        if (!ok || config.baud <= 0) {
            std::fprintf(stderr, "lobrana-devsim: --baud needs a positive number\n");
            return 2;
        }
    }
    if (parser.isSet(name))
        config.name = parser.value(name);
    if (parser.isSet(version)) {
        // "2" sets only the major number: ok2 starts true and the minor keeps its default. "2.x"
        // fails, and "2.3.4" ignores the third part. Both numbers must fit in 0..255 because the
        // announcement sends each one as a single byte.
        const QStringList parts = parser.value(version).split(u'.');
        bool ok1 = false;
        bool ok2 = parts.size() < 2;
        config.versionMajor = parts.value(0).toInt(&ok1);
        if (parts.size() >= 2)
            config.versionMinor = parts[1].toInt(&ok2);
        if (!ok1 || !ok2 || config.versionMajor < 0 || config.versionMajor > 255 ||
            config.versionMinor < 0 || config.versionMinor > 255) {
            std::fprintf(stderr, "lobrana-devsim: --sw-version needs MAJOR.MINOR (0..255)\n");
            return 2;
        }
    }
    // Any --display replaces the default list instead of adding to it, so "--display 3" gives just
    // display 3. With both --no-displays and --display, only the displays that are named remain.
    if (parser.isSet(noDisplays) || parser.isSet(display))
        config.displays.clear();
    // "3:4" gives address 3 with 4 rows, while "3" keeps the row default of TDisplayConfig. A
    // repeated address is listed twice in the ready event, but the simulator's map keeps only the
    // last one.
    for (const QString& value : parser.values(display)) {
        const QStringList parts = value.split(u':');
        bool ok1 = false;
        bool ok2 = parts.size() < 2;
        TDisplayConfig d;
        // split always returns at least one part, so parts[0] exists; an empty value fails toInt.
        d.address = parts[0].toInt(&ok1);
        if (parts.size() >= 2)
            d.rows = parts[1].toInt(&ok2);
        // The 1..5 row limit matches the display model, which keeps 15 digit codes at 3 per row.
        if (!ok1 || !ok2 || d.address < 1 || d.address > 255 || d.rows < 1 || d.rows > 5) {
            std::fprintf(stderr,
                         "lobrana-devsim: --display needs ADDRESS (1..255)[:ROWS (1..5)]\n");
            return 2;
        }
        config.displays.append(d);
    }

    // The TSimRunner constructor throws std::runtime_error if openpty or pipe2 fails; the handler
    // below turns that into exit code 1.
    try {
        // Each event is written as one line of compact JSON. The callback runs on the thread that
        // calls Run, which here is the main thread.
        TSimRunner runner(config, [](const QJsonObject& event) {
            PrintLine(QJsonDocument(event).toJson(QJsonDocument::Compact));
        });
        // The link path, if one is given, replaces the device path in the first output line. The
        // ready event keeps the real pseudo-terminal under "device".
        QString path = runner.DevicePath();
        if (parser.isSet(link)) {
            QString error;
            // MakeLink replaces an existing symlink but refuses to overwrite a regular file.
            if (!runner.MakeLink(parser.value(link), &error)) {
                std::fprintf(stderr, "lobrana-devsim: %s\n", qPrintable(error));
                return 1;
            }
            path = parser.value(link);
        }
        // The first line is the bare path, so a script can open the line before it parses any
        // JSON. The ready event follows.
        PrintLine(path.toLocal8Bit());
        QJsonArray displays;
        for (const TDisplayConfig& d : std::as_const(config.displays))
            displays.append(
                QJsonObject{{QStringLiteral("addr"), d.address}, {QStringLiteral("rows"), d.rows}});
        PrintLine(QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("ready")},
                                            {QStringLiteral("path"), path},
                                            {QStringLiteral("device"), runner.DevicePath()},
                                            {QStringLiteral("controller"), config.controller},
                                            {QStringLiteral("displays"), displays},
                                            {QStringLiteral("baud"), config.baud},
                                            {QStringLiteral("pace"), config.pace}})
                      .toJson(QJsonDocument::Compact));
        // The signal handlers are installed only after g_runner points at a live runner.
        g_runner = &runner;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // A write to standard output after its reader has gone then returns an error instead of
        // killing the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Returns after a "quit" command, SIGINT or SIGTERM, or a ppoll failure. g_runner is
        // cleared before the runner is destroyed at the end of this scope.
        const int rc = runner.Run(STDIN_FILENO);
        g_runner = nullptr;
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lobrana-devsim: %s\n", e.what());
        return 1;
    }
}
