#pragma once

#include "tickets/ticketelements.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A stored ticket layout: the subkeys "000", "001", ... of one key (a layout node's key or an
// entry of the repository), one element each. A key without element subkeys stands for the
// default layout of its node.

using TElementList = std::vector<std::unique_ptr<TMyElement>>;
// Elements owned elsewhere (the designer's), in layout order.
using TElementRefs = std::vector<const TMyElement*>;
TElementRefs Refs(const TElementList& elements);
// Receives each element as it is created; the receiver keeps or drops it.
using TElementSink = std::function<void(std::unique_ptr<TMyElement>)>;
using TLayoutBuilder = void (*)(const TElementSink& onElementCreated);

// The default layouts: the ticket and the refusal, five text elements each.
void BuildTicketLayout(const TElementSink& onElementCreated);
void BuildDenyLayout(const TElementSink& onElementCreated);

// "000", "001", ..., "999", "1000".
QString ElementKeyName(int index);

// Opens (creating) the element key and writes the element's values.
bool WriteElement(const QString& keyPath, const TMyElement& element);
// One element key: none without an error when the key is missing; none with `error` set when
// it cannot be read. A picture whose file cannot be loaded comes back all the same (check
// IsLoaded); "Type" decides: 0..5 a text element, anything else (read unsigned) a picture.
std::unique_ptr<TMyElement> ReadElement(const QString& keyPath, int dpi, QString* error);

// Creates the elements under the key one at a time, in the order the store lists them (the
// default builder's when there are none), and hands each to onElementCreated. Elements that
// cannot be read are skipped, described in `problems` and their key names listed in
// `unreadable` when given; a picture whose file cannot be loaded is described in `problems`
// too and still handed on. Positions and sizes are kept on the canvas as they are read. True
// when the default layout was built.
bool CreateLayout(const QString& keyPath, TLayoutBuilder defaultLayout, int dpi,
                  const TElementSink& onElementCreated, QStringList* problems,
                  QStringList* unreadable = nullptr);

struct TLayoutRead {
    TElementList Elements;
    QStringList Problems; // elements that could not be read, skipped
    bool IsDefault = false;
};
TLayoutRead ReadLayout(const QString& keyPath, TLayoutBuilder defaultLayout,
                       int dpi = ReferenceDpi);

// The indices of the elements that leave the design canvas.
QList<int> ElementsOutsideCanvas(const TElementRefs& elements);
// The save: refused (false, the old layout kept) when an element leaves the canvas, with
// `outside` naming them; else the key's element subkeys are replaced by the elements in order.
bool WriteLayout(const QString& keyPath, const TElementRefs& elements, QList<int>* outside);
inline bool WriteLayout(const QString& keyPath, const TElementList& elements, QList<int>* outside) {
    return WriteLayout(keyPath, Refs(elements), outside);
}

// The saved layouts under "\Tickets Repository", by the names users gave them.
namespace TTicketsRepository {

QString KeyPath(const QString& name = {});
QStringList Names();
// A name is not empty and holds no '\' or '/'.
bool IsValidName(const QString& name);
// As WriteLayout; false also for an invalid name.
bool Save(const QString& name, const TElementRefs& elements, QList<int>* outside);
inline bool Save(const QString& name, const TElementList& elements, QList<int>* outside) {
    return Save(name, Refs(elements), outside);
}
// An entry without elements loads as the default layout given.
TLayoutRead Load(const QString& name, TLayoutBuilder defaultLayout, int dpi = ReferenceDpi);
bool Remove(const QString& name);

} // namespace TTicketsRepository
