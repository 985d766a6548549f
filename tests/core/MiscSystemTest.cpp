#include "core/KTV.PlatformServices.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Net.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "LoopbackServer.h"
#include "MiscTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using S = QString;

class MiscSystem : public MiscSystemServices {};

// ---------------------------------------------------------------------------
// Network tests

TEST_F(MiscSystem, IsOnlineAnswersForALoopbackHost) {
  // The echo reply comes when ping sockets are allowed; otherwise the TCP
  // fallback connects to this listener.
  QTcpServer Listener;
  ASSERT_TRUE(Listener.listen(QHostAddress::LocalHost, 0));
  // No time bound: a true answer comes before the 2 s deadline anyway, and a
  // bound on top would only measure the machine's load.
  EXPECT_TRUE(KTV::Net::IsOnline(S("127.0.0.1"), Listener.serverPort()));
}

TEST_F(MiscSystem, IsOnlineIsFalseForAnUnknownHostWithinItsTimeout) {
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(KTV::Net::IsOnline(S("host.invalid"), 443));
  // The bound is the subject: the call keeps its own 2 s deadline whatever
  // the resolver does. Five times that leaves room for a loaded machine.
  EXPECT_LT(Timer.elapsed(), 10000);
  EXPECT_FALSE(KTV::Net::IsOnline(S(""), 443));
  EXPECT_FALSE(KTV::Net::IsOnline(S("127.0.0.1"), 0));
}

TEST_F(MiscSystem, IsOnlineUsesTheConfiguredHost) {
  QTcpServer Listener;
  ASSERT_TRUE(Listener.listen(QHostAddress::LocalHost, 0));
  TServiceConfig::Configure({{S("onlinecheck"), S("http://127.0.0.1:%1").arg(Listener.serverPort())}}, {});
  EXPECT_TRUE(KTV::Net::IsOnline());
  TServiceConfig::ResetToDefaults();
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(KTV::Net::IsOnline());  // onlinecheck.varnok.invalid never resolves
  EXPECT_LT(Timer.elapsed(), 10000);  // its own 2 s deadline, with room for a loaded machine
}

TEST_F(MiscSystem, IsOnlineWithoutAReplyIsFalse) {
  // A closed port on loopback: no connection (and, with ping sockets, a
  // reply would come from 127.0.0.1 itself, so take an address that never answers).
  QTcpServer Listener;
  ASSERT_TRUE(Listener.listen(QHostAddress::LocalHost, 0));
  const quint16 Port = Listener.serverPort();
  Listener.close();
  QElapsedTimer Timer;
  Timer.start();
  // 192.0.2.1 (TEST-NET-1) is never routed to a host: no echo reply, no connection.
  EXPECT_FALSE(KTV::Net::IsOnline(S("192.0.2.1"), Port));
  EXPECT_LT(Timer.elapsed(), 10000);  // its own 2 s deadline, with room for a loaded machine
}

bool HasIPv6Loopback() {
  QTcpServer Probe;
  return Probe.listen(QHostAddress::LocalHostIPv6, 0);
}

TEST_F(MiscSystem, HasIPv6ConnectsOverIPv6Only) {
  QTcpServer V4;
  ASSERT_TRUE(V4.listen(QHostAddress::LocalHost, 0));
  EXPECT_FALSE(KTV::Net::HasIPv6(S("127.0.0.1"), V4.serverPort()));
  EXPECT_FALSE(KTV::Net::HasIPv6(S("localhost4"), V4.serverPort()));
  if (!HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  QTcpServer V6;
  ASSERT_TRUE(V6.listen(QHostAddress::LocalHostIPv6, 0));
  EXPECT_TRUE(KTV::Net::HasIPv6(S("::1"), V6.serverPort()));
  const quint16 Closed = V6.serverPort();
  V6.close();
  EXPECT_FALSE(KTV::Net::HasIPv6(S("::1"), Closed));
}

TEST_F(MiscSystem, HasIPv6IsFalseForAnUnknownHostWithinItsTimeout) {
  // Each call has its own 1.5 s deadline and is timed on its own; the bound
  // (five times that) leaves room for a loaded machine.
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(KTV::Net::HasIPv6(S("host.invalid"), 80));
  EXPECT_LT(Timer.elapsed(), 7500);
  Timer.restart();
  EXPECT_FALSE(KTV::Net::HasIPv6());  // ipv6probe.varnok.invalid
  EXPECT_LT(Timer.elapsed(), 7500);
}

// The suite MiscSystemOffline runs inside network namespaces of its own
// (unshare -n, root only), started by MiscSystem.NetworkNamespaces:
//   VARNOK_OFFLINE_NAMESPACE=empty - no interface is up: everything is false;
//   VARNOK_OFFLINE_NAMESPACE=echo  - loopback up, ping sockets allowed and
//     192.0.2.0/24 routed into loopback, where nothing answers: an echo
//     to 127.0.0.1 is answered, one to 192.0.2.1 is sent but never answered.
S OfflineMode() {
  return qEnvironmentVariable("VARNOK_OFFLINE_NAMESPACE");
}

quint16 ClosedPort() {
  QTcpServer Listener;
  if (!Listener.listen(QHostAddress::LocalHost, 0)) return 1;
  return Listener.serverPort();  // closed again when Listener goes
}

TEST(MiscSystemOffline, NetworkTestsAreFalseWithoutNetwork) {
  if (OfflineMode() != S("empty")) GTEST_SKIP() << "runs inside an empty network namespace";
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(KTV::Net::IsOnline(S("192.0.2.1"), 443));
  EXPECT_FALSE(KTV::Net::IsOnline(S("127.0.0.1"), 443));
  EXPECT_FALSE(KTV::Net::HasIPv6(S("2001:db8::1"), 80));
  EXPECT_FALSE(KTV::Net::IsOnline());
  EXPECT_FALSE(KTV::Net::HasIPv6());
  // Here every call fails at once; even if each ran to its deadline the five
  // would take 9 s. The bound catches a call that outlasts its deadline.
  EXPECT_LT(Timer.elapsed(), 15000);
}

TEST(MiscSystemOffline, EchoCountsOnlyWithAReply) {
  if (OfflineMode() != S("echo")) GTEST_SKIP() << "runs inside a prepared network namespace";
  // No listener on the port: only the echo reply can make this true.
  EXPECT_TRUE(KTV::Net::IsOnline(S("127.0.0.1"), ClosedPort()));
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(KTV::Net::IsOnline(S("192.0.2.1"), 443));
  EXPECT_GE(Timer.elapsed(), 1900);  // it waited for the reply
  EXPECT_LT(Timer.elapsed(), 10000);  // but not beyond its 2 s deadline (room for a loaded machine)
}

TEST_F(MiscSystem, NetworkNamespaces) {
  if (!OfflineMode().isEmpty()) GTEST_SKIP();
  const S Unshare = QStandardPaths::findExecutable(S("unshare"));
  const S Ip = QStandardPaths::findExecutable(S("ip"));
  if (geteuid() != 0 || Unshare.isEmpty() || Ip.isEmpty()) GTEST_SKIP() << "needs root, unshare and ip";
  const struct {
    const char* Mode;
    const char* Setup;
  } Cases[] = {
      {"empty", "true"},
      {"echo",
       "ip link set lo up && echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range && "
       "ip route add 192.0.2.0/24 dev lo"},
  };
  for (const auto& C : Cases) {
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(S("VARNOK_OFFLINE_NAMESPACE"), S(C.Mode));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    // A fixed script; the program and its arguments follow as "$0" "$@".
    Child.start(Unshare, {S("-n"), S("sh"), S("-c"), S("%1 && exec \"$0\" \"$@\"").arg(S(C.Setup)),
                          QCoreApplication::applicationFilePath(), S("--gtest_filter=MiscSystemOffline.*")});
    ASSERT_TRUE(Child.waitForStarted(5000));
    ASSERT_TRUE(Child.waitForFinished(30000));
    const QByteArray Output = Child.readAll();
    if (Output.contains("Operation not permitted")) GTEST_SKIP() << "no network namespaces here";
    EXPECT_EQ(Child.exitCode(), 0) << C.Mode << "\n" << Output.constData();
    // The test of this mode ran and passed; the other one skipped.
    EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test.")) << Output.constData();
    EXPECT_TRUE(Output.contains("[  SKIPPED ] 1 test")) << Output.constData();
  }
}

// ---------------------------------------------------------------------------
// Pictures

bool Near(QRgb A, QRgb B, int ATolerance = 12) {
  return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

// Every pixel of rows AFrom..ATo (inclusive) is near AColour.
::testing::AssertionResult RowsHold(const QImage& AImage, int AFrom, int ATo, QRgb AColour) {
  for (int Y = AFrom; Y <= ATo; ++Y)
    for (int X = 0; X < AImage.width(); ++X)
      if (!Near(AImage.pixel(X, Y), AColour))
        return ::testing::AssertionFailure()
               << "pixel " << X << "," << Y << " is " << std::hex << AImage.pixel(X, Y) << " not " << AColour;
  return ::testing::AssertionSuccess();
}

QImage Solid(int AWidth, int AHeight, QRgb AColour) {
  QImage Image(AWidth, AHeight, QImage::Format_RGB32);
  Image.fill(AColour);
  return Image;
}

TEST_F(MiscSystem, ThumbnailFitsCentresAndFillsTheBackground) {
  const QRgb Red = qRgb(200, 30, 30);
  for (const bool Dark : {true, false}) {
    const QRgb Background = Dark ? qRgb(0xA9, 0xA9, 0xA9) : qRgb(0xFF, 0xFF, 0xFF);
    TMemoryStream Stream;
    KTV::Media::ResizeBitmapToJPGStream(Solid(400, 300, Red), Stream, 100, 100, Dark);
    EXPECT_EQ(Stream.Position(), 0);
    EXPECT_TRUE(KTV::Media::IsJPEG(Stream));
    QImage Out;
    ASSERT_TRUE(Out.loadFromData(Stream.Bytes(), "JPEG"));
    EXPECT_EQ(Out.size(), QSize(100, 100));
    EXPECT_TRUE(RowsHold(Out, 20, 80, Red)) << "dark " << Dark;
    EXPECT_TRUE(RowsHold(Out, 0, 5, Background)) << "dark " << Dark;
    EXPECT_TRUE(RowsHold(Out, 94, 99, Background)) << "dark " << Dark;
  }
}

TEST_F(MiscSystem, ThumbnailOfATallPictureHasSideBands) {
  const QRgb Blue = qRgb(20, 40, 220);
  TMemoryStream Stream;
  KTV::Media::ResizeBitmapToJPGStream(Solid(30, 60, Blue), Stream, 100, 200, false);
  QImage Out;
  ASSERT_TRUE(Out.loadFromData(Stream.Bytes(), "JPEG"));
  ASSERT_EQ(Out.size(), QSize(200, 100));
  // 50 x 100 in the middle: columns 75..124.
  for (int Y = 0; Y < 100; Y += 9) {
    EXPECT_TRUE(Near(Out.pixel(100, Y), Blue)) << Y;
    EXPECT_TRUE(Near(Out.pixel(10, Y), qRgb(255, 255, 255))) << Y;
    EXPECT_TRUE(Near(Out.pixel(190, Y), qRgb(255, 255, 255))) << Y;
  }
}

TEST_F(MiscSystem, SmallPictureIsScaledUp) {
  const QRgb Green = qRgb(20, 180, 40);
  TMemoryStream Stream;
  KTV::Media::ResizeBitmapToJPGStream(Solid(50, 50, Green), Stream, 100, 100, true);
  QImage Out;
  ASSERT_TRUE(Out.loadFromData(Stream.Bytes(), "JPEG"));
  EXPECT_EQ(Out.size(), QSize(100, 100));
  EXPECT_TRUE(RowsHold(Out, 0, 99, Green));
}

TEST_F(MiscSystem, ThumbnailErrors) {
  TMemoryStream Stream;
  EXPECT_THROW(KTV::Media::ResizeBitmapToJPGStream(Solid(10, 10, 0), Stream, 0, 100, false), Exception);
  EXPECT_EQ(Stream.Size(), 0);
  // An empty picture gives the background alone.
  KTV::Media::ResizeBitmapToJPGStream(QImage(), Stream, 20, 20, true);
  QImage Out;
  ASSERT_TRUE(Out.loadFromData(Stream.Bytes(), "JPEG"));
  EXPECT_TRUE(RowsHold(Out, 0, 19, qRgb(0xA9, 0xA9, 0xA9)));
}

TEST_F(MiscSystem, ThumbnailOnWorkerThreads) {
  std::vector<std::thread> Workers;
  std::atomic<int> Good{0};
  for (int I = 0; I < 4; ++I)
    Workers.emplace_back([&] {
      TMemoryStream Stream;
      KTV::Media::ResizeBitmapToJPGStream(Solid(640, 480, qRgb(1, 2, 3)), Stream, 90, 120, false);
      QImage Out;
      if (Out.loadFromData(Stream.Bytes(), "JPEG") && Out.size() == QSize(120, 90)) ++Good;
    });
  for (auto& W : Workers) W.join();
  EXPECT_EQ(Good, 4);
}

TEST_F(MiscSystem, ResizeBitmapKeepsTheAspectRatio) {
  QImage Picture = Solid(400, 200, qRgb(10, 10, 10));
  KTV::Media::ResizeBitmap(Picture, 70, 0);
  EXPECT_EQ(Picture.size(), QSize(140, 70));
  KTV::Media::ResizeBitmap(Picture, 100, 35);
  EXPECT_EQ(Picture.size(), QSize(35, 17));
}

TEST_F(MiscSystem, DownloadJPGToBitmap) {
  QByteArray Jpeg;
  {
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Solid(300, 150, qRgb(90, 90, 90)).save(&Buffer, "JPEG", 90));
  }
  TLoopbackServer Server;
  Server.Server().Get("/pic.jpg", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(std::string(Jpeg.constData(), size_t(Jpeg.size())), "image/jpeg");
  });
  Server.Server().Get("/text", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("not a picture", "text/plain");
  });
  ASSERT_TRUE(Server.Start());
  // Plain http to loopback is fetched for configured addresses only (ad addresses: AdAddresses).
  const TAddressOrigin Origin = aoConfigured;
  QImage Bitmap;
  ASSERT_TRUE(KTV::Media::DownloadJPGToBitmap(Server.URL(S("/pic.jpg")), Bitmap, 0, 0, Origin));
  EXPECT_EQ(Bitmap.size(), QSize(140, 70));
  ASSERT_TRUE(KTV::Media::DownloadJPGToBitmap(Server.URL(S("/pic.jpg")), Bitmap, 30, 30, Origin));
  EXPECT_EQ(Bitmap.size(), QSize(30, 15));
  const QImage Before = Bitmap;
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(Server.URL(S("/text")), Bitmap, 30, 30, Origin));
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(Server.URL(S("/missing")), Bitmap, 30, 30, Origin));
  EXPECT_EQ(Bitmap, Before);
}

// Plain http reaches loopback hosts only: a picture address (or a redirect)
// naming another host over http must not be fetched at all. The loopback
// server stands in as the HTTP proxy, so a request that did go out is seen
// there instead of leaving the machine.
TEST_F(MiscSystem, DownloadJPGToBitmapRefusesPlainHttpToOtherHosts) {
  QByteArray Jpeg;
  {
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Solid(100, 50, qRgb(20, 20, 20)).save(&Buffer, "JPEG", 90));
  }
  std::atomic<int> OutsideRequests{0};
  TLoopbackServer Proxy;
  Proxy.Server().Get(".*", [&](const httplib::Request& Req, httplib::Response& Res) {
    if (Req.path.find("203.0.113.7") != std::string::npos) {
      ++OutsideRequests;
      Res.set_content(std::string(Jpeg.constData(), size_t(Jpeg.size())), "image/jpeg");
    } else if (Req.path.find("/redirect") != std::string::npos) {
      Res.status = 302;
      Res.set_header("Location", "http://203.0.113.7/pic.jpg");
    } else {
      Res.set_content(std::string(Jpeg.constData(), size_t(Jpeg.size())), "image/jpeg");
    }
  });
  ASSERT_TRUE(Proxy.Start());
  const QNetworkProxy OldProxy = QNetworkProxy::applicationProxy();
  QNetworkProxy::setApplicationProxy(
      QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(Proxy.Port())));
  struct TRestore {
    QNetworkProxy P;
    ~TRestore() { QNetworkProxy::setApplicationProxy(P); }
  } Restore{OldProxy};

  const struct {
    QString URL;
    bool Loads;
  } Cases[] = {
      {S("http://203.0.113.7/pic.jpg"), false},
      {S("HTTP://203.0.113.7/pic.jpg"), false},
      {Proxy.URL(S("/redirect")), false},
      {S("file:///etc/hostname"), false},
      {Proxy.URL(S("/pic.jpg")), true},
  };
  for (const auto& C : Cases) {
    QImage Bitmap;
    // Configured origin: the most the download allows over http, and still no other host.
    EXPECT_EQ(KTV::Media::DownloadJPGToBitmap(C.URL, Bitmap, 0, 0, aoConfigured), C.Loads) << C.URL.toStdString();
    EXPECT_EQ(Bitmap.isNull(), !C.Loads) << C.URL.toStdString();
  }
  EXPECT_EQ(OutsideRequests.load(), 0);
}

TEST_F(MiscSystem, IsBMPAndIsJPEG) {
  const struct {
    QByteArray Data;
    bool BMP;
    bool JPEG;
  } Cases[] = {
      {QByteArray("BM\x36\x00", 4), true, false},
      {QByteArray("\xFF\xD8\xFF\xE0", 4), false, true},
      {QByteArray("\xFF\xD8", 2), false, false},
      {QByteArray("B"), false, false},
      {QByteArray(), false, false},
      {QByteArray("bm"), false, false},
  };
  for (const auto& C : Cases) {
    TMemoryStream Stream;
    Stream.Write(C.Data);
    EXPECT_EQ(KTV::Media::IsBMP(Stream), C.BMP) << C.Data.toHex().constData();
    EXPECT_EQ(KTV::Media::IsJPEG(Stream), C.JPEG) << C.Data.toHex().constData();
    EXPECT_EQ(Stream.Position(), 0);
  }
}

// ---------------------------------------------------------------------------
// Other programs and sounds



TEST_F(MiscSystem, OpenURLAndExecPassValuesAsSeparateArguments) {
  KTV::Process::OpenURL(S("https://a.example/?q=\"x\";touch /tmp/p"));
  EXPECT_EQ(Launcher->URLs, QStringList{S("https://a.example/?q=\"x\";touch /tmp/p")});

  KTV::Process::Exec(S("open"), S("-a Phone"), S("tel:+49 151 \"x\";y"));
  ASSERT_EQ(Launcher->Programs, QStringList{S("open")});
  EXPECT_EQ(Launcher->Arguments.at(0), QStringList({S("-a"), S("Phone"), S("tel:+49 151 \"x\";y")}));

  KTV::Process::Exec(S("xdg-open"), S(""), S("tel:1"));
  EXPECT_EQ(Launcher->Arguments.at(1), QStringList{S("tel:1")});
  KTV::Process::Exec(S("p"), S("  a   b "), S(""));
  EXPECT_EQ(Launcher->Arguments.at(2), QStringList({S("a"), S("b"), S("")}));

  TPlatformServices::Reset();
  KTV::Process::OpenURL(S("https://b.example"));  // nothing registered: nothing happens
  KTV::Process::Exec(S("open"), S(""), S("x"));
  EXPECT_EQ(Launcher->URLs.size(), 1);
  EXPECT_EQ(Launcher->Programs.size(), 3);
}

TEST_F(MiscSystem, PlaySoundChoosesTheFolderByTheFlag) {
  WriteTestFile(HomePath(S("res/Sounds/Alert.mp3")), "ID3");
  WriteTestFile(HomePath(S("u/a.mp3")), "ID3");
  KTV::Media::PlaySound(S("Alert.mp3"), true);
  KTV::Media::PlaySound(HomePath(S("u/a.mp3")), false);
  EXPECT_EQ(Player->Played, QStringList({HomePath(S("res/Sounds/Alert.mp3")), HomePath(S("u/a.mp3"))}));

  // Missing files play nothing and raise nothing.
  KTV::Media::PlaySound(S("Missing.mp3"), true);
  KTV::Media::PlaySound(HomePath(S("u/missing.mp3")), false);
  KTV::Media::PlaySound(S("a.mp3"), true);        // only in the user's folder
  KTV::Media::PlaySound(S("Alert.mp3"), false);   // not a full path
  KTV::Media::PlaySound(S(""), true);             // the folder itself
  KTV::Media::PlaySound(HomePath(S("res/Sounds")), false);
  EXPECT_EQ(Player->Played.size(), 2);

  TPlatformServices::Reset();
  KTV::Media::PlaySound(S("Alert.mp3"), true);
  EXPECT_EQ(Player->Played.size(), 2);
}

TEST_F(MiscSystem, GetUsername) {
  const QByteArray Saved = qgetenv("USER");
  const passwd* Entry = getpwuid(getuid());
  ASSERT_NE(Entry, nullptr);
  const S Account = S::fromLocal8Bit(Entry->pw_name);
  ASSERT_NE(Account, S("dealer"));
  // USER names somebody else: the account of the real user id still wins (USER used to win).
  qputenv("USER", "dealer");
  EXPECT_EQ(KTV::Process::GetUsername(), Account);
  qunsetenv("USER");
  EXPECT_EQ(KTV::Process::GetUsername(), Account);
  if (!Saved.isNull()) qputenv("USER", Saved);
}

TEST_F(MiscSystem, GetScreenScaleWithoutAGuiApplication) {
  EXPECT_DOUBLE_EQ(KTV::Media::GetScreenScale(), 1.0);
}

// ---------------------------------------------------------------------------
// Waiting

TEST_F(MiscSystem, DelayMS) {
  KTV::Process::ApplicationTerminated = false;
  // Nothing to wait for: back at once, without serving events. The event
  // shows it; the bound only catches a real wait and leaves room for a
  // loaded machine.
  bool Served = false;
  QTimer::singleShot(0, [&] { Served = true; });
  QElapsedTimer Timer;
  Timer.start();
  KTV::Process::DelayMS(0, true);
  KTV::Process::DelayMS(-5, true);
  KTV::Process::DelayMS(0, false);
  EXPECT_LT(Timer.elapsed(), 2000);
  EXPECT_FALSE(Served);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Served);

  // The length of the wait is the subject: at least what was asked, and
  // not far beyond it (the ceiling, 15 times the wait, is for a loaded machine).
  Timer.restart();
  KTV::Process::DelayMS(200, false);
  EXPECT_GE(Timer.elapsed(), 200);
  EXPECT_LT(Timer.elapsed(), 3000);

  Timer.restart();
  KTV::Process::DelayMS(200, true);
  EXPECT_GE(Timer.elapsed(), 200);
  EXPECT_LT(Timer.elapsed(), 3000);
}

TEST_F(MiscSystem, DelayMSEndsEarlyWhenTheApplicationTerminates) {
  for (const bool Process : {false, true}) {
    KTV::Process::ApplicationTerminated = false;
    // The clock starts before the thread: a thread that runs first would
    // otherwise end the wait before the clock began.
    QElapsedTimer Timer;
    Timer.start();
    std::thread Setter([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      KTV::Process::ApplicationTerminated = true;
    });
    KTV::Process::DelayMS(30000, Process);
    const qint64 Elapsed = Timer.elapsed();
    Setter.join();
    EXPECT_GE(Elapsed, 40);
    // Ended by the flag, long before the 30 s asked for; the margin is for a
    // loaded machine.
    EXPECT_LT(Elapsed, 10000) << "process " << Process;
  }
  KTV::Process::ApplicationTerminated = false;
}

TEST_F(MiscSystem, DelayMSProcessesEventsWhenAsked) {
  for (const bool Process : {false, true}) {
    KTV::Process::ApplicationTerminated = false;
    bool Fired = false;
    // The timer also ends the wait: a loaded machine has the whole 5 s to
    // serve it, and without serving events the wait runs out.
    QTimer::singleShot(20, [&] {
      Fired = true;
      KTV::Process::ApplicationTerminated = true;
    });
    KTV::Process::DelayMS(Process ? 5000 : 150, Process);
    EXPECT_EQ(Fired, Process);
    // The timer has fired before the next turn (it refers to this turn's flag).
    ASSERT_TRUE(ServeEventsUntil([&] { return Fired; }, 15000)) << "the timer never fired";
  }
  KTV::Process::ApplicationTerminated = false;
}

}  // namespace
