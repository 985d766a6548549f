#pragma once

// Memory bounds for tests that prove a large reply is not kept: the peak
// resident size of the test process and the ceiling it must stay under.

#include <QtGlobal>

#include <sys/resource.h>

inline constexpr qint64 MiB = 1024 * 1024;

// Well below what a kept 100 MiB body (or a 2 GiB unpacked one) needs, well
// above the bound plus the process itself. AddressSanitizer keeps freed
// blocks in quarantine and adds shadow memory: a sanitizer build gets more
// room, still far below the gigabytes of an unbounded body.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 MemoryCeiling = 600 * MiB;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr qint64 MemoryCeiling = 600 * MiB;
#else
inline constexpr qint64 MemoryCeiling = 300 * MiB;
#endif
#else
inline constexpr qint64 MemoryCeiling = 300 * MiB;
#endif

// The peak resident size of this process so far, in bytes (each ctest test
// runs in a process of its own).
inline qint64 PeakResidentBytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return qint64(Usage.ru_maxrss) * 1024;
}
