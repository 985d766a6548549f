#include "app/KTV.Browser.BlockedUrls.h"

#include "core/KTV.RegExpr.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// All names below lie under the reserved domain ".example": stand-ins for
// the services of each kind, which no real address matches.
constexpr std::array<const char16_t*, 17> PatternTable{
    u"*page1ads.js",
    u"*ad-small.js",
    u"log.splitcheck.example*",       // experimentation service: logging server
    u"img.bannerquell.example*",      // ad pictures
    u"*klickspur.example*",           // click tracking (the whole domain)
    u"serve.anzeigenwerk.example*",   // ad service
    u"beacon.ladezeitmesser.example*",  // performance beacons
    u"static.inseratplatz.example*",  // static content of a classifieds site
    u"tags.markenrelais.example*",    // tag service
    u"collect.zaehlwerk-stats.example*",  // analytics service: collector
    u"cdn.zaehlwerk-stats.example*",  // analytics service: scripts
    u"sync.publikumsdaten.example*",  // audience-data platform
    u"script.reichweitenmass.example*",  // audience measurement: scripts
    u"cdn.splitcheck.example*",       // experimentation service: scripts
    u"js.fehlerwacht.example*",       // error tracking: scripts
    u"sdk.freundeskreis-social.example*",  // social network: SDK
    u"*wiederholungsanzeigen.example*",  // retargeting network (the whole domain)
};

struct TCompiled {
  std::shared_ptr<const TRegExprPattern> Scheme;
  std::vector<std::shared_ptr<const TRegExprPattern>> Patterns;
};

// Compiled once; the patterns are immutable and may be used from any thread.
const TCompiled& Compiled() {
  static const TCompiled C = [] {
    TCompiled R;
    R.Scheme = TRegExprPattern::Compile(QStringLiteral("(.*?)://"));
    for (const char16_t* P : PatternTable)
      R.Patterns.push_back(
          TRegExprPattern::Compile(QString::fromUtf16(P).replace(QLatin1Char('*'), QStringLiteral("(.*?)"))));
    return R;
  }();
  return C;
}

}  // namespace

bool TKTVBlockedUrls::IsBlockedUrl(const QString& AUrl) {
  const TCompiled& C = Compiled();
  const QString Rest = C.Scheme->Replace(AUrl, QString(), true, false);
  for (const auto& P : C.Patterns)
    if (P && P->IsMatch(Rest)) return true;
  return false;
}

std::span<const char16_t* const> TKTVBlockedUrls::Patterns() { return PatternTable; }
