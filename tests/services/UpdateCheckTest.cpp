// The update check: how far apart checks go, how the published version is
// compared, what the update file must hold for an offer (a newer version,
// addresses the updater may fetch, a system new enough) and how the record
// reaches the main thread, only while its handler exists.

#include "FakeServiceServer.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Context.h"
#include "core/KTV.PlatformServices.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "services/account/KTV.Utils.Update.h"
#include "ServiceFixture.h"
#include "WarningCapture.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using S = QString;
using TOS = std::optional<TOSVersionNumber>;

// The clock of the handler counts in milliseconds, so 30 minutes are 30 * Minute = 1800000.
constexpr qint64 Minute = 60 * 1000;

// The system version the check sees.
class TFakeOSVersion final : public IOSVersion {
public:
  // An empty AValue stands for a system whose version could not be read, which is not the same as
  // 0.0.
  explicit TFakeOSVersion(TOS AValue) : FValue(AValue) {}
  TOS Current() const override { return FValue; }

private:
  TOS FValue;
};

std::shared_ptr<const IOSVersion> OS(int AMajor, int AMinor) {
  return std::make_shared<TFakeOSVersion>(TOSVersionNumber{AMajor, AMinor});
}
// An unknown system passes any minimum the update file names, so tests that are not about the
// system use this one.
std::shared_ptr<const IOSVersion> UnknownOS() {
  return std::make_shared<TFakeOSVersion>(std::nullopt);
}

// A version one major above the running one, so that every test holds
// whatever version the program carries.
QString NewerVersion() {
  // A higher major part wins whatever follows it: a running 3.6.0 gives 4.6.0. The result is three
  // plain numbers, so it also meets the rule for texts that become arguments of the updater.
  const TKTVVersion V = KTV::Process::ParseVersion(KTV::Process::GetLocalVersion(true));
  return S("%1.%2.%3").arg(V.Major + 1).arg(V.Minor).arg(V.Patch);
}

// An update file with a newer version and the given further lines of
// [versionsinfo] and [versionsinfoex].
QByteArray NewerFile(const QByteArray& AInfoLines = {}, const QByteArray& AExLines = {}) {
  // AInfoLines stands before the second header and so belongs to [versionsinfo]; the line break
  // after it closes a last line given without one. Nothing is added after AExLines, so a caller
  // that appends more text has to begin with a line break of its own.
  return "[versionsinfo]\nversion=" + NewerVersion().toUtf8() + "\n" + AInfoLines + "\n[versionsinfoex]\n" + AExLines;
}

TFakeReply FileReply(const QByteArray& ABody, int AStatus = 200) {
  return TFakeReply{AStatus, "application/octet-stream", ABody, 0};
}

// Two ways lead to a check. RunCheck executes the check object directly and returns its records,
// for tests of what the file must hold. CheckAt goes through the handler, its clock and the jobs,
// for tests of when a check is due and how its record is delivered.
class UpdateCheck : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    // Without a listening server no test here can say anything. A fatal failure in SetUp skips the
    // test body but still runs TearDown, which then resets two null pointers without harm.
    ASSERT_FALSE(Server.Origin().isEmpty());
    // Sends the check to the fake server, so the address has to be in place before a check runs.
    TServiceConfig::Configure({{S("update"), Server.Origin()}}, {});
    Jobs = std::make_unique<TServiceJobs>(Inbox());
    // The clock reads Now, so a test moves hours ahead by storing a number instead of waiting.
    Handler = std::make_unique<TKTVUpdateHandler>(*Jobs, UnknownOS(), [this] { return Now.load(); });
  }
  void TearDown() override {
    // The handler was built on *Jobs and therefore goes first; the other way round it would hold a
    // reference to a freed object.
    Handler.reset();
    Jobs.reset();
    TServiceFixture::TearDown();
  }

  // One check run directly on the server's reply AReply; the records it reported.
  std::vector<TUpdateInfo> RunCheck(const TFakeReply& AReply, std::shared_ptr<const IOSVersion> AOS = nullptr) {
    Server.SetReply("GET", UpdateFilePath, AReply);
    return RunCheck(std::move(AOS));
  }
  // The same on the replies as they are.
  std::vector<TUpdateInfo> RunCheck(std::shared_ptr<const IOSVersion> AOS = nullptr) {
    // A null AOS means the test does not care about the system, and the unknown one keeps the
    // minimum from blocking the offer.
    TUpdateCheckThread Check(AOS ? std::move(AOS) : UnknownOS());
    std::vector<TUpdateInfo> Found;
    Check.SetOnUpdateFound([&Found](const TUpdateInfo& AInfo) { Found.push_back(AInfo); });
    // Called as a plain function, without the job queue: when it returns, the check is over and
    // Found is complete.
    Check.Execute(TJobToken());
    return Found;
  }

  // The handler's DoCheck at AAt on its clock, then a wait for the check it
  // may have started. The requests the server has seen so far.
  int CheckAt(qint64 AAt) {
    // Set before DoCheck, because the handler reads the clock to decide whether a check is due.
    Now = AAt;
    Handler->DoCheck();
    // Tests read the request count and their events right after this function returns, without
    // draining the inbox themselves, so both the check and the delivery of its record must be over
    // here. EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Jobs->WaitAll(20000));
    // The count runs over the whole test: the same number after two calls means that the second
    // one started no check.
    return Server.RequestCount();
  }
  void ServeNewerFile() { Server.SetReply("GET", UpdateFilePath, FileReply(NewerFile())); }

  TFakeServiceServer Server;
  std::atomic<qint64> Now{0};
  std::unique_ptr<TServiceJobs> Jobs;
  std::unique_ptr<TKTVUpdateHandler> Handler;
};

TEST_F(UpdateCheck, IsNewerVersionComparesNumbersPartByPart) {
  const struct {
    const char* Published;
    const char* Running;
    bool Newer;
  } Cases[] = {
      {"3.6.0", "3.6.0", false},
      {"3.6.1", "3.6.0", true},
      {"3.6.0", "3.6.1", false},
      {"3.10.0", "3.9.9", true},
      {"3.9.9", "3.10.0", false},
      {"3.6.0.1 beta", "3.6.0.0", true},
      {"4.0.0", "3.99.99.99", true},
      {"3.6", "3.6.0.0", false},
      {"x.y", "0.0.0.0", false},
      {"x.y", "3.6.0", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IsNewerVersion(S(C.Published), S(C.Running)), C.Newer) << C.Published << " / " << C.Running;
}

// The leading number counts and text after it is ignored, so "12 (bookworm)" is 12.0; a leading
// zero in the minor part is dropped, so "22.04" is 22.4. Without a number at the start the result
// is empty and not 0.0, because 0.0 would fail every minimum while an unknown system passes.
TEST_F(UpdateCheck, TheDistributionVersionReadsAsMajorAndMinorOrAsUnknown) {
  const struct {
    const char* Text;
    TOS Expected;
  } Cases[] = {
      {"12", TOSVersionNumber{12, 0}},          {"22.04", TOSVersionNumber{22, 4}},
      {"11.7", TOSVersionNumber{11, 7}},        {"12 (bookworm)", TOSVersionNumber{12, 0}},
      {"unknown", std::nullopt},                {"rolling", std::nullopt},
      {"", std::nullopt},                       {"n/a", std::nullopt},
  };
  for (const auto& C : Cases) {
    const TOS Got = TLinuxOSVersion::FromText(S(C.Text));
    // Fatal, because the lines below read C.Expected whenever Got holds a value.
    ASSERT_EQ(Got.has_value(), C.Expected.has_value()) << C.Text;
    if (Got) {
      EXPECT_EQ(Got->Major, C.Expected->Major) << C.Text;
      EXPECT_EQ(Got->Minor, C.Expected->Minor) << C.Text;
    }
  }
}

// Whatever content type the server gives the file, it is read: exactly
// "text/plain" keeps the body out of the client's document.
TEST_F(UpdateCheck, TheFileIsReadWhateverItsContentType) {
  for (const char* Type : {"application/octet-stream", "text/plain", "text/plain; charset=utf-8", "text/html"}) {
    SCOPED_TRACE(Type);
    const std::vector<TUpdateInfo> Found = RunCheck(TFakeReply{200, Type, NewerFile(), 0});
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found.front().NewVersion, NewerVersion());
  }
}

// The file mixes what a reader could stumble over: a byte order mark directly before the first
// section, CRLF line ends, and an address holding "=", "," and quotes in its value. The changelog
// address comes from a section of its own, [changes].
TEST_F(UpdateCheck, AFullFileGivesOneRecordInItsFieldOrderFromTheFixedPath) {
  // UTF-8 with BOM; values with commas and quotes stay as written.
  const QByteArray File = "\xEF\xBB\xBF[versionsinfo]\r\nversion=" + NewerVersion().toUtf8() +
                          "\r\nisrequired=1\r\nurl=https://dl.example/update.zip\r\n"
                          "[changes]\r\nurl_de=https://dl.example/changes?a=1,2&b=\"x\"\r\n"
                          "[versionsinfoex]\r\nminosver=11.2\r\nminversion=3.6.0\r\n"
                          "url_new=https://dl2.example/update.zip\r\nfullurl=https://dl.example/full.zip\r\n";
  // System 12.0 is above the file's minosver of 11.2, so the minimum does not hold the record
  // back.
  const std::vector<TUpdateInfo> Found = RunCheck(FileReply(File), OS(12, 0));
  ASSERT_EQ(Found.size(), 1u);
  const TUpdateInfo& I = Found.front();
  // As one list of texts the whole record is compared at once, and a failure shows which field
  // differs. Required goes through a number, so true reads "1".
  const QStringList Fields{I.LocalVersion, I.NewVersion,  S::number(I.Required), I.DownloadURL,
                           I.ChangelogURL, I.AuthKey,     S::number(I.Port),     I.MinOSVer,
                           I.MinVer,       I.FullUrl,     I.DownloadURLNew};
  const QStringList Expected{KTV::Process::GetLocalVersion(true),
                             NewerVersion(),
                             S("1"),
                             S("https://dl.example/update.zip"),
                             S("https://dl.example/changes?a=1,2&b=\"x\""),
                             S(""),
                             S("0"),
                             S("11.2"),
                             S("3.6.0"),
                             S("https://dl.example/full.zip"),
                             S("https://dl2.example/update.zip")};
  EXPECT_EQ(Fields, Expected);

  const std::vector<TFakeRequest> Requests = Server.Requests();
  // One check costs one request, sent without a query after the path.
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Method, QByteArray("GET"));
  EXPECT_EQ(Requests[0].Target, QByteArray("/data/zozodadivi_linux_ver.ini"));
}

// The default minimum system is not just reported but applied, see the rows without a key in
// TheSystemMustReachTheMinimumMajorAndMinor. System 12.0 is above 10.13 and gets the offer.
TEST_F(UpdateCheck, MissingKeysTakeTheirDefaults) {
  const std::vector<TUpdateInfo> Found = RunCheck(FileReply(NewerFile()), OS(12, 0));
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].MinOSVer, S("10.13"));
  EXPECT_EQ(Found[0].MinVer, S("3.5.0"));
  EXPECT_FALSE(Found[0].Required);
  EXPECT_TRUE(Found[0].DownloadURL.isEmpty());
  EXPECT_TRUE(Found[0].ChangelogURL.isEmpty());
  EXPECT_TRUE(Found[0].FullUrl.isEmpty());
  EXPECT_TRUE(Found[0].DownloadURLNew.isEmpty());
}

// Any whole number but 0 counts, a negative one too. Text that is no whole number (x, 1.5) reads
// like a missing key: the update is still offered, just not as required.
TEST_F(UpdateCheck, IsRequiredIsTrueForAWholeNumberOtherThanZero) {
  const struct {
    const char* Line;  // null: no key
    bool Required;
  } Cases[] = {{"isrequired=1", true}, {"isrequired=-2", true}, {"isrequired=0", false},
               {nullptr, false},       {"isrequired=x", false}, {"isrequired=1.5", false}};
  for (const auto& C : Cases) {
    const std::vector<TUpdateInfo> Found = RunCheck(FileReply(NewerFile(C.Line ? QByteArray(C.Line) : QByteArray())));
    ASSERT_EQ(Found.size(), 1u) << (C.Line ? C.Line : "(none)");
    EXPECT_EQ(Found[0].Required, C.Required) << (C.Line ? C.Line : "(none)");
  }
}

// The major part decides first and the minor only when the majors are equal: against 10.15, system
// 11.0 passes although 0 < 15, and 9.20 fails although 20 > 15. An unknown system passes, so a
// version that cannot be read does not cut anyone off from updates.
TEST_F(UpdateCheck, TheSystemMustReachTheMinimumMajorAndMinor) {
  const struct {
    const char* MinOSLine;  // null: no key ("10.13")
    TOS System;
    bool Event;
  } Cases[] = {
      {"minosver=10.15", TOSVersionNumber{10, 14}, false},
      {"minosver=10.15", TOSVersionNumber{10, 15}, true},
      {"minosver=10.15", TOSVersionNumber{11, 0}, true},
      {"minosver=10.15", TOSVersionNumber{9, 20}, false},
      // the third part does not count
      {"minosver=10.15.7", TOSVersionNumber{10, 15}, true},
      {nullptr, TOSVersionNumber{10, 12}, false},
      {nullptr, TOSVersionNumber{10, 13}, true},
      {"minosver=10.15", std::nullopt, true},
  };
  for (const auto& C : Cases) {
    const QByteArray Line = C.MinOSLine ? QByteArray(C.MinOSLine) : QByteArray();
    const std::vector<TUpdateInfo> Found =
        RunCheck(FileReply(NewerFile({}, Line)), std::make_shared<TFakeOSVersion>(C.System));
    EXPECT_EQ(Found.size(), C.Event ? 1u : 0u)
        << Line.constData() << " on " << (C.System ? C.System->Major : -1) << "." << (C.System ? C.System->Minor : -1);
  }
}

TEST_F(UpdateCheck, AnAddressTheUpdaterMayNotFetchOffersNoUpdate) {
  const struct {
    const char* Section;
    const char* Line;
    bool Event;
  } Cases[] = {
      {"versionsinfo", "url=http://dl.example/x", false},
      {"versionsinfo", "url=ftp://dl.example/x", false},
      {"versionsinfo", "url=file:///tmp/x", false},
      {"versionsinfoex", "url_new=http://dl.example/x", false},
      {"versionsinfoex", "fullurl=ftp://dl.example/x", false},
      {"changes", "url_de=javascript:alert(1)", false},
      {"versionsinfo", "url=https://dl.example/x", true},
      {"versionsinfo", "url=http://127.0.0.1:9/x", true},
      {"versionsinfo", "url=", true},
  };
  for (const auto& C : Cases) {
    // Opens a section that NewerFile may already have written. The reader has to join both blocks:
    // in the rows for versionsinfo the version stands in the first block and the address in the
    // second.
    const QByteArray Extra = QByteArray("\n[") + C.Section + "]\n" + C.Line + "\n";
    const std::vector<TUpdateInfo> Found = RunCheck(FileReply(NewerFile() + Extra));
    EXPECT_EQ(Found.size(), C.Event ? 1u : 0u) << C.Line;
  }
}

TEST_F(UpdateCheck, NothingIsReportedWithoutANewerVersionInAGoodReply) {
  const QByteArray Running = KTV::Process::GetLocalVersion(true).toUtf8();
  const struct {
    const char* Name;
    TFakeReply Reply;
  } Cases[] = {
      {"no version key", FileReply("[versionsinfo]\nisrequired=1\nurl=https://dl.example/x\n")},
      {"the running version", FileReply("[versionsinfo]\nversion=" + Running + "\n")},
      {"an unreadable version", FileReply("[versionsinfo]\nversion=x.y\n")},
      {"a 404 page", TFakeReply{404, "text/html", "<html><body>Not Found</body></html>", 0}},
      // an error status is no update file, whatever its body holds
      {"a 404 with a file", FileReply(NewerFile(), 404)},
      {"a 500 with a file", FileReply(NewerFile(), 500)},
      {"a body above the bound", FileReply(NewerFile() + QByteArray(UpdateFileMaxBytes, ';'))},
  };
  // The body above the bound begins with a complete, valid offer and is only padded with ";"
  // afterwards. It must therefore be dropped as a whole; a body cut at the bound would still be
  // reported.
  for (const auto& C : Cases) EXPECT_TRUE(RunCheck(C.Reply).empty()) << C.Name;
  // The same file with a newer version is reported (the rows above fail
  // for their own reason).
  EXPECT_EQ(RunCheck(FileReply(NewerFile("isrequired=1\nurl=https://dl.example/x"))).size(), 1u);
}

TEST_F(UpdateCheck, AClosedPortEndsTheCheckSilently) {
  QString Closed;
  {
    // Lives only long enough to get a port. The end of the block frees the server and leaves the
    // address of a port on which it no longer listens.
    TFakeServiceServer Gone;
    Closed = Gone.Origin();
  }
  // With an empty address the check would also report nothing, and the test would pass without
  // having tried a closed port.
  ASSERT_FALSE(Closed.isEmpty());
  // Replaces the address set in SetUp, so this check does not go to Server.
  TServiceConfig::Configure({{S("update"), Closed}}, {});
  EXPECT_TRUE(RunCheck().empty());
}

TEST_F(UpdateCheck, ARedirectIsFollowed) {
  Server.SetReply("GET", UpdateFilePath, TFakeReply{302, "text/html", "", 0});
  Server.SetReplyHeaders("GET", UpdateFilePath, {{"Location", "/moved/ver.ini"}});
  Server.SetReply("GET", "/moved/ver.ini", FileReply(NewerFile()));
  // Called without a reply, because the other RunCheck would overwrite the 302 set above.
  EXPECT_EQ(RunCheck().size(), 1u);
  const std::vector<TFakeRequest> Requests = Server.Requests();
  // The redirect itself and then its target, whose relative Location is resolved against the same
  // server.
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[1].Target, QByteArray("/moved/ver.ini"));
}

TEST_F(UpdateCheck, TheClientUsesIPv6OnlyWhenSwitchedOnAndAvailable) {
  const struct {
    bool Enabled;
    bool Available;
    bool UseIPv6;
  } Cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& C : Cases) {
    Context().Properties().EnableIPv6 = C.Enabled;
    Context().SetHasIPv6(C.Available);
    // Built anew in each row, after both values are set. The client is looked at without Execute,
    // so the constructor is what has to carry the setting over.
    const TUpdateCheckThread Check;
    EXPECT_EQ(Check.HTTP().UseIPv6(), C.UseIPv6) << C.Enabled << C.Available;
    EXPECT_TRUE(Check.HTTP().DoRedirect());
  }
  EXPECT_TRUE(Context().MainThreadOnlyCallsFrom(QThread::currentThread()));
}

// Both gaps are exclusive: after exactly 30 minutes (or 270 with remind me later) no check starts,
// a minute later one does. A refused call does not move the last check: had the call at T0 + 30
// min counted, the one at T0 + 31 min would be refused too.
TEST_F(UpdateCheck, ChecksStayThirtyMinutesApartAndFourHoursThirtyAfterRemindMeLater) {
  ServeNewerFile();
  // Less than one gap after zero, so the first check is shown to run because there was none
  // before, and not because the clock is far enough on.
  const qint64 T0 = 5 * Minute;
  EXPECT_FALSE(Handler->LastCheck().has_value());
  const struct {
    qint64 At;
    bool RemindMeLater;  // set before the call
    int Requests;        // seen after it
  } Steps[] = {
      {T0, false, 1},
      {T0 + 10 * Minute, false, 1},
      {T0 + 30 * Minute, false, 1},
      {T0 + 31 * Minute, false, 2},
      // from here on the last check was at T0 + 31 min
      {T0 + 31 * Minute + 120 * Minute, true, 2},
      {T0 + 31 * Minute + 270 * Minute, true, 2},
      {T0 + 31 * Minute + 271 * Minute, true, 3},
      {T0 + 31 * Minute + 271 * Minute + 31 * Minute, true, 3},
  };
  for (const auto& Step : Steps) {
    // Set for each step, since the switch decides which gap the next call is measured against. In
    // the last step it is still on, so 31 minutes after the third check are not enough.
    Handler->SetRemindMeLater(Step.RemindMeLater);
    EXPECT_EQ(CheckAt(Step.At), Step.Requests) << "at " << (Step.At - T0) / Minute << " min";
  }
  // The time of the third check, 307 minutes on the clock, and not that of the refused call 31
  // minutes later.
  EXPECT_EQ(Handler->LastCheck(), std::optional<qint64>(T0 + 31 * Minute + 271 * Minute));
}

// Zero is a valid time for the last check; only an empty LastCheck means that there was none. If
// zero meant "none", the call at 10 minutes would send a second request.
TEST_F(UpdateCheck, AClockThatReadsZeroAtTheFirstCheckStillCountsIt) {
  ServeNewerFile();
  EXPECT_EQ(CheckAt(0), 1);
  EXPECT_EQ(Handler->LastCheck(), std::optional<qint64>(0));
  EXPECT_EQ(CheckAt(10 * Minute), 1);
  EXPECT_EQ(CheckAt(31 * Minute), 2);
}

TEST_F(UpdateCheck, ANewerVersionReachesOnUpdateFoundOnceOnTheMainThread) {
  ServeNewerFile();
  std::vector<TUpdateInfo> Found;
  std::vector<QThread*> Threads;
  // Runs inside CheckAt on the test's own thread, so the two vectors need no lock. A record handed
  // over directly from a worker would show up as another thread in Threads.
  Handler->SetOnUpdateFound([&](const TUpdateInfo& AInfo) {
    Found.push_back(AInfo);
    Threads.push_back(QThread::currentThread());
  });
  EXPECT_EQ(CheckAt(Minute), 1);
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].NewVersion, NewerVersion());
  EXPECT_EQ(Threads[0], QThread::currentThread());
}

TEST_F(UpdateCheck, WithoutOnUpdateFoundTheCheckRunsAndReportsNothing) {
  ServeNewerFile();
  {
    TWarningCapture Warnings;
    EXPECT_EQ(CheckAt(Minute), 1);
    EXPECT_TRUE(Warnings.Taken().isEmpty()) << Warnings.Taken().join(S("\n")).toStdString();
  }
  // It counted as a check, and the same file is reported once an event is there.
  int Events = 0;
  // The event is set after the first check at minute 1. Minute 20 is only 19 minutes later and
  // starts nothing, so the event stays silent; minute 32 is 31 minutes later, and the fresh check
  // reports the file.
  Handler->SetOnUpdateFound([&Events](const TUpdateInfo&) { ++Events; });
  EXPECT_EQ(CheckAt(20 * Minute), 1);
  EXPECT_EQ(Events, 0);
  EXPECT_EQ(CheckAt(32 * Minute), 2);
  EXPECT_EQ(Events, 1);
}

TEST_F(UpdateCheck, AHandlerFreedBeforeTheReplyGetsNothing) {
  Server.SetReply("GET", UpdateFilePath, TFakeReply{200, "application/octet-stream", NewerFile(), 300});
  // The event holds its own share of the counter, so even a call that came too late would touch
  // living memory and be counted.
  auto Events = std::make_shared<std::atomic<int>>(0);
  Handler->SetOnUpdateFound([Events](const TUpdateInfo&) { ++*Events; });
  Now = Minute;
  Handler->DoCheck();
  // Makes sure that the check is under way when the handler goes. Freed earlier, the test might
  // only show a check that never began.
  ASSERT_TRUE(Server.WaitForRequests(1, 10000));
  Handler.reset();
  // First the job has to end, then the inbox is emptied: after both, nothing is left that could
  // still call the event, and a zero is final.
  ASSERT_TRUE(Jobs->WaitAll(20000));
  Inbox().Drain();
  EXPECT_EQ(Events->load(), 0);
}

// What the updater is started with (nothing is started).
class TRecordingLauncher final : public IProcessLauncher {
public:
  bool OpenURL(const S&) override { return false; }
  // Answers true, so StartUpdater sees a successful start; program and arguments are kept for the
  // test, the third parameter is not.
  bool StartDetached(const S& AProgram, const QStringList& AArguments, const QMap<S, S>&) override {
    Starts.push_back({AProgram, AArguments});
    return true;
  }
  std::vector<std::pair<S, QStringList>> Starts;
};

// The version texts of the update file become arguments of the updater:
// only plain dotted numbers get there, anything else is no update.
class UpdaterArguments : public UpdateCheck {
protected:
  void SetUp() override {
    UpdateCheck::SetUp();
    Launcher = std::make_shared<TRecordingLauncher>();
    // The launcher is shared by the whole program, so it is put in place before any StartUpdater.
    // The fixture keeps its own pointer to read Starts.
    TPlatformServices::SetProcessLauncher(Launcher);
  }
  void TearDown() override {
    // Gives the launcher back, or tests that run later would start their processes into this
    // recorder.
    TPlatformServices::Reset();
    UpdateCheck::TearDown();
  }
  std::shared_ptr<TRecordingLauncher> Launcher;
};

// Each text takes two ways: through an update file, where a refused one must yield no record, and
// in a record built by hand, where StartUpdater has to refuse it itself. The second way is needed
// because refused texts never get to StartUpdater on the first.
TEST_F(UpdaterArguments, OnlyPlainVersionTextsReachTheUpdatersArguments) {
  enum TKey { kVersion, kMinOSVer, kMinVersion };
  const struct {
    TKey Key;
    const char* Text;
    bool Accepted;
  } Cases[] = {
      {kVersion, "99.0", true},
      {kVersion, "99.0.1", true},
      {kVersion, "99.0.1.2", true},
      {kVersion, "99.0 ; echo injected", false},  // newer by its first word
      {kVersion, "99.0 beta", false},
      {kVersion, "--help", false},
      {kVersion, "--exec=/bin/sh", false},
      {kVersion, "-99.0", false},
      {kVersion, "99.0.1.2.3", false},
      {kVersion, "99..0", false},
      {kVersion, "99.0.", false},
      {kVersion, ".99", false},
      {kVersion, "v99.0", false},
      {kVersion, "99.0;id", false},
      {kVersion, "\xd9\xa9\xd9\xa9.0", false},  // Arabic-Indic digits
      {kMinOSVer, "10", true},
      {kMinOSVer, "10.15.7", true},
      {kMinOSVer, "--help", false},
      {kMinOSVer, "10.13 ; echo injected", false},
      {kMinOSVer, "10.13.0.0.0", false},
      {kMinOSVer, "", false},
      {kMinVersion, "0", true},
      {kMinVersion, "3.5.0", true},
      {kMinVersion, "--exec=/bin/sh", false},
      {kMinVersion, "3.5.0 --help", false},
      {kMinVersion, "3.5.0\"x", false},
  };
  const S ExeDir = HomePath(S("bin"));
  // Subscripted by TKey, like Field below: kVersion is argument 0, kMinOSVer 7 and kMinVersion 8.
  // A new key has to be added at the same place in the enum, here and in Field, and needs a case
  // in the switch.
  const int Index[] = {0, 7, 8};  // the argument each text becomes
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const QByteArray Text(C.Text);
    QByteArray File;
    switch (C.Key) {
      // Written out here because NewerFile brings a version of its own. The accepted texts start
      // with 99 to be newer than the running version.
      case kVersion: File = "[versionsinfo]\nversion=" + Text + "\nurl=https://dl.example/u.zip\n"; break;
      // The version is a good one here, so only the minimum can cause a refusal. An empty minosver
      // is refused, whereas a missing key takes the default. System 12.0 meets both accepted
      // values, 10 and 10.15.7.
      case kMinOSVer: File = NewerFile({}, "minosver=" + Text); break;
      case kMinVersion: File = NewerFile({}, "minversion=" + Text); break;
    }
    // All rows share one launcher, so starts of the row before would be counted again.
    Launcher->Starts.clear();
    TWarningCapture Warnings;
    const std::vector<TUpdateInfo> Found = RunCheck(FileReply(File), OS(12, 0));
    for (const TUpdateInfo& Info : Found) KTV::Process::StartUpdater(Info, ExeDir);
    if (C.Accepted) {
      ASSERT_EQ(Found.size(), 1u);
      ASSERT_EQ(Launcher->Starts.size(), 1u);
      const QStringList& Arguments = Launcher->Starts[0].second;
      // Fatal, since the next line reads positions up to 8.
      ASSERT_EQ(Arguments.size(), 10);
      EXPECT_EQ(Arguments.at(Index[C.Key]), S::fromUtf8(Text));
      EXPECT_TRUE(Warnings.Taken().isEmpty()) << Warnings.Taken().join(S("\n")).toStdString();
    } else {
      EXPECT_TRUE(Found.empty());
      EXPECT_TRUE(Launcher->Starts.empty());
      // A refused text leaves exactly one warning, so the missing offer can be explained from the
      // log.
      EXPECT_EQ(Warnings.Taken().filter(S("no update is offered")).size(), 1)
          << Warnings.Taken().join(S("\n")).toStdString();
    }

    // The updater itself is never started with such a text, wherever the
    // record came from.
    TUpdateInfo Direct;
    // All texts are acceptable at first and just the one under test is replaced below, so it alone
    // decides whether the updater starts.
    Direct.LocalVersion = S("3.6.0");
    Direct.NewVersion = S("99.0");
    Direct.MinOSVer = S("10.13");
    Direct.MinVer = S("3.5.0");
    S* const Field[] = {&Direct.NewVersion, &Direct.MinOSVer, &Direct.MinVer};
    *Field[C.Key] = S::fromUtf8(Text);
    Launcher->Starts.clear();
    KTV::Process::StartUpdater(Direct, ExeDir);
    EXPECT_EQ(Launcher->Starts.size(), C.Accepted ? 1u : 0u);
  }
}

}  // namespace
