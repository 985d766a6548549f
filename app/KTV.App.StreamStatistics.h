#pragma once

// TStreamStatistics: what the data server's count replies add up to since
// the program started, per vehicle type and in total: the items the server
// looked at (received) and the ones that matched a saved search. The result
// intake adds each reply; the status bar shows the two totals.
//
// Only the eight vehicle types have counters of their own (sePKW … seBike,
// in that order); a reply of any other type still counts in the totals.
// Main thread only.

#include "core/KTV.Defines.h"

#include <QString>

#include <array>

class TStreamStatistics {
public:
  // The counts of one reply of AType's result thread.
  void AddReply(TSearchEntryType AType, double AReceived, double AMatched);
  // Every counter back to 0 (the data module's creation).
  void Clear();

  // The counters of a vehicle type; 0 for any other type.
  double Received(TSearchEntryType AType) const;
  double Matched(TSearchEntryType AType) const;
  // The sums over every reply (other types included).
  double ReceivedTotal() const { return FReceivedTotal; }
  double MatchedTotal() const { return FMatchedTotal; }
  // The totals as the status bar shows them: grouped by "." in threes.
  QString ReceivedTotalText() const;
  QString MatchedTotalText() const;

private:
  std::array<double, SearchableEntryTypeCount> FReceived{};
  std::array<double, SearchableEntryTypeCount> FMatched{};
  double FReceivedTotal = 0;
  double FMatchedTotal = 0;
};
