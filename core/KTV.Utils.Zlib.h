#pragma once

// zlib streams (RFC 1950: two-byte header, deflate data, Adler-32 trailer):
// the form in which the JSON bodies for the mail relay and the push server
// travel ("Content-Encoding: deflate"). Not raw deflate, not gzip.

#include <QByteArray>

#include <optional>

// One complete zlib stream of AData: compression level 5, window 15 bits,
// memory level 9, default strategy. Its first two bytes are always 78 5E.
// Throws std::bad_alloc when zlib has no memory; nothing else fails.
QByteArray ZlibCompress(const QByteArray& AData);

// The data of one complete zlib stream, or nullopt when ABytes is anything
// else: no zlib header (raw deflate, gzip), a broken or truncated stream, a
// wrong Adler-32, bytes after the stream's end, or more than AMaxOut bytes
// of output. For fakes and tests that check what a client sent.
std::optional<QByteArray> ZlibInflate(const QByteArray& ABytes, qsizetype AMaxOut = qsizetype(64) * 1024 * 1024);
