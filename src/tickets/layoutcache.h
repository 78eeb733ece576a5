#pragma once

#include "tickets/ticketlayout.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// The layouts a print form draws, each read from the store once with its pictures loaded and
// kept while the store holds the same values and no picture file has changed: a press draws
// from memory instead of reading every element of its layout again.
class TLayoutCache {
public:
    struct TLayout {
        TElementList Elements;  // in layout order, as read
        QStringList Problems;   // as CreateLayout describes them
        QStringList Unreadable; // key names of the elements that could not be read
    };

    // The layout under keyPath (built by defaultLayout when the key holds no elements or no key
    // is given), read again when anything it came from has changed since. The layout stays as
    // it is until the next call.
    const TLayout& Get(const QString& keyPath, TLayoutBuilder defaultLayout);
    // Store reads of layouts so far (for tests and figures).
    int Reads() const { return ReadCount; }

private:
    struct TFileStamp {
        QString Path;
        bool Exists = false;
        qint64 Size = 0;
        QDateTime Modified;
        bool operator==(const TFileStamp&) const = default;
    };
    struct TEntry {
        TLayout Layout;
        TLayoutBuilder Builder = nullptr;
        std::vector<TFileStamp> Pictures;
    };
    static TFileStamp Stamp(const QString& path);
    static bool PicturesUnchanged(const TEntry& entry);
    TEntry Read(const QString& keyPath, TLayoutBuilder defaultLayout);

    std::map<QString, TEntry> Entries;
    TLayout Uncached;       // read while the store kept changing
    quint64 Generation = 0; // of the store when the entries were read
    int ReadCount = 0;
};
