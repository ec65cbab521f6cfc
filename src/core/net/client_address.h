#pragma once

#include <QHostAddress>

namespace corvalind {

// The client a peer address stands for, the unit the server's and the web program's shares are counted in. An
// IPv6 client is usually given a whole /64, so that is one client; an IPv4 client speaking IPv6 is its IPv4
// address.
QHostAddress clientAddressOf(const QHostAddress &peer);

} // namespace corvalind
