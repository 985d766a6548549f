#include "app/KTV.App.Browser.h"

#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QFile>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBrowser, "varnok.app.browser", QtWarningMsg)

const QString ExternPrefix = QStringLiteral("extern:");

TNavigationDecision Refuse() {
  return {naRefuse, QString()};
}

}  // namespace

const QString PhoneUserAgent = QStringLiteral(
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/11.0 Mobile/15E148 Safari/604.1");

QUrl OwnPagesBaseUrl() {
  return QUrl(QStringLiteral("file:///"));
}

bool ReadTemplatePage(const QString& AName, QString& AText) {
  QFile File(GetResourcesDirPath(QStringLiteral("templates")) + AName);
  if (!File.open(QIODevice::ReadOnly)) {
    qCWarning(lcBrowser) << "page not readable:" << File.fileName();
    return false;
  }
  AText = QString::fromUtf8(File.readAll());
  return true;
}

TNavigationDecision ClassifyNavigation(const QUrl& AUrl) {
  if (!AUrl.isValid()) return Refuse();
  const QString Scheme = AUrl.scheme();  // QUrl keeps schemes lower-case

  if (Scheme == u"http" || Scheme == u"https" || Scheme == u"about" || Scheme == u"data") return {naProceed, {}};

  if (Scheme == u"doapp") {
    // Only the one command the pause page offers; the path is compared as
    // written.
    if (AUrl.path() == u"DoRestore" && AUrl.host().isEmpty()) return {naDoRestore, {}};
    return Refuse();
  }

  if (Scheme == u"extern") {
    // The rest must be a web address of its own: a page must not get the
    // desktop to run "javascript:" or open a local file.
    const QString Whole = AUrl.toString(QUrl::FullyEncoded);
    if (!Whole.startsWith(ExternPrefix)) return Refuse();
    const QUrl Target(Whole.mid(ExternPrefix.size()), QUrl::StrictMode);
    if (!Target.isValid() || Target.isRelative() || Target.host().isEmpty()) return Refuse();
    if (Target.scheme() != u"http" && Target.scheme() != u"https") return Refuse();
    return {naOpenExternal, Target.toString(QUrl::FullyEncoded)};
  }

  if (Scheme == u"tel" || Scheme == u"mailto") return {naHandToSystem, AUrl.toString(QUrl::FullyEncoded)};

  if (Scheme == u"file") {
    // Our own pages are shown from text with this base; no page may lead the
    // browser to any other local file.
    if (AUrl == OwnPagesBaseUrl()) return {naProceed, {}};
    return Refuse();
  }

  return Refuse();
}

const char* PageNavigationRefusal(const QUrl& AUrl, const TNavigationSource& ASource) {
  const TNavigationDecision Decision = ClassifyNavigation(AUrl);
  if (Decision.Action == naProceed || Decision.Action == naRefuse) return "";
  // Forms, redirects and the like are no user's choice of this address.
  if (!ASource.LinkClicked) return "not a click on a link";
  // A click on an ordinary link whose handler sends the page to a special
  // address comes as a click on a link too: only the address of the link
  // the user clicked is the user's.
  if (!ASource.PointedAt) return "a script's navigation, not the link the user clicked";
  // The restore belongs to the pause page itself; a site, or a frame of any
  // page, has no business with it.
  if (Decision.Action == naDoRestore && !ASource.MainFrame) return "from a frame";
  if (Decision.Action == naDoRestore && !ASource.OwnPage) return "not on one of the program's own pages";
  return "";
}

TNavigationDecision ClassifyPageNavigation(const QUrl& AUrl, const TNavigationSource& ASource) {
  if (*PageNavigationRefusal(AUrl, ASource)) return Refuse();
  return ClassifyNavigation(AUrl);
}

namespace {

bool CarryOut(const TNavigationDecision& ADecision, const QUrl& AUrl, const char* AWhy,
              const std::function<void()>& ADoRestore) {
  switch (ADecision.Action) {
    case naProceed:
      return true;
    case naDoRestore:
      if (ADoRestore) ADoRestore();
      return false;
    case naOpenExternal:
    case naHandToSystem:
      KTV::Process::OpenURL(ADecision.Target);
      return false;
    case naRefuse:
      // The address may come from any page: its scheme is enough to trace.
      qCInfo(lcBrowser).nospace() << "navigation refused (" << AWhy << "), scheme: " << AUrl.scheme();
      return false;
  }
  return false;
}

}  // namespace

bool HandleNavigation(const QUrl& AUrl, const std::function<void()>& ADoRestore) {
  return CarryOut(ClassifyNavigation(AUrl), AUrl, "address", ADoRestore);
}

bool HandleNavigation(const QUrl& AUrl, const TNavigationSource& ASource, const std::function<void()>& ADoRestore,
                      const TLinkAsker& AAsk) {
  const char* Refusal = PageNavigationRefusal(AUrl, ASource);
  if (*Refusal) return CarryOut(Refuse(), AUrl, Refusal, ADoRestore);
  const TNavigationDecision Decision = ClassifyNavigation(AUrl);
  if (!AsksBeforeLeaving(AUrl, ASource)) return CarryOut(Decision, AUrl, "address", ADoRestore);
  if (!AAsk) return CarryOut(Refuse(), AUrl, "no one to ask the dealer", ADoRestore);
  // Only the address the dealer saw leaves, whatever happens meanwhile.
  AAsk(LinkQuestion(Decision), [Decision, AUrl] { CarryOut(Decision, AUrl, "address", {}); });
  return false;
}

bool AsksBeforeLeaving(const QUrl& AUrl, const TNavigationSource& ASource) {
  const TNavigationAction Action = ClassifyPageNavigation(AUrl, ASource).Action;
  return (Action == naHandToSystem || Action == naOpenExternal) && !(ASource.MainFrame && ASource.OwnPage);
}

namespace {

// Characters that hide, overlay or reorder the text around them, or that a
// label does not show: an address with one of them is shown escaped.
bool Unreadable(char32_t ACode) {
  if (ACode == 0xFFFD) return true;  // a byte that was no UTF-8
  switch (QChar::category(ACode)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

// AEncoded (percent-escaped, as it goes out) as the dealer reads it.
QString ReadableAddress(const QString& AEncoded) {
  QString Text = QUrl::fromPercentEncoding(AEncoded.toUtf8());
  for (const char32_t Code : Text.toUcs4())
    if (Unreadable(Code)) {
      Text = AEncoded;
      break;
    }
  if (Text.size() > LinkQuestionAddressMax) Text = Text.left(LinkQuestionAddressMax) + QChar(0x2026);
  // A long address without spaces may break anywhere: a zero-width space
  // after every 40 characters of a run lets the label wrap it.
  QString Wrapped;
  int Run = 0;
  for (const QChar C : Text) {
    Wrapped += C;
    Run = C.isSpace() ? 0 : Run + 1;
    if (Run >= 40 && !C.isHighSurrogate()) {
      Wrapped += QChar(0x200B);
      Run = 0;
    }
  }
  return Wrapped;
}

}  // namespace

TLinkQuestion LinkQuestion(const TNavigationDecision& ADecision) {
  const QString& Target = ADecision.Target;
  if (ADecision.Action == naOpenExternal)
    return {QStringLiteral("%1 im Browser öffnen?").arg(ReadableAddress(Target)), QStringLiteral("Öffnen")};
  if (ADecision.Action != naHandToSystem) return {};
  const qsizetype Colon = Target.indexOf(u':');
  const QString Scheme = Target.left(Colon).toLower();
  const QString Address = ReadableAddress(Target.mid(Colon + 1));
  if (Scheme == u"mailto") return {QStringLiteral("E-Mail an %1 schreiben?").arg(Address), QStringLiteral("Schreiben")};
  return {QStringLiteral("%1 anrufen?").arg(Address), QStringLiteral("Anrufen")};
}

QString BrowserActivityIndicator(TMainTab ATab) {
  switch (ATab) {
    case tiVehicles: return QStringLiteral("aniCarsBrowser");
    case tParkingPlace: return QStringLiteral("aniParkingBrowser");
    case tParallelSearch: return QStringLiteral("aniParallelSearch");
    case tPriceRanking: return QStringLiteral("aniPriceRanking");
    case tiTopOffers: return QStringLiteral("aniTopOffers");
    case tiOverview:
    case tAuctions:
    case tSearchMasks: break;
  }
  return QString();
}
