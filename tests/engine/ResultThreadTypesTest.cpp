// The eight result threads with their real parsers: request per type, the
// road of a reply to the receiver, umlauts of the non-car replies, the
// position request and the distance.

#include "ResultThreadTestSupport.h"

#include <QFile>

#include <variant>

namespace {

using ojson = nlohmann::ordered_json;

// A file that cannot be opened gives a null value, which callers notice through is_object or a
// throwing at; broken JSON throws here.
ojson ExampleReply(const char* ARelative) {
  QFile F(QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic/") + QLatin1String(ARelative));
  if (!F.open(QIODevice::ReadOnly)) return ojson();
  return ojson::parse(F.readAll().toStdString());
}

// The first number is both the expected dt and the ID of the search, the second the pause between
// requests in ms: 300 for cars, 1000 for the other seven. A failed ASSERT leaves only the helper,
// so the remaining types are still checked.
TEST_F(ResultThread, EightClassesSendTheirTypeNumber) {
  CheckFirstRequest<TKFZResultThreadAll>(1, 300);
  CheckFirstRequest<TTumbrilResultThreadAll>(2, 1000);
  CheckFirstRequest<TTruckSmallResultThreadAll>(3, 1000);
  CheckFirstRequest<TTruckBigResultThreadAll>(4, 1000);
  CheckFirstRequest<TTrailerResultThreadAll>(5, 1000);
  CheckFirstRequest<TTractorResultThreadAll>(6, 1000);
  CheckFirstRequest<TCamperResultThreadAll>(7, 1000);
  CheckFirstRequest<TBikeResultThreadAll>(8, 1000);
  // The context is shared by all eight runs, so one check at the end covers them together.
  EXPECT_TRUE(FContext.MainThreadOnlyCallsFrom(QThread::currentThread()));
}

// The example car reply: 120 ads, three of which match the example search;
// the counts come first, then the batch, and the cursor moves on.
TEST_F(ResultThread, CarReplyReachesTheReceiver) {
  FServer.SetScriptFolder(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic");
  TKFZResultThreadAll::TSearchList Searches;
  auto Search = OpenSearch<TKFZResultThreadAll>(1);
  Search->CarLabel = QStringLiteral("BMW");
  Search->CostsTo = QStringLiteral("20000");
  Search->DoEmailNotify = true;
  Searches.Add(std::move(Search));
  TKFZResultThreadAll Thread(Searches, AllMarketplaces(), FContext, HandOver());
  Thread.Parser().SetWalkPauseMs(0);
  Hook(Thread);
  // Two calls are the counts and the batch. The second request is awaited as well because its lid
  // is checked below.
  ASSERT_TRUE(RunUntil(Thread, [&] { return FReceiver.CallCount() >= 2 && FServer.RequestCount() >= 2; }));
  Finish(Thread);

  const auto& Calls = FReceiver.Calls();
  ASSERT_GE(Calls.size(), 2u);
  ASSERT_EQ(Calls[0].Kind, TRecordingReceiver::ckCount);
  EXPECT_EQ(Calls[0].Counts.Count, 120);
  // Must agree with the batch size below: 120 ads read, 3 passed the search.
  EXPECT_EQ(Calls[0].Counts.Filtered, 3);
  EXPECT_EQ(Calls[0].Counts.VehicleType, sePKW);
  ASSERT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
  ASSERT_EQ(Calls[1].Ads.size(), 3u);
  const char* IntIDs[] = {"fd-500017", "fd-500058", "fd-500101"};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Calls[1].Ads[I].Entry->IntID, QString::fromLatin1(IntIDs[I]));
    // SEID is the ID given to OpenSearch, and DoMailNotify follows from DoEmailNotify set on that
    // search.
    EXPECT_EQ(Calls[1].Ads[I].Entry->SEID, 1);
    EXPECT_TRUE(Calls[1].Ads[I].NotifyData.DoMailNotify);
  }
  // Calls arrive on this thread only.
  for (const auto& C : Calls) EXPECT_EQ(C.Thread, QThread::currentThread());
  // Index 1 is the second request. The first one went out with lid 0, so 1000 shows that the
  // thread took over the position from the reply.
  EXPECT_EQ(Requested("lid")[1], "1000");
}

// Non-car replies are UTF-8: umlauts of cities and makes survive, and a
// Windows-1252 reply is still read. The search's make has an umlaut itself.
TEST_F(ResultThread, TrailerReadsUmlautsOfUtf8AndWindows1252Replies) {
  ojson Reply = ExampleReply("2/0.json");
  ASSERT_TRUE(Reply.is_object());
  // Scripts are chosen by type and lid. The reply to lid 0 leads the thread to ask for 2000, where
  // the same ads wait in the other encoding; the changed lid of 2001 moves it on again after that.
  FServer.SetScript(2, "0", ojson{{"json", Reply}, {"contentType", "application/json"}});
  Reply["lid"] = 2001;
  FServer.SetScript(2, "2000", ojson{{"json", Reply}, {"encoding", "windows-1252"}, {"contentType", "application/json"}});

  TTumbrilResultThreadAll::TSearchList Searches;
  // The 5 is only the ID of the search. The type number 2, under which the scripts are stored,
  // comes from the thread class.
  auto Search = OpenSearch<TTumbrilResultThreadAll>(5);
  Search->CarLabel = QStringLiteral(u"Böckmann");
  Searches.Add(std::move(Search));
  TTumbrilResultThreadAll Thread(Searches, AllMarketplaces(), FContext, HandOver());
  Thread.Parser().SetWalkPauseMs(0);
  Hook(Thread);
  ASSERT_TRUE(RunUntil(Thread, [&] { return FReceiver.CallCount() >= 4; }));
  Finish(Thread);

  const auto& Calls = FReceiver.Calls();
  ASSERT_GE(Calls.size(), 4u);
  // Each reply makes two calls, counts and then batch, so the batches sit at 1 and 3 with their
  // counts at 0 and 2.
  for (size_t Batch : {size_t(1), size_t(3)}) {
    SCOPED_TRACE(Batch);
    EXPECT_EQ(Calls[Batch - 1].Counts.Count, 12);
    EXPECT_EQ(Calls[Batch - 1].Counts.Filtered, 3);
    ASSERT_EQ(Calls[Batch].Ads.size(), 3u);
    EXPECT_EQ(Calls[Batch].Ads[0].Entry->City, QStringLiteral(u"München"));
    // The make has eight characters. An umlaut misread as two would push the last letter out of
    // these eight, and the comparison would fail.
    EXPECT_EQ(Calls[Batch].Ads[0].Entry->CarLabel.left(8), QStringLiteral(u"Böckmann"));
    EXPECT_EQ(Calls[Batch].Ads[0].NotifyData.VehicleType, seTumbril);
  }
  EXPECT_EQ(Requested("lid")[1], "2000");
}

// A position request raised between two replies changes the distance of the
// next batch.
TEST_F(ResultThread, PositionRequestChangesTheNextDistance) {
  // Both replies carry this one ad at the user's starting position, so only the user's move can
  // change the distance.
  ojson Item = ExampleReply("1/0.json").at("items").at(17);
  Item["lat"] = "48.1372";  // München
  Item["lon"] = "11.5756";
  FServer.SetScript(1, "0", ojson{{"json", {{"lid", 1}, {"items", {Item}}}}});
  FServer.SetScript(1, "1", ojson{{"json", {{"lid", 2}, {"items", {Item}}}}});
  TKFZResultThreadAll::TSearchList Searches;
  Searches.Add(OpenSearch<TKFZResultThreadAll>(1));
  TSearchQueryAll Q = AllMarketplaces();
  Q.UserLat = 48.1372;
  Q.UserLon = 11.5756;
  TKFZResultThreadAll Thread(Searches, Q, FContext, HandOver());
  Thread.Parser().SetWalkPauseMs(0);
  int Pauses = 0;
  // The first pause comes after the first reply has been handled, so raising the request here
  // places it exactly between the two batches. Later pauses leave it alone.
  Hook(Thread, [&](TBaseResultThreadAll& T, TResultWait Reason, int) {
    if (Reason == TResultWait::Pause && ++Pauses == 1) T.SetUserGeoUpdated(true);
  });
  Thread.SetOnUserGeoUpdated([](TBaseResultThreadAll*, bool& DoUpdate, double& Lat, double& Lon) {
    Lat = 52.5200;  // Berlin
    Lon = 13.4050;
    DoUpdate = true;
  });
  // Four calls are two replies with counts and batch each.
  ASSERT_TRUE(RunUntil(Thread, [&] { return FReceiver.CallCount() >= 4; }));
  Finish(Thread);

  const auto& Calls = FReceiver.Calls();
  ASSERT_GE(Calls.size(), 4u);
  ASSERT_EQ(Calls[1].Ads.size(), 1u);
  ASSERT_EQ(Calls[3].Ads.size(), 1u);
  EXPECT_EQ(Calls[1].Ads[0].Entry->Distance, 0);
  // Munich and Berlin lie about 504 km apart in a straight line; the bounds leave some room for
  // the formula and rounding.
  EXPECT_GT(Calls[3].Ads[0].Entry->Distance, 480);
  EXPECT_LT(Calls[3].Ads[0].Entry->Distance, 530);
  EXPECT_DOUBLE_EQ(Thread.QueryData().UserLat, 52.52);
}

// Against a closed port every turn waits the client failure, the "other
// status" wait (no response: status 0) and the pause of its kind.
TEST_F(ResultThread, ClosedPortWaitsPerKind) {
  // Starting and stopping a server yields a port that was just free, so connections to it find
  // nobody listening.
  TFakeDataServer Closed;
  ASSERT_TRUE(Closed.Start());
  TSearchQueryAll Q = Query();
  Q.Server = QString::fromStdString(Closed.HostPort());
  Closed.Stop();

  using V = std::vector<std::string>;
  for (bool Car : {true, false}) {
    SCOPED_TRACE(Car ? "car" : "motorcycle");
    // AfterRequest counts from the start of the log, so events of the car run would otherwise be
    // taken for those of the motorcycle run.
    FLog.Clear();
    std::unique_ptr<TBaseResultThreadAll> Thread;
    if (Car) {
      TKFZResultThreadAll::TSearchList Searches;
      Searches.Add(OpenSearch<TKFZResultThreadAll>(1));
      Thread = MakeThread<TKFZResultThreadAll>(Searches, Q);
    } else {
      TBikeResultThreadAll::TSearchList Searches;
      Searches.Add(OpenSearch<TBikeResultThreadAll>(1));
      Thread = MakeThread<TBikeResultThreadAll>(Searches, Q);
    }
    Hook(*Thread);
    // The third request closes the second group of waits; with fewer, AfterRequest(1) could still
    // be incomplete.
    ASSERT_TRUE(RunUntil(*Thread, [&] { return FLog.Requests() >= 3; }));
    Finish(*Thread);
    const V Turn = Car ? V{"wait:ClientFailure:10", "wait:OtherStatus:500", "wait:Pause:300"}
                       : V{"wait:ClientFailure:25", "wait:OtherStatus:500", "wait:Pause:1000"};
    EXPECT_EQ(FLog.AfterRequest(0), Turn);
    EXPECT_EQ(FLog.AfterRequest(1), Turn);
    EXPECT_EQ(Thread->HTTP()->ResultCode(), 0);
    EXPECT_EQ(Thread->EndReason(), teStopped);
  }
}

}  // namespace
