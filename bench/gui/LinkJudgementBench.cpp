// What one click on a web page's telephone, mail or outside link costs the
// window thread in the browser's rules (HandleNavigation for a link the
// dealer clicked on a web page, as the browser calls it), by the address's
// length: from short ones the question is built for up to the 2 MB the web
// engine takes. Two addresses of each length take turns, so that the rules'
// memory of the last address judged saves nothing. The time must grow no
// faster than the length and stay far below the 100 ms the window thread may
// spend on one click.
//
// Families: a mail address followed by "&" (each an empty field), an outside
// address whose host is labels of 63 letters, the same with labels of 10 Han
// letters, each another one, written in Unicode (escaped, as the web engine
// hands such a host on: decoded and encoded again before anything else), a
// telephone number of spaces and digits.
//
// BM_LinkHostRules: the host rules for hosts as long as a host may be.

#include "app/KTV.App.Browser.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QUrl>

#include <array>
#include <utility>

namespace {

enum TFamily { fMail, fOutside, fNumber, fOutsideUnicode };

// An address of about ALength characters of AFamily; AVariant (0 or 1)
// changes its last character.
QUrl Address(TFamily AFamily, qsizetype ALength, int AVariant) {
  QString Text;
  switch (AFamily) {
    case fMail:
      Text = QStringLiteral("mailto:a@b.example?");
      Text += QString(ALength, u'&');
      Text += AVariant ? u'x' : u'y';
      break;
    case fOutside: {
      Text = QStringLiteral("extern:https://");
      const QString Label = QString(63, u'a') + u'.';
      while (Text.size() < ALength) Text += Label;
      Text += AVariant ? QStringLiteral("example/x") : QStringLiteral("example/y");
      break;
    }
    case fOutsideUnicode: {
      Text = QStringLiteral("extern:https://");
      int Next = 0;
      while (Text.size() < ALength) {
        QString Label;
        for (int I = 0; I < 10; ++I) Label += QChar(char16_t(0x4E00 + Next++ % 20000));
        Text += QString::fromLatin1(QUrl::toPercentEncoding(Label)) + u'.';
      }
      Text += AVariant ? QStringLiteral("example/x") : QStringLiteral("example/y");
      break;
    }
    case fNumber:
      Text = QStringLiteral("tel:+49");
      while (Text.size() < ALength) Text += QStringLiteral(" 30");
      Text += AVariant ? u'1' : u'2';
      break;
  }
  return QUrl(Text);
}

void BM_LinkJudgement(benchmark::State& AState) {
  const auto Family = TFamily(AState.range(0));
  const qsizetype Length = AState.range(1);
  const std::array<QUrl, 2> Urls{Address(Family, Length, 0), Address(Family, Length, 1)};
  // A click on a link of a web page, at the very address of the link.
  const TNavigationSource SiteLink{true, false, true, true};
  int Asked = 0;
  const TLinkAsker Ask = [&](const TLinkQuestion& AQuestion, std::function<void()>) {
    // The dealer never answers: nothing leaves.
    Asked += !AQuestion.Text.isEmpty();
  };
  size_t Turn = 0;
  for (auto _ : AState) {
    const bool Load = HandleNavigation(Urls[Turn++ & 1], SiteLink, {}, Ask);
    benchmark::DoNotOptimize(Load);
  }
  AState.SetComplexityN(Length);
  AState.counters["asked"] = benchmark::Counter(double(Asked), benchmark::Counter::kAvgIterations);
  AState.SetLabel(Family == fMail              ? "mailto"
                  : Family == fOutside        ? "extern"
                  : Family == fOutsideUnicode ? "extern, Unicode host"
                                              : "tel");
}

void LinkLengths(benchmark::internal::Benchmark* ABench) {
  for (const int Family : {fMail, fOutside, fNumber, fOutsideUnicode})
    for (const int Length : {200, 4096, 16000, 65536, 262144, 1048576, 2097000}) ABench->Args({Family, Length});
}

// The host rules alone, at their dearest: a click on an outside link whose
// host, written in Unicode (escaped, as the web engine hands it on), is as
// long as a host may be (its ASCII form near 253 characters), of labels
// that all read as themselves, so that every label and letter is judged:
// Cyrillic words, Cyrillic look-alikes of Latin under a Cyrillic top-level
// name, Thai, Japanese, Latin beyond ASCII.
enum THostFamily { hCyrillic, hCyrillicLookAlike, hThai, hJapanese, hLatin };

QUrl LongHost(THostFamily AFamily, int AVariant) {
  const auto [Word, Top] = [AFamily]() -> std::pair<QString, QString> {
    switch (AFamily) {
      case hCyrillic:
        return {QStringLiteral("привет"), QStringLiteral("com")};
      case hCyrillicLookAlike:
        return {QStringLiteral("аррӏе"), QStringLiteral("рф")};
      case hThai:
        return {QStringLiteral("ไทย"), QStringLiteral("com")};
      case hJapanese:
        return {QStringLiteral("日本語ドメイン"), QStringLiteral("jp")};
      case hLatin:
        return {QStringLiteral("müller"), QStringLiteral("de")};
    }
    return {};
  }();
  QString Host = Top;
  for (;;) {
    const QString Longer = Word + u'.' + Host;
    if (QUrl::toAce(Longer).size() > 240) break;
    Host = Longer;
  }
  return QUrl(QStringLiteral("extern:https://") + QString::fromLatin1(QUrl::toPercentEncoding(Host, ".")) +
              (AVariant ? QStringLiteral("/x") : QStringLiteral("/y")));
}

void BM_LinkHostRules(benchmark::State& AState) {
  const auto Family = THostFamily(AState.range(0));
  const std::array<QUrl, 2> Urls{LongHost(Family, 0), LongHost(Family, 1)};
  const TNavigationSource SiteLink{true, false, true, true};
  int Readable = 0;
  const TLinkAsker Ask = [&](const TLinkQuestion& AQuestion, std::function<void()>) {
    Readable += !AQuestion.Text.startsWith(QLatin1String("xn--"));
  };
  size_t Turn = 0;
  for (auto _ : AState) {
    const bool Load = HandleNavigation(Urls[Turn++ & 1], SiteLink, {}, Ask);
    benchmark::DoNotOptimize(Load);
  }
  AState.counters["readable"] = benchmark::Counter(double(Readable), benchmark::Counter::kAvgIterations);
  static const char* const Names[] = {"Cyrillic", "Cyrillic look-alikes under .рф", "Thai", "Japanese",
                                      "Latin beyond ASCII"};
  AState.SetLabel(Names[Family]);
}

}  // namespace

BENCHMARK(BM_LinkJudgement)->Apply(LinkLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkHostRules)->DenseRange(hCyrillic, hLatin)->Unit(benchmark::kMicrosecond);
