/*
 * Re-checks one listed ad from a worker thread: it fetches the ad's page, decides whether the ad
 * is gone or its price differs, and hands the outcome to the main thread. The constructor copies
 * the ad's values there, so Run works on its own copies and goes back only for the platform id and
 * the report. Run first prepares the client per marketplace and then takes one of two paths. With
 * proof on, FetchWithProof gathers facts and ClassifyAnswer judges them; otherwise a table of
 * statuses and page texts decides. Both paths end in UpdateList, the one place that changes the
 * ad, and each early return before it leaves the ad as it was.
 */
#include "engine/KTV.Threads.DataUpdate.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Threads.Data.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

// The origin without its scheme: "host[:port]".
QString Authority(const QString& AOrigin) {
  const qsizetype P = AOrigin.indexOf(QLatin1String("://"));
  return P < 0 ? AOrigin : AOrigin.mid(P + 3);
}

// The port of an address, the scheme's default when it names none.
int PortOf(const QUrl& AURL) {
  return AURL.port(AURL.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443);
}

bool SameSite(const QUrl& A, const QUrl& B) {
  return A.scheme().compare(B.scheme(), Qt::CaseInsensitive) == 0 &&
         A.host().compare(B.host(), Qt::CaseInsensitive) == 0 && PortOf(A) == PortOf(B);
}

}  // namespace

// ---------------------------------------------------------------------------
// TDBRecheckServices

bool TDBRecheckServices::UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) {
  return FDBHandling.UpdateDataEntry(Entry, UpdatePicture);
}

TDateTime TDBRecheckServices::Now() { return ::Now(); }

int TDBRecheckServices::Random(int ARange) {
  // The generator's bound is exclusive and has to be positive, hence 0 for an empty or negative
  // range.
  return ARange <= 0 ? 0 : int(QRandomGenerator::global()->bounded(ARange));
}

void TDBRecheckServices::Wait(int AMilliseconds) {
  // A negative value cast to ulong would become an enormous sleep, so only positive waits get
  // through.
  if (AMilliseconds > 0) QThread::msleep(ulong(AMilliseconds));
}

// ---------------------------------------------------------------------------
// TDataUpdateThread

const QString TDataUpdateThread::UserAgent1 =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:31.0) Gecko/20130401 Firefox/31.0");
const QString TDataUpdateThread::UserAgent2 =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.3; rv:36.0) Gecko/20100101 Firefox/36.0");

TDataUpdateThread::TDataUpdateThread(IRecheckRow* Entry, TMainThreadInbox& AInbox, IRecheckServices& AServices,
                                     IPageParsers& AParsers)
    : fInbox(AInbox), fServices(AServices), fParsers(AParsers) {
  fDataEntry = Entry;
  // The call waits for the lambda, so capturing this is sound and the copies are complete before
  // the next line. With no row or no ad the fields keep their defaults, including an empty
  // address.
  fInbox.SendAndWait([this] {
    if (fDataEntry) {
      if (TDataEntry* Ad = fDataEntry->DataEntry()) {
        fURL = Ad->URL();
        fMarketplace = Ad->Marketplace;
        fItemDate = Ad->Date;
        fItemLastUpdate = Ad->LastUpdate;
        fWasDeleted = Ad->IsDeleted;
        fOldCosts = Ad->Costs;
      }
    }
    const TProperties& P = fServices.CurrentProperties();
    fProxySettings = GetProxySettings(P);
  });
  fIsDeleted = false;
  fNewCost = 0;

  fHTTP = std::make_unique<TKTVHTTP>();
  // The client polls this during a request, which is how RequestStop ends a transfer already in
  // flight.
  fHTTP->SetAbortCheck([this] { return StopRequested(); });
  fHTTP->SetDoRedirect(true);
  ApplyProxySettings(fProxySettings, *fHTTP);
  fHTTP->SetUserAgent(fServices.Random(2) == 0 ? UserAgent1 : UserAgent2);
  fCostsChanged = false;
}

bool TDataUpdateThread::StopRequested() const {
  // Either source is enough: the object's own flag, set from any thread, or the interruption
  // request of the thread that is asking.
  if (fStopRequested.load()) return true;
  const QThread* Current = QThread::currentThread();
  return Current && Current->isInterruptionRequested();
}

TDataUpdateThread::~TDataUpdateThread() {
  // The client's abort check captures this and reads fStopRequested, which is declared after fHTTP
  // and would be destroyed before it. Releasing the client here keeps that flag alive for as long
  // as the client exists.
  fHTTP.reset();
  fDataEntry = nullptr;
}

bool TDataUpdateThread::IsAcceptedAdAddress(const QString& AURL) {
  return AURL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && AURL.size() > 8;
}

qint64 TDataUpdateThread::MinutesBetween(TDateTime ANow, TDateTime AThen) {
  return ::MinutesBetween(ANow, AThen);
}

qint64 TDataUpdateThread::DaysBetween(TDateTime ANow, TDateTime AThen) {
  return ::DaysBetween(ANow, AThen);
}

// The order of the tests carries the meaning. A redirect to the removed address is judged before
// the status, which is still a 3xx at that point. So 410 gives Gone, 503 gives Unknown, and 200
// with a removal text but neither a readable ad nor a redirect gives Unknown too.
TGoneProof TDataUpdateThread::ClassifyAnswer(const TRecheckAnswer& A) {
  if (!A.Answered) return TGoneProof::Unknown;
  if (A.ToRemovedAddress) return TGoneProof::Gone;
  // A consent or login page elsewhere says nothing about the ad.
  if (A.ToOtherSite) return TGoneProof::Unknown;
  if (A.Status == 404 || A.Status == 410) return TGoneProof::Gone;
  if (A.Status >= 200 && A.Status < 300) {
    // The ad's own page wins over a removal text (a description may say
    // "leider nicht mehr ...").
    if (A.AdRead) return TGoneProof::Present;
    // The marketplace sent the ad's address on to its own removal page.
    if (A.ViaRedirect && A.RemovalText) return TGoneProof::Gone;
  }
  // Error statuses, a redirect that led nowhere, a page that could not be read.
  return TGoneProof::Unknown;
}

bool TDataUpdateThread::HasRemovalText(int ACode, const QString& APage) {
  auto Contains = [&APage](const char* AText) { return APage.contains(QLatin1String(AText), Qt::CaseSensitive); };
  switch (ACode) {
    case mpMobile: return Contains("wurde nicht gefunden");
    case mpAutoScout24: return Contains("leider nicht mehr") || Contains("kann nicht gefunden");
    case mpWebMobil24: return Contains("Die von Ihnen angesteuerte");
    case mpFahrzeugverwaltung: return Contains("404 - File");
    default: return false;
  }
}

bool TDataUpdateThread::IsRemovedAddress(int ACode, const QString& AURL) {
  if (ACode != mpAutoScout24) return false;
  // A gone ad of this marketplace is sent on to its results page.
  const QUrl Target(AURL);
  const QUrl Host(TServiceConfig::Service(QStringLiteral("autoscout")));
  // Scheme, host and port must all match the configured service, so a "/ergebnisse" path on some
  // other host does not count as a removal.
  return Target.isValid() && Host.isValid() && SameSite(Target, Host) &&
         Target.path().startsWith(QLatin1String("/ergebnisse"));
}

// Fills the answer step by step and returns as soon as a fact settles the matter or nothing more
// can be learned. The fields not reached keep their defaults, which ClassifyAnswer turns into
// Unknown unless a removal was seen.
void TDataUpdateThread::FetchWithProof(const QString& ATarget, TRecheckAnswer& A) {
  const int Code = int(fMarketplace);
  // Redirects are looked at one by one: only those on the ad's own site are
  // followed.
  fHTTP->SetDoRedirect(false);
  // Stays fixed through the loop: each hop is compared with the ad's original site, not with the
  // hop before it.
  const QUrl First(ATarget);
  QString Current = ATarget;
  for (int Hop = 0;; ++Hop) {
    // Checked before each hop. A stop between two hops leaves the 3xx status of the last response,
    // which proves nothing.
    if (StopRequested()) return;
    const bool Done = fHTTP->HTTPMethod(QStringLiteral("GET"), Current, Code != mpMobile);
    A.Status = fHTTP->ResultCode();
    A.Answered = Done && A.Status != 0;
    if (!A.Answered) {
      CodeSite.Send(QStringLiteral("Parking check: no answer for ") + Current + QStringLiteral(": ") +
                    fHTTP->LastErrorText());
      return;
    }
    if (A.Status < 300 || A.Status >= 400) break;
    const QString Location = fHTTP->ResponseHeader(QStringLiteral("Location")).trimmed();
    // Location may be relative, so it is resolved against the current address. An empty one would
    // resolve to the same page again, which is why the next line rejects it.
    const QUrl Next = QUrl(Current).resolved(QUrl(Location));
    if (Location.isEmpty() || !Next.isValid()) return;
    // Must come before the site check: the results page lies on the configured host, which may
    // differ from the ad's own, and would otherwise be recorded as another site.
    if (IsRemovedAddress(Code, Next.toString())) {
      A.ToRemovedAddress = true;
      return;
    }
    if (!SameSite(Next, First)) {
      A.ToOtherSite = true;
      return;
    }
    // Hops 0 to 4 may be followed and the redirect at hop 5 ends the search, so at most six
    // requests are sent.
    if (Hop >= MaxProofRedirects) return;
    A.ViaRedirect = true;
    Current = Next.toString();
  }
  if (A.Status < 200 || A.Status >= 300) return;
  const QString Page = Code == mpMobile ? fHTTP->GetText(TKTVTextEncoding::UTF8, false) : fHTTP->Text();
  A.RemovalText = HasRemovalText(Code, Page);
  if (Code == mpMobile || Code == mpAutoScout24) {
    try {
      auto Record = std::make_unique<TKFZDataEntry>();
      const bool Parsed = Code == mpMobile ? fParsers.ParseMobileData(Page, nullptr, *Record)
                                           : fParsers.ParseAutoscoutDocument(Page, nullptr, *Record);
      // A page that parses but yields no price is not counted as the ad; with Costs at 0 the
      // verdict cannot be Present.
      A.AdRead = Parsed && Record->Costs != 0;
      if (A.AdRead) A.Price = Record->Costs;
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("Parking check: page not read: ") + QString::fromUtf8(E.what()));
      // The exception stays inside, and RemovalText, set earlier, survives it. A page reached by
      // redirect can therefore still prove the removal.
      A.AdRead = false;
    }
  } else {
    // Without a parser, a page with any visible text and no removal text is taken as the ad, and
    // Price stays 0.
    A.AdRead = !Page.trimmed().isEmpty() && !A.RemovalText;
  }
}

void TDataUpdateThread::Run() {
  fReported = false;
  fVerdict = TGoneProof::Unknown;
  TRecheckAnswer Answer;
  QString Target;
  const int Code = int(fMarketplace);
  QString Address = fURL;
  QString Page;
  int Status = 0;

  // Preparation, request, page text.
  try {
    switch (Code) {
      case mpMobile: {
        // Redirects stay off because a 302 is itself a sign of removal in the decision below; a
        // followed one would show only the target's status.
        fHTTP->SetDoRedirect(false);
        fHTTP->SetUseGZIP(false);
        fHTTP->SetUserAgent(QString());
        fHTTP->SetKeepAlive(true);
        fHTTP->SetKeepAliveTimeout(0);
        const TDateTime N = fServices.Now();
        // Leaves without a request or report when the ad is under 5 minutes old or was updated
        // less than one whole day ago. An update 23 hours back counts as 0 days and is skipped,
        // one 30 hours back counts as 1 and goes on.
        if (MinutesBetween(N, fItemDate) < 5 || DaysBetween(N, fItemLastUpdate) < 1) return;
        QString Id;
        // The ad belongs to the main thread, so its id is fetched there. Id can be captured by
        // reference because the worker waits; without an ad it stays empty.
        fInbox.SendAndWait([this, &Id] {
          if (fDataEntry)
            if (TDataEntry* Ad = fDataEntry->DataEntry()) Id = Ad->GetPlatformIntID();
        });
        const QString Base = TServiceConfig::Service(QStringLiteral("mobilesearch"));
        Address = Base + QStringLiteral("/fahrzeuge/details.html?id=") + Id + QStringLiteral("&passthrough=&scopeId=C");
        TKTVFakeHeaders* H = fHTTP->Headers();
        // Clearing first keeps a repeated Run from adding these lines to a list that already holds
        // them.
        H->Clear();
        H->Add(QStringLiteral("Authority: ") + Authority(Base));
        H->Add(QStringLiteral("Pragma: no-cache"));
        H->Add(QStringLiteral("Cache-Control: no-cache"));
        H->Add(QStringLiteral("Upgrade-Insecure-Requests: 1"));
        H->Add(QStringLiteral("User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_6) AppleWebKit/537.36 "
                              "(KHTML, like Gecko) Chrome/72.0.3626.119 Safari/537.36"));
        H->Add(QStringLiteral("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,"
                              "*/*;q=0.8"));
        H->Add(QStringLiteral("Accept-Encoding: gzip, deflate, br"));
        H->Add(QStringLiteral("Accept-Language: de-DE,de;q=0.9,en;q=0.8,en-US;q=0.7,ro;q=0.6,hu;q=0.5,nl;q=0.4,"
                              "pl;q=0.3"));
        // Pauses 750 to 2449 ms, since Random(1700) ends at 1699. It follows the age test, so a
        // skipped ad costs no wait.
        fServices.Wait(750 + fServices.Random(1700));
        break;
      }
      case mpAutoScout24: {
        // Following is on so that LastURL can later show whether the request ended on the results
        // page.
        fHTTP->SetDoRedirect(true);
        if (MinutesBetween(fServices.Now(), fItemDate) < 5) return;
        fServices.Wait(750 + fServices.Random(500));
        break;
      }
      case mpAutobild:
      case mpWebMobil24:
        fHTTP->SetDoRedirect(true);
        break;
      case mpQuoka:
      case mpEbayKleinanzeigen:
      case mpKalaydo:
      case mpTruckScout24:
      case mpWillhaben:
      case mpGebrauchtwagen:
        // Keeps the first status visible: for several of these marketplaces a 301 means the ad is
        // gone, and following it would hide that.
        fHTTP->SetDoRedirect(false);
        break;
      default:
        break;
    }

    // The mobile page comes from the configured service (which may be plain
    // http on loopback); every other address comes from the ad and is
    // fetched over https only, so an ad cannot reach a service on this
    // machine. Its redirects stay on https: the client follows plain http
    // only after a plain-http request.
    Target = Code == mpMobile ? Address : FetchableURL(Address);
    if (Code != mpMobile && !IsAcceptedAdAddress(Target)) {
      CodeSite.SendError(QStringLiteral("Re-check: ad address refused (https only): ") + Address);
      return;
    }
    // The waits above sleep through a stop request, so it is picked up here before anything is
    // sent.
    if (StopRequested()) return;
    if (fGoneNeedsProof) {
      FetchWithProof(Target, Answer);
      fVerdict = ClassifyAnswer(Answer);
      if (fVerdict == TGoneProof::Unknown) return;  // no mark, no price
    }
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Re-check: ") + QString::fromUtf8(E.what()));
    return;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Re-check"));
    return;
  }
  if (fGoneNeedsProof) {
    // Only Gone or Present get this far. Present reports too, which lets UpdateList clear a mark
    // from an earlier check.
    fIsDeleted = fVerdict == TGoneProof::Gone;
    if (!fIsDeleted && Answer.Price != 0 && Answer.Price != fOldCosts) {
      fCostsChanged = true;
      fNewCost = Answer.Price;
    }
    fInbox.SendAndWait([this] { UpdateList(); });
    return;
  }

  try {
    const bool Done = fHTTP->HTTPMethod(QStringLiteral("GET"), Target, Code != mpMobile);
    Status = fHTTP->ResultCode();
    // No response: nothing can be decided about the ad.
    if (!Done || Status == 0) return;
    Page = Code == mpMobile ? fHTTP->GetText(TKTVTextEncoding::UTF8, false) : fHTTP->Text();
    if (Page.isEmpty()) Page = QStringLiteral("ok");
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Re-check: ") + QString::fromUtf8(E.what()));
    return;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Re-check"));
    return;
  }

  // The decision.
  auto Contains = [&Page](const char* AText) { return Page.contains(QLatin1String(AText), Qt::CaseSensitive); };
  // Parses into a throwaway record, so the ad itself is not touched on the worker. With an old
  // price of 9500, a read price of 8900 is recorded as a change, while 9500 or 0 is not.
  auto PriceCheck = [this, &Page](bool AMobile) {
    auto Record = std::make_unique<TKFZDataEntry>();
    const bool Parsed = AMobile ? fParsers.ParseMobileData(Page, nullptr, *Record)
                                : fParsers.ParseAutoscoutDocument(Page, nullptr, *Record);
    if (Parsed && Record->Costs != fOldCosts && Record->Costs != 0) {
      fCostsChanged = true;
      fNewCost = Record->Costs;
    }
  };
  bool Report = false;
  switch (Code) {
    case mpMobile:
      // The price is read only when no sign of removal was found, so an error page is not searched
      // for one.
      if (Status == 404 || Status == 302 || Contains("wurde nicht gefunden")) fIsDeleted = true;
      else PriceCheck(true);
      Report = true;
      break;
    case mpAutoScout24: {
      const QString ResultsPage =
          Authority(TServiceConfig::Service(QStringLiteral("autoscout"))) + QStringLiteral("/ergebnisse");
      if (Status == 404 || Status == 302 || Contains("leider nicht mehr") || Contains("kann nicht gefunden") ||
          fHTTP->LastURL().contains(ResultsPage))
        fIsDeleted = true;
      else PriceCheck(false);
      Report = true;
      break;
    }
    case mpWebMobil24:
      fIsDeleted = Contains("Die von Ihnen angesteuerte");
      Report = true;
      break;
    case mpQuoka:
    case mpWillhaben:
    case mpGebrauchtwagen:
      fIsDeleted = Status == 301 || Status == 404;
      Report = true;
      break;
    case mpEbay:
      fIsDeleted = Status == 404;
      Report = true;
      break;
    case mpFahrzeugverwaltung:
      fIsDeleted = Status == 404 || Contains("404 - File");
      Report = true;
      break;
    case mpEbayKleinanzeigen:
      fIsDeleted = Status == 301;
      Report = true;
      break;
    case mpMarktDe:
      fIsDeleted = Status == 303;
      // Reports a removal only; a page that still exists leaves an earlier deletion mark in place.
      Report = fIsDeleted;
      break;
    case mpKalaydo:
    case mpTruckScout24:
      fIsDeleted = Status == 404;
      Report = fIsDeleted;
      break;
    // Marketplaces without a case, mpAutobild among them, are fetched but never reported.
    default:
      break;
  }

  // The report.
  if (Report) fInbox.SendAndWait([this] { UpdateList(); });
}

void TDataUpdateThread::UpdateList() {
  // Set before the checks below, so it tells that the report ran, not that anything was written.
  fReported = true;
  try {
    // fWasDeleted is part of the test so that an ad found again gets its mark removed; if nothing
    // was or is marked and the price held, the ad is not written at all.
    if (!fIsDeleted && !fWasDeleted && !fCostsChanged) return;
    if (!fDataEntry) return;
    // Asked for again because the row may have lost its ad since the constructor ran.
    TDataEntry* Ad = fDataEntry->DataEntry();
    if (!Ad) return;
    Ad->LastUpdate = fServices.Now();
    Ad->IsDeleted = fIsDeleted;
    fDataEntry->SetEntryDeleted(fIsDeleted);
    if (fCostsChanged && fNewCost != 0) {
      fDataEntry->SetCostsChanged(true);
      // The history has to take the current price before Costs is overwritten two lines on.
      Ad->PriceHistory.Add(Ad->Costs, fServices.Now());
      Ad->OldCosts = fOldCosts;
      Ad->Costs = fNewCost;
    }
    // Redraw and database write come last, so both see the finished values.
    fDataEntry->UpdateEntry();
    fServices.UpdateDataEntry(*Ad, false);
  } catch (const std::exception& E) {
    // Errors are logged and end here, so they do not travel through the inbox call back into Run.
    CodeSite.SendError(QStringLiteral("Re-check report: ") + QString::fromUtf8(E.what()));
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Re-check report"));
  }
}
