// The program's registry gives the data module the real relay, system
// report sender and picture fetcher; here they run against a fake relay and
// picture server inside a real data module: a refused digest stays queued
// until the relay takes it, and a new ad's picture reaches its row.

#include "DataModuleFixture.h"
#include "FakeServiceServer.h"
#include "app/KTV.App.NotifyQueues.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "ServiceFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <future>

namespace {

using S = QString;
using B = QByteArray;

// Lossless, so the picture a test serves has exactly the size it asked for. A failed encoding is
// only recorded with EXPECT, because a function that returns a value cannot use ASSERT.
B Png(int AWidth, int AHeight) {
  QImage Image(AWidth, AHeight, QImage::Format_RGB32);
  Image.fill(QColor(20, 160, 20));
  B Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Image.save(&Buffer, "PNG"));
  return Bytes;
}

// The size of the JPEG in ABytes; empty when they are no JPEG.
QSize JpegSize(const B& ABytes) {
  // The start bytes are checked first, so a PNG handed on unchanged gives an empty size, whatever
  // the decoder makes of the format argument.
  if (!ABytes.startsWith("\xFF\xD8\xFF")) return QSize();
  return QImage::fromData(ABytes, "JPEG").size();
}

// Runs AFn on a thread of its own, as the background pool would, and waits.
template <typename F>
auto OnWorker(F AFn) {
  // The calling thread blocks in get() and runs no events meanwhile, so AFn must not wait for
  // anything that thread has to deliver. Capturing locals by reference is fine, as AFn has ended
  // when this returns.
  return std::async(std::launch::async, AFn).get();
}

class TMiscJobsAppTest : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    UnsetProxyEnvironment();
    ASSERT_FALSE(Server.Origin().isEmpty());
    // Has to stand before a test creates the module or a sender, so that their requests reach the
    // local server instead of a configured service.
    TServiceConfig::Configure({{S("mailrelay"), Server.Origin()}}, {{S("mailrelaysecret"), S("R")}});
    ServicesSeam = &Services;
  }
  void TearDown() override {
    // The module goes before the reset, so it never runs with the configuration put back to its
    // defaults.
    if (FDM) Destroy();
    TServiceConfig::ResetToDefaults();
    TDataModuleTest::TearDown();
  }

  TFakeServiceServer Server;
  TOnlineServicesApp Services;
};

// Empty on purpose: gtest takes the suite name from the fixture class, so these two split the
// tests into suites over one shared setup.
class MailRelay : public TMiscJobsAppTest {};
class ImageDownload : public TMiscJobsAppTest {};

TEST_F(MailRelay, TheQueueKeepsADigestTheRelayRefusedUntilItTakesIt) {
  // Answers are used up in order: the first send meets the 500, the retry gets the 200.
  Server.SetReplies("POST", "/send", {{500, "text/plain", "busy", 0}, {200, "text/plain", "OK", 0}});
  WriteConfig("[view]\nmailnotifyinterval=3\nmailnotifyreciever=a@b.de\n");
  Create();
  DM().LoginOk(S("max"), S("geheim"));
  DM().NotifyQueues()->SetMailStatus(true);
  for (const char* Label : {"Alt 1", "Neu 2"}) {
    TKFZDataEntry Ad;
    Ad.CarLabel = QLatin1String(Label);
    DM().UMEMAIL_NOTIFY_ADD(DM().OnlineServices().NewMailDataset(Ad));
  }
  TNotifyQueues& Q = *DM().NotifyQueues();
  // When the tick starts no send, the condition holds at once and Serve does not wait. A failing
  // ASSERT leaves only the lambda, not the test.
  auto Tick = [&] {
    DM().NotifyQueues()->tmrMailNotifyTimer();
    ASSERT_TRUE(Serve([&] { return !Q.MailSending(); }, 20000));
  };

  Tick();  // refused
  ASSERT_EQ(Server.RequestCount(), 1);
  // Both ads are back in the queue after the 500. This is an ASSERT because the next line reads
  // item 0.
  ASSERT_EQ(DM().MailNotifyList()->Count(), 2);
  EXPECT_TRUE(DM().MailNotifyList()->Items(0)->Text().startsWith(S("Alt 1\n")));
  Tick();  // inside the pause: nothing goes
  EXPECT_EQ(Server.RequestCount(), 1);
  // 60000 ms is the whole pause after a first e-mail failure, so the next tick may send again.
  Clock.Advance(60000);
  Tick();  // taken
  ASSERT_EQ(Server.RequestCount(), 2);
  EXPECT_EQ(DM().MailNotifyList()->Count(), 0);

  const auto Requests = Server.Requests();
  ASSERT_TRUE(Requests[1].Inflated.has_value());
  // The retry builds its digest from the same two ads in the same order, so the relay sees
  // identical content both times.
  EXPECT_EQ(*Requests[0].Inflated, *Requests[1].Inflated);
  const B Body = *Requests[1].Inflated;
  // User name and password come from LoginOk, the receiver from the config file. The configured
  // secret "R" does not appear as such; 32 hex digits stand in its place.
  EXPECT_TRUE(Body.startsWith(R"({"username":"max","password":"geheim","secret":"C2EA084BB84A89C1F79BA31909E81F44",)"
                              R"("reciever":"a@b.de","mailcontent":"Neu 2\n)"));
  // The queue keeps the oldest ad first, but the mail text lists the newest first.
  EXPECT_LT(Body.indexOf("Neu 2"), Body.indexOf("Alt 1"));
}

TEST_F(MailRelay, TheRegistrysSendersAnswerWhetherTheRelayTookIt) {
  TServiceConfig::Configure({{S("mailrelay"), Server.Origin()}}, {{S("sysinfosecret"), S("S")}});
  const std::shared_ptr<ISysInfoSender> Sender = Services.CreateSysInfoSender();
  const std::shared_ptr<IMailRelay> Relay = Services.CreateMailRelay();
  TEMailNotifyList Batch;
  Batch.Add(std::make_unique<TEMailNotifyDataset>(S("Block\n")));
  // Only the 200 counts as taken; a server error and an unknown address both answer false, which
  // is what makes a queue keep its items.
  const struct {
    int Status;
    bool Ok;
  } Cases[] = {{200, true}, {500, false}, {404, false}};
  for (const auto& C : Cases) {
    Server.SetReply("POST", "/sendsysinfo", {C.Status, "text/plain", "x", 0});
    Server.SetReply("POST", "/send", {C.Status, "text/plain", "x", 0});
    EXPECT_EQ(OnWorker([&] { return Sender->Send(S("max"), S("Bericht")); }), C.Ok) << C.Status;
    EXPECT_EQ(OnWorker([&] { return Relay->Send(Batch, S("a@b.de"), S("max"), S("pw")); }), C.Ok) << C.Status;
  }
  // Three statuses times two senders make six requests: a refused send is not repeated inside the
  // sender, since trying again is the queue's task.
  ASSERT_EQ(Server.RequestCount(), 2 * int(std::size(Cases)));
  ASSERT_TRUE(Server.Requests().front().Inflated.has_value());
  EXPECT_EQ(*Server.Requests().front().Inflated,
            B(R"({"username":"max","secret":"5DBC98DCC983A70728BD082D1A47546E","mailcontent":"Bericht"})"));
  // An empty report is not sent.
  EXPECT_FALSE(OnWorker([&] { return Sender->Send(S("max"), S()); }));
  EXPECT_EQ(Server.RequestCount(), 2 * int(std::size(Cases)));
}

TEST_F(ImageDownload, TheRegistrysFetcherGivesTheThumbnailOnAWorker) {
  const std::shared_ptr<IPictureFetcher> Fetcher = Services.CreatePictureFetcher();
  ASSERT_NE(Fetcher, nullptr);
  // The source is 4:3, but the expected thumbnail is 103 x 70; keeping the ratio at 70 rows would
  // give about 93 columns.
  Server.SetReply("GET", "/pic", {200, "image/png", Png(400, 300), 0});
  // Nine bytes hold the eight-byte PNG signature and one more, so the data looks like a PNG at its
  // start but cannot be decoded. The reply below has the right content type and no image at all.
  Server.SetReply("GET", "/nine", {200, "image/png", Png(400, 300).left(9), 0});
  Server.SetReply("GET", "/ten", {200, "image/png", B("0123456789"), 0});
  const struct {
    QString URL;
    QSize Size;
  } Cases[] = {
      {Server.Origin() + S("/pic"), QSize(103, 70)},
      {Server.Origin() + S("/nine"), QSize()},
      {Server.Origin() + S("/ten"), QSize()},
      {Server.Origin() + S("/missing"), QSize()},
      {S("file:///etc/hosts"), QSize()},
  };
  for (const auto& C : Cases) {
    const B Bytes = OnWorker([&] { return Fetcher->Fetch(C.URL, true, TKTVProxySetting()); });
    EXPECT_EQ(JpegSize(Bytes), C.Size) << C.URL.toStdString();
    // JpegSize is also empty for bytes that are no JPEG, so this checks separately that a failed
    // fetch hands back nothing.
    if (C.Size.isEmpty()) { EXPECT_TRUE(Bytes.isEmpty()) << C.URL.toStdString(); }
  }
  // Five addresses but four requests: the unknown path still reaches the server, the file address
  // does not.
  EXPECT_EQ(Server.RequestCount(), 4);
}

TEST_F(ImageDownload, ANewAdsPictureReachesItsRowAsTheThumbnail) {
  Server.SetReply("GET", "/pic.png", {200, "image/png", Png(400, 300), 0});
  Create();
  ASSERT_NE(DM().PictureFetcher(), nullptr);
  DM().CurrentPropertiesRef().AutoloadPictures = true;
  auto Batch = std::make_unique<_TObjectlist<TParserData>>();
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = S("p1");
  Ad->ID = 1;
  Ad->CarLabel = S("Golf");
  Ad->PicURL = Server.Origin() + S("/pic.png");
  TDataThreadNotify Notify;
  Notify.VehicleType = sePKW;
  Batch->Add(std::make_unique<TParserData>(std::move(Ad), Notify));
  DM().UMNEW_DATA_ENTRY(*Batch);
  // The batch goes before the intake's slices run, so the intake must have taken the entries over
  // during the call above.
  Batch.reset();

  TKTVDataListModel& List = *DM().ListModels().List(lgVehicles, int(sePKW));
  // Looks the row up afresh on each call, because it does not exist until a slice has added it. A
  // missing row and a row without a picture both give empty bytes.
  auto Picture = [&]() -> B {
    const int Index = List.GetNodeByIntID(S("p1"));
    if (Index < 0) return B();
    TDataEntry* Listed = List.Items()[Index]->TagObject()->CarsData();
    return Listed->HasPicture() ? Listed->Picture()->Bytes() : B();
  };
  // The intake takes the batch in slices on its timer; the picture comes
  // back through the inbox.
  QElapsedTimer Wait;
  Wait.start();
  while (Picture().isEmpty() && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Checked before the picture, so that an ad that never got listed fails here and not as a wrong
  // picture size.
  ASSERT_GE(List.GetNodeByIntID(S("p1")), 0);
  EXPECT_EQ(JpegSize(Picture()), QSize(103, 70));
  EXPECT_EQ(Server.RequestCount(), 1);
}

}  // namespace
