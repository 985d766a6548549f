#pragma once

// Seeded, deterministic stand-in for the data server's stream: replies of
// items per vehicle type and lists of saved searches in a fixed mix, for the
// filter property tests and the throughput benchmarks.
//
// Search mix: 40 % make with plain model labels, 10 % make with REGEXP or
// PREGEXP model values, 20 % plain free text, 10 % JSON rule sets with
// exact-word and similar-sound cases, 20 % postal radius (with Selective,
// every search carries a make and narrow bounds too). With Broken set a
// part of the searches is broken instead (an unbalanced "(" in the free text
// or the make, a rule set that is no JSON object, a "count" beyond the cases).

#include "core/KTV.Defines.Searches.Base.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct TSyntheticOptions {
  bool Broken = false;     // mix broken searches in (about one in twelve)
  int ExtraBounds = 2;     // how many further range, list or flag wishes a search gets at most
  // Every search also names a make and narrow price, mileage, registration
  // and offeror wishes, so that about 3 of 1,000 car items match a list of
  // 200 searches. Without it most searches are wide open (for tests that need
  // many matches).
  bool Selective = true;
};

class TSyntheticStream {
public:
  explicit TSyntheticStream(uint32_t ASeed, TSyntheticOptions AOptions = {});

  // One item of a reply of vehicle type AType. Items are numbered per
  // stream: "id" is the number, "intid" the seed and the number.
  nlohmann::json Item(TSearchEntryType AType);
  // A reply {"lid": …, "items": [...]} of ACount items.
  nlohmann::json Reply(TSearchEntryType AType, int ACount);
  // The same as body bytes (UTF-8).
  std::string ReplyBody(TSearchEntryType AType, int ACount);

  // One active saved search of AType (ID AID), owned by the caller.
  std::unique_ptr<TSearchEntry> Search(TSearchEntryType AType, int32_t AID);

  template <typename TSearch>
  void Searches(_TObjectlist<TSearch>& AList, int ACount) {
    for (int I = 0; I < ACount; ++I) {
      std::unique_ptr<TSearchEntry> E = Search(TSearch().SearchEntryType(), int32_t(I + 1));
      AList.Add(static_cast<TSearch*>(E.release()));
    }
  }

private:
  int Int(int ALo, int AHi);  // ALo..AHi inclusive
  bool Chance(int APercent) { return Int(0, 99) < APercent; }
  template <typename T>
  const T& Pick(const std::vector<T>& AValues) {
    return AValues[size_t(Int(0, int(AValues.size()) - 1))];
  }
  nlohmann::json MaybeNumber(int AValue);

  std::mt19937 FRandom;
  TSyntheticOptions FOptions;
  uint32_t FSeed;
  int FLid = 0;
  int FItemNo = 0;
};
