#pragma once

// Network probes and the rule of which addresses the program may fetch.

#include <QString>

class QUrl;

// Where an address the program fetches comes from. An address taken from an
// ad or from a reply is outside text: it is fetched over https only, so that
// an ad cannot make the program send a request to a service on the dealer's
// own machine. A configured service address (server.ini) may also be plain
// http to a loopback host, for local stand-ins and tests.
enum TAddressOrigin { aoAd, aoConfigured };

namespace KTV::Net {

// ---- network tests (they block: call them on worker threads) --------------

// One ICMP echo to the host of the "onlinecheck" service (unprivileged ping
// socket); when the kernel refuses that socket, a TCP connection to the
// origin's port instead. True only when the reply (or the connection)
// arrives within 2000 ms, name resolution included; every error is false.
bool IsOnline();
bool IsOnline(const QString& AHost, int APort);
// A TCP connection over IPv6 only to the host of the "ipv6probe" service
// (port 80 unless the origin names one), closed at once; true when it
// connects within 1500 ms, name resolution included.
bool HasIPv6();
bool HasIPv6(const QString& AHost, int APort);

// ---- addresses to fetch (any thread) ---------------------------------------

// True when an address of origin AOrigin may be fetched: https to any host;
// plain http only to a loopback host ("localhost", 127.0.0.0/8, ::1) and
// only for aoConfigured; no other scheme. Every redirect target is to be
// checked with the origin of the first address, before it is followed.
bool IsFetchableURL(const QString& AURL, TAddressOrigin AOrigin);
// The same for an address already parsed (a redirect target).
bool IsFetchableURL(const QUrl& AURL, TAddressOrigin AOrigin);

}  // namespace KTV::Net
