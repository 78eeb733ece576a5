/*
 * Builds, reads and writes ticket layouts kept in the store as numbered element subkeys of one
 * key. CreateLayout lists the subkeys, turns each into a TMyElement through ReadElement and hands
 * it to a sink, or runs a default builder when there are none; ReadLayout collects what the sink
 * receives into a TLayoutRead. WriteLayout first checks every element against the canvas, then
 * replaces the subkeys inside a TStoreBatch. TTicketsRepository keeps named layouts under one root
 * key and goes through the same read and write path.
 */
#include "tickets/ticketlayout.h"

#include "engine/helpers.h"
#include "store/registry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One label of a default layout. Size is a stored font size at ReferenceDpi, which the label reads
// back as the same point size.
struct TDefaultText {
    int Kind;
    const char16_t* First;
    const char16_t* Last;
    const char16_t* Font;
    int Size;
    bool Bold;
    int Top;
    int Left;
};

// The labels get the constructor's default dpi and are never italic; count must not exceed the
// array's length.
void Build(const TDefaultText* texts, int count, const TElementSink& sink) {
    for (int i = 0; i < count; ++i) {
        const TDefaultText& t = texts[i];
        sink(std::make_unique<TMyLabel>(QString::fromUtf16(t.Font), t.Size, t.Bold, false,
                                        QString::fromUtf16(t.First), QString::fromUtf16(t.Last),
                                        t.Top, t.Left, t.Kind));
    }
}

} // namespace

void BuildTicketLayout(const TElementSink& onElementCreated) {
    // Kind column: 0 fixed text, 1 arrival, 2 position, 4 number.
    static const TDefaultText texts[] = {
        {0, u"Vítejte v naší lobraně", u"", u"Arial", 18, true, 0, 22},
        {1, u"Příchod", u"", u"Arial", 13, true, 40, 39},
        {2, u"Jste", u"ve frontě", u"Arial", 13, true, 60, 71},
        {4, u"", u"", u"Out Line", 107, true, 90, 1},
        {0, u"Vstupte po vyvolání čísla", u"", u"Arial", 16, true, 250, 18},
    };
    Build(texts, 5, onElementCreated);
}

void BuildDenyLayout(const TElementSink& onElementCreated) {
    static const TDefaultText texts[] = {
        {0, u"Dnes vás již bohužel", u"", u"Arial", 22, true, 0, 1},
        {0, u"nestihneme ošetřit.", u"", u"Arial", 22, true, 40, 10},
        {0, u"Přijďte jiný pracovní den", u"", u"Arial", 18, false, 90, 14},
        {0, u"v ordinační hodiny.", u"", u"Arial", 18, true, 120, 42},
        {0, u"Děkujeme za pochopení", u"", u"Arial", 16, true, 160, 23},
    };
    Build(texts, 5, onElementCreated);
}

QString ElementKeyName(int index) {
    // Padded to three digits but never cut: 7 gives "007", 1000 gives "1000".
    return QString::number(index).rightJustified(3, u'0');
}

bool WriteElement(const QString& keyPath, const TMyElement& element) {
    TRegistry reg;
    return reg.OpenKey(keyPath, true) && element.Write(reg);
}

std::unique_ptr<TMyElement> ReadElement(const QString& keyPath, int dpi, QString* error) {
    TRegistry reg;
    // A missing key is not an error: null comes back with `error` untouched.
    if (!reg.OpenKey(keyPath, false))
        return nullptr;
    const TValueType type = reg.GetDataType(u"Type"_s);
    if (type != TValueType::Integer && type != TValueType::Bool) {
        *error = keyPath + u": the value \"Type\" is missing"_s;
        return nullptr;
    }
    // The same unsigned reading FromKey uses: 0..5 is text, while the -1 that TMyImage::Write
    // stores becomes 4294967295, a picture.
    if (quint32(reg.ReadInteger(u"Type"_s)) < TMyLabel::KindCount)
        return TMyLabel::FromKey(reg, dpi, error);
    const QString file = reg.ReadString(u"File"_s);
    // On the canvas, and no larger than it; 0 or less keeps the picture's natural size.
    const auto size = [&](const QString& name, int most) {
        // Only capped from above: 0 or a negative value passes unchanged and means the natural
        // size.
        return std::min(reg.ReadInteger(name), most);
    };
    auto image =
        std::make_unique<TMyImage>(size(u"Width"_s, DesignWidth), size(u"Height"_s, DesignHeight),
                                   std::clamp(reg.ReadInteger(u"Top"_s), 0, DesignHeight),
                                   std::clamp(reg.ReadInteger(u"Left"_s), 0, DesignWidth), file);
    // The element is still returned, so callers must look at it as well as at `error`.
    if (!image->IsLoaded())
        *error = keyPath + u": the picture \"%1\" cannot be loaded"_s.arg(image->FileName);
    return image;
}

bool CreateLayout(const QString& keyPath, TLayoutBuilder defaultLayout, int dpi,
                  const TElementSink& onElementCreated, QStringList* problems,
                  QStringList* unreadable) {
    TRegistry reg;
    // Opening with creation makes a missing key exist empty; both that and a failed open lead to
    // the default layout.
    const QStringList names = reg.OpenKey(keyPath, true) ? reg.GetKeyNames() : QStringList();
    if (names.isEmpty()) {
        if (defaultLayout)
            defaultLayout(onElementCreated);
        // True also without a builder, when nothing is handed on.
        return true;
    }
    for (const QString& name : names) {
        QString error;
        std::unique_ptr<TMyElement> element = ReadElement(keyPath + u'\\' + name, dpi, &error);
        if (!error.isEmpty())
            problems->append(error);
        // Only a key that gave no element and an error counts as unreadable; a picture without its
        // file gave both an element and an error.
        if (!element && !error.isEmpty() && unreadable)
            unreadable->append(name);
        // A picture whose file is missing comes along (drawn as nothing, shown as a frame), so
        // that a layout saved meanwhile keeps it.
        if (element)
            onElementCreated(std::move(element));
    }
    // False as soon as there were subkeys, even when none of them could be read.
    return false;
}

TLayoutRead ReadLayout(const QString& keyPath, TLayoutBuilder defaultLayout, int dpi) {
    TLayoutRead read;
    // Key names of unreadable elements are not collected here.
    read.IsDefault = CreateLayout(
        keyPath, defaultLayout, dpi,
        [&](std::unique_ptr<TMyElement> e) { read.Elements.push_back(std::move(e)); },
        &read.Problems);
    return read;
}

TElementRefs Refs(const TElementList& elements) {
    TElementRefs refs;
    refs.reserve(elements.size());
    for (const auto& e : elements)
        refs.push_back(e.get());
    return refs;
}

QList<int> ElementsOutsideCanvas(const TElementRefs& elements) {
    QList<int> outside;
    for (int i = 0; i < int(elements.size()); ++i) {
        const TMyElement& e = *elements[size_t(i)];
        // Width and Height of a text come from its font: a label at Left 200 with a 100-pixel
        // caption reaches 300 and is listed.
        if (e.Left + e.Width() > DesignWidth || e.Top + e.Height() > DesignHeight || e.Left < 0 ||
            e.Top < 0)
            outside.append(i);
    }
    return outside;
}

bool WriteLayout(const QString& keyPath, const TElementRefs& elements, QList<int>* outside) {
    *outside = ElementsOutsideCanvas(elements);
    // Checked before the store is touched, so a refused save leaves the stored layout as it was.
    if (!outside->isEmpty())
        return false;
    TStoreBatch batch;
    TRegistry reg;
    if (!reg.OpenKey(keyPath, true))
        return false;
    // Old subkeys go first, so saving fewer elements than are stored leaves no stale ones behind.
    ClearSubkeys(reg);
    bool written = true;
    for (int i = 0; i < int(elements.size()); ++i)
        written =
            WriteElement(keyPath + u'\\' + ElementKeyName(i), *elements[size_t(i)]) && written;
    // The result of ending the batch counts as well as the element writes.
    return batch.End() && written;
}

namespace TTicketsRepository {

QString KeyPath(const QString& name) {
    // An empty name gives the repository's root key itself, whose subkeys Names lists.
    return name.isEmpty() ? RootKeyPath(1) : RootKeyPath(1) + u'\\' + name;
}

QStringList Names() {
    TRegistry reg;
    return reg.OpenKey(KeyPath(), false) ? reg.GetKeyNames() : QStringList();
}

bool IsValidName(const QString& name) {
    // KeyPath joins levels with '\\', so a name holding one would add a level; a name of blanks
    // only is refused too.
    return !name.trimmed().isEmpty() && !name.contains(u'\\') && !name.contains(u'/');
}

bool Save(const QString& name, const TElementRefs& elements, QList<int>* outside) {
    if (!IsValidName(name)) {
        // Cleared so a caller does not read indices left by an earlier save.
        outside->clear();
        return false;
    }
    return WriteLayout(KeyPath(name), elements, outside);
}

TLayoutRead Load(const QString& name, TLayoutBuilder defaultLayout, int dpi) {
    return ReadLayout(KeyPath(name), defaultLayout, dpi);
}

bool Remove(const QString& name) {
    if (!IsValidName(name))
        return false;
    TRegistry reg;
    if (!reg.OpenKey(KeyPath(name), false))
        return false;
    // The element subkeys are removed before the key itself is deleted by its path.
    ClearSubkeys(reg);
    reg.CloseKey();
    return reg.DeleteKey(KeyPath(name));
}

} // namespace TTicketsRepository
