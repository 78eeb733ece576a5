// The configuration backup reader under the fuzz drivers (fuzz_replay.cpp, fuzz_libfuzzer.cpp):
// the input is imported as a backup text into an empty store. A refused text changes nothing
// and says why; an accepted one exports, imports again and exports to the same text.

#include "fuzzentry.h"

#include "store/registry.h"
#include "store/regtext.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

QByteArray ExportAll(TConfigStore& store, const QString& root) {
    QByteArray text;
    Check(RegText::Export(store, root, {}, text));
    return text;
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString root = u"\\Software\\Vantrel\\Waiting room"_s;
    TConfigStore store(u":memory:"_s);
    Check(store.IsOpen());
    Check(store.CreateKey(root + u"\\Connect"_s) != 0);
    const QByteArray before = ExportAll(store, root);

    QString error;
    if (!RegText::Import(store, root, text, &error)) {
        Check(!error.isEmpty());
        Check(ExportAll(store, root) == before);
        return 0;
    }
    const QByteArray first = ExportAll(store, root);
    Check(RegText::Import(store, root, first, &error));
    Check(ExportAll(store, root) == first);
    return 0;
}
