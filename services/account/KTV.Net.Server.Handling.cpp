/*
 * Turns account commands into GET queries, runs each as a job and routes the decrypted reply to
 * the handler of its command. Send makes a token, puts it in the query and keeps it in the
 * request, and TServerDownload carries both through the worker thread. The worker only fetches the
 * encrypted body; decryption and the token check happen in DispatchReply on the main thread.
 * Failures travel the same path as replies, as a body that does not bring the token back, so a
 * handler hears of them too.
 */
#include "services/account/KTV.Net.Server.Handling.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Messages.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Context.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <array>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// The query of one command: its word and its keys in order. The first
// Given keys take the caller's values; the others always go out empty.
struct TQueryForm {
  // The word can differ from the enumerator's name: psGETSERVERMSG goes out as GETSERVERMSGRESULT.
  const char* Word;
  std::array<const char*, 3> Keys;
  int KeyCount;
  // At most KeyCount. GETUPDATEINFOFILE has three keys but Given 2, so its hwid goes out empty.
  int Given;
};

// In TKTVServerCmd order.
constexpr TQueryForm QueryForms[] = {
    {"GETUPDATEINFO", {"name", "pass", "hwid"}, 3, 3},
    {"GETUPDATEINFOFILE", {"name", "pass", "hwid"}, 3, 2},
    {"GETDOWNLOADURL", {"name", "pass", "hwid"}, 3, 0},
    {"SETUSERVERSION", {"name", "version"}, 2, 2},
    {"SETUSERLANG", {"name", "lang"}, 2, 2},
    {"GETSERVERMESSAGESRESULT", {"name"}, 1, 1},
    {"GETSERVERMSGRESULT", {"name", "msgid"}, 2, 2},
    {"SETUSERPLATFORMSCOUNT", {"name", "platformstats"}, 2, 2},
};
// The table is indexed by the command's ordinal. This checks the count only (8 forms, last ordinal
// 7), not the order, and a command added at the end of the enum must be named here instead.
static_assert(std::size(QueryForms) == psSETUSERPLATFORMSCOUNT + 1, "one query form per command");

// A reply body is a few lines; anything larger is no answer of the server.
constexpr qint64 MaxReplyBytes = 1024 * 1024;
constexpr int ConnectTimeoutMs = 8000;
constexpr auto PauseBeforeDelivery = std::chrono::milliseconds(50);

QString CommandWord(TKTVServerCmd ACommand) {
  return QLatin1String(QueryForms[ACommand].Word);
}

const QString ErrorText = QStringLiteral("ERROR");

}  // namespace

// ---------------------------------------------------------------------------
// TDownloadData

void TDownloadData::Assign(TPersistent* Source) {
  // A null Source fails the cast as well and goes to the base class.
  if (auto* S = dynamic_cast<TDownloadData*>(Source)) {
    Command = S->Command;
    Hash = S->Hash;
    Get = S->Get;
    ResponseData = S->ResponseData;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// Query

QString AccountQueryValue(const QString& AText) {
  QString Result = StrToBase64(AText);
  // Line breaks go first, while the text is still plain Base64. The three replacements after it
  // can stand in any order, since none yields a character that another one looks for. "ab" becomes
  // "YWI=" and then "YWI%3D".
  Result.remove(QStringLiteral("\r\n"));
  Result.replace(QLatin1Char('+'), QStringLiteral("%2B"));
  Result.replace(QLatin1Char('/'), QStringLiteral("%2F"));
  Result.replace(QLatin1Char('='), QStringLiteral("%3D"));
  return Result;
}

QString BuildAccountQuery(TKTVServerCmd ACommand, const QString& AToken, const QStringList& AParams, bool AZip) {
  // With token "Ab12" and the values "ab" and "de", psSETUSERLANG gives
  // "/?hash=Ab12&cmd=SETUSERLANG&name=YWI%3D&lang=ZGU%3D".
  const TQueryForm& Form = QueryForms[ACommand];
  QString Result = QStringLiteral("/?hash=") + AToken + QStringLiteral("&cmd=") + QLatin1String(Form.Word);
  for (int I = 0; I < Form.KeyCount; ++I) {
    Result += QLatin1Char('&') + QLatin1String(Form.Keys[size_t(I)]) + QLatin1Char('=');
    // value() answers an empty string for an index past the end, so a short AParams is allowed
    // here where operator[] would not be.
    if (I < Form.Given) Result += AccountQueryValue(AParams.value(I));
  }
  if (AZip && ACommand == psGETDOWNLOADURL) Result += QStringLiteral("&zip=1");
  return Result;
}

// ---------------------------------------------------------------------------
// TServerDownload

TServerDownload::TServerDownload(const TDownloadData& ADownloadData, const TProperties& AProperties, bool AHasIPv6)
    : FHTTP(std::make_unique<TKTVHTTP>()), fProperties(std::make_unique<TProperties>()) {
  // The job works on its own copy because ReloadProperties may rewrite the client's settings while
  // the request is running.
  fProperties->Assign(const_cast<TProperties*>(&AProperties));
  // The cast is needed because Assign takes a non-const pointer; TDownloadData::Assign only reads
  // from it.
  fDownloadData.Assign(const_cast<TDownloadData*>(&ADownloadData));
  FHTTP->SetTimeout(ConnectTimeoutMs);
  FHTTP->SetMaxBodyBytes(MaxReplyBytes);
  if (fProperties->EnableIPv6 && AHasIPv6) FHTTP->SetUseIPv6(true);
  ApplyProxySettings(GetProxySettings(*fProperties), *FHTTP);
}

// Defined here, where TProperties is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TServerDownload::~TServerDownload() = default;

bool TServerDownload::Start(std::unique_ptr<TServerDownload> ADownload, TServiceJobs& AJobs, QObject* AContext) {
  // A job is a std::function, whose captures must be copyable, so the unique_ptr becomes a
  // shared_ptr. The job and its call to the main thread share the one request.
  const std::shared_ptr<TServerDownload> Download(std::move(ADownload));
  // Made on the calling main thread, as RunOnMain asks; the worker only passes it on.
  const QPointer<QObject> Context(AContext);
  // The raw pointer stays valid for the whole job, because the destructor of TServiceJobs waits
  // for every registered job.
  TServiceJobs* const Jobs = &AJobs;
  return AJobs.Run(jpOwnThread, [Download, Context, Jobs](const TJobToken& AToken) {
    Download->Execute(AToken);
    // Read once, before the switch to the main thread: a cancel that comes after this line no
    // longer holds the reply back.
    const bool Deliver = !AToken.IsCancelled();
    // With nothing to call, the job ends without waiting for the main thread. A cancelled job
    // still goes on when OnEnded is set.
    if (!(Deliver && Download->DataEvent) && !Download->OnEnded) return;
    Jobs->RunOnMain(Context, [Download, Deliver] {
      const TDownloadData& D = Download->fDownloadData;
      if (Deliver && Download->DataEvent) {
        // An exception leaving this call would be rethrown on the worker by RunOnMain and would
        // skip OnEnded below.
        try {
          Download->DataEvent(D.Command, D.Hash, D.ResponseData);
        } catch (const std::exception& E) {
          CodeSite.SendError(QStringLiteral("Account server: the reply to %1 failed: %2")
                                 .arg(CommandWord(D.Command), QString::fromUtf8(E.what())));
        }
      }
      if (Download->OnEnded) Download->OnEnded();
    });
  });
}

void TServerDownload::Execute(const TJobToken& AToken) {
  // Must precede the request, so that a cancel can end it while it is in flight.
  FHTTP->SetAbortCheck(AToken.AbortCheck());
  try {
    // The origin is read here, on the job's thread: TServiceConfig may be read
    // from any thread.
    const bool Answered =
        FHTTP->HTTPMethod(QStringLiteral("GET"), ServiceURL(QStringLiteral("account"), fDownloadData.Get), true);
    const int Status = FHTTP->ResultCode();
    // Emptied before the outcome is looked at, so that the two failure branches need only log.
    fDownloadData.ResponseData.clear();
    // Only a 2xx answer carries a reply; the line names the status or the
    // transport's error, never the query (it holds the account name).
    if (!Answered) {
      // A cancelled request also ends without an answer, and that is not worth an error line.
      if (!AToken.IsCancelled())
        CodeSite.SendError(QStringLiteral("Account server: %1 got no answer: %2")
                               .arg(CommandWord(fDownloadData.Command), FHTTP->LastErrorText()));
    } else if (Status < 200 || Status > 299) {
      const QString Text = FHTTP->ResultString().trimmed();
      CodeSite.SendError(QStringLiteral("Account server: %1 answered status %2")
                             .arg(CommandWord(fDownloadData.Command), QString::number(Status)) +
                         (Text.isEmpty() ? QString() : QStringLiteral(" (") + Text + QLatin1Char(')')));
    } else {
      fDownloadData.ResponseData = FHTTP->Text();
    }
  } catch (...) {
    // This text is handed on like any body, so DispatchReply decrypts it and looks for the token
    // in it too.
    fDownloadData.ResponseData = ErrorText;
    CodeSite.SendException(QStringLiteral("Account server: ") + CommandWord(fDownloadData.Command));
  }
  // A cancelled job skips the pause and so does not hold up a shut-down that waits for it.
  if (!AToken.IsCancelled()) std::this_thread::sleep_for(PauseBeforeDelivery);
}

// ---------------------------------------------------------------------------
// TServerHandling

TServerHandling::TServerHandling(TServiceJobs& AJobs, QObject* AParent)
    : QObject(AParent), FJobs(AJobs), FProperties(std::make_unique<TProperties>()) {
  ReloadProperties();
}

TServerHandling::~TServerHandling() = default;

void TServerHandling::ReloadProperties() {
  KTV_ASSERT_MAIN_THREAD(nullptr);
  TPropertiesHandling Handling;
  Handling.GetProperties(*FProperties, true);
}

void TServerHandling::Send(TKTVServerCmd ACommand, const QStringList& AParams, bool AZip,
                           std::function<void()> ADone) {
  KTV_ASSERT_MAIN_THREAD(nullptr);
  TDownloadData Data;
  Data.Command = ACommand;
  // The same token goes into the query and into Hash; DispatchReply later compares the reply with
  // the latter.
  Data.Hash = KTVHash.GenerateHash();
  Data.Get = BuildAccountQuery(ACommand, Data.Hash, AParams, AZip);
  // The IPv6 test is asked only when the dealer wants IPv6 at all.
  IStreamContext* const Context = TServiceContext::Get();
  // Without an installed context the request simply runs without IPv6.
  const bool HasIPv6 = FProperties->EnableIPv6 && Context && Context->HasIPv6();
  auto Download = std::make_unique<TServerDownload>(Data, *FProperties, HasIPv6);
  // Called through this object as context: never after it has gone.
  Download->DataEvent = [this](TKTVServerCmd ACmd, const QString& AHash, const QString& AResponse) {
    DispatchReply(ACmd, AHash, AResponse);
  };
  // Copied rather than moved, because ADone is needed again below when the job is refused.
  Download->OnEnded = ADone;
  CodeSite.Send(QStringLiteral("Account server: ") + CommandWord(ACommand));
  // A refused request is destroyed inside Start without its OnEnded being called, so calling ADone
  // here still makes it run once.
  if (!TServerDownload::Start(std::move(Download), FJobs, this)) {
    CodeSite.SendError(QStringLiteral("Account server: %1 not queued").arg(CommandWord(ACommand)));
    if (ADone) ADone();
  }
}

void TServerHandling::SetUserVersion(const QString& sUser, const QString& sVersion) {
  if (sUser.isEmpty() || sVersion.isEmpty()) return;
  Send(psSETUSERVERSION, {sUser, sVersion});
}

void TServerHandling::SetUserLang(const QString& sUser, const QString& sLang) {
  if (sUser.isEmpty() || sLang.isEmpty()) return;
  Send(psSETUSERLANG, {sUser, sLang});
}

void TServerHandling::SetUserPlatformsCount(const QString& sUser, const QString& sPlatformStats,
                                            std::function<void()> ADone) {
  // ADone is called even though nothing is sent, so that a caller waiting for the end is not left
  // waiting.
  if (sUser.isEmpty() || sPlatformStats.isEmpty()) {
    if (ADone) ADone();
    return;
  }
  Send(psSETUSERPLATFORMSCOUNT, {sUser, sPlatformStats}, false, std::move(ADone));
}

void TServerHandling::GetDownloadURL(bool ZIP) {
  Send(psGETDOWNLOADURL, {}, ZIP);
}

void TServerHandling::GetServerMessagesResult(const QString& sUser) {
  Send(psGETSERVERMESSAGES, {sUser});
}

void TServerHandling::GetServerMSGResult(const QString& sUser, const QString& ID) {
  Send(psGETSERVERMSG, {sUser, ID});
}

bool TServerHandling::SplitReply(const QString& APlain, const QString& AHash, QString& AData) {
  // For "[[Ab12]]hello" End is 6: the token is the 4 characters from position 2, "Ab12", and the
  // data starts at 8, "hello". A later "]]" stays part of the data.
  const qsizetype End = APlain.indexOf(QStringLiteral("]]"));
  QString Token;
  // A reply that consists of the bare token alone therefore matches, and its data is the token
  // itself.
  if (End < 0) {
    Token = APlain;
    AData = APlain;
  } else {
    // The two opening characters are not examined.
    Token = End > 2 ? APlain.mid(2, End - 2) : QString();
    AData = APlain.mid(End + 2);
  }
  // AData is filled on a mismatch too, so callers must look at the result before using it.
  return Token == AHash;
}

void TServerHandling::DispatchReply(TKTVServerCmd Command, const QString& Hash, const QString& Response) {
  KTV_ASSERT_MAIN_THREAD(nullptr);
  // Stays empty when decryption throws; the empty token then fails the comparison with the
  // request's token, and the handler gets the error form.
  QString Plain;
  try {
    Plain = KTVHash.DecryptResponse(Response);
  } catch (const std::exception&) {
    // An empty configured key: no reply can be read.
    CodeSite.SendError(QStringLiteral("Account server: the reply to %1 cannot be decrypted").arg(CommandWord(Command)));
  }
  QString Data;
  const bool Good = SplitReply(Plain, Hash, Data);
  if (!Good)
    CodeSite.SendError(
        QStringLiteral("Account server: %1 failed or its reply lacks the request's token").arg(CommandWord(Command)));

  // Handlers run inside this block, so a std::exception from one is logged under its command and
  // goes no further.
  try {
    switch (Command) {
      case psGETUPDATEINFO:
        if (OnGetUpdateInfo) OnGetUpdateInfo(Good ? Data : ErrorText);
        break;
      case psGETUPDATEINFOFILE:
        if (OnGetUpdateInfoFile) OnGetUpdateInfoFile(Good ? Data : ErrorText);
        break;
      case psGETDOWNLOADURL:
        if (OnGetDownloadURL) OnGetDownloadURL(Good ? Data : ErrorText);
        break;
      case psGETSERVERMESSAGES:
        if (OnGetServerMessagesResult) {
          const QStringList MSGIDs = Good ? KTV::Text::Explode(QStringLiteral("|"), Data, 0) : QStringList{ErrorText};
          OnGetServerMessagesResult(MSGIDs);
        }
        break;
      case psGETSERVERMSG:
        if (OnGetServerMSGResult) {
          // The entry is freed at the end of this block, so a handler must copy what it keeps.
          const std::unique_ptr<TMessageEntry> MSG = Good ? TMessageEntry::FromServerText(Data) : nullptr;
          OnGetServerMSGResult(MSG.get());
        }
        break;
      // Reports have no event, but their replies still pass the token check above, so a failed
      // report is logged.
      case psSETUSERVERSION:
      case psSETUSERLANG:
      case psSETUSERPLATFORMSCOUNT:
        break;
    }
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Account server: the handler of %1 failed: %2")
                           .arg(CommandWord(Command), QString::fromUtf8(E.what())));
  }
}
