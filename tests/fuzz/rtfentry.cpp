// The fuzz entry for the manual pages' RTF reader: any bytes are read into a document that the
// writer writes and the reader reads back equal, also through the editor's text document.

#include "fuzzentry.h"

#include "manual/rtf.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "lobrana-fuzz-rtf";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    EnsureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Rtf::TDocument document = Rtf::Parse(bytes);
    Check(!document.Paragraphs.isEmpty());
    for (const Rtf::TParagraph& p : document.Paragraphs)
        for (const Rtf::TRun& r : p.Runs)
            Check(!r.Text.isEmpty());
    const QByteArray written = Rtf::Compose(document);
    Check(Rtf::Parse(written) == document);
    QTextDocument shown;
    Rtf::ToTextDocument(document, &shown);
    Check(Rtf::FromTextDocument(shown) == document);
    Check(Rtf::Write(shown) == written);
    return 0;
}
