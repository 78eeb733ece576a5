/*
 * Turns a text of addresses and networks into a list of subnets and checks peers against it. The
 * constructor splits the text on commas, semicolons and whitespace, reads each item as a CIDR
 * network or a single address, and keeps items it cannot read in Refused. Allows matches a peer
 * against every kept network.
 */
#include "netaccess/stationfilter.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QHostAddress Plain(const QHostAddress& address) {
    bool ok = false;
    quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

TStationFilter::TStationFilter(const QString& allowed, TWhenEmpty empty) {
    QStringList items = allowed.split(QRegularExpression(u"[,;\\s]+"_s), Qt::SkipEmptyParts);
    // The private ranges apply only when the text yields no items. With Nobody, Networks stays
    // empty and Allows returns false for every peer.
    if (items.isEmpty() && empty == PrivateRanges)
        items = {u"127.0.0.0/8"_s,    u"10.0.0.0/8"_s, u"172.16.0.0/12"_s, u"192.168.0.0/16"_s,
                 u"169.254.0.0/16"_s, u"::1/128"_s,    u"fe80::/10"_s,     u"fc00::/7"_s};
    for (const QString& item : items) {
        QPair<QHostAddress, int> net = QHostAddress::parseSubnet(item);
        if (net.first.isNull()) {
            QHostAddress single(item);
            if (single.isNull()) {
                Refused << item;
                continue;
            }
            net = {single, single.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        Networks.append(net);
    }
}

bool TStationFilter::Allows(const QHostAddress& peer) const {
    QHostAddress address = Plain(peer);
    for (const auto& net : Networks)
        if (address.isInSubnet(net))
            return true;
    return false;
}
