/*
 * Implements the setup-tree node, which mirrors one key of the configuration store. Create builds
 * a node and calls Attach. Attach picks the node's key, enters it into the tree through
 * TSetupTree::InsertNode, loads the children of a container and then calls Load through Reload. A
 * container keeps a sorted list of its child key names. A new numbered child takes "highest + 1"
 * or the lowest free number, and a stored key above HighestChildNumber is moved to a free number
 * in one store transaction before its child is built. PendingKey hands a key from the parent to
 * the child being constructed, because a child class function receives only the tree and the
 * parent.
 */
#include "engine/setupnode.h"

#include "engine/helpers.h"
#include "engine/setuptree.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Only non-empty strings of ASCII digits count: "012" does, "12a" and "" do not.
bool IsNumericKey(const QString& key) {
    return !key.isEmpty() &&
           std::all_of(key.begin(), key.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void InsertSorted(QStringList& list, const QString& key) {
    // lower_bound keeps the list sorted; an equal key is inserted a second time rather than
    // merged, so callers check contains first where that matters.
    list.insert(std::lower_bound(list.begin(), list.end(), key), key);
}

// Copies the values first, then each subkey recursively; the first failed read or write returns
// false so the caller can roll the whole transaction back.
bool CopyKey(TConfigStore& store, const QString& from, const QString& to) {
    const qint64 source = store.FindKey(from);
    const qint64 target = store.CreateKey(to);
    if (!source || !target)
        return false;
    for (const TRegValue& v : store.Values(source))
        if (!store.WriteValue(target, v.Name, v.Type, v.Data))
            return false;
    for (const QString& name : store.SubkeyNames(source))
        if (!CopyKey(store, from + u'\\' + name, to + u'\\' + name))
            return false;
    return true;
}

// Moves a key with its values and subkeys to a new path, in one transaction.
bool MoveKey(const QString& from, const QString& to) {
    TConfigStore& store = TConfigStore::Hive(THive::Machine);
    if (!store.Begin())
        return false;
    // The source is deleted only after the complete copy succeeded; any failure rolls back the
    // transaction instead of committing it.
    if (CopyKey(store, from, to) && store.DeleteKey(from))
        return store.Commit();
    store.Rollback();
    return false;
}

} // namespace

TSetupNode::TSetupNode(TSetupTree* tree, TSetupNode* parent) : Parent(parent), TreePtr(tree) {}

TSetupNode::~TSetupNode() {
    // Children go first, last one first, as tree items are deleted.
    while (!ChildList.empty())
        ChildList.pop_back();
}

void TSetupNode::SetActive(bool active) {
    // The picture is switched before Active is stored; ShowImage notifies observers only when the
    // shown picture actually changes.
    ShowImage(active ? ImageIndex : InactiveImageIndex);
    Active = active;
}

bool TSetupNode::CanDelete() const {
    return Editable && Kind != FixedNode;
}

bool TSetupNode::IsEmpty() const {
    // A node whose child list was never loaded (not a container) counts as empty, as does a loaded
    // list with no keys.
    return !ChildKeys || ChildKeys->isEmpty();
}

void TSetupNode::Load(TRegistry&) {}

void TSetupNode::Tick() {
    ++Ticks;
    // By index: a child's tick may remove nodes.
    for (size_t i = 0; i < ChildList.size(); ++i)
        ChildList[i]->Tick();
}

QString TSetupNode::KeyPath() const {
    // The path is built recursively up to root key 0; a parent path P and KeyName "003" give
    // "P\003".
    QString base = Parent ? Parent->KeyPath() : RootKeyPath(0);
    return base + u'\\' + KeyName;
}

bool TSetupNode::OpenKey(TRegistry& reg) const {
    return reg.OpenKey(KeyPath(), true);
}

void TSetupNode::Reload() {
    TRegistry reg;
    if (OpenKey(reg))
        Load(reg);
}

QString TSetupNode::NextChildKey() const {
    // Example: keys 001, 002 and 005 give highest 5, which is below 999, so the next number is 6.
    // If 999 is taken, the lowest gap (3 here) is used; with no gap at all it falls back to
    // highest + 1.
    int highest = 0;
    if (ChildKeys)
        for (const QString& key : *ChildKeys)
            if (IsNumericKey(key))
                highest = std::max(highest, key.toInt());
    if (highest < HighestChildNumber)
        return PadNumber3(highest + 1);
    const int free = LowestFreeNumber();
    return free > 0 ? PadNumber3(free) : PadNumber3(highest + 1);
}

int TSetupNode::LowestFreeNumber() const {
    // Each candidate number rescans every key, so the cost grows with numbers tried times keys
    // held.
    for (int n = 1; n <= HighestChildNumber; ++n) {
        const bool taken =
            ChildKeys && std::any_of(ChildKeys->begin(), ChildKeys->end(), [n](const QString& key) {
                return IsNumericKey(key) && key.toInt() == n;
            });
        if (!taken)
            return n;
    }
    return 0;
}

void TSetupNode::RenumberHighKeys() {
    // Iterates a copy because the loop removes and inserts entries of ChildKeys; LoadChildren sets
    // ChildKeys before calling this.
    const QStringList keys = *ChildKeys;
    for (const QString& key : keys) {
        if (!IsNumericKey(key) || key.toInt() <= HighestChildNumber)
            continue;
        const int free = LowestFreeNumber();
        const QString target = PadNumber3(free);
        // When no number is free or the move fails, the key stays in the store but is dropped from
        // the list, so no child is built for it.
        if (free == 0 || !MoveKey(KeyPath() + u'\\' + key, KeyPath() + u'\\' + target)) {
            qWarning("Lobrana: key %s of %s is above %d and cannot be renumbered; left out",
                     qPrintable(key), qPrintable(KeyPath()), HighestChildNumber);
            ChildKeys->removeAll(key);
            continue;
        }
        qWarning("Lobrana: key %s of %s is above %d; loaded as %s", qPrintable(key),
                 qPrintable(KeyPath()), HighestChildNumber, qPrintable(target));
        ChildKeys->removeAll(key);
        InsertSorted(*ChildKeys, target);
        // The subclass learns the old and new key before any child loads, so it can move its own
        // files along with the key.
        ChildKeyAssigned(target, key);
    }
}

TSetupNode* TSetupNode::AddChildWithValues(const QString& key,
                                           const std::function<void(TRegistry&)>& writeValues) {
    // Only a loaded container that has a child class can take a child.
    if (!ChildKeys || !ChildClass)
        return nullptr;
    {
        // This TRegistry belongs to the inner scope and ends before the child is constructed; the
        // child's Attach then reads the values written here.
        TRegistry reg;
        if (!reg.OpenKey(KeyPath() + u'\\' + key, true))
            return nullptr;
        writeValues(reg);
    }
    if (!ChildKeys->contains(key))
        InsertSorted(*ChildKeys, key);
    // The child's Attach consumes PendingKey and clears it; the clear afterwards covers a child
    // class that did not consume it.
    PendingKey = key;
    TSetupNode* node = ChildClass(TreePtr, this);
    PendingKey.clear();
    return node;
}

void TSetupNode::Attach() {
    // ShownImage is set before InsertNode, so observers first see the normal picture.
    ShownImage = ImageIndex;
    TreePtr->InsertNode(this);
    // Only editable nodes under a loaded container get a numbered key; other nodes keep the
    // KeyName their constructor set.
    if (Parent && Parent->ChildKeys && Editable) {
        if (!Parent->PendingKey.isEmpty()) {
            KeyName = Parent->PendingKey;
            Parent->PendingKey.clear();
            TRegistry reg;
            // A child loaded from the store takes its caption from the stored "Name", or none when
            // the key cannot be opened.
            Caption = reg.OpenKey(KeyPath(), false) ? reg.ReadString(u"Name"_s) : QString();
        } else {
            // A brand-new child takes the next key, reports it with an empty previous key, appends
            // the key to its caption (a caption "X" becomes "X 003") and stores that as "Name".
            KeyName = Parent->NextChildKey();
            InsertSorted(*Parent->ChildKeys, KeyName);
            Parent->ChildKeyAssigned(KeyName, {});
            Caption = Caption + u' ' + KeyName;
            TRegistry reg;
            if (reg.OpenKey(KeyPath(), true))
                reg.WriteString(u"Name"_s, Caption);
        }
    }
    // Children load before Reload, so the node's Load already sees them.
    if (Kind == Container)
        LoadChildren();
    NotifyChanged();
    Reload();
}

void TSetupNode::LoadChildren() {
    // Starts from an empty list even when the key cannot be opened, so IsEmpty then reports true.
    ChildKeys = QStringList();
    TRegistry reg;
    if (reg.OpenKey(KeyPath(), false)) {
        *ChildKeys = reg.GetKeyNames();
        std::sort(ChildKeys->begin(), ChildKeys->end());
    }
    RenumberHighKeys();
    if (!ChildClass)
        return;
    // Iterates a copy, since constructing children may change ChildKeys.
    const QStringList keys = *ChildKeys;
    for (const QString& key : keys) {
        PendingKey = key;
        TSetupNode* child = ChildClass(TreePtr, this);
        // A child class that is not numbered leaves the pending name: drop it.
        if (!PendingKey.isEmpty() && child)
            PendingKey.clear();
    }
}

TSetupNode* TSetupNode::AddNode() {
    // Add on a numbered item creates a sibling through its container, matching the way CanAdd
    // judges it.
    if (Kind == NumberedItem && Parent)
        return Parent->AddNode();
    if (!ChildClass)
        return nullptr;
    // A cleared PendingKey makes the new child's Attach choose its own key with NextChildKey.
    PendingKey.clear();
    return ChildClass(TreePtr, this);
}

void TSetupNode::ShowImage(int index) {
    if (ShownImage != index) {
        ShownImage = index;
        NotifyChanged();
    }
}

void TSetupNode::RemoveChild(TSetupNode* child) {
    // Acts only on a direct child; the child's key tree is deleted along with the node.
    if (child && child->Parent == this)
        TreePtr->RemoveNode(child, true);
}

void TSetupNode::Rename(const QString& text) {
    if (!Editable)
        return;
    Caption = text;
    NotifyChanged();
    // A rename sends "*pX" to the engine, the same command sent after the tree starts.
    TreePtr->SendToEngine("*pX");
}

int TSetupNode::Number() const {
    if (Kind != NumberedItem)
        return -1;
    bool ok = false;
    // A non-numeric key, or any node that is not a numbered item, gives -1.
    int n = KeyName.toInt(&ok);
    return ok ? n : -1;
}

int TSetupNode::Mask() const {
    // Key "003" gives mask 8; key "010" or a non-numeric key gives mask 0.
    int n = Number();
    // A mask travels as three digits: a number above 9 has none.
    return n < 0 || n > HighestMaskNumber ? 0 : Power(2, n);
}

QString TSetupNode::MaskText() const {
    return PadNumber3(Mask());
}

QString TSetupNode::KeyText() const {
    return Kind == NumberedItem ? KeyName : QString();
}

bool TSetupNode::CanAdd() const {
    if (Kind == FixedNode)
        return false;
    // A numbered item is judged by its container, since Add on it adds a sibling.
    const TSetupNode* container = (Kind == NumberedItem && Parent) ? Parent : this;
    if (!container->ChildClass)
        return false;
    // The limit counts stored keys, not built children.
    qsizetype count = container->ChildKeys ? container->ChildKeys->size() : 0;
    return count < container->MaxChildren;
}

QString TSetupNode::AddCaption() const {
    return CanAdd() ? u"Přidat "_s + AddText : u"Přidat"_s;
}

QString TSetupNode::DeleteCaption() const {
    if (!CanDelete())
        return u"Odstranit"_s;
    // Without its own DeleteText the Add text is used, e.g. "Odstranit " followed by the Add text.
    return u"Odstranit "_s + (DeleteText.isEmpty() ? AddText : DeleteText);
}

TSetupNode* TSetupNode::Child(int row) const {
    return row >= 0 && row < ChildCount() ? ChildList[size_t(row)].get() : nullptr;
}

int TSetupNode::Row() const {
    // A top-level node is searched in the tree's Top list; -1 means the node is not in the tree.
    const auto& siblings = Parent ? Parent->ChildList : TreePtr->Top;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

TSetupNode* TSetupNode::FindChild(const QString& className) const {
    for (const auto& c : ChildList)
        if (c->ClassName() == className)
            return c.get();
    return nullptr;
}

void TSetupNode::NotifyChanged() {
    TreePtr->Notify([this](ITreeObserver* o) { o->NodeChanged(this); });
}
