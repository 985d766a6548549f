// The mail relay jobs against a fake relay on 127.0.0.1: the digest of the
// queued blocks (newest first, whole blocks) and the system report, each
// as one zlib-compressed JSON body, and whether the relay took it.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.ServiceConfig.h"
#include "services/notify/KTV.Threads.Misc.h"
#include "ServiceFixture.h"

#include <memory>

namespace {

using S = QString;
using B = QByteArray;

// The fixture points both relay jobs at its own fake server and scripts a plain 200 for their two
// paths. A test fills a queue, runs a job's Execute and then reads the recorded requests back from
// the server. Tests that need another outcome replace the replies or the configured origin in
// their own body, after SetUp has run.
class MailRelay : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    // Without an origin the jobs would have no server to post to. A fatal failure in SetUp makes
    // GoogleTest skip the test body.
    ASSERT_FALSE(Server.Origin().isEmpty());
    Configure(Server.Origin());
    Server.SetReply("POST", "/send", {200, "text/plain", "OK", 0});
    Server.SetReply("POST", "/sendsysinfo", {200, "text/plain", "OK", 0});
  }
  // Origin and secrets are set in one call, so the refused-port test can change the address alone
  // and keep the same secrets.
  static void Configure(const QString& AOrigin) {
    TServiceConfig::Configure({{S("mailrelay"), AOrigin}},
                              {{S("mailrelaysecret"), S("R")}, {S("sysinfosecret"), S("S")}});
  }

  // A van whose block holds an umlaut ("Schiebetür", "München").
  static std::unique_ptr<TEMailNotifyDataset> Block(const QString& ALabel) {
    TTruckSmallDataEntry Ad;
    Ad.CarLabel = ALabel;
    Ad.Costs = 18900;
    Ad.ConstructionYear = S("2019");
    Ad.HasSlidingDoor = true;
    Ad.Postalcode = S("80331");
    Ad.City = S("München");
    // The label makes the address differ per block, and ".invalid" is a reserved domain that never
    // resolves.
    Ad.SetURL(S("https://x.invalid/") + ALabel);
    return std::make_unique<TEMailNotifyDataset>(Ad);
  }
  // AText as a JSON string's inside: only line feeds need escaping here.
  static B Escaped(const QString& AText) {
    // The copy is needed because replace works in place. AText must hold no quotes or backslashes,
    // as these would stay unescaped here and the expected body would be wrong.
    return QString(AText).replace(QLatin1Char('\n'), S("\\n")).toUtf8();
  }

  // GoogleTest builds a new fixture for each test, so the request count starts at zero each time.
  TFakeServiceServer Server;
};

TEST_F(MailRelay, TwoBlocksGoNewestFirstInOneCompressedMessage) {
  TEMailNotifyList Queue;
  Queue.Add(Block(S("A-Transporter")));  // older
  Queue.Add(Block(S("B-Transporter")));  // newer
  // The texts are read from the queue, so this test fixes order and separators without fixing the
  // layout of a block.
  const QString A = Queue.Items(0)->Text();
  const QString Bt = Queue.Items(1)->Text();
  ASSERT_TRUE(A.endsWith(QLatin1Char('\n')));
  ASSERT_TRUE(A.contains(S("Schiebetür")));

  // The quote in the password must arrive as \" in the JSON body.
  TMailNotify Job(Queue, S("a@b.de"), S("max"), S("p\"w"));
  // Index 1 comes before index 0, and the last block gets its three line feeds too.
  EXPECT_EQ(Job.ContentText(), Bt + S("\n\n\n") + A + S("\n\n\n"));
  EXPECT_TRUE(Job.Execute());

  ASSERT_EQ(Server.RequestCount(), 1);
  const TFakeRequest R = Server.Requests().front();
  EXPECT_EQ(R.Method, B("POST"));
  EXPECT_EQ(R.Target, B("/send"));
  EXPECT_EQ(R.Header("User-Agent"), B("Varnok Zuro"));
  EXPECT_EQ(R.Header("Content-Type"), B("application/json"));
  EXPECT_EQ(R.Header("Content-Encoding"), B("deflate"));
  ASSERT_GE(R.Body.size(), 2);
  // 0x78 0x5E is a zlib header: deflate with a 32 KB window at a fast level. Read as one number it
  // is 30814 = 31 * 994, a multiple of 31 as zlib demands.
  EXPECT_EQ(quint8(R.Body[0]), 0x78);
  EXPECT_EQ(quint8(R.Body[1]), 0x5E);
  ASSERT_TRUE(R.Inflated.has_value());
  // Umlauts go as UTF-8, not as \u escapes; four line feeds after each
  // block's last line.
  const B Content = Escaped(Bt) + "\\n\\n\\n" + Escaped(A) + "\\n\\n\\n";
  // The whole body is compared, so the order and the spelling of the keys, "reciever" included,
  // are part of what the relay is sent.
  EXPECT_EQ(*R.Inflated, B(R"({"username":"max","password":"p\"w","secret":"C2EA084BB84A89C1F79BA31909E81F44",)"
                           R"("reciever":"a@b.de","mailcontent":")") +
                             Content + B("\"}"));
  EXPECT_TRUE(R.Inflated->contains("M\xc3\xbcnchen"));
}

TEST_F(MailRelay, ASaleServiceBlockStillAddsItsSeparators) {
  TFlinkMarktDataEntry Sale;
  TEMailNotifyList Queue;
  Queue.Add(std::make_unique<TEMailNotifyDataset>(Sale));
  TMailNotify Job(Queue, S("a@b.de"), S("max"), S("pw"));
  // The block itself has no text, so only the three separators are left.
  EXPECT_EQ(Job.ContentText(), S("\n\n\n"));
  EXPECT_TRUE(Job.Execute());
  ASSERT_EQ(Server.RequestCount(), 1);
  ASSERT_TRUE(Server.Requests().front().Inflated.has_value());
  // In the raw string each \n is a backslash and an "n", which is the escaped form inside the
  // JSON.
  EXPECT_TRUE(Server.Requests().front().Inflated->endsWith(R"("mailcontent":"\n\n\n"})"));
}

TEST_F(MailRelay, AnEmptyQueueSendsNothingAndCountsAsDone) {
  const TEMailNotifyList Queue;
  // Nothing to send is a success here, while an empty system report answers false.
  EXPECT_TRUE(TMailNotify(Queue, S("a@b.de"), S("max"), S("pw")).Execute());
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(MailRelay, TheAnswerIsWhetherTheRelayTookIt) {
  // Each 2xx status listed counts as taken. The reply text is the same "x" throughout, so the
  // status alone decides.
  const struct {
    int Status;
    bool Ok;
  } Cases[] = {{200, true}, {202, true}, {204, true}, {400, false}, {403, false}, {500, false}, {503, false}};
  for (const auto& C : Cases) {
    Server.SetReply("POST", "/send", {C.Status, "text/plain", "x", 0});
    Server.SetReply("POST", "/sendsysinfo", {C.Status, "text/plain", "x", 0});
    TEMailNotifyList Queue;
    Queue.Add(Block(S("X")));
    EXPECT_EQ(TMailNotify(Queue, S("a@b.de"), S("max"), S("pw")).Execute(), C.Ok) << C.Status;
    EXPECT_EQ(TSysInfoMail(S("max"), S("Bericht")).Execute(), C.Ok) << C.Status;
  }
  // Seven cases with two jobs each give 14 requests, so a refused job is not sent a second time.
  EXPECT_EQ(Server.RequestCount(), 2 * int(std::size(Cases)));
}

TEST_F(MailRelay, ARedirectIsNotFollowed) {
  Server.SetReply("POST", "/send", {302, "text/plain", "", 0});
  Server.SetReply("POST", "/sendsysinfo", {302, "text/plain", "", 0});
  const B Elsewhere = Server.Origin().toUtf8() + "/elsewhere";
  Server.SetReplyHeaders("POST", "/send", {{"Location", Elsewhere}});
  Server.SetReplyHeaders("POST", "/sendsysinfo", {{"Location", Elsewhere}});
  Server.SetReply("POST", "/elsewhere", {200, "text/plain", "OK", 0});
  // A client that follows a 302 may turn the POST into a GET, so the target would answer 200 to
  // either method.
  Server.SetReply("GET", "/elsewhere", {200, "text/plain", "OK", 0});
  TEMailNotifyList Queue;
  Queue.Add(Block(S("X")));
  EXPECT_FALSE(TMailNotify(Queue, S("a@b.de"), S("max"), S("pw")).Execute());
  EXPECT_FALSE(TSysInfoMail(S("max"), S("Bericht")).Execute());
  // One request per job; a followed redirect would add more.
  ASSERT_EQ(Server.RequestCount(), 2);
  for (const TFakeRequest& R : Server.Requests()) EXPECT_NE(R.Path, B("/elsewhere"));
}

TEST_F(MailRelay, AnUnreachableOrUnconfiguredRelayAnswersFalse) {
  TEMailNotifyList Queue;
  Queue.Add(Block(S("X")));
  // The connection is refused at this port, so the job fails before any HTTP status exists.
  Configure(S("http://127.0.0.1:%1").arg(TFakeTcpPeer::RefusedPort()));
  EXPECT_FALSE(TMailNotify(Queue, S("a@b.de"), S("max"), S("pw")).Execute());
  EXPECT_FALSE(TSysInfoMail(S("max"), S("Bericht")).Execute());
  // Unconfigured: the built-in ".invalid" origin, to which nothing goes.
  TServiceConfig::ResetToDefaults();
  EXPECT_FALSE(TMailNotify(Queue, S("a@b.de"), S("max"), S("pw")).Execute());
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(MailRelay, TheSystemReportGoesWithTheSameSecretForEveryUser) {
  const QString Report = S("Varnok Zuro 1.0\nSpeicher: 16 GB\nGrüße");
  EXPECT_TRUE(TSysInfoMail(S("max"), Report).Execute());
  EXPECT_TRUE(TSysInfoMail(S("moritz"), Report).Execute());
  ASSERT_EQ(Server.RequestCount(), 2);
  // The list is held in a local because R refers to an element of it.
  const auto Requests = Server.Requests();
  const TFakeRequest& R = Requests[0];
  EXPECT_EQ(R.Target, B("/sendsysinfo"));
  EXPECT_EQ(R.Header("User-Agent"), B("Varnok Zuro"));
  EXPECT_EQ(R.Header("Content-Type"), B("application/json"));
  EXPECT_EQ(R.Header("Content-Encoding"), B("deflate"));
  ASSERT_TRUE(R.Inflated.has_value());
  // Unlike the mail body, this one carries neither a password nor a receiver.
  EXPECT_EQ(*R.Inflated, B(R"({"username":"max","secret":"5DBC98DCC983A70728BD082D1A47546E","mailcontent":")") +
                             Escaped(Report) + B("\"}"));
  ASSERT_TRUE(Requests[1].Inflated.has_value());
  // The value equals the one sent for the first user, so it does not depend on the user name.
  EXPECT_TRUE(Requests[1].Inflated->contains(R"("username":"moritz","secret":"5DBC98DCC983A70728BD082D1A47546E")"));
}

TEST_F(MailRelay, AnEmptyReportIsNotSent) {
  EXPECT_FALSE(TSysInfoMail(S("max"), S()).Execute());
  EXPECT_EQ(Server.RequestCount(), 0);
}

}  // namespace
