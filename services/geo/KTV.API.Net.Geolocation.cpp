#include "KTV.API.Net.Geolocation.h"

#include "CodeSiteLogging.h"
#include "KTV.Net.HTTP.h"
#include "KTV.ServiceConfig.h"
#include "KTV.Services.Config.h"
#include "KTV.Services.Jobs.h"
#include "KTV.SysUtils.h"

#include <QPointer>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>

namespace {

std::atomic<TServiceJobs*> GJobs{nullptr};

// A geocoding reply is a few kilobytes; this bounds a misbehaving peer.
constexpr qint64 MaxReplyBytes = 4 * 1024 * 1024;

QString BaseURL() {
  return ServiceURL(QStringLiteral("geocoding"), QStringLiteral("/maps/api/geocode/json")) +
         QStringLiteral("?sensor=false");
}

QString KeyPart() {
  return QStringLiteral("&key=") + GeoQueryValue(TServiceConfig::Key(QStringLiteral("geocodingkey")));
}

// The coordinate in the user's number format with "." for any ",": the
// service takes "." decimals and "," only between latitude and longitude.
QString Coordinate(double AValue) {
  return FloatToStr(AValue, DefaultFormatSettings()).replace(QLatin1Char(','), QLatin1Char('.'));
}

bool IsStatusOK(const QString& ABody) {
  const QByteArray Utf8 = ABody.toUtf8();
  const nlohmann::json Reply = nlohmann::json::parse(Utf8.constBegin(), Utf8.constEnd(), nullptr, false);
  if (!Reply.is_object()) return false;
  const auto It = Reply.find("status");
  return It != Reply.end() && It->is_string() && It->get<std::string>() == "OK";
}

struct TFetch {
  int Status = 0;  // 0 without an answer
  QString Body;
};

TFetch Fetch(const QString& AURL, int ADelay, const TKTVHTTPNative::TAbortCheck& AAbort) {
  TFetch Result;
  TKTVHTTPNative Client;
  Client.SetDoRedirect(true);
  Client.SetMaxBodyBytes(MaxReplyBytes);
  if (AAbort) Client.SetAbortCheck(AAbort);
  if (Client.HTTPMethod(QStringLiteral("GET"), AURL, true)) {
    Result.Status = Client.ResultCode();
    Result.Body = Client.GetText(TKTVTextEncoding::UTF8, false);
  } else {
    // The host only: the URL holds the key.
    CodeSite.SendMsg(QStringLiteral("Geocoding: no answer from %1").arg(QUrl(AURL).host()));
  }
  if (ADelay > 0) QThread::msleep(static_cast<unsigned long>(ADelay));
  return Result;
}

QString SyncLookup(const QString& AURL, int ADelay) {
  const TFetch Reply = Fetch(AURL, ADelay, {});
  return Reply.Status == 200 && IsStatusOK(Reply.Body) ? Reply.Body : QString();
}

void AsyncLookup(const QString& AURL, int ADelay, TKTVGoogleGeoResult ACallback, QObject* AContext) {
  TServiceJobs* const Jobs = GJobs.load();
  if (!Jobs) {
    CodeSite.SendError(QStringLiteral("Geocoding: no job registry installed"));
    if (ACallback) ACallback(false, QStringLiteral("0"));
    return;
  }
  const QPointer<QObject> Context(AContext);
  Jobs->Run(jpDefault, [Jobs, AURL, ADelay, ACallback, Context](const TJobToken& AToken) {
    if (AToken.IsCancelled()) return;
    const TFetch Reply = Fetch(AURL, ADelay, AToken.AbortCheck());
    if (AToken.IsCancelled()) return;
    Jobs->RunOnMain(Context, [&Reply, &ACallback] {
      if (!ACallback) return;
      if (Reply.Status == 200) {
        if (IsStatusOK(Reply.Body)) ACallback(true, Reply.Body);
        else ACallback(false, QString());
      } else {
        ACallback(false, QString::number(Reply.Status));
      }
    });
  });
}

}  // namespace

QString GeoQueryValue(const QString& AText) {
  return QString::fromLatin1(QUrl::toPercentEncoding(AText, QByteArrayLiteral(",")));
}

QString TKTVGoogleMapsGeolocation::AddressURL(const QString& AAdress) {
  return BaseURL() + QStringLiteral("&address=") + GeoQueryValue(AAdress) + KeyPart();
}

QString TKTVGoogleMapsGeolocation::LatLonURL(double ALat, double ALon) {
  return BaseURL() + QStringLiteral("&latlng=") + Coordinate(ALat) + QLatin1Char(',') + Coordinate(ALon) + KeyPart();
}

QString TKTVGoogleMapsGeolocation::GetFromAddressSync(const QString& AAdress, int ADelay) {
  if (!IsAddressAccepted(AAdress)) return {};
  return SyncLookup(AddressURL(AAdress), ADelay);
}

QString TKTVGoogleMapsGeolocation::GetFromLatLonSync(double ALat, double ALon, int ADelay) {
  if (!IsPositionAccepted(ALat, ALon)) return {};
  return SyncLookup(LatLonURL(ALat, ALon), ADelay);
}

void TKTVGoogleMapsGeolocation::GetFromAddress(const QString& AAdress, int ADelay, TKTVGoogleGeoResult ACallback,
                                               QObject* AContext) {
  if (!IsAddressAccepted(AAdress)) {
    if (ACallback) ACallback(false, QStringLiteral("-1"));
    return;
  }
  AsyncLookup(AddressURL(AAdress), ADelay, std::move(ACallback), AContext);
}

void TKTVGoogleMapsGeolocation::GetFromLatLon(double ALat, double ALon, int ADelay, TKTVGoogleGeoResult ACallback,
                                              QObject* AContext) {
  if (!IsPositionAccepted(ALat, ALon)) {
    if (ACallback) ACallback(false, QStringLiteral("-1"));
    return;
  }
  AsyncLookup(LatLonURL(ALat, ALon), ADelay, std::move(ACallback), AContext);
}

void TKTVGoogleMapsGeolocation::SetJobs(TServiceJobs* AJobs) { GJobs.store(AJobs); }
