// The program's registry gives the settings dialog the push server's device
// calls and the push queue its sender: through the adapters the fake push
// server's replies give the same answers as the device calls themselves.

#include "app/KTV.App.NotifyServer.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "PushServerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using S = QString;
using B = QByteArray;

// Runs the adapter's calls against scripted HTTP replies and compares what the callbacks collected
// with the expected results and request count. The base fixture supplies the server, the context
// and the jobs. Calls that reach the server are given time by Settle, while calls refused
// beforehand answer inside the call itself. The last test leaves the adapter aside and takes a
// push client from the registry, whose SendData tells success by its return value.
class PushDeviceApi : public TPushServerFixture {
protected:
  TNotifyServerAPIApp Api{FContext, [this] { return FJobs.get(); }};
};

TEST_F(PushDeviceApi, AdapterGivesTheDeviceCallsAnswers) {
  Server.SetReply("POST", "/getdevices", {200, "application/json",
                                          R"({"devices": [{"devicename": "Pixel", "datatoken": "t1"},
                                                          {"devicename": "iPhone", "datatoken": "t2"}]})",
                                          0});
  Server.SetReply("POST", "/adduniqueid", {200, "application/json", R"({"result": false, "msg": "x"})", 0});
  Server.SetReply("POST", "/unlink", {200, "application/json", "not json", 0});

  std::vector<std::pair<TPushNotifyResultType, std::vector<QString>>> Devices;  // names, then ids
  std::vector<std::pair<bool, QString>> Done;
  auto OnDevices = [&](TPushNotifyResultType AResult, std::unique_ptr<TKTVNotifyDeviceList> AList) {
    std::vector<QString> Texts;
    // A failed call may come without a list; its entry in Devices then keeps an empty vector, so
    // the result code and the texts stay paired by index.
    if (AList)
      for (const TKTVNotifyDevice& D : *AList) Texts.insert(Texts.end(), {D.DeviceName(), D.DeviceID()});
    EXPECT_TRUE(Inbox().IsMainThread());
    Devices.emplace_back(AResult, Texts);
  };
  auto OnDone = [&](bool AOk, const QString& AText) {
    EXPECT_TRUE(Inbox().IsMainThread());
    Done.emplace_back(AOk, AText);
  };
  Api.GetDevices(S("max"), OnDevices);
  Api.SetUniqueCode(S("max"), S("C0DE1234"), OnDone);
  // SetUniqueCode and Unlink both append to Done, so settling between them keeps the unique code's
  // answer at index 0 and the unlink's at index 1.
  Settle();
  Api.Unlink(S("max"), S("o"), S("n"), OnDone);
  Settle();
  // No Settle follows these two calls: an empty user and an empty old code are answered before the
  // call returns, without a request. That is why the count below stays at 3, one for each scripted
  // path.
  Api.GetDevices(S(""), OnDevices);
  Api.Unlink(S("u"), S(""), S("n"), OnDone);

  ASSERT_EQ(Devices.size(), 2u);
  EXPECT_EQ(Devices[0].first, pnrtOk);
  EXPECT_EQ(Devices[0].second, (std::vector<QString>{S("Pixel"), S("t1"), S("iPhone"), S("t2")}));
  EXPECT_EQ(Devices[1].first, pnrtError);
  EXPECT_TRUE(Devices[1].second.empty());
  ASSERT_EQ(Done.size(), 3u);
  EXPECT_EQ(Done[0], std::make_pair(false, S("x")));
  EXPECT_EQ(Done[1], std::make_pair(false, S("")));
  EXPECT_EQ(Done[2], std::make_pair(false, S("No Old Code")));
  EXPECT_EQ(Server.RequestCount(), 3);
}

TEST_F(PushDeviceApi, AdapterWithoutJobsAnswersFailureAtOnce) {
  TNotifyServerAPIApp NoJobs{FContext, [] { return static_cast<TServiceJobs*>(nullptr); }};
  std::vector<TPushNotifyResultType> Results;
  std::vector<bool> Done;
  NoJobs.GetDevices(S("max"), [&](TPushNotifyResultType R, std::unique_ptr<TKTVNotifyDeviceList> L) {
    EXPECT_FALSE(L);
    Results.push_back(R);
  });
  NoJobs.SetUniqueCode(S("max"), S("c"), [&](bool AOk, const QString&) { Done.push_back(AOk); });
  EXPECT_EQ(Results, std::vector<TPushNotifyResultType>{pnrtNotFound});
  EXPECT_EQ(Done, std::vector<bool>{false});
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(PushDeviceApi, RegistrysPushClientPostsToThePushServer) {
  Server.SetReply("POST", "/postdata", {500, "text/plain", "busy", 0});
  TOnlineServicesApp Registry;
  std::unique_ptr<IPushClient> Client = Registry.CreatePushClient();
  ASSERT_TRUE(Client);
  // A refused body is reported, so that the queue keeps its items.
  EXPECT_FALSE(Client->SendData(S(R"({"userid":"u","data": []})")));
  ASSERT_EQ(Server.RequestCount(), 1);
  // The body is compared after decompression; the optional has to be checked first, since reading
  // an empty one is undefined.
  ASSERT_TRUE(Server.Requests().front().Inflated.has_value());
  EXPECT_EQ(*Server.Requests().front().Inflated, B(R"({"userid":"u","data": []})"));
}

}  // namespace
