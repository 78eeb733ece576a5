// lobrana-manualpages: writes the manual pages that ship with the program.
//   lobrana-manualpages <source folder> <output folder>
// The source folder holds pages.txt and the SVG drawings it names. In pages.txt a line
// "= name" begins a topic, "- a.svg b.svg" begins its next page whose picture is those drawings
// laid over each other, "! text" is the page's heading and any other line a paragraph; blank
// lines and lines beginning with "#" are skipped. Each page becomes "<topic>.<n>.rtf" and
// "<topic>.<n>.jpg" in the output folder, which holds nothing else afterwards.

#include "manual/rtf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int HeadingHalfPoints = 32;
constexpr int TextHalfPoints = 28;
const QSize PictureSize(720, 540);

struct TPage {
    QString Topic;
    int Number = 0;
    QStringList Layers;
    Rtf::TDocument Text;
};

int Fail(const QString& message) {
    std::fprintf(stderr, "lobrana-manualpages: %s\n", qPrintable(message));
    return 1;
}

void AddParagraph(TPage& page, const QString& text, bool heading) {
    Rtf::TParagraph paragraph;
    Rtf::TRun run;
    run.Text = text;
    run.Bold = heading;
    run.HalfPoints = heading ? HeadingHalfPoints : TextHalfPoints;
    paragraph.Append(run);
    if (page.Text.Paragraphs.size() == 1 && page.Text.Paragraphs.first().Runs.isEmpty())
        page.Text.Paragraphs.clear();
    page.Text.Paragraphs.append(paragraph);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return Fail(u"usage: lobrana-manualpages <source folder> <output folder>"_s);
    const QDir source(args[1]);
    QFile list(source.filePath(u"pages.txt"_s));
    if (!list.open(QIODevice::ReadOnly))
        return Fail(u"cannot read "_s + list.fileName());

    QList<TPage> pages;
    QString topic;
    int lineNumber = 0;
    for (const QString& raw : QString::fromUtf8(list.readAll()).split(u'\n')) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"= "_s)) {
            topic = line.mid(2).trimmed();
        } else if (line.startsWith(u"- "_s)) {
            if (topic.isEmpty())
                return Fail(u"line %1: a page before any topic"_s.arg(lineNumber));
            TPage page;
            page.Topic = topic;
            page.Number =
                (!pages.isEmpty() && pages.last().Topic == topic) ? pages.last().Number + 1 : 1;
            page.Layers = line.mid(2).split(u' ', Qt::SkipEmptyParts);
            pages.append(page);
        } else if (pages.isEmpty() || pages.last().Topic != topic) {
            return Fail(u"line %1: text outside a page"_s.arg(lineNumber));
        } else {
            const bool heading = line.startsWith(u"! "_s);
            AddParagraph(pages.last(), heading ? line.mid(2) : line, heading);
        }
    }

    QDir out(args[2]);
    if (!out.mkpath(u"."_s))
        return Fail(u"cannot create "_s + out.path());
    for (const QString& old : out.entryList({u"*.rtf"_s, u"*.jpg"_s}, QDir::Files))
        out.remove(old);
    for (const TPage& page : pages) {
        const QString stem = out.filePath(u"%1.%2"_s.arg(page.Topic).arg(page.Number));
        QImage picture(PictureSize, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QString& layer : page.Layers) {
            QSvgRenderer renderer(source.filePath(layer));
            if (!renderer.isValid())
                return Fail(
                    u"%1 page %2: cannot draw %3"_s.arg(page.Topic).arg(page.Number).arg(layer));
            renderer.render(&painter);
        }
        painter.end();
        if (!WriteFile(stem + u".rtf"_s, Rtf::Compose(page.Text)) ||
            !picture.save(stem + u".jpg"_s, "JPG", 90))
            return Fail(u"cannot write "_s + stem);
    }
    std::printf("%lld manual pages written\n", static_cast<long long>(pages.size()));
    return 0;
}
