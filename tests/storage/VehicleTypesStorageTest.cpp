// The type list against the main database: the tables the traits name are the
// tables a fresh file has, and the typed operations write each class into
// exactly its type's tables.

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.VehicleTypes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// The typed operations take the eight classes only: the bases and the
// sale-service ad do not compile.
template <typename T>
concept CStorableSearch = requires(TDBHandling& H, const T& E, _TObjectlist<T>& L) {
  H.AddSearchEntry(E);
  H.RemoveSearchEntry(E);
  H.GetSearchEntries(L, true);
};
template <typename T>
concept CStorableAd = requires(TDBHandling& H, T& E, int& Id, _TObjectlist<T>& L) {
  H.AddDataEntry(E, Id);
  H.RemoveDataEntry(E);
  H.GetParkingEntries(L, -1, QString(), QString());
};
static_assert(CStorableSearch<TKFZSearchEntry> && CStorableSearch<TBikeSearchEntry>);
static_assert(!CStorableSearch<TSearchEntry>);
static_assert(CStorableAd<TKFZDataEntry> && CStorableAd<TTumbrilDataEntry>);
static_assert(!CStorableAd<TDataEntry> && !CStorableAd<TFlinkMarktDataEntry>);

// Suite name of the type list's tests (the core part lives in tests/core).
class VehicleTypes : public TTempHomeTest {
protected:
  static QStringList Tables(TDBHandling& H) {
    QStringList L;
    H.DB->GetResultsAsStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), L);
    return L;
  }
  static int Rows(TDBHandling& H, const QString& ATable, const QString& AWhere = QString(), const TSQLParams& AParams = {}) {
    TResultSet R;
    EXPECT_TRUE(H.DB->GetResult(QStringLiteral("SELECT count(*) FROM \"%1\"%2").arg(ATable, AWhere), R, AParams));
    return R.RowCount() ? R.FieldAsInteger(0) : -1;
  }
};

}  // namespace

TEST_F(VehicleTypes, FreshMainDatabaseHasTheTablesTheTraitsName) {
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  const QStringList Present = Tables(H);
  int Checked = 0;
  ForEachVehicleType([&](auto ATraits) {
    using TTraits = decltype(ATraits);
    SCOPED_TRACE(TTraits::Name);
    const QString Search = QString::fromLatin1(TTraits::SearchTable);
    const QString Data = QString::fromLatin1(TTraits::DataTable);
    EXPECT_TRUE(Present.contains(Search)) << Present.join(u' ').toStdString();
    EXPECT_TRUE(Present.contains(Data)) << Present.join(u' ').toStdString();
    EXPECT_EQ(DBSchema::SearchTableName(TTraits::Type), Search);
    EXPECT_EQ(DBSchema::DataTableName(TTraits::Type), Data);
    ASSERT_NE(DBSchema::FindTable(Search), nullptr);
    ASSERT_NE(DBSchema::FindTable(Data), nullptr);
    ++Checked;
  });
  EXPECT_EQ(Checked, 8);
  // The eight pairs and the message table are all there is.
  EXPECT_EQ(Present.size() - Present.count(QStringLiteral("sqlite_sequence")), 17);
  EXPECT_EQ(DBSchema::SearchTableName(seFlinkmarkt), QString());
  EXPECT_EQ(DBSchema::DataTableName(seFlinkmarkt), QString());
}

TEST_F(VehicleTypes, EachClassIsStoredInItsTypesTables) {
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  // Rows per table before: a fresh file may hold the example car search.
  QMap<QString, int> Before;
  for (const QString& T : DBSchema::RequiredTableNames()) Before[T] = Rows(H, T);
  ForEachVehicleType([&](auto ATraits) {
    using TTraits = decltype(ATraits);
    SCOPED_TRACE(TTraits::Name);
    typename TTraits::TSearch Search;
    Search.SetName(QStringLiteral("Suche"));
    Search.IsActive = true;
    int SearchId = 0;
    ASSERT_TRUE(H.AddSearchEntry(Search, SearchId));
    EXPECT_EQ(Rows(H, QLatin1String(TTraits::SearchTable), QStringLiteral(" WHERE \"id\" = ?"), {SearchId}), 1);

    typename TTraits::TData Ad;
    Ad.IntID = QStringLiteral("ad-%1").arg(QLatin1String(TTraits::Name));
    int AdId = 0;
    ASSERT_TRUE(H.AddDataEntry(Ad, AdId));
    EXPECT_EQ(Rows(H, QLatin1String(TTraits::DataTable), QStringLiteral(" WHERE \"id\" = ?"), {AdId}), 1);
    EXPECT_TRUE(H.EntryAlreadyExists(Ad.IntID, TTraits::Type));

    typename TTraits::TSearchList Searches;
    ASSERT_TRUE(H.GetSearchEntries(Searches, true));
    int Found = 0;
    for (const auto& S : Searches) Found += S->ID == SearchId ? 1 : 0;
    EXPECT_EQ(Found, 1);
  });
  // One more row in each of the sixteen tables, none elsewhere.
  ASSERT_EQ(Before.size(), 16);
  for (auto It = Before.cbegin(); It != Before.cend(); ++It) EXPECT_EQ(Rows(H, It.key()), It.value() + 1) << It.key().toStdString();
}
