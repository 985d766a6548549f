#include "services/marketplaces/KTV.Data.Reload.h"

#include "core/CodeSiteLogging.h"
#include "services/marketplaces/KTV.Data.Parser.Pages.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "engine/KTV.Net.DataServer.h"
#include "core/KTV.RegExpr.h"
#include "services/KTV.Services.Context.h"
#include "services/KTV.Services.Jobs.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.VehicleTypes.h"

using namespace Qt::StringLiterals;
using namespace KTV::PageText;

namespace {

// The user agent of every page request: the marketplaces answer it with the
// plain page that the parsers know.
const QString ReloadUserAgent =
    u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; WOW64; SLCC1; .NET CLR 2.0.50727; .NET CLR 3.0.04506)"_s;

// How a page is fetched.
enum class TReloadFetch {
  rfRetry,           // GET; once more when the first answer is not 200
  rfOnce,            // one GET, any status
  rfOnceWithoutTime  // one GET, any status, without "&ts=…" and without compressed transfer
};

// Which copy of the ad is handed on.
enum class TReloadCopy {
  rcData,                 // the parsed copy
  rcDataOld,              // the ad as it came, with the new numbers
  rcDataOldOnDirectCall,  // that one for a direct call, else the parsed copy
};

// Which ads keep a second copy as they came.
enum class TReloadOld { roNone, roCarsOnly, roAll };

// Where the proxy comes from: the data module's current settings (main
// thread) or a fresh read of the stored ones (any thread).
enum class TReloadProxy { rpCurrentSettings, rpStoredSettings };

bool ParseAutoScout24(const QString& APage, TDataEntry& AEntry) {
  return TAutoscoutParser().ParseAutoscoutData(APage, nullptr, AEntry);
}
bool ParseQuoka(const QString& APage, TDataEntry& AEntry) {
  return TQuokaParser().ParseQuokaData(APage, nullptr, AEntry);
}
bool ParseMobile(const QString& APage, TDataEntry& AEntry) {
  return TMobileParser().ParseMobileData(APage, nullptr, AEntry);
}
bool ParseWebMobil24(const QString& APage, TDataEntry& AEntry) {
  return TWebMobil24Parser().ParseWebMobil24Data(APage, nullptr, *AsKFZDataEntry(&AEntry));
}

// The text of the last reply by its own charset.
QString ReplyText(const TKTVHTTP& AHTTP) { return DecodeReplyBody(AHTTP.ResponseBytes(), AHTTP.ResponseContentType()); }

// The page at AAddress; "" when AAddress is "" or no request succeeded.
// With ARetry a first answer other than 200 (or none) is followed by one more
// request, whose text counts whatever its status.
QString FetchPage(TKTVHTTP& AHTTP, const QString& AAddress, bool ARetry) {
  if (AAddress.isEmpty()) return QString();
  const QString Get = u"GET"_s;
  const bool Done = AHTTP.HTTPMethod(Get, AAddress, true);
  if (Done && (!ARetry || AHTTP.ResultCode() == 200)) return ReplyText(AHTTP);
  if (ARetry && AHTTP.HTTPMethod(Get, AAddress, true)) return ReplyText(AHTTP);
  return QString();
}

// The first "(0)" of every number taken out.
void RemoveTrunkZero(QStringList& ANumbers) {
  for (QString& Number : ANumbers) Number = ReplaceFirst(Number, u"(0)"_s, QString());
}

void PrepareClient(TKTVHTTP& AHTTP) {
  AHTTP.SetUserAgent(ReloadUserAgent);
  AHTTP.SetDoRedirect(true);
}

// The in-place re-reads: AutoScout24's fetch, the parser into the record.
void ReloadInPlace(TDataEntry* AEntry, bool (*AParse)(const QString&, TDataEntry&)) {
  if (!AEntry) return;
  TKTVHTTP HTTP;
  PrepareClient(HTTP);
  const QString Page = FetchPage(HTTP, FetchableURL(AEntry->URL()), true);
  AParse(Page, *AEntry);
  RemoveTrunkZero(AEntry->Telephone);
}

}  // namespace

// One row per marketplace.
struct TReloadRule {
  const char* Name;
  TReloadProxy Proxy;
  TReloadOld Old;
  TReloadFetch Fetch;
  bool (*Parse)(const QString& APage, TDataEntry& AEntry);
  bool RemoveTrunkZero;
  TReloadCopy CarCopy;
  TReloadCopy OtherCopy;
  // False: an exception ends the re-read with a log line only.
  bool ExceptionsReport;
};

namespace {

// clang-format off
constexpr TReloadRule AutoScout24Rule{
    .Name = "AutoScout24", .Proxy = TReloadProxy::rpCurrentSettings, .Old = TReloadOld::roAll,
    .Fetch = TReloadFetch::rfRetry, .Parse = ParseAutoScout24, .RemoveTrunkZero = false,
    .CarCopy = TReloadCopy::rcDataOldOnDirectCall, .OtherCopy = TReloadCopy::rcData, .ExceptionsReport = true};
constexpr TReloadRule QuokaRule{
    .Name = "Quoka", .Proxy = TReloadProxy::rpCurrentSettings, .Old = TReloadOld::roAll,
    .Fetch = TReloadFetch::rfRetry, .Parse = ParseQuoka, .RemoveTrunkZero = true,
    .CarCopy = TReloadCopy::rcDataOld, .OtherCopy = TReloadCopy::rcDataOld, .ExceptionsReport = true};
constexpr TReloadRule MobileRule{
    .Name = "mobile.de", .Proxy = TReloadProxy::rpStoredSettings, .Old = TReloadOld::roCarsOnly,
    .Fetch = TReloadFetch::rfOnceWithoutTime, .Parse = ParseMobile, .RemoveTrunkZero = false,
    .CarCopy = TReloadCopy::rcDataOld, .OtherCopy = TReloadCopy::rcData, .ExceptionsReport = true};
constexpr TReloadRule WebMobil24Rule{
    .Name = "WebMobil24", .Proxy = TReloadProxy::rpStoredSettings, .Old = TReloadOld::roNone,
    .Fetch = TReloadFetch::rfOnce, .Parse = ParseWebMobil24, .RemoveTrunkZero = false,
    .CarCopy = TReloadCopy::rcData, .OtherCopy = TReloadCopy::rcData, .ExceptionsReport = false};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// The engine

// Everything a re-read needs while it runs. Made on the constructing thread;
// afterwards only the thread that runs it touches it, and the main thread
// inside the reports.
struct TReloadDataset::TState {
  TState(const TReloadRule& ARule, TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& AEntry,
         bool AIsDirectCall);

  void Run(const TJobToken* AToken);
  void Fetch();
  void HandOn();
  void DidntLoad();
  TDataEntry& Copy(TReloadCopy AWhich);

  const TReloadRule& Rule;
  TServiceJobs& Jobs;
  INumberReloadReceiver* Receiver;
  QPointer<QObject> Context;
  bool fIsDirectCall;
  std::unique_ptr<TDataEntry> fData;
  std::unique_ptr<TDataEntry> fDataOld;
  std::unique_ptr<TKTVHTTP> fHTTP;
  TKTVProxySetting fProxySettings;
  TDidntLoadEvent fDidntLoadEvent;
  QString Page;
};

TReloadDataset::TState::TState(const TReloadRule& ARule, TServiceJobs& AJobs, INumberReloadReceiver& AReceiver,
                               TDataEntry& AEntry, bool AIsDirectCall)
    : Rule(ARule), Jobs(AJobs), Receiver(&AReceiver), Context(AReceiver.Context()), fIsDirectCall(AIsDirectCall) {
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AEntry);
  if (!Type) throw EInvalidCast(u"The %1 re-read needs the ad of a vehicle type"_s.arg(QLatin1String(ARule.Name)));

  if (Rule.Proxy == TReloadProxy::rpCurrentSettings) {
    if (IStreamContext* Current = TServiceContext::Get()) fProxySettings = GetProxySettings(*Current);
  } else {
    TProperties Stored;
    if (!TPropertiesHandling().GetProperties(Stored, true))
      CodeSite.SendError(u"Re-read: the settings could not be read"_s);
    fProxySettings = GetProxySettings(Stored);
  }

  fData = AEntry.NewOfSameClass();
  fData->Assign(&AEntry);
  if (Rule.Old == TReloadOld::roAll || (Rule.Old == TReloadOld::roCarsOnly && *Type == sePKW)) {
    fDataOld = AEntry.NewOfSameClass();
    fDataOld->Assign(&AEntry);
  }

  fHTTP = std::make_unique<TKTVHTTP>();
  fHTTP->SetDoRedirect(true);
  ApplyProxySettings(fProxySettings, *fHTTP);
}

void TReloadDataset::TState::Run(const TJobToken* AToken) {
  if (AToken && AToken->IsCancelled()) {
    DidntLoad();
    return;
  }
  try {
    if (AToken) fHTTP->SetAbortCheck(AToken->AbortCheck());
    Fetch();
    // A request cut short by the cancel left the page empty: that is no
    // page without numbers.
    if ((AToken && AToken->IsCancelled()) || !Rule.Parse(Page, *fData)) {
      DidntLoad();
      return;
    }
    HandOn();
  } catch (...) {
    CodeSite.SendException(u"Re-reading an ad's %1 page"_s.arg(QLatin1String(Rule.Name)));
    if (Rule.ExceptionsReport) DidntLoad();
  }
}

void TReloadDataset::TState::Fetch() {
  PrepareClient(*fHTTP);
  // The getter normalises the stored address: read once, here.
  QString Address = fData->URL();
  if (Rule.Fetch == TReloadFetch::rfOnceWithoutTime) {
    fHTTP->SetUseGZIP(false);
    // "$" is the end of the text: every parameter after the time stamp goes too.
    static const auto TimeStamp = CompileConstant(u"&ts=(.*?)$"_s);
    Address = TimeStamp->Replace(Address, QString(), false, false);
  }
  Page = FetchPage(*fHTTP, FetchableURL(Address), Rule.Fetch == TReloadFetch::rfRetry);
}

TDataEntry& TReloadDataset::TState::Copy(TReloadCopy AWhich) {
  const bool Old = AWhich == TReloadCopy::rcDataOld || (AWhich == TReloadCopy::rcDataOldOnDirectCall && fIsDirectCall);
  return Old && fDataOld ? *fDataOld : *fData;
}

void TReloadDataset::TState::HandOn() {
  if (Rule.RemoveTrunkZero) RemoveTrunkZero(fData->Telephone);
  if (fDataOld) fDataOld->Telephone = fData->Telephone;

  auto Notify = std::make_unique<TNumberReloadThreadNotify>();
  Notify->VehicleType = *VehicleTypeOf(*fData);
  Notify->URL = GetLinesText(fData->Telephone);
  const QString JSON = Copy(Notify->VehicleType == sePKW ? Rule.CarCopy : Rule.OtherCopy).AsKTVRemoteJSON();

  // The notify goes to the receiver, or with the call when the context has gone.
  auto Holder = std::make_shared<std::unique_ptr<TNumberReloadThreadNotify>>(std::move(Notify));
  Jobs.RunOnMain(Context, [Receiver = Receiver, Holder, JSON, DirectCall = fIsDirectCall] {
    if (DirectCall)
      Receiver->UMNUMBER_RELOADED_DIRECTCALL(std::move(*Holder), JSON);
    else
      Receiver->UMNUMBER_RELOADED(std::move(*Holder), JSON);
  });
}

void TReloadDataset::TState::DidntLoad() {
  if (!fDidntLoadEvent) return;
  try {
    Jobs.RunOnMain(Context, fDidntLoadEvent);
  } catch (...) {
    CodeSite.SendException(u"The %1 re-read's report that it read nothing"_s.arg(QLatin1String(Rule.Name)));
  }
}

// ---------------------------------------------------------------------------
// The classes

TReloadDataset::TReloadDataset(const TReloadRule& ARule, TServiceJobs& AJobs, INumberReloadReceiver& AReceiver,
                               TDataEntry& AEntry, bool AIsDirectCall)
    : FState(std::make_shared<TState>(ARule, AJobs, AReceiver, AEntry, AIsDirectCall)) {}

TReloadDataset::~TReloadDataset() = default;

void TReloadDataset::SetOnDidntLoad(TDidntLoadEvent AEvent) { FState->fDidntLoadEvent = std::move(AEvent); }

QString TReloadDataset::Page() const { return FState->Page; }

void TReloadDataset::Run(const TJobToken* AToken) { FState->Run(AToken); }

TASReloadDataset::TASReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry,
                                   bool /*CreateSuspended*/, bool IsDirectCall)
    : TReloadDataset(AutoScout24Rule, AJobs, AReceiver, Entry, IsDirectCall) {}

TQReloadDataset::TQReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry,
                                 bool /*CreateSuspended*/, bool IsDirectCall)
    : TReloadDataset(QuokaRule, AJobs, AReceiver, Entry, IsDirectCall) {}

TMobileReloadDataset::TMobileReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry,
                                           bool IsDirectCall)
    : TReloadDataset(MobileRule, AJobs, AReceiver, Entry, IsDirectCall) {}

TWebMobil24ReloadDataset::TWebMobil24ReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver,
                                                   TKFZDataEntry& Entry, bool CreateSuspended, bool IsDirectCall)
    : TReloadDataset(WebMobil24Rule, AJobs, AReceiver, Entry, IsDirectCall), FJobs(AJobs) {
  if (!CreateSuspended) Start();
}

bool TWebMobil24ReloadDataset::Start() {
  if (FStarted) return false;
  FStarted = true;
  const bool Queued = FJobs.Run(jpOwnThread, [State = FState](const TJobToken& AToken) { State->Run(&AToken); });
  if (!Queued) CodeSite.SendError(u"The WebMobil24 re-read could not be started"_s);
  return Queued;
}

// ---------------------------------------------------------------------------
// In place

void ReloadAS24Data(TDataEntry* AEntry) { ReloadInPlace(AEntry, ParseAutoScout24); }

void ReloadQuokaData(TDataEntry* AEntry) { ReloadInPlace(AEntry, ParseQuoka); }

// ---------------------------------------------------------------------------
// Seller pages

namespace {

// The parsers' tag stripper.
struct TOwnerPageText : TKTVParser {
  using TKTVParser::StripHTMLTags;
};

QString RemoveMatches(const QString& AText, const std::shared_ptr<const TRegExprPattern>& APattern) {
  return APattern->Replace(AText, QString(), true, false);
}

TKTVProxySetting CurrentProxy() {
  IStreamContext* const Current = TServiceContext::Get();
  return Current ? GetProxySettings(*Current) : TKTVProxySetting();
}

QString ReadOwnerPage(const QString& AURL, const TKTVProxySetting& AProxy) {
  TKTVHTTP HTTP;
  ApplyProxySettings(AProxy, HTTP);
  PrepareClient(HTTP);
  const QString Address = FetchableURL(AURL);
  if (Address.isEmpty() || !HTTP.HTTPMethod(u"GET"_s, Address, true)) return QString();
  return OwnerDataFromPage(ReplyText(HTTP));
}

}  // namespace

QString OwnerDataFromPage(const QString& APage) {
  static const auto Block = CompileConstant(
      u"<div ng-controller=\"customerDataCtrl as customerData\">(.*?)<div id=\"SellerLocation\">"_s, true);
  TRegExpr R(Block);
  if (!R.Exec(ValidatedPage(APage))) return QString();

  static const auto Blanks = CompileConstant(u"[ ]{3,}"_s);
  static const auto Rating = CompileConstant(uR"(\(\d+\sBewertung(en)?\))"_s);
  static const auto TelFax = CompileConstant(uR"((Tel\.|Fax):\n?.*?\+\d{2,4}\s\(0\)[\d\s/]+)"_s);
  static const auto PostalLine = CompileConstant(uR"([A-Z]{1,2}\r\n[\d]{4,8}.*?[\w]+)"_s);

  QString Text = RemoveMatches(TOwnerPageText::StripHTMLTags(R.Match(1)), Blanks);
  // Lines end with CR LF: the pattern of the postal line below expects it.
  QString Lines;
  for (const QString& Line : SetLinesText(Text))
    if (!Trim(Line).isEmpty()) Lines += Line + u"\r\n"_s;
  Text = RemoveMatches(Lines, Rating);
  Text = RemoveMatches(Text, TelFax);
  Text = RemoveMatches(Text, PostalLine);
  Text = ReplaceFirst(Text, u"Privater Anbieter"_s, QString());
  return Trim(KTV::Text::HtmlDecode(Text));
}

QString TASReloadOwner::ReloadOwnerData(const QString& AURL) { return ReadOwnerPage(AURL, CurrentProxy()); }

QString TASReloadOwner::ReloadOwnerData(const QString& AURL, const TKTVProxySetting& AProxy) {
  return ReadOwnerPage(AURL, AProxy);
}

QString TQReloadOwner::ReloadOwnerData(const QString& AURL) { return ReadOwnerPage(AURL, CurrentProxy()); }

QString TQReloadOwner::ReloadOwnerData(const QString& AURL, const TKTVProxySetting& AProxy) {
  return ReadOwnerPage(AURL, AProxy);
}
