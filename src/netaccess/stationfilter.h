#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Which peers a server lets in: addresses and networks in CIDR form, separated by commas or
// blanks ("192.168.1.0/24, 10.0.0.5"). Empty means loopback and the private ranges, or no peer
// at all for a list that grants more (the camera's stations).
class TStationFilter {
public:
    enum TWhenEmpty { PrivateRanges, Nobody };
    explicit TStationFilter(const QString& allowed = {}, TWhenEmpty empty = PrivateRanges);
    bool Allows(const QHostAddress& peer) const;
    // False when the text held something that is no address or network (it is left out).
    bool IsValid() const { return Refused.isEmpty(); }
    // The entries left out, as written.
    const QStringList& RefusedEntries() const { return Refused; }

private:
    QList<QPair<QHostAddress, int>> Networks;
    QStringList Refused;
};
