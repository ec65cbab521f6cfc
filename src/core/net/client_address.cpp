/*
 * The IPv4 reading comes first because IPv4-mapped addresses share eight leading zero bytes:
 * zeroing the rest would merge all such clients into one.
 */
#include "core/net/client_address.h"

#include <algorithm>

namespace corvalind {

QHostAddress clientAddressOf(const QHostAddress &peer)
{
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4);
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes);
}

} // namespace corvalind
