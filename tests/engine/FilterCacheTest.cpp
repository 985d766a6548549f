// Prepared searches against the reference path: same results, same winners,
// same errors, and no pattern compiled or rule set parsed per item once a
// thread has taken its list over.

#include "ResultThreadTestSupport.h"
#include "SyntheticStream.h"

#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.Helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using enum TFilterCheckKind;

namespace {

// One search's outcome: "match", "reject" or "error: <message>".
std::string Outcome(const std::function<bool()>& ACheck) {
  try {
    return ACheck() ? "match" : "reject";
  } catch (const Exception& E) {
    return "error: " + E.Message().toStdString();
  } catch (const std::exception& E) {
    return std::string("error: ") + E.what();
  }
}

std::string OutputsText(bool AResult, const TFilterOutputs& O) {
  return std::to_string(AResult) + "/" + std::to_string(O.SearchID) + "/" + std::to_string(O.DoDirectCall) +
         std::to_string(O.DoEmailNotify) + std::to_string(O.DoAppNotify) + std::to_string(O.HighlightVehicles) + "/" +
         std::to_string(O.HighlightColor);
}

// A batch as text: per ad its full JSON form, the search it matched and its
// notify wishes, one line each.
std::string BatchText(const TRecordingReceiver::TCall& ABatch) {
  std::string Text;
  for (const auto& Ad : ABatch.Ads) {
    const TDataThreadNotify& N = Ad.NotifyData;
    Text += Ad.Entry->AsJSON().toStdString() + " seid " + std::to_string(Ad.Entry->SEID) + " notify " +
            std::to_string(N.TempDoCall) + std::to_string(int(N.VehicleType)) + std::to_string(N.DoMailNotify) +
            std::to_string(N.DoAppNotify) + "\n";
  }
  return Text;
}

const TSearchEntryType CTypes[] = {sePKW, seTumbril, seTruckSmall, seTruckBig,
                                   seTrailer, seTractor, seCamper, seBike};

// The fixture of the suite: the result-thread fixture (stand-in server,
// inbox, receiver) serves the take-over test; the others use its home folder.
class FilterCache : public ResultThread {
protected:
  TISearchesHandling Hnd;
  TSearchesLookupOf<TISearchesHandling> Lookup{Hnd};
};

// For every type: 100 lists × 100 items = 10,000 (item, list) pairs with
// broken searches mixed in. Per search the outcome (including the error
// text), per list the result and the six outputs must agree.
TEST_F(FilterCache, PreparedEqualsUnpreparedOnEveryType) {
  SetFilterPoolSize(4);
  for (TSearchEntryType Type : CTypes) {
    SCOPED_TRACE(int(Type));
    TSyntheticStream Stream(1000 + uint32_t(Type), TSyntheticOptions{true, 2, false});
    const TFilterTable Table = FilterTableOf(Type);
    const int ListSize = Type == sePKW ? 24 : 12;  // the car: three runs of the parallel loop
    int Matches = 0, Errors = 0, Pairs = 0, ListMatches = 0;
    for (int L = 0; L < 100; ++L) {
      std::vector<std::unique_ptr<TSearchEntry>> Owned;
      std::vector<const TSearchEntry*> Entries;
      for (int S = 0; S < ListSize; ++S) {
        Owned.push_back(Stream.Search(Type, int32_t(L * 100 + S + 1)));
        Entries.push_back(Owned.back().get());
      }
      const TPreparedSearchList Prepared(Type, Entries, Lookup);
      ASSERT_EQ(Prepared.Count(), ListSize);
      const TFilterFrame Frame = TFilterFrame::Prepare();
      const TSEMarketplaces Markets{mpMobile, mpAutoScout24, mpEbay};
      const TFilterContext Context{Frame, Markets};
      for (int I = 0; I < 100; ++I) {
        const nlohmann::json Item = Stream.Item(Type);
        const TItemReader Reader(Item);
        static const char* const CSlotKeys[] = {"manufacturer", "platform", "price"};
        const TItemSlots Slots(Reader, CSlotKeys);
        for (int S = 0; S < ListSize; ++S) {
          const std::string Ref = Outcome([&] { return CheckSearch(Table, *Entries[size_t(S)], Reader, Lookup, Context); });
          const std::string Got = Outcome([&] { return Prepared.CheckIndex(S, Reader, Context); });
          const std::string GotSlots = Outcome([&] { return Prepared.CheckIndex(S, Slots, Context); });
          ASSERT_EQ(Got, Ref) << "list " << L << " item " << I << " search " << S << "\n" << Item.dump();
          ASSERT_EQ(GotSlots, Ref);
          Matches += Ref == "match";
          Errors += Ref.rfind("error", 0) == 0;
        }
        TFilterOutputs RefOut, GotOut;
        RefOut.SearchID = GotOut.SearchID = -5;
        const bool RefResult = FilterIsParallel(Type)
                                   ? ValidWithFilterParallel(Table, Reader, Markets, Entries, Lookup, RefOut)
                                   : ValidWithFilterSequential(Table, Reader, Markets, Entries, Lookup, RefOut);
        const bool GotResult = Prepared.Match(Reader, Markets, GotOut);
        ASSERT_EQ(OutputsText(GotResult, GotOut), OutputsText(RefResult, RefOut)) << "list " << L << " item " << I;
        ListMatches += RefResult;
        ++Pairs;
      }
    }
    EXPECT_EQ(Pairs, 10000);
    // The mix reaches matches, rejections and errors on every type.
    EXPECT_GT(Matches, 20);
    EXPECT_GT(ListMatches, 20);
    EXPECT_GT(Errors, 20);
  }
}

// LIKE patterns of letters, digits, blanks and dashes take a path without the
// engine on ASCII texts: every row must give what the engine gives.
TEST_F(FilterCache, LiteralLikeEqualsEngine) {
  const char* Patterns[] = {"Mercedes-Benz", "%golf%", "vw", "T-Roc", "a-", "-a", "--", "alfa romeo", "%3er%",
                            "BMW", "x5-m-sport", "S", "K"};
  const std::vector<QString> Texts = {
      QStringLiteral("Mercedes-Benz"), QStringLiteral("Mercedes Benz"), QStringLiteral("MercedesBenz"), QStringLiteral("mercedes--benz"), QStringLiteral("Mercedes\tBenz"),
      QStringLiteral("Mercedes\vBenz"), QStringLiteral("MERCEDES-BENZ A 160"), QStringLiteral("VW Golf GTI"), QStringLiteral("vw golfplatz"), QStringLiteral("T Roc"),
      QStringLiteral("TRoc"), QStringLiteral("t_roc"), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("-"), QStringLiteral("Alfa  Romeo"), QStringLiteral("alfa romeo"), QStringLiteral("BMW 3er Reihe"),
      QStringLiteral("X5 M Sport"), QStringLiteral("x5--m sport"), QStringLiteral("\u017F"), QStringLiteral("\u212A"), QStringLiteral("Škoda K"), QStringLiteral("bmw\u00a0x"), QStringLiteral("Ärger s")};
  int Rows = 0, Matched = 0;
  for (const char* P : Patterns) {
    const QString Pattern = QString::fromUtf8(P);
    const TTextMatcher M = TTextMatcher::Like(Pattern);
    TRegExprOptions Options;
    Options.IgnoreCase = true;
    const auto Engine = TRegExprPattern::Compile(TTextMatcher::LikeExpression(Pattern), Options);
    ASSERT_TRUE(Engine);
    for (const QString& T : Texts) {
      const bool Expected = Engine->IsMatch(T);
      EXPECT_EQ(M.Matches(T), Expected) << P << " on " << T.toStdString();
      ++Rows;
      Matched += Expected;
    }
  }
  EXPECT_GT(Matched, 20);
  EXPECT_LT(Matched, Rows - 20);
}

// Winner rules on the prepared path: car lowest index, other types last match;
// a broken search in front changes neither.
TEST_F(FilterCache, WinnersOnThePreparedPath) {
  SetFilterPoolSize(4);
  for (TSearchEntryType Type : CTypes) {
    SCOPED_TRACE(int(Type));
    TSyntheticStream Stream(7, TSyntheticOptions{false, 0, false});
    const nlohmann::json Item = Stream.Item(Type);
    std::vector<std::unique_ptr<TSearchEntry>> Owned;
    std::vector<const TSearchEntry*> Entries;
    for (int S = 0; S < 64; ++S) {
      std::unique_ptr<TSearchEntry> E(NewSearchEntry(Type));
      E->ID = S + 1;
      E->HighlightColor = quint32(S * 3);
      E->CarLabel = S == 0 ? QStringLiteral("BMW (") : QStringLiteral("Nirgendwo");  // broken first, then no match
      E->Model = QStringLiteral("Alle");
      for (const TFilterCheckDesc& D : FilterTableOf(Type))
        if (D.Kind == ckRange || D.Kind == ckRegistration || D.Kind == ckToIDList || D.Kind == ckGear ||
            D.Kind == ckClimatisation || D.Kind == ckAxes) {
          const TSearchFieldDesc* F = FindSearchField(*E, QString::fromLatin1(D.Property));
          if (F)
            if (const auto M = std::get_if<QString TSearchEntry::*>(&F->Member)) (*E).**M = QStringLiteral("beliebig");
        }
      for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo,
                         &E->KilometerFrom, &E->KilometerTo})
        *P = QStringLiteral("beliebig");
      if (S == 13 || S == 37 || S == 52) E->CarLabel = QStringLiteral("Alle");  // the matching ones
      Owned.push_back(std::move(E));
      Entries.push_back(Owned.back().get());
    }
    const TPreparedSearchList Prepared(Type, Entries, Lookup);
    const TSEMarketplaces Markets{mpMobile, mpAutoScout24, mpEbay, mpAutoDe, mpMarktDe, mpQuoka};
    nlohmann::json I = Item;
    I["platform"] = "2";
    for (int Round = 0; Round < (Type == sePKW ? 50 : 1); ++Round) {
      TFilterOutputs Out;
      ASSERT_TRUE(Prepared.Match(TItemReader(I), Markets, Out));
      EXPECT_EQ(Out.SearchID, Type == sePKW ? 14 : 53);
      EXPECT_EQ(Out.HighlightColor, quint32(Type == sePKW ? 39 : 156));
    }
  }
}

// The car's make results and candidates are kept per make text of an item:
// the same make twice, makes that differ only in case or blank, a make that
// cannot be read and a missing one must all give what the reference gives,
// with the memo cold and warm, below and above the helpers' threshold.
TEST_F(FilterCache, MakeMemoGivesTheReferenceWinner) {
  SetFilterPoolSize(4);
  const QString Makes[] = {QStringLiteral("BMW"), QStringLiteral("Alle"), QStringLiteral("BMW ("),
                           QStringLiteral("Mercedes-Benz"), QStringLiteral("%benz%"), QStringLiteral("bmw"),
                           QStringLiteral("Opel")};
  for (const int ListSize : {14, 2000}) {  // 2000: over 1,000 candidates, the pool helps
    SCOPED_TRACE(ListSize);
    std::vector<std::unique_ptr<TSearchEntry>> Owned;
    std::vector<const TSearchEntry*> Entries;
    for (int S = 0; S < ListSize; ++S) {
      auto E = OpenSearch<TKFZResultThreadAll>(S + 1);
      E->Build = E->Color = E->Fuel = QStringLiteral("beliebig");
      E->CarLabel = Makes[size_t(S) % std::size(Makes)];
      // Late searches only match cheap cars: the winner moves with the price.
      if (S >= ListSize / 2) E->CostsTo = QStringLiteral("5000");
      if (S < ListSize / 2) E->CostsFrom = QStringLiteral("20000");
      Owned.push_back(std::move(E));
      Entries.push_back(Owned.back().get());
    }
    const TPreparedSearchList Prepared(sePKW, Entries, Lookup);
    const TSEMarketplaces Markets{mpMobile};
    const nlohmann::json MakeValues[] = {"BMW", "Mercedes Benz", "BMW", nlohmann::json{{"a", 1}}, nullptr,
                                         "bmw", "Mercedes-Benz", 5, "Opel", "BMW"};
    int Matches = 0;
    for (int Round = 0; Round < 2; ++Round)
      for (const int Price : {3000, 30000})
        for (const nlohmann::json& Make : MakeValues) {
          nlohmann::json Item = {{"platform", "1"}, {"price", std::to_string(Price)}};
          if (!Make.is_null()) Item["manufacturer"] = Make;
          const TItemReader Reader(Item);
          TFilterOutputs RefOut, GotOut;
          RefOut.SearchID = GotOut.SearchID = -5;
          const bool Ref = ValidWithFilterParallel(FilterTableOf(sePKW), Reader, Markets, Entries, Lookup, RefOut);
          const bool Got = Prepared.Match(Reader, Markets, GotOut);
          ASSERT_EQ(OutputsText(Got, GotOut), OutputsText(Ref, RefOut)) << Item.dump();
          Matches += Ref;
        }
    EXPECT_GT(Matches, 10);  // the table reaches winners, not only rejections
  }
}

// An empty prepared list never reads the item; a value that is an object is
// raised only by a check that reads it, for that search alone.
TEST_F(FilterCache, SlotErrorsArriveWhereTheyAreRead) {
  const TPreparedSearchList Empty(sePKW, std::vector<const TSearchEntry*>{}, Lookup);
  class TRaising : public TItemReader {
  public:
    TRaising() : TItemReader(FItem) {}
    QString Text(const char*) const override { throw EItemValueError(QStringLiteral("read")); }
    nlohmann::json FItem = nlohmann::json::object();
  } Raising;
  TFilterOutputs Out;
  Out.SearchID = 9;
  EXPECT_FALSE(Empty.Match(Raising, TSEMarketplaces{mpMobile}, Out));
  EXPECT_EQ(Out.SearchID, 9);

  // Search 1 reads "price" (an object: error, no match); search 2 leaves the
  // price open and matches.
  auto A = OpenSearch<TKFZResultThreadAll>(1);
  A->CostsTo = QStringLiteral("5000");
  auto B = OpenSearch<TKFZResultThreadAll>(2);
  B->Build = B->Color = B->Fuel = QStringLiteral("beliebig");
  A->Build = A->Color = A->Fuel = QStringLiteral("beliebig");
  std::vector<const TSearchEntry*> Entries{A.get(), B.get()};
  const TPreparedSearchList Prepared(sePKW, Entries, Lookup);
  const nlohmann::json Item = {{"platform", "1"}, {"price", {{"a", 1}}}, {"manufacturer", "VW"}};
  const TItemReader Reader(Item);
  static const char* const CSlotKeys[] = {"price", "platform"};
  const TItemSlots Slots(Reader, CSlotKeys);
  EXPECT_THROW(Slots.Text("price"), EItemValueError);
  EXPECT_EQ(Slots.Text("platform"), QStringLiteral("1"));
  EXPECT_EQ(Slots.Text("manufacturer"), QStringLiteral("VW"));  // outside the slots: read from the item
  const TFilterFrame Frame = TFilterFrame::Prepare();
  const TSEMarketplaces Markets{mpMobile};
  const TFilterContext Context{Frame, Markets};
  EXPECT_THROW(Prepared.CheckIndex(0, Slots, Context), EItemValueError);
  EXPECT_TRUE(Prepared.CheckIndex(1, Slots, Context));
  ASSERT_TRUE(Prepared.Match(Reader, Markets, Out));
  EXPECT_EQ(Out.SearchID, 2);
}

// A parser on a prepared list matches a 1,000-item reply without compiling a
// pattern or parsing a rule set; the unprepared path compiles per item.
TEST_F(FilterCache, PreparedReplyCompilesNothing) {
  TSyntheticStream Stream(42);
  _TObjectlist<TKFZSearchEntry> Searches;
  Stream.Searches(Searches, 200);
  const nlohmann::json Reply = Stream.Reply(sePKW, 1000);
  TSearchQueryAll Q;
  Q.Marketplaces = TSEMarketplaces{mpMobile, mpAutoScout24, mpEbay};
  TKFZDataParser Parser(1, HandOver());
  Parser.SetWalkPauseMs(0);
  const auto Prepared = Parser.PrepareSearches(Searches);
  const quint64 Compiles = TextMatchPatternCompiles(), Parses = TextMatchRuleSetParses();
  ASSERT_TRUE(Parser.ParseData(Reply, *Prepared, Q, false));
  EXPECT_EQ(TextMatchPatternCompiles(), Compiles);
  EXPECT_EQ(TextMatchRuleSetParses(), Parses);
  FInbox.Drain();
  ASSERT_EQ(FReceiver.Calls().size(), 2u);

  ASSERT_TRUE(Parser.ParseData(Reply, Searches, Q, false));
  EXPECT_GT(TextMatchPatternCompiles(), Compiles + 1000);
  EXPECT_GT(TextMatchRuleSetParses(), Parses);
  FInbox.Drain();
  const auto& Calls = FReceiver.Calls();
  ASSERT_EQ(Calls.size(), 4u);
  // Per walk: the batch (served at once on this thread) and the counts.
  auto Find = [&](size_t AWalk, TRecordingReceiver::TCallKind AKind) -> const TRecordingReceiver::TCall& {
    for (size_t I = 2 * AWalk; I < 2 * AWalk + 2; ++I)
      if (Calls[I].Kind == AKind) return Calls[I];
    ADD_FAILURE() << "call missing";
    return Calls[0];
  };
  const auto& PreparedCount = Find(0, TRecordingReceiver::ckCount);
  const auto& PreparedBatch = Find(0, TRecordingReceiver::ckBatch);
  const auto& Count = Find(1, TRecordingReceiver::ckCount);
  const auto& Batch = Find(1, TRecordingReceiver::ckBatch);
  // Both walks handed over the same counts and the same ads with the same searches.
  EXPECT_EQ(PreparedCount.Counts.Filtered, Count.Counts.Filtered);
  EXPECT_EQ(PreparedCount.Counts.Count, 1000);
  EXPECT_GT(Count.Counts.Filtered, 0);
  EXPECT_LT(Count.Counts.Filtered, 50);  // the selective mix: a few in a thousand
  // Every field of every ad (its full JSON form, the platform's id in it
  // really set), the search it matched and its notify wishes.
  EXPECT_EQ(BatchText(PreparedBatch), BatchText(Batch));
  ASSERT_FALSE(Batch.Ads.empty());
  EXPECT_FALSE(Batch.Ads[0].Entry->IntID.isEmpty());
  EXPECT_NE(Batch.Ads[0].Entry->IntID, Batch.Ads.back().Entry->IntID);
}

// Prepared and unprepared walks of one reply hand over the same counts and
// the same batch, field for field, for every type at three reply sizes.
template <typename TThread>
void CheckPreparedBatchesOf(TMainThreadInbox& AInbox, TRecordingReceiver& AReceiver,
                            const THandOver& AHandOver) {
  using TParser = typename TThread::TParser;
  using TSearch = typename TThread::TSearch;
  const TSearchEntryType Type = TSearch().SearchEntryType();
  SCOPED_TRACE(int(Type));
  // Wide-open searches: many items of every type match.
  TSyntheticStream Stream(500 + uint32_t(Type), TSyntheticOptions{false, 2, false});
  _TObjectlist<TSearch> Searches;
  Stream.Searches(Searches, 40);
  TSearchQueryAll Q;
  Q.Marketplaces = TSEMarketplaces{mpMobile, mpAutoScout24, mpEbay, mpAutoDe, mpMarktDe, mpQuoka};
  TParser Parser(int(Type) + 1, AHandOver);
  Parser.SetWalkPauseMs(0);
  const auto Prepared = Parser.PrepareSearches(Searches);
  for (int Size : {10, 100, 1000}) {
    SCOPED_TRACE(Size);
    const nlohmann::json Reply = Stream.Reply(Type, Size);
    auto Walk = [&](auto AParse) {
      AReceiver.Clear();
      EXPECT_TRUE(AParse());
      AInbox.Drain();
      std::string Text;
      for (const auto& Call : AReceiver.Calls()) {
        if (Call.Kind == TRecordingReceiver::ckCount)
          Text += "count " + std::to_string(Call.Counts.Count) + "/" + std::to_string(Call.Counts.Filtered) + "\n";
        else if (Call.Kind == TRecordingReceiver::ckBatch)
          Text += BatchText(Call);
      }
      return Text;
    };
    const std::string Got = Walk([&] { return Parser.ParseData(Reply, *Prepared, Q, false); });
    const std::string Ref = Walk([&] { return Parser.ParseData(Reply, Searches, Q, false); });
    EXPECT_EQ(Got, Ref);
    EXPECT_NE(Ref.find("count " + std::to_string(Size) + "/"), std::string::npos) << Ref.substr(0, 200);
    if (Size >= 100) {
      // The comparison covers real ads with their platform ids.
      EXPECT_NE(Ref.find("\"intid\":\"syn"), std::string::npos) << Ref.substr(0, 200);
    }
  }
}

template <typename... TThreads>
struct TThreadClasses {};

template <typename... TThreads>
void CheckPreparedBatches(TThreadClasses<TThreads...>, TMainThreadInbox& AInbox,
                          TRecordingReceiver& AReceiver, const THandOver& AHandOver) {
  (CheckPreparedBatchesOf<TThreads>(AInbox, AReceiver, AHandOver), ...);
}

TEST_F(FilterCache, PreparedBatchEqualsUnpreparedOnEveryType) {
  CheckPreparedBatches(TThreadClasses<TKFZResultThreadAll, TTumbrilResultThreadAll, TTruckSmallResultThreadAll,
                                      TTruckBigResultThreadAll, TTrailerResultThreadAll, TTractorResultThreadAll,
                                      TCamperResultThreadAll, TBikeResultThreadAll>{},
                       FInbox, FReceiver, HandOver());
}

// A running car thread matches on the list it took over without compiling,
// and a new list that arrives is used from then on.
TEST_F(FilterCache, ThreadUsesTheListItTookOver) {
  FServer.SetScriptFolder(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic");
  auto MakeList = [](int32_t AID) {
    TKFZResultThreadAll::TSearchList L;
    auto S = OpenSearch<TKFZResultThreadAll>(AID);
    S->CarLabel = QStringLiteral("BMW");
    S->CostsTo = QStringLiteral("20000");
    S->TextSearch = QStringLiteral("bmw");
    L.Add(std::move(S));
    return L;
  };
  {
    TKFZResultThreadAll Thread(MakeList(1), AllMarketplaces(), FContext, HandOver());
    Thread.Parser().SetWalkPauseMs(0);
    Hook(Thread);
    const quint64 Compiles = TextMatchPatternCompiles();
    ASSERT_TRUE(RunUntil(Thread, [&] { return FReceiver.CallCount() >= 2; }));
    Finish(Thread);
    EXPECT_EQ(TextMatchPatternCompiles(), Compiles);
    const auto& Calls = FReceiver.Calls();
    ASSERT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
    ASSERT_EQ(Calls[1].Ads.size(), 3u);
    for (const auto& Ad : Calls[1].Ads) EXPECT_EQ(Ad.Entry->SEID, 1);
  }
  FReceiver.Clear();
  {
    TKFZResultThreadAll Thread(MakeList(1), AllMarketplaces(), FContext, HandOver());
    Thread.Parser().SetWalkPauseMs(0);
    Hook(Thread);
    Thread.SetOnSearchEntriesUpdate([&](TBaseResultThreadAll*, bool& DoUpdate, std::any& Queries) {
      auto* List = std::any_cast<_TObjectlist<TKFZSearchEntry>*>(Queries);
      TKFZResultThreadAll::TSearchList New = MakeList(77);
      List->Add(std::unique_ptr<TKFZSearchEntry>(New.Extract(0)));
      DoUpdate = true;
    });
    Thread.SetSearchEntriesUpdated(true);
    ASSERT_TRUE(RunUntil(Thread, [&] { return FReceiver.CallCount() >= 2; }));
    Finish(Thread);
    const auto& Calls = FReceiver.Calls();
    ASSERT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
    ASSERT_EQ(Calls[1].Ads.size(), 3u);
    for (const auto& Ad : Calls[1].Ads) EXPECT_EQ(Ad.Entry->SEID, 77);
  }
}

}  // namespace
