// Query settings, query records and download requests: defaults, copies,
// refused sources, owning lists.

#include "engine/KTV.Defines.DataDownload.h"
#include "engine/KTV.Defines.SearchQuery.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives each field the new-query test checks a value other than its default, so a field that
// Assign skips shows up as a mismatch in the copy test.
TSearchQueryAll FilledQueryAll() {
  TSearchQueryAll Q;
  Q.Platforms = QStringLiteral("1|2|10|");
  Q.Marketplaces = TSEMarketplaces{mpMobile, mpAutoScout24, mpGebrauchtwagen, mpFlinkmarkt};
  // Adds a plain number beside the four named marketplaces, so the copy tests also cover a code
  // given without an enumerator.
  Q.Marketplaces.Include(70);
  Q.CarViewType = 3;
  Q.Server = QStringLiteral("data.varnok.invalid");
  Q.UserLat = 48.137;
  Q.UserLon = 11.575;
  return Q;
}

// Fills the caller's object in place, again with values that differ from an empty query. The
// refusal test relies on these exact texts, list sizes and the ID 42 to see that nothing was
// overwritten.
void FillQuery(TSearchQuery& Q) {
  Q.URLs = QStringList{QStringLiteral("https://a"), QStringLiteral("https://b")};
  Q.AutoText = QStringList{QStringLiteral("golf"), QStringLiteral("polo")};
  Q.FreeText = QStringLiteral("frei");
  Q.DoDirectCall = true;
  Q.DoEMailNotify = true;
  Q.SearchEntryID = 42;
  Q.Marketplace = mpQuoka;
  Q.UserLat = 50.5;
  Q.UserLon = 7.25;
  Q.HighlightVehicles = true;
  Q.HighlightColor = 0xFF112233u;
}

}  // namespace

TEST(QueryRecords, NewQueryAllIsEmpty) {
  // Being const, this also requires IsEmpty and ClassName to be callable on a const object.
  const TSearchQueryAll Q;
  EXPECT_TRUE(Q.Platforms.isEmpty());
  EXPECT_TRUE(Q.Marketplaces.IsEmpty());
  EXPECT_EQ(Q.CarViewType, 0);
  EXPECT_TRUE(Q.Server.isEmpty());
  EXPECT_EQ(Q.UserLat, 0.0);
  EXPECT_EQ(Q.UserLon, 0.0);
  EXPECT_EQ(Q.ClassName(), QStringLiteral("TSearchQueryAll"));
}

TEST(QueryRecords, QueryAllAssignCopiesEveryFieldAndTheWholeMarketplaceSet) {
  TSearchQueryAll Source = FilledQueryAll();
  TSearchQueryAll Target;
  Target.Marketplaces.Include(mpQuoka);  // replaced, not merged
  Target.Assign(&Source);
  EXPECT_EQ(Target.Platforms, Source.Platforms);
  EXPECT_EQ(Target.CarViewType, 3);
  EXPECT_EQ(Target.Server, Source.Server);
  // Exact comparison of doubles works here because a copied value goes through no arithmetic.
  EXPECT_EQ(Target.UserLat, 48.137);
  EXPECT_EQ(Target.UserLon, 11.575);
  EXPECT_TRUE(Target.Marketplaces == Source.Marketplaces);
  for (int Code : {1, 2, 17, 70, 100}) EXPECT_TRUE(Target.Marketplaces.Contains(Code)) << Code;
  EXPECT_FALSE(Target.Marketplaces.Contains(mpQuoka));
  // Four named codes plus 70 make five. With the five Contains checks above, this rules out any
  // leftover member in the target.
  EXPECT_EQ(Target.Marketplaces.Count(), 5);

  // An ordinary value too: a copy is independent of its source.
  TSearchQueryAll Copy = Source;
  Source.Marketplaces.Exclude(100);
  Source.Server = QStringLiteral("other");
  EXPECT_TRUE(Copy.Marketplaces.Contains(100));
  EXPECT_TRUE(Copy.Marketplaces.Contains(70));
  EXPECT_EQ(Copy.Server, QStringLiteral("data.varnok.invalid"));
}

TEST(QueryRecords, AssignFromAnotherClassThrowsAndLeavesTheTargetUnchanged) {
  // Both classes have FreeText and AutoText, so a copy that started before the class check would
  // leave visible traces in these fields.
  TDataDownload Download;
  Download.FreeText = QStringLiteral("anders");
  Download.AutoText.Add(QStringLiteral("x"));

  TSearchQuery Query;
  FillQuery(Query);
  // The refusal has to come before the first write: the checks below expect both the texts and the
  // lists as FillQuery left them.
  EXPECT_THROW(Query.Assign(&Download), EConvertError);
  EXPECT_EQ(Query.FreeText, QStringLiteral("frei"));
  EXPECT_EQ(Query.AutoText, (QStringList{QStringLiteral("golf"), QStringLiteral("polo")}));
  EXPECT_EQ(Query.URLs.size(), 2);
  EXPECT_EQ(Query.SearchEntryID, 42);

  EXPECT_THROW(Download.Assign(&Query), EConvertError);
  EXPECT_EQ(Download.FreeText, QStringLiteral("anders"));
  EXPECT_EQ(Download.AutoText.Lines(), QStringList{QStringLiteral("x")});

  TSearchQueryAll All = FilledQueryAll();
  EXPECT_THROW(All.Assign(&Query), EConvertError);
  EXPECT_EQ(All.Server, QStringLiteral("data.varnok.invalid"));
  EXPECT_THROW(Query.Assign(&All), EConvertError);
  // A null source is refused with the same exception as a wrong class.
  EXPECT_THROW(Query.Assign(nullptr), EConvertError);
  EXPECT_EQ(Query.FreeText, QStringLiteral("frei"));
}

TEST(QueryRecords, SearchQueryAssignRefillsTheTargetsOwnLists) {
  TSearchQuery Source;
  FillQuery(Source);
  TSearchQuery Target;
  // Three old lines against two in the source: overwriting line by line without clearing first
  // would leave "old3" behind.
  Target.URLs = QStringList{QStringLiteral("old1"), QStringLiteral("old2"), QStringLiteral("old3")};
  Target.AutoText = QStringList{QStringLiteral("alt")};
  Target.Assign(&Source);
  EXPECT_EQ(Target.URLs, Source.URLs);
  EXPECT_EQ(Target.AutoText, Source.AutoText);
  EXPECT_EQ(Target.FreeText, QStringLiteral("frei"));
  EXPECT_TRUE(Target.DoDirectCall);
  EXPECT_TRUE(Target.DoEMailNotify);
  EXPECT_EQ(Target.SearchEntryID, 42);
  EXPECT_EQ(Target.Marketplace, mpQuoka);
  EXPECT_EQ(Target.UserLat, 50.5);
  EXPECT_EQ(Target.UserLon, 7.25);
  EXPECT_TRUE(Target.HighlightVehicles);
  EXPECT_EQ(Target.HighlightColor, 0xFF112233u);
  // The lists are the target's own: changing one side leaves the other alone.
  Target.URLs.append(QStringLiteral("more"));
  Source.AutoText[0] = QStringLiteral("changed");
  EXPECT_EQ(Source.URLs.size(), 2);
  EXPECT_EQ(Target.AutoText[0], QStringLiteral("golf"));
  // Assigning an empty query empties the lists.
  TSearchQuery Empty;
  // Target is still filled from the first Assign, so this shows that empty lists and a zero ID are
  // copied too, not skipped as having nothing to say.
  Target.Assign(&Empty);
  EXPECT_TRUE(Target.URLs.isEmpty());
  EXPECT_TRUE(Target.AutoText.isEmpty());
  EXPECT_EQ(Target.SearchEntryID, 0);
}

TEST(QueryRecords, DataDownloadAutoTextIsSortedWithoutDuplicates) {
  TDataDownload D;
  struct TRow {
    const char* Line;
    int Index;  // expected result of Add
  };
  // The order of the rows matters, as each index depends on the lines already added. "Golf" goes
  // before "polo" at 0, "passat" between them at 1, and the second "polo" gives -1. "golf" differs
  // from "Golf" by case, so it is kept and lands right after it at 1, capitals sorting first. The
  // empty line sorts before everything.
  const TRow Rows[] = {{"polo", 0}, {"Golf", 0}, {"passat", 1}, {"polo", -1}, {"golf", 1}, {"Golf", -1}, {"", 0}};
  for (const TRow& R : Rows) EXPECT_EQ(D.AutoText.Add(QString::fromUtf8(R.Line)), R.Index) << R.Line;
  // QString() stands for the added empty line; Qt treats a null and an empty string as equal in
  // comparisons.
  EXPECT_EQ(D.AutoText.Lines(), (QStringList{QString(), QStringLiteral("Golf"), QStringLiteral("golf"),
                                             QStringLiteral("passat"), QStringLiteral("polo")}));
  EXPECT_EQ(D.AutoText.IndexOf(QStringLiteral("passat")), 3);
  EXPECT_EQ(D.AutoText.IndexOf(QStringLiteral("PASSAT")), -1);
  // Five lines occupy indexes 0 to 4, so 5 is the first one out of range.
  EXPECT_THROW(D.AutoText.Strings(5), EListError);

  // Assign refills the target's list: sorted, the duplicate dropped.
  TDataDownload Source;
  Source.DownloadURL = QStringLiteral("https://page");
  Source.IntID = QStringLiteral("abc");
  Source.DoDirectCall = true;
  Source.FreeText = QStringLiteral("frei");
  Source.Marketplace = mpMarktDe;
  Source.AutoText.Add(QStringLiteral("b"));
  Source.AutoText.Add(QStringLiteral("a"));
  Source.AutoText.Add(QStringLiteral("b"));
  EXPECT_EQ(Source.AutoText.Count(), 2);
  // D still holds the five lines from the table, so the two-line result below also proves that the
  // old content is dropped.
  D.Assign(&Source);
  EXPECT_EQ(D.AutoText.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(D.DownloadURL, QStringLiteral("https://page"));
  EXPECT_EQ(D.IntID, QStringLiteral("abc"));
  EXPECT_TRUE(D.DoDirectCall);
  EXPECT_EQ(D.FreeText, QStringLiteral("frei"));
  EXPECT_EQ(D.Marketplace, mpMarktDe);
}

TEST(QueryRecords, OwningListsRemoveAndSort) {
  TSearchQueries Queries;
  // Neither query is deleted in this test, since the list takes over ownership on Add.
  auto* A = new TSearchQuery;
  A->SearchEntryID = 2;
  auto* B = new TSearchQuery;
  B->SearchEntryID = 1;
  EXPECT_EQ(Queries.Add(A), 0);
  EXPECT_EQ(Queries.Add(B), 1);
  // The comparator's sign decides the order: for B and A it gives 1 - 2 = -1, so B moves to the
  // front.
  Queries.Sort([](const TSearchQuery* X, const TSearchQuery* Y) { return X->SearchEntryID - Y->SearchEntryID; });
  EXPECT_EQ(Queries.Items(0), B);
  // Lives on the stack and was never added, so Remove must report -1 and leave both the object and
  // the count alone.
  TSearchQuery Outside;
  EXPECT_EQ(Queries.Remove(&Outside), -1);
  EXPECT_EQ(Queries.Count(), 2);
  // Returns the index the item had, which is 1 after the sort and not the 0 that Add gave. A must
  // not be used after this.
  EXPECT_EQ(Queries.Remove(A), 1);
  EXPECT_EQ(Queries.Count(), 1);
  EXPECT_THROW(Queries.Items(1), EListError);

  TDataDownloads Downloads;
  // Sorting an empty list must be harmless; there is no pair to compare.
  Downloads.Sort([](const TDataDownload*, const TDataDownload*) { return 0; });
  EXPECT_EQ(Downloads.Count(), 0);
}
