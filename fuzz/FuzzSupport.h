#pragma once

// Shared set-up of the libFuzzer targets: one Qt application object and a
// private HOME and XDG folders for the whole run, and a loud stop for a
// broken invariant (libFuzzer keeps the input that led to it).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Once per process, before the first input.
void FuzzInit();

// The folder made for this run (below the system's temporary folder).
QString FuzzTempDir();

// Prints AWhat (and ADetail) and aborts.
[[noreturn]] void FuzzFail(const char* AWhat, const QString& ADetail = QString());

inline QByteArray FuzzBytes(const uint8_t* AData, size_t ASize) {
  return QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize));
}
