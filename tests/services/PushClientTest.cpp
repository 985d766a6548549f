// The push client against a fake push server on 127.0.0.1: one compressed
// body per batch, exactly the text it was given, and whether the server
// took it.

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "services/notify/KTV.Net.Notify.App.h"
#include "PushServerFixture.h"

#include <memory>

namespace {

using S = QString;
using B = QByteArray;

using PushClient = TPushServerFixture;

// A batch of three ads as the push queue writes it: the user as a JSON
// string, a blank after "data":, the items' raw texts newest first.
QString PushBody() {
  // Car is built first but placed last in the text, because the queue puts the newest item first.
  // Its quoted label forces escaping inside the item's JSON.
  TKFZDataEntry Car;
  Car.CarLabel = S("BMW 320d \"Touring\"");
  Car.Costs = 18500;
  Car.City = S("Köln");
  Car.SetURL(S("https://x.invalid/1"));
  TTruckSmallDataEntry Van;
  Van.CarLabel = S("VW T6 Schiebetür");
  Van.Costs = 21900.5;
  Van.City = S("München");
  Van.SetURL(S("https://x.invalid/2"));
  // Other sets neither price nor city, so an item with those two left at their defaults is in the
  // batch as well.
  TKFZDataEntry Other;
  Other.CarLabel = S("Audi A4");
  Other.SetURL(S("https://x.invalid/3"));
  return S(R"({"userid":"a\"b\\ü","data": [)") + Other.AsKTVNotifyJSON() + S(",") + Van.AsKTVNotifyJSON() + S(",") +
         Car.AsKTVNotifyJSON() + S("]}");
}

TEST_F(PushClient, BodyGoesCompressedAsTheExactUtf8OfTheText) {
  Server.SetReply("POST", "/postdata", {200, "text/plain", "OK", 0});
  const QString Body = PushBody();
  // Guards the byte comparison below: the umlaut must stand raw in the text. Had it been escaped
  // to plain ASCII, the test would no longer show that the body is sent as UTF-8, where ü takes
  // two bytes.
  ASSERT_TRUE(Body.contains(S("T6 Schiebetür")));
  TKTVNotifyClient Client{TKTVProxySetting{}};
  EXPECT_TRUE(Client.SendData(Body));

  // A fatal check, since front() on an empty request list would be undefined behaviour.
  ASSERT_EQ(Server.RequestCount(), 1);
  const TFakeRequest R = Server.Requests().front();
  EXPECT_EQ(R.Method, B("POST"));
  EXPECT_EQ(R.Path, B("/postdata"));
  EXPECT_EQ(R.Header("Content-Type"), B("application/json"));
  EXPECT_EQ(R.Header("Content-Encoding"), B("deflate"));
  // A complete zlib stream (the fake flags anything else) of the text's bytes.
  ASSERT_TRUE(R.Inflated.has_value());
  EXPECT_EQ(*R.Inflated, Body.toUtf8());
}

TEST_F(PushClient, TwoSendsOnOneClientCarryOnlyTheirOwnBody) {
  Server.SetReply("POST", "/postdata", {200, "text/plain", "OK", 0});
  TKTVNotifyClient Client{TKTVProxySetting{}};
  const QString Long = PushBody();
  // The short text is sent after the long one on purpose. If the client kept bytes or compressor
  // state from the first send, they would show up behind or inside the second body.
  const QString Short = S(R"({"userid":"u","data": []})");
  EXPECT_TRUE(Client.SendData(Long));
  EXPECT_TRUE(Client.SendData(Short));
  ASSERT_EQ(Server.RequestCount(), 2);
  ASSERT_TRUE(Server.Requests().at(1).Inflated.has_value());
  EXPECT_EQ(*Server.Requests().at(1).Inflated, Short.toUtf8());
}

TEST_F(PushClient, AnswersWhetherTheServerTookIt) {
  struct TCase {
    int Status;
    bool Expected;
  };
  // 204 shows that success is not tied to the exact status 200. Each status gets a new client, so
  // no result carries over from the case before.
  for (const TCase& C : {TCase{200, true}, TCase{204, true}, TCase{500, false}, TCase{404, false}}) {
    Server.SetReply("POST", "/postdata", {C.Status, "text/plain", "x", 0});
    TKTVNotifyClient Client{TKTVProxySetting{}};
    EXPECT_EQ(Client.SendData(S("{}")), C.Expected) << C.Status;
  }
}

TEST_F(PushClient, FollowsARedirectToAnotherPath) {
  Server.SetReply("POST", "/postdata", {302, "text/plain", "", 0});
  Server.SetReplyHeaders("POST", "/postdata", {{B("Location"), B("/moved")}});
  // The target is registered for GET although the client posts, because a POST answered with 302
  // is commonly repeated as a GET. The two requests counted below are the POST and that follow-up.
  Server.SetReply("GET", "/moved", {200, "text/plain", "OK", 0});
  TKTVNotifyClient Client{TKTVProxySetting{}};
  EXPECT_TRUE(Client.SendData(S("{}")));
  ASSERT_EQ(Server.RequestCount(), 2);
  EXPECT_EQ(Server.Requests().at(1).Path, B("/moved"));
}

TEST_F(PushClient, AClosedPortIsNoSuccess) {
  // No reply is set up here, so the false has to come from the failed connection and not from a
  // status code.
  UseClosedPort();
  TKTVNotifyClient Client{TKTVProxySetting{}};
  EXPECT_FALSE(Client.SendData(S("{}")));
}

TEST_F(PushClient, TakesTheProxysHostAndPortButNeverItsLogin) {
  TKTVProxySetting Proxy;
  Proxy.UseProxy = true;
  // UseAuth is on and both login fields are filled, so the empty User at the end cannot be
  // explained by a login that was switched off or missing. Nothing is sent in this test; it only
  // reads back what the client applied, so the host need not resolve.
  Proxy.UseAuth = true;
  Proxy.Host = S("proxy.invalid");
  Proxy.Port = 3128;
  Proxy.AuthName = S("user");
  Proxy.AuthPassword = S("secret");
  TKTVNotifyClient Client{Proxy};
  const TKTVAppliedProxy Applied = Client.AppliedProxy();
  EXPECT_TRUE(Applied.Applied);
  EXPECT_EQ(Applied.Host, S("proxy.invalid"));
  EXPECT_EQ(Applied.Port, 3128);
  EXPECT_EQ(Applied.User, S(""));
}

}  // namespace
