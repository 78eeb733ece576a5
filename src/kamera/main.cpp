// kamera: the capture program. Keeps a preview of a video device and saves a photo whenever the
// main program asks over the program message bus.

#include "kamera/captureform.h"
#include "kamera/fkeypanel.h"
#include "kamera/testpatternsource.h"
#include "kamera/v4l2source.h"
#include "link/messagebus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    // The photos of the patients are the program's user's alone.
    ::umask(077);
    QApplication app(argc, argv);
    app.setApplicationName(u"Kamera"_s);
    app.setApplicationDisplayName(u"Kamera"_s);
    app.setApplicationVersion(QStringLiteral(LOBRANA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Kamera: photos of the waiting room's candidates"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption folderOption(
        u"folder"_s, u"The photo folder: kamera.ini and the photos (default: the program's)."_s,
        u"dir"_s);
    const QCommandLineOption sourceOption(
        u"source"_s, u"The video source: v4l2 (the system's cameras) or test (a test pattern)."_s,
        u"kind"_s, u"v4l2"_s);
    parser.addOption(folderOption);
    parser.addOption(sourceOption);
    parser.process(app);
    const QString kind = parser.value(sourceOption);
    if (kind != u"v4l2"_s && kind != u"test"_s) {
        std::fprintf(stderr, "kamera: unknown source \"%s\" (v4l2 or test)\n", qPrintable(kind));
        return 2;
    }
    const QString folder = QDir(parser.isSet(folderOption) ? parser.value(folderOption)
                                                           : QCoreApplication::applicationDirPath())
                               .absolutePath();
    QDir().mkpath(folder);

    // One Kamera per photo folder: a second start brings the first one up and ends.
    TMessageBus bus;
    if (!bus.Register())
        std::fprintf(stderr, "kamera: no program message bus; the main program cannot reach it\n");
    const QString name = u"kamera:"_s + QDir(folder).canonicalPath();
    if (const quint32 running = bus.FindAnnounced(name);
        running && bus.Send(running, ProgramMessage::Request(ProgramMessage::ShowCapture)))
        return 0;
    bus.Announce(name);

    TKeyboardHook hook;
    std::unique_ptr<TFrameSource> source;
    if (kind == u"test"_s)
        source = std::make_unique<TTestPatternSource>();
    else
        source = std::make_unique<TV4l2Source>();
    TCapture_Form form(source.get(), &bus, folder);
    form.Start();
    return app.exec();
}
