// The blocked-address list: scheme parts cut out, "*" as any run of
// characters, everything else regular-expression syntax, case-sensitive.

#include "app/KTV.Browser.BlockedUrls.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BlockedUrls, ScriptNamesMatchAnywhereAndOrdinaryPagesPass) {
  struct TCase {
    const char* Url;
    bool Blocked;
  };
  const TCase Cases[] = {
      {"https://x.example/js/page1ads.js", true},
      {"http://a.example/ad-small.js?x=1", true},
      {"https://x.example/news", false},
      {"", false},
      {"page1ads.js", true},                               // no scheme at all
      {"https://x.example/page1adsXjs", true},             // "." is any character
      {"https://x.example/PAGE1ADS.JS", false},            // case-sensitive
      {"https://x.example/ad-smalljs", false},             // "." still needs a character
      {"https://x.example/page1ads.js?next=https://ok.example/", false},  // cut up to the last "://"
      {"https://ok.example/?u=https://x.example/ad-small.js", true},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TKTVBlockedUrls::IsBlockedUrl(C.Url), C.Blocked) << C.Url;
}

TEST(BlockedUrls, SeventeenPatternsTwoScriptsThirteenHostsTwoDomains) {
  const auto Patterns = TKTVBlockedUrls::Patterns();
  ASSERT_EQ(Patterns.size(), 17u);
  EXPECT_EQ(QString::fromUtf16(Patterns[0]), "*page1ads.js");
  EXPECT_EQ(QString::fromUtf16(Patterns[1]), "*ad-small.js");
  std::vector<int> Domains;
  for (size_t I = 2; I < Patterns.size(); ++I) {
    const QString P = QString::fromUtf16(Patterns[I]);
    EXPECT_TRUE(P.endsWith('*')) << I;
    EXPECT_EQ(P.count('*'), P.startsWith('*') ? 2 : 1) << I;
    EXPECT_TRUE(P.contains(QStringLiteral(".example"))) << I;  // invented names only
    if (P.startsWith('*')) Domains.push_back(int(I) - 2);
  }
  // The click-tracking and the retargeting domains: third and last of the fifteen.
  EXPECT_EQ(Domains, (std::vector<int>{2, 14}));
}

TEST(BlockedUrls, EveryHostAndDomainOfTheListIsBlockedCaseSensitively) {
  const auto Patterns = TKTVBlockedUrls::Patterns();
  for (size_t I = 2; I < Patterns.size(); ++I) {
    QString Name = QString::fromUtf16(Patterns[I]);
    const bool Domain = Name.startsWith('*');
    Name.remove('*');
    const QString Host = Domain ? QStringLiteral("www.") + Name : Name;
    const QString Url = QStringLiteral("https://%1/lib/v2/loader.js?id=7").arg(Host);
    EXPECT_TRUE(TKTVBlockedUrls::IsBlockedUrl(Url)) << Url.toStdString();
    EXPECT_TRUE(TKTVBlockedUrls::IsBlockedUrl(QStringLiteral("http://") + Host)) << Host.toStdString();
    const QString Upper = QStringLiteral("https://%1/lib/v2/loader.js").arg(Host.toUpper());
    EXPECT_FALSE(TKTVBlockedUrls::IsBlockedUrl(Upper)) << Upper.toStdString();
  }
}

}  // namespace
