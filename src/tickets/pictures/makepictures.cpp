// lobrana-ticketpictures: writes the sample pictures that ship for ticket layouts.
//   lobrana-ticketpictures <source folder> <output folder>
// Every "<name>.svg" of the source folder is drawn at its own size on white paper and written
// as "<name>.bmp", a two-colour Windows bitmap (index 0 black, index 1 white), exactly as a
// layout's picture element reduces it. The output folder holds no other bitmaps afterwards.

#include "tickets/ticketelements.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "lobrana-ticketpictures: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return Fail(u"usage: lobrana-ticketpictures <source folder> <output folder>"_s);
    const QDir source(args[1]);
    const QStringList drawings = source.entryList({u"*.svg"_s}, QDir::Files, QDir::Name);
    if (drawings.isEmpty())
        return Fail(u"no drawings in "_s + source.path());

    QDir out(args[2]);
    if (!out.mkpath(u"."_s))
        return Fail(u"cannot create "_s + out.path());
    for (const QString& old : out.entryList({u"*.bmp"_s}, QDir::Files))
        out.remove(old);
    for (const QString& drawing : drawings) {
        QSvgRenderer renderer(source.filePath(drawing));
        const QSize size = renderer.defaultSize();
        if (!renderer.isValid() || size.isEmpty() || size.width() > DesignWidth ||
            size.height() > DesignHeight)
            return Fail(u"cannot draw %1 on a ticket"_s.arg(drawing));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString target = out.filePath(QFileInfo(drawing).completeBaseName() + u".bmp"_s);
        if (!MakeMonoImage(picture).save(target, "BMP"))
            return Fail(u"cannot write "_s + target);
    }
    std::printf("%lld ticket pictures written\n", static_cast<long long>(drawings.size()));
    return 0;
}
