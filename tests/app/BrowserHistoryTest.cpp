// The browser's pages per list: back and forward maps, the trimming of a
// long list, and the entries' dates from the program's clock.

#include "app/KTV.Browser.History.h"

#include "FakeClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

const QString Key = QStringLiteral("V:pDataList");

QString Url(int N) { return QStringLiteral("https://m.example/ad/%1").arg(N); }

QStringList Urls(const TKTVBrowserHistoryList* AList) {
  QStringList R;
  if (AList)
    for (int I = 0; I < AList->Count(); ++I) R << AList->Items(I)->Url;
  return R;
}

TEST(BrowserHistory, FirstAddAnswersFalseAndLeavesOneEntryDatedNow) {
  TFakeClock Clock;
  TKTVBrowserHistory H(Clock);
  EXPECT_FALSE(H.AddHistoryItem(phtPrevious, Key, Url(1)));
  const auto* List = H.GetHistoryItems(phtPrevious, Key);
  ASSERT_NE(List, nullptr);
  ASSERT_EQ(List->Count(), 1);
  EXPECT_EQ(List->First()->Url, Url(1));
  EXPECT_EQ(List->First()->Date, Clock.Now());
  EXPECT_TRUE(H.CanGoPrev(Key));
  EXPECT_FALSE(H.CanGoNext(Key));  // the other direction is a map of its own
  EXPECT_EQ(H.GetHistoryItems(phtNext, Key), nullptr);

  Clock.Advance(60000);
  EXPECT_TRUE(H.AddHistoryItem(phtPrevious, Key, Url(2)));
  EXPECT_EQ(List->Last()->Date, Clock.Now());
  EXPECT_NE(List->First()->Date, List->Last()->Date);
}

TEST(BrowserHistory, AListOfMoreThanEightEntriesLosesItsFiveOldestBeforeTheNextIsAppended) {
  TFakeClock Clock;
  TKTVBrowserHistory H(Clock);
  // Entries after each add: up to 9, then the tenth leaves 5, the 14th again 5.
  const std::vector<int> ExpectedCounts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 5};
  for (int N = 1; N <= int(ExpectedCounts.size()); ++N) {
    EXPECT_EQ(H.AddHistoryItem(phtNext, Key, Url(N)), N > 1) << N;
    EXPECT_EQ(H.GetHistoryItems(phtNext, Key)->Count(), ExpectedCounts[size_t(N - 1)]) << N;
    if (N == 10) {
      // The four newest old ones and the new one, oldest first.
      EXPECT_EQ(Urls(H.GetHistoryItems(phtNext, Key)), (QStringList{Url(6), Url(7), Url(8), Url(9), Url(10)}));
    }
  }
  EXPECT_EQ(Urls(H.GetHistoryItems(phtNext, Key)), (QStringList{Url(11), Url(12), Url(13), Url(14), Url(15)}));
}

TEST(BrowserHistory, GoPrevKeepsTheNewestBackEntryAndGoNextTakesTheNewestForwardEntry) {
  TFakeClock Clock;
  TKTVBrowserHistory H(Clock);
  for (int N = 1; N <= 3; ++N) H.AddHistoryItem(phtPrevious, Key, Url(N));
  EXPECT_EQ(H.GetGoPrev(Key), Url(3));
  EXPECT_EQ(H.GetGoPrev(Key), Url(3));
  EXPECT_EQ(H.GetHistoryItems(phtPrevious, Key)->Count(), 3);

  for (int N = 11; N <= 13; ++N) H.AddHistoryItem(phtNext, Key, Url(N));
  EXPECT_EQ(H.GetGoNext(Key), Url(13));
  EXPECT_EQ(H.GetGoNext(Key), Url(12));
  EXPECT_EQ(Urls(H.GetHistoryItems(phtNext, Key)), QStringList{Url(11)});
  EXPECT_EQ(H.GetGoNext(Key), Url(11));
  EXPECT_EQ(H.GetGoNext(Key), "");
  EXPECT_TRUE(H.CanGoNext(Key));  // the key stays, with no entry left
  // The back direction was not touched by the forward one.
  EXPECT_EQ(H.GetGoPrev(Key), Url(3));
}

TEST(BrowserHistory, KeysAreSeparateAndUnknownOrClearedKeysGiveEmptyAnswers) {
  TFakeClock Clock;
  TKTVBrowserHistory H(Clock);
  const QString Other = QStringLiteral("V:pdlParkingPKW");
  H.AddHistoryItem(phtPrevious, Key, Url(1));
  H.AddHistoryItem(phtNext, Key, Url(2));
  H.AddHistoryItem(phtPrevious, Other, Url(3));

  EXPECT_EQ(H.GetGoPrev(QStringLiteral("V:unknown")), "");
  EXPECT_EQ(H.GetGoNext(QStringLiteral("V:unknown")), "");
  EXPECT_FALSE(H.CanGoPrev(QStringLiteral("V:unknown")));
  EXPECT_FALSE(H.CanGoNext(QStringLiteral("V:unknown")));
  EXPECT_EQ(H.GetHistoryItems(phtPrevious, QStringLiteral("V:unknown")), nullptr);
  EXPECT_EQ(H.GetGoPrev(Other), Url(3));

  EXPECT_FALSE(H.ClearHistoryItems(phtPrevious, Key));
  EXPECT_FALSE(H.CanGoPrev(Key));
  EXPECT_EQ(H.GetGoPrev(Key), "");
  EXPECT_TRUE(H.CanGoNext(Key));  // only the named direction is cleared
  EXPECT_TRUE(H.CanGoPrev(Other));
  EXPECT_FALSE(H.ClearHistoryItems(phtNext, Key));
  EXPECT_FALSE(H.CanGoNext(Key));
  EXPECT_FALSE(H.ClearHistoryItems(phtNext, Key));  // clearing twice is harmless

  // A cleared key starts afresh.
  EXPECT_FALSE(H.AddHistoryItem(phtPrevious, Key, Url(4)));
  EXPECT_EQ(Urls(H.GetHistoryItems(phtPrevious, Key)), QStringList{Url(4)});
}

TEST(BrowserHistory, EntriesWithoutADateTakeTheClocksNow) {
  TFakeClock Clock;
  Clock.Set(EncodeDateTime(2023, 11, 2, 8, 15, 0));
  const TKTVBrowserHistoryEntry Blank(Clock);
  EXPECT_EQ(Blank.Url, "about:blank");
  EXPECT_EQ(Blank.Date, Clock.Now());

  const TKTVBrowserHistoryEntry Undated(Url(1), 0, Clock);
  EXPECT_EQ(Undated.Url, Url(1));
  EXPECT_EQ(Undated.Date, EncodeDateTime(2023, 11, 2, 8, 15, 0));

  const TDateTime Given = EncodeDateTime(2020, 1, 1, 12, 0, 0);
  const TKTVBrowserHistoryEntry Dated(Url(2), Given, Clock);
  EXPECT_EQ(Dated.Date, Given);
}

}  // namespace
