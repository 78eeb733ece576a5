#include "tickets/layoutcache.h"

#include "store/registry.h"

#include <QFileInfo>

TLayoutCache::TFileStamp TLayoutCache::Stamp(const QString& path) {
    const QFileInfo info(path);
    TFileStamp stamp{path, info.exists(), 0, {}};
    if (stamp.Exists) {
        stamp.Size = info.size();
        stamp.Modified = info.lastModified();
    }
    return stamp;
}

bool TLayoutCache::PicturesUnchanged(const TEntry& entry) {
    for (const TFileStamp& picture : entry.Pictures)
        if (!(Stamp(picture.Path) == picture))
            return false;
    return true;
}

TLayoutCache::TEntry TLayoutCache::Read(const QString& keyPath, TLayoutBuilder defaultLayout) {
    ++ReadCount;
    TEntry entry;
    entry.Builder = defaultLayout;
    const TElementSink keep = [&entry](std::unique_ptr<TMyElement> element) {
        entry.Layout.Elements.push_back(std::move(element));
    };
    if (keyPath.isEmpty())
        defaultLayout(keep);
    else
        CreateLayout(keyPath, defaultLayout, ReferenceDpi, keep, &entry.Layout.Problems,
                     &entry.Layout.Unreadable);
    for (const auto& element : entry.Layout.Elements)
        if (element->IsPicture())
            entry.Pictures.push_back(Stamp(static_cast<const TMyImage&>(*element).FileName));
    return entry;
}

const TLayoutCache::TLayout& TLayoutCache::Get(const QString& keyPath,
                                               TLayoutBuilder defaultLayout) {
    TConfigStore& store = TConfigStore::Hive(THive::Machine);
    quint64 now = store.Generation();
    if (now != Generation) {
        Entries.clear();
        Generation = now;
    }
    if (auto it = Entries.find(keyPath);
        it != Entries.end() && it->second.Builder == defaultLayout && PicturesUnchanged(it->second))
        return it->second.Layout;
    // Reading may change the store itself (it creates a missing layout key), and another program
    // may write meanwhile: when the store changed during the read, the layout is read once more
    // and kept only if the store held still this time.
    TEntry entry = Read(keyPath, defaultLayout);
    now = store.Generation();
    if (now != Generation) {
        Entries.clear();
        entry = Read(keyPath, defaultLayout);
        Generation = store.Generation();
        if (Generation != now) {
            // Still changing: drawn as read, kept for nobody.
            Generation = 0;
            Uncached = std::move(entry.Layout);
            return Uncached;
        }
    }
    return Entries.insert_or_assign(keyPath, std::move(entry)).first->second.Layout;
}
