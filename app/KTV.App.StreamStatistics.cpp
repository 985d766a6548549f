/*
 * Adds reply counts to per-type slots, indexed by the enum's own value, and to two totals kept
 * separately, so the totals can exceed the sum of the slots.
 */
#include "app/KTV.App.StreamStatistics.h"

#include "core/KTV.Utils.Misc.h"
#include "core/KTV.VehicleTypes.h"

void TStreamStatistics::AddReply(TSearchEntryType AType, double AReceived, double AMatched) {
  // The check keeps the index inside the arrays; a non-vehicle reply of 10 received and 2 matched
  // moves only the totals.
  if (IsVehicleType(AType)) {
    FReceived[size_t(AType)] += AReceived;
    FMatched[size_t(AType)] += AMatched;
  }
  FReceivedTotal += AReceived;
  FMatchedTotal += AMatched;
}

void TStreamStatistics::Clear() {
  FReceived.fill(0);
  FMatched.fill(0);
  FReceivedTotal = 0;
  FMatchedTotal = 0;
}

double TStreamStatistics::Received(TSearchEntryType AType) const {
  return IsVehicleType(AType) ? FReceived[size_t(AType)] : 0;
}

double TStreamStatistics::Matched(TSearchEntryType AType) const {
  return IsVehicleType(AType) ? FMatched[size_t(AType)] : 0;
}

QString TStreamStatistics::ReceivedTotalText() const {
  return TMiscUtils::ThouSep(FReceivedTotal);
}

QString TStreamStatistics::MatchedTotalText() const {
  return TMiscUtils::ThouSep(FMatchedTotal);
}
