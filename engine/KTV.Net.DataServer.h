#pragma once

// The data server's address as the result threads use it, and the decoding of
// its reply bodies.

#include "core/KTV.Utils.Cp1252.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The scheme and authority ("https://host[:port]" or, for a loopback host,
// "http://host[:port]") to put in front of a data-server request, made from
// the address that server.ini holds:
//   "https://host[:port]"  used as written (certificates are checked)
//   "host[:port]"          becomes "https://host[:port]", or
//                          "http://host[:port]" when the host is a loopback
//                          address (127.0.0.0/8, ::1, localhost)
//   "http://host[:port]"   used as written for a loopback host only
// Anything else (another scheme, plain http to another host, a path, an
// empty text) is refused: nullopt. A trailing "/" is dropped.
std::optional<QString> DataServerBaseURL(const QString& AText);

// A reply body as text. The charset parameter of AContentType decides:
// "utf-8" is UTF-8; "windows-1252", "cp1252", "iso-8859-1", "latin1" and
// "us-ascii" are read by the Windows-1252 table; no or an unknown charset
// means UTF-8. A body meant to be UTF-8 that is not valid UTF-8 is read by
// the Windows-1252 table instead.
QString DecodeReplyBody(const QByteArray& ABytes, const QString& AContentType);

// The lower-case charset parameter of a Content-Type value ("" when none).
QString ContentTypeCharset(const QString& AContentType);

// True for the charsets (lower case) whose bodies DecodeReplyBody reads as
// Windows-1252, byte by byte.
bool IsSingleByteCharset(const QString& ACharset);

// True when ABytes is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequence).
bool IsValidUtf8(const QByteArray& ABytes);

// DecodeWindows1252 / EncodeWindows1252 come from KTV.Utils.Cp1252.
