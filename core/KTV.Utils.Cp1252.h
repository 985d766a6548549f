#pragma once

// The Windows-1252 code page, as marketplace pages and older server replies
// use it.

#include <QByteArray>
#include <QString>

// Every byte through the Windows-1252 table (0x80-0x9F by the code page, the
// five codes it leaves open as the control character of the same value, every
// other byte as Latin-1). One character per byte.
QString DecodeWindows1252(const QByteArray& ABytes);
// The inverse of DecodeWindows1252; a character outside the code page
// becomes "?".
QByteArray EncodeWindows1252(const QString& AText);
