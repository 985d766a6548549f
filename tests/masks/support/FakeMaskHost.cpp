/*
 * Opens a real main-database handler in a temporary folder and answers the mask host's questions
 * from it and from settable members.
 */
#include "FakeMaskHost.h"

#include <gtest/gtest.h>

TFakeMaskHost::TFakeMaskHost(bool AConnected) {
  EXPECT_TRUE(FDir.isValid());
  FDB = std::make_unique<TDBHandling>(DBFile(), true);
  EXPECT_TRUE(FDB->Connected()) << FDB->OpenError().toStdString();
  // The handler outlives its connection, so MainDB() still has an object to return.
  if (!AConnected) FDB->DB.reset();
}

TFakeMaskHost::~TFakeMaskHost() = default;

QString TFakeMaskHost::GetMSG(int ANumber) {
  const auto It = Texts.find(ANumber);
  return It != Texts.end() ? It->second : QStringLiteral("MSG%1").arg(ANumber);
}

std::vector<std::unique_ptr<TSearchEntry>> TFakeMaskHost::Searches(TSearchEntryType AType) {
  _TObjectlist<TSearchEntry> L;
  EXPECT_TRUE(FDB->GetSearchEntriesOf(AType, L, false));
  // Taking from the front keeps the list's order.
  std::vector<std::unique_ptr<TSearchEntry>> R;
  while (L.Count() > 0) R.emplace_back(L.Extract(0));
  return R;
}

QString TFakeMaskHost::DBFile() const { return FDir.path() + QStringLiteral("/varnok.pdb"); }
