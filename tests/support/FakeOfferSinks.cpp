/*
 * Both sinks take ownership of the ads they are given and keep them in public containers for the
 * test to inspect. The ranking sink also answers lookups from Shown, Rows and Waiting, which the
 * test fills through Show and Wait. The interface methods call NoteThread first, so a call from a
 * foreign thread is noted even if it then throws or finds nothing.
 */
#include "FakeOfferSinks.h"

void TFakeTopOffersSink::NoteThread() {
  // Never set back to true, so one foreign call stays visible to the end of the test.
  if (std::this_thread::get_id() != FMaker) OnMakerThread = false;
}

bool TFakeTopOffersSink::TopOffersContains(const QString& AIntID) {
  NoteThread();
  ++ContainsCalls;
  return IntIDs.contains(AIntID);
}

void TFakeTopOffersSink::AddTopOffersEntry(std::unique_ptr<TKFZDataEntry> AEntry) {
  NoteThread();
  // With ThrowOnAdd at 2, two calls throw and the third stores its ad. A refused ad is destroyed
  // with the parameter and leaves no id behind.
  if (ThrowOnAdd > 0) {
    --ThrowOnAdd;
    throw std::runtime_error("top-offers table refused the row");
  }
  // The id has to be read before the next line moves the ad away.
  IntIDs.insert(AEntry->IntID);
  Added.push_back(std::move(AEntry));
}

void TFakeRankingSink::NoteThread() {
  if (std::this_thread::get_id() != FMaker) OnMakerThread = false;
}

void TFakeRankingSink::Show(int AID, const QString& AIntID, TMarketPlaces AMarketplace) {
  Shown.insert(AID, AIntID);
  Rows.insert(AIntID, AMarketplace);
}

TDataEntry& TFakeRankingSink::Wait(int AID, TDateTime ADate, TMarketPlaces AMarketplace) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->ID = AID;
  Ad->IntID = QStringLiteral("w%1").arg(AID);
  Ad->Date = ADate;
  Ad->Marketplace = AMarketplace;
  TDataEntry& Result = *Ad;
  // An ad already waiting under this id is destroyed. The returned reference stays valid through
  // the move, but only as long as the ad itself exists.
  Waiting[AID] = std::move(Ad);
  return Result;
}

bool TFakeRankingSink::ShownIntID(int AID, QString& AIntID) {
  NoteThread();
  Asked.push_back(AID);
  const auto It = Shown.constFind(AID);
  // AIntID is left untouched when the id is not shown.
  if (It == Shown.constEnd()) return false;
  AIntID = *It;
  return true;
}

void TFakeRankingSink::UpdatePriceRanking(const QString& AIntID, const QString& APrice, bool ASkipMobile) {
  NoteThread();
  const auto It = Rows.constFind(AIntID);
  // A listing without a row gets no mark, nor does one of marketplace 1 when ASkipMobile is set.
  if (It == Rows.constEnd() || (ASkipMobile && *It == TMarketPlaces(1))) return;
  Marks.append(AIntID + QLatin1Char('=') + APrice);
}

void TFakeRankingSink::RemoveShown(int AID) {
  NoteThread();
  // Rows keeps its entry, so the listing can still be marked afterwards.
  Shown.remove(AID);
}

TDataEntry* TFakeRankingSink::FindWaiting(int AID) {
  NoteThread();
  const auto It = Waiting.find(AID);
  return It == Waiting.end() ? nullptr : It->second.get();
}

std::unique_ptr<TDataEntry> TFakeRankingSink::TakeWaiting(int AID) {
  NoteThread();
  const auto It = Waiting.find(AID);
  if (It == Waiting.end()) return nullptr;
  // Ownership must leave the map before the erase, which would otherwise delete the ad.
  std::unique_ptr<TDataEntry> Ad = std::move(It->second);
  Waiting.erase(It);
  return Ad;
}

void TFakeRankingSink::AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) {
  NoteThread();
  if (ThrowOnAdd > 0) {
    --ThrowOnAdd;
    throw std::runtime_error("price-ranking table refused the row");
  }
  Ranked.push_back(std::move(AEntry));
}

int TFakeRankingSink::PruneWaiting(TDateTime ANow, int AMinutes) {
  NoteThread();
  ++PruneCalls;
  return PruneWaitingAds(Waiting, ANow, AMinutes);
}
