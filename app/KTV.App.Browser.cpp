#include "app/KTV.App.Browser.h"

#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QFile>

#include <algorithm>
#include <cstring>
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
  if (!AUrl.isValid() || *AddressRefusal(AUrl)) return Refuse();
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
      if (const char* ByAddress = AddressRefusal(AUrl); *ByAddress && std::strcmp(AWhy, "address") == 0)
        AWhy = ByAddress;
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

// Characters that would turn the order of what stands around them: a host or
// a recipient with one of them is shown escaped, so that it reads left to
// right exactly as it goes out.
bool TurnsOrder(char32_t ACode) {
  switch (QChar::direction(ACode)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  return -1;
}

// The bytes AEncoded stands for; escapes of the bytes in AKeep stay as they
// are (a "%26" in a query value must not read as the start of another field).
QByteArray Unescape(const QString& AEncoded, const char* AKeep) {
  const QByteArray In = AEncoded.toUtf8();
  QByteArray Out;
  for (qsizetype I = 0; I < In.size(); ++I) {
    if (In[I] == '%' && I + 2 < In.size() && HexValue(In[I + 1]) >= 0 && HexValue(In[I + 2]) >= 0) {
      const char Byte = char(HexValue(In[I + 1]) * 16 + HexValue(In[I + 2]));
      if (Byte != 0 && std::strchr(AKeep, Byte)) Out += In.mid(I, 3);
      else Out += Byte;
      I += 2;
      continue;
    }
    Out += In[I];
  }
  return Out;
}

// AEncoded decoded for reading, or as it is when the decoded text would hold
// characters that hide or reorder text (or, with AOrderSafe, that turn the
// order of its neighbours).
QString Readable(const QString& AEncoded, const char* AKeep, bool AOrderSafe) {
  const QString Text = QString::fromUtf8(Unescape(AEncoded, AKeep));
  for (const char32_t Code : Text.toUcs4())
    if (Unreadable(Code) || (AOrderSafe && TurnsOrder(Code))) return AEncoded;
  return Text;
}

// AText cut to at most AMax characters (ending in "…" when cut), never inside
// an escape or a surrogate pair.
QString Cut(const QString& AText, qsizetype AMax) {
  if (AText.size() <= AMax) return AText;
  qsizetype End = std::max<qsizetype>(0, AMax);
  if (End > 0 && AText[End - 1].isHighSurrogate()) --End;
  for (qsizetype I = std::max<qsizetype>(0, End - 2); I < End; ++I)
    if (AText[I] == u'%') End = I;
  return AText.left(End) + QChar(0x2026);
}

// A long run without spaces may break anywhere: a zero-width space after
// every 40 characters of a run lets the label wrap it. Each line for itself.
QString Wrappable(const QString& AText) {
  QString Wrapped;
  int Run = 0;
  for (const QChar C : AText) {
    Wrapped += C;
    Run = (C.isSpace() || C == u'\n') ? 0 : Run + 1;
    if (Run >= 40 && !C.isHighSurrogate()) {
      Wrapped += QChar(0x200B);
      Run = 0;
    }
  }
  return Wrapped;
}

// The characters a telephone number shows as they are; every other byte is
// shown as its escape.
bool PlainInNumber(char AByte) {
  return (AByte >= '0' && AByte <= '9') || std::strchr("+-/().*# ", AByte) != nullptr;
}

// The number of a "tel:" address as the dealer reads it: digits, "+ - / ( )
// . * #" and spaces as they are, every other byte escaped, so nothing can
// turn the order of the digits or hide one.
QString ShownNumber(const QString& AEncodedNumber) {
  static const char Hex[] = "0123456789ABCDEF";
  QString Shown;
  for (const char Byte : Unescape(AEncodedNumber, "")) {
    if (Byte != 0 && PlainInNumber(Byte)) {
      Shown += QLatin1Char(Byte);
      continue;
    }
    Shown += u'%';
    Shown += QLatin1Char(Hex[(uchar(Byte) >> 4) & 0xF]);
    Shown += QLatin1Char(Hex[uchar(Byte) & 0xF]);
  }
  return Shown;
}

// The fields of a mail address whose values may be cut for the question:
// the text of the mail. Every other field (to, cc, bcc and whatever a mail
// program may take for a recipient) is shown whole.
bool CuttableMailField(const QString& AEncodedName) {
  const QString Name = QString::fromUtf8(Unescape(AEncodedName, "")).trimmed().toLower();
  return Name == u"subject" || Name == u"body";
}

// A "mailto:" address (without the scheme, percent-escaped) as the dealer
// reads it: the address part and every field but the subject and the body
// whole (decoded where that is safe), the subject and the body decoded and
// cut together to LinkQuestionAddressMax characters. ATooLong is set when
// the parts shown whole alone are longer than LinkQuestionMailWholeMax.
QString ShownMailAddress(const QString& AEncoded, bool* ATooLong = nullptr) {
  const qsizetype Mark = AEncoded.indexOf(u'?');
  const QString Recipients = Mark < 0 ? AEncoded : AEncoded.left(Mark);
  QString Shown = Readable(Recipients, "%?&=#", true);
  qsizetype Whole = Shown.size();
  qsizetype Left = LinkQuestionAddressMax;
  if (Mark >= 0) {
    Shown += u'?';
    const QStringList Fields = AEncoded.mid(Mark + 1).split(u'&');
    for (qsizetype I = 0; I < Fields.size(); ++I) {
      if (I > 0) Shown += u'&';
      const QString& Field = Fields[I];
      const qsizetype Equals = Field.indexOf(u'=');
      const QString Name = Equals < 0 ? Field : Field.left(Equals);
      const QString ShownName = Readable(Name, "%?&=#", true);
      Shown += ShownName;
      if (Equals < 0) {
        Whole += ShownName.size();
        continue;
      }
      Shown += u'=';
      const QString Value = Field.mid(Equals + 1);
      if (CuttableMailField(Name)) {
        const QString Text = Cut(Readable(Value, "%&=#", false), Left);
        Left = std::max<qsizetype>(0, Left - Text.size());
        Shown += Text;
      } else {
        const QString Text = Readable(Value, "%?&=#", true);
        Whole += ShownName.size() + Text.size();
        Shown += Text;
      }
    }
  }
  if (ATooLong) *ATooLong = Whole > LinkQuestionMailWholeMax;
  return Shown;
}

// The host of an outside address as the dealer reads it: as the address
// parser reads it, in its readable form, or in its ASCII form when the
// readable one would reorder or hide text.
QString ShownHost(const QUrl& AUrl) {
  const QString Host = AUrl.host(QUrl::FullyDecoded);
  for (const char32_t Code : Host.toUcs4())
    if (Unreadable(Code) || TurnsOrder(Code)) return AUrl.host(QUrl::EncodeUnicode);
  return Host;
}

// An outside address as the dealer reads it: the host on a line of its own,
// then the address, whose path, query and fragment are decoded for reading
// (where that is safe) and cut to LinkQuestionAddressMax characters; scheme,
// host and port are never cut.
QString ShownOutsideAddress(const QString& AEncoded) {
  const QUrl Url(AEncoded, QUrl::StrictMode);
  const QString Host = ShownHost(Url);
  QString Start = Url.scheme() + QStringLiteral("://") + (Host.contains(u':') ? u'[' + Host + u']' : Host);
  if (Url.port() >= 0) Start += u':' + QString::number(Url.port());
  QString Rest = Url.path(QUrl::FullyEncoded);
  if (Url.hasQuery()) Rest += u'?' + Url.query(QUrl::FullyEncoded);
  if (Url.hasFragment()) Rest += u'#' + Url.fragment(QUrl::FullyEncoded);
  return Host + u'\n' + Start + Cut(Readable(Rest, "%?#", false), LinkQuestionAddressMax);
}

// The authority of an address ("user@host:port" in "https://user@host:port/p"),
// as written; empty when it has none.
QString Authority(const QString& AAddress) {
  const qsizetype Start = AAddress.indexOf(QStringLiteral("//"));
  if (Start < 0) return QString();
  qsizetype End = Start + 2;
  while (End < AAddress.size() && AAddress[End] != u'/' && AAddress[End] != u'?' && AAddress[End] != u'#' &&
         AAddress[End] != u'\\')
    ++End;
  return AAddress.mid(Start + 2, End - Start - 2);
}

}  // namespace

const char* AddressRefusal(const QUrl& AUrl) {
  if (!AUrl.isValid()) return "not a valid address";
  const QString Scheme = AUrl.scheme();
  if (Scheme == u"extern") {
    const QString Whole = AUrl.toString(QUrl::FullyEncoded);
    // What a user name may look like is up to the page: it is never the
    // dealer's, and the desktop's browser would go to the host behind it.
    if (Whole.startsWith(ExternPrefix) && Authority(Whole.mid(ExternPrefix.size())).contains(u'@'))
      return "an outside address with a user name or password";
  } else if (Scheme == u"tel") {
    if (ShownNumber(AUrl.toString(QUrl::FullyEncoded).mid(4)).size() > LinkQuestionAddressMax)
      return "a telephone number too long to show whole";
  } else if (Scheme == u"mailto") {
    bool TooLong = false;
    ShownMailAddress(AUrl.toString(QUrl::FullyEncoded).mid(7), &TooLong);
    if (TooLong) return "recipients too many to show whole";
  }
  return "";
}

TLinkQuestion LinkQuestion(const TNavigationDecision& ADecision) {
  const QString& Target = ADecision.Target;
  if (ADecision.Action == naOpenExternal)
    return {QStringLiteral("%1 im Browser öffnen?").arg(Wrappable(ShownOutsideAddress(Target))),
            QStringLiteral("Öffnen")};
  if (ADecision.Action != naHandToSystem) return {};
  const qsizetype Colon = Target.indexOf(u':');
  const QString Scheme = Target.left(Colon).toLower();
  if (Scheme == u"mailto")
    return {QStringLiteral("E-Mail an %1 schreiben?").arg(Wrappable(ShownMailAddress(Target.mid(Colon + 1)))),
            QStringLiteral("Schreiben")};
  return {QStringLiteral("%1 anrufen?").arg(Wrappable(ShownNumber(Target.mid(Colon + 1)))), QStringLiteral("Anrufen")};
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
