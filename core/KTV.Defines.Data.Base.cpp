/*
 * Holds the data of a vehicle ad and converts it between its forms: stored texts split by "|" and
 * ":", the full JSON, the shorter remote and notify objects, and the features text. Type-specific
 * fields are copied, read and written by walking the table from FieldDescs() with std::visit, so a
 * new field needs a table row and no new code here. URL() rewrites the stored address in place,
 * and the id, print and mobile addresses start from its result. Compiled patterns are shared
 * between threads, but the entry methods take no lock on the entry itself.
 */
#include "core/KTV.Defines.Data.Base.h"

#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Defines.Marketplaces.h"
#include "core/KTV.RegExpr.h"
#include "core/StrUtilsEx.h"

#include <QHash>

#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

// The fixed form of stored price-history and reminder texts: German numbers,
// four-digit years. Reading with it also takes two-digit years.
const TFormatSettings& StoredTextSettings() {
  // Starts as a copy of GermanFormatSettings and then pins the fields that matter, so stored texts
  // keep their form whatever that global holds for them. The initialiser runs once, on the first
  // call.
  static const TFormatSettings Settings = [] {
    TFormatSettings S = GermanFormatSettings;
    S.DecimalSeparator = QLatin1Char(',');
    S.ThousandSeparator = QLatin1Char('.');
    S.DateSeparator = QLatin1Char('.');
    S.TimeSeparator = QLatin1Char(':');
    S.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    S.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return S;
  }();
  return Settings;
}

// The stored form is tried first, so a text that is valid in both formats takes its stored
// meaning. An unreadable price becomes 0, which the price comparisons below treat as "no price".
double ReadStoredPrice(const QString& AText, const TFormatSettings& AFallback) {
  double Value = 0;
  if (TryStrToFloat(AText, Value, StoredTextSettings())) return Value;
  if (TryStrToFloat(AText, Value, AFallback)) return Value;
  return 0;
}

// An unreadable date becomes the current moment rather than 0, so a damaged history item is dated
// to the time it was read.
TDateTime ReadStoredDate(const QString& AText, const TFormatSettings& AFallback) {
  TDateTime Value = 0;
  if (TryStrToDate(AText, Value, StoredTextSettings())) return Value;
  if (TryStrToDate(AText, Value, AFallback)) return Value;
  return Now();
}

TDateTime ReadStoredDateTime(const QString& AText, const TFormatSettings& AFallback) {
  TDateTime Value = 0;
  if (TryStrToDateTime(AText, Value, StoredTextSettings())) return Value;
  if (TryStrToDateTime(AText, Value, AFallback)) return Value;
  return Now();
}

// Takes the "-1" and "0" that TCommentReminder::AsStr writes, any other whole number (non-zero is
// true) and "true" in any case. Other text, the empty one included, is false.
bool ReadStoredFlag(const QString& AText) {
  int Number = 0;
  if (TryStrToInt(Trim(AText), Number)) return Number != 0;
  return Trim(AText).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A piece of a stored text, as a QString that borrows the text's characters
// (nothing copied); valid while the text lives.
QString Borrowed(QStringView AText) {
  return QString::fromRawData(AText.data(), AText.size());
}

// The first two pieces of a stored text between ASeparator, as SplitText
// cuts them: the second is the text between the first and the second
// separator (or the end). False when SplitText gives fewer than two pieces:
// no separator, or a single one that ends the text.
bool FirstTwoPieces(QStringView AText, char16_t ASeparator, QStringView& AFirst, QStringView& ASecond) {
  const qsizetype First = AText.indexOf(QChar(ASeparator));
  // The second test catches a lone separator at the end: "5000:" gives false, while "5000::"
  // passes with an empty second piece.
  if (First < 0 || First + 1 == AText.size()) return false;
  qsizetype End = AText.indexOf(QChar(ASeparator), First + 1);
  if (End < 0) End = AText.size();
  AFirst = AText.left(First);
  ASecond = AText.mid(First + 1, End - First - 1);
  return true;
}

// Compiled patterns by their text, shared by all threads. A text that does
// not compile is remembered as null (no match).
class TPatternCache {
public:
  // Hits need the shared lock alone, so readers do not wait for each other. A miss compiles with
  // no lock held, so a slow compile does not hold up other threads; two threads may then compile
  // the same text at once.
  std::shared_ptr<const TRegExprPattern> Get(const QString& AExpression) {
    {
      std::shared_lock<std::shared_mutex> Read(FLock);
      const auto It = FPatterns.constFind(AExpression);
      if (It != FPatterns.constEnd()) return It.value();
    }
    std::shared_ptr<const TRegExprPattern> Pattern = TRegExprPattern::Compile(AExpression);
    std::unique_lock<std::shared_mutex> Write(FLock);
    // Callers use a fixed vocabulary; the bound only guards against a caller
    // that feeds ever new texts.
    if (FPatterns.size() >= MaxPatterns) FPatterns.clear();
    // Insert replaces an equal key, so when two threads compiled the same text the later result
    // stays. Patterns dropped by the clear live on in callers that still hold their shared_ptr.
    FPatterns.insert(AExpression, Pattern);
    return Pattern;
  }

private:
  static constexpr qsizetype MaxPatterns = 4096;
  std::shared_mutex FLock;
  QHash<QString, std::shared_ptr<const TRegExprPattern>> FPatterns;
};

TPatternCache& PatternCache() {
  static TPatternCache Cache;
  return Cache;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPriceHistory

void TPriceHistory::Add(double APrice, TDateTime ADate) {
  FList.Add(new TPriceItem(APrice, ADate));
}

void TPriceHistory::Remove(int AIndex) {
  // An index outside the list is ignored here, whereas SetItem throws for it.
  if (AIndex < 0 || AIndex >= FList.Count()) return;
  FList.Delete(AIndex);
}

void TPriceHistory::SetItem(int Index, TPriceItem* Value) {
  TPriceItem* Old = FList.Items(Index);  // throws EListError outside the list
  // Putting the same object back has to stop here: otherwise Delete would act on the very object
  // that Insert is about to store.
  if (Old == Value) return;
  FList.Delete(Index);
  FList.Insert(Index, Value);
}

// Appends to the items already present and clears nothing: a target with two items that is given
// three ends with five. A null source or one of another class goes to the base version.
void TPriceHistory::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TPriceHistory*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) {  // appending to itself: take a snapshot first
    // The count is taken once because each Add raises it; a loop that tested Count() would never
    // end. Two items become four.
    const int N = FList.Count();
    for (int I = 0; I < N; ++I) Add(FList.Items(I)->Price, FList.Items(I)->Date);
    return;
  }
  for (const auto& Item : S->FList) Add(Item->Price, Item->Date);
}

// Joins items as price:date, for example "12500,5:01.03.2020|11900:15.04.2020". The time of day is
// dropped. The pinned settings put neither "|" nor ":" into a price or a date, so FromStr can cut
// at them.
QString TPriceHistory::AsStr() const {
  QString Result;
  const TFormatSettings& FS = StoredTextSettings();
  for (int I = 0; I < FList.Count(); ++I) {
    const TPriceItem* Item = FList.Items(I);
    if (I > 0) Result += QLatin1Char('|');
    Result += FloatToStr(Item->Price, FS);
    Result += QLatin1Char(':');
    Result += DateToStr(Item->Date, FS);
  }
  return Result;
}

// Adds to the list without clearing it. From "5000:01.02.2020|x|4800:" one item results: "x" has
// no colon, and "4800:" ends at its only one. An item with both pieces is added even if they
// cannot be read, with price 0 or the current date.
void TPriceHistory::FromStr(const QString& AStr, const TFormatSettings& AFallback) {
  // Every parked ad's history is read at start-up: the items and their
  // pieces are walked in place (the cuts of SplitText, without copying a
  // piece) and read as before.
  const QStringView Text(AStr);
  if (Text.isEmpty()) return;
  // Bars plus one is the most items the text can hold: two bars make room for three. Items that
  // are skipped leave some of it unused.
  if (FList.Count() == 0) FList.Reserve(int(Text.count(QLatin1Char('|'))) + 1);  // a stored history read anew
  qsizetype Start = 0;
  while (Start < Text.size()) {
    qsizetype End = Text.indexOf(QLatin1Char('|'), Start);
    if (End < 0) End = Text.size();
    QStringView Price, Date;
    if (FirstTwoPieces(Text.mid(Start, End - Start), u':', Price, Date))
      Add(ReadStoredPrice(Borrowed(Price), AFallback), ReadStoredDate(Borrowed(Date), AFallback));
    // For the last piece End is the text's size, so Start passes it and the loop ends. A bar at
    // the very end leaves Start equal to the size, which adds no empty item.
    Start = End + 1;
  }
}

// ---------------------------------------------------------------------------
// TCommentReminder

void TCommentReminder::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TCommentReminder*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  Enabled = S->Enabled;
  RemindDateTime = S->RemindDateTime;
}

QString TCommentReminder::AsStr() const {
  // Any non-zero number would read back as enabled through ReadStoredFlag; the written form is
  // "-1".
  return (Enabled ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char('|') +
         DateTimeToStr(RemindDateTime, StoredTextSettings());
}

void TCommentReminder::FromStr(const QString& AStr, const TFormatSettings& AFallback) {
  const qsizetype Bar = AStr.indexOf(QLatin1Char('|'));
  // Without a bar the text is no reminder, and both fields keep their values.
  if (Bar < 0) return;
  // Pieces as SplitText cuts them, read in place: the flag before the first
  // "|", the date-time up to the next one.
  QStringView Flag, When;
  // Since a bar was found, false means that the single bar ends the text, as in "-1|". The flag
  // before it still counts and the missing time becomes the current moment.
  if (!FirstTwoPieces(AStr, u'|', Flag, When)) {
    Enabled = ReadStoredFlag(Borrowed(QStringView(AStr).left(Bar)));
    RemindDateTime = Now();
    return;
  }
  Enabled = ReadStoredFlag(Borrowed(Flag));
  RemindDateTime = ReadStoredDateTime(Borrowed(When), AFallback);
}

// ---------------------------------------------------------------------------
// Feature lists

QString JoinFeatureList(const QStringList& AList) {
  return AList.join(QStringLiteral(", "));
}

void AddFeatureIf(QStringList& AList, const QString& AText, bool ACondition) {
  if (ACondition) AList.append(AText);
}

QString ExtractHorsePower(const QString& APower) {
  // Needs exactly one whitespace character between digits and "PS": "110 kW (150 PS)" gives "150",
  // "150PS" gives "". The pattern is compiled on the first call and kept.
  static const std::shared_ptr<const TRegExprPattern> Pattern = TRegExprPattern::Compile(QStringLiteral("(\\d+)\\sPS"));
  TRegExprMatch Match;
  if (!Pattern->Match(APower, 0, Match)) return QString();
  return Match.Group(1);
}

// For "ABS" the pattern is (^ABS|ABS,|ABS$): the word at the start, before a comma, or at the end.
// This fits the ", " that JoinFeatureList puts between items, so the two must change together.
// AWord goes in as pattern text, not as a literal.
std::shared_ptr<const TRegExprPattern> FeatureWordPattern(const QString& AWord) {
  return PatternCache().Get(QStringLiteral("(^") + AWord + QStringLiteral("|") + AWord + QStringLiteral(",|") + AWord +
                            QStringLiteral("$)"));
}

// For "KM:" this matches the label, one whitespace character and a run of digits, dots and
// slashes, as in "KM: 120.000" or, with the other label, "EZ: 03/2015".
std::shared_ptr<const TRegExprPattern> LabelValuePattern(const QString& ALabel) {
  return PatternCache().Get(ALabel + QStringLiteral("\\s[\\d\\.\\/]+"));
}

QString ExtractLabelValue(const TRegExprPattern* APattern, const QString& ALabel, const QString& AText) {
  TRegExprMatch Match;
  if (APattern == nullptr || !APattern->Match(AText, 0, Match)) return QString();
  // The whole match "EZ: 03/2015" loses its label and then the blank, leaving "03/2015".
  return Trim(FastStringReplace(Match.Group(0), ALabel, QString()));
}

bool HasFeatureWord(const TRegExprPattern* APattern, const QString& AText) {
  return APattern != nullptr && APattern->IsMatch(AText);
}

QString ExtractLabelValue(const QString& ALabel, const QString& AText) {
  // The temporary shared_ptr lives until the end of the full expression, so the raw pointer stays
  // valid throughout the call.
  return ExtractLabelValue(LabelValuePattern(ALabel).get(), ALabel, AText);
}

bool HasFeatureWord(const QString& AWord, const QString& AText) {
  return HasFeatureWord(FeatureWordPattern(AWord).get(), AText);
}

// A separator at the end opens no further piece: "a|b|" gives "a" and "b", "a||" gives "a" and "",
// and "|" gives one empty piece. Empty text gives no piece; an empty separator gives the text
// whole. FirstTwoPieces has to cut in the same way.
QStringList SplitText(const QString& ASeparator, const QString& AText) {
  if (AText.isEmpty()) return {};
  if (ASeparator.isEmpty()) return {AText};
  QStringList Result = AText.split(ASeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (AText.endsWith(ASeparator)) Result.removeLast();
  return Result;
}

// ---------------------------------------------------------------------------
// TDataEntry

namespace {

// Patterns of the address rules, compiled once.
const TRegExprPattern& Rx(const std::shared_ptr<const TRegExprPattern>& APattern) {
  return *APattern;
}

// A pattern that does not compile is a programming error, so it throws with the pattern and the
// reason. That happens at the first use of the accessor, and keeps Rx from dereferencing null.
std::shared_ptr<const TRegExprPattern> MustCompile(const QString& AExpression) {
  QString Error;
  auto Pattern = TRegExprPattern::Compile(AExpression, {}, &Error);
  if (!Pattern) throw ERegExpr(QStringLiteral("Bad built-in pattern %1: %2").arg(AExpression, Error));
  return Pattern;
}

// Defines an accessor with a static pattern of its own. The language runs the initialiser once
// even when several threads call first, and later calls just return the reference.
#define DEFINE_PATTERN(NAME, EXPR)                                          \
  const TRegExprPattern& NAME() {                                           \
    static const std::shared_ptr<const TRegExprPattern> P = MustCompile(EXPR); \
    return Rx(P);                                                           \
  }

// Matches an address ending in an id with a second value, as "id=123=456"; RxSecondValue then
// finds the "=456". The first must be tested before the second is used, because on a plain
// "id=123" RxSecondValue would match "=123", the id itself.
DEFINE_PATTERN(RxIdWithSecondValue, QStringLiteral("id=[\\w\\d]+=[\\w\\d]+$"))
DEFINE_PATTERN(RxSecondValue, QStringLiteral("=[\\w\\d]+$"))
DEFINE_PATTERN(RxClassified, QStringLiteral("classified/([\\d\\w\\W]+/\\?ehid=[\\d\\w]+)"))
DEFINE_PATTERN(RxDigitsHtml, QStringLiteral("[0-9]+\\.html"))
DEFINE_PATTERN(RxIdDigits, QStringLiteral("id=[0-9]+"))
DEFINE_PATTERN(RxIdToEnd, QStringLiteral("id=(.*?)$"))
DEFINE_PATTERN(RxHtmlNumberAtEnd, QStringLiteral("\\/(\\d+)\\.html$"))
DEFINE_PATTERN(RxNumberPath, QStringLiteral("/[\\d]+/?"))
DEFINE_PATTERN(RxNumberDash, QStringLiteral("\\/(\\d+)-"))

#undef DEFINE_PATTERN

// Whole match of the first occurrence, or "".
QString FirstMatch(const TRegExprPattern& APattern, const QString& AText, int AGroup = 0) {
  TRegExprMatch Match;
  if (!APattern.Match(AText, 0, Match)) return QString();
  return Match.Group(AGroup);
}

QString RemoveFirst(const QString& AText, const QString& APart) {
  return FastStringReplace(AText, APart, QString());
}

QString Host(const char* AHost) {
  return QString::fromLatin1(AHost);
}

// Thresholds (per cent) of the price band, by asking price.
struct TProfitThreshold {
  // Inclusive: a price of exactly 5000 still belongs to the row of 5000.
  double UpToCosts;
  int Percent;
};
// Rows must stay in rising order, as the search takes the first one whose limit is not below the
// price: 12000 passes 5000 and stops at 15000, giving 6. The INFINITY row catches higher prices.
constexpr TProfitThreshold ProfitThresholds[] = {
    {5000, 11}, {15000, 6}, {30000, 4}, {100000, 2}, {INFINITY, 1},
};

// Unix seconds of a local date-time (0 is 1899-12-30 00:00 local, too).
qint64 LocalDateTimeToUnix(TDateTime AValue) {
  if (AValue != 0) return DateTimeToUnix(AValue, false);
  // Day 0 lies 25569 days before 1970, so on a machine set to UTC this is -25569 * 86400 =
  // -2209161600. DateSeconds accepts that value, so an unset date can be read back.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// A number that a JSON form keeps as text (prices, the float fields of the
// type tables). A JSON number counts by its value: its JSON text ("12500.5")
// would not read under a German format. A text is read under AFS; anything
// else read as text (a Boolean, text that is no number) gives 0. Arrays and
// objects throw EJSONError.
double NumberFromJson(const nlohmann::json& AObject, const char* AKey, const TFormatSettings& AFS) {
  if (AObject.is_object()) {
    const auto It = AObject.find(AKey);
    if (It != AObject.end() && It->is_number()) {
      const double Value = It->get<double>();
      return std::isfinite(Value) ? Value : 0;
    }
  }
  double Value = 0;
  return TryStrToFloat(JsonReadScalarText(AObject, AKey), Value, AFS) ? Value : 0;
}

// The Unix seconds the full form's "date" may hold: 0001-01-01 00:00:00 to
// 9999-12-31 23:59:59 UTC, the span dates are shown and stored in.
constexpr qint64 FirstDateSecond = -62135596800;
constexpr qint64 LastDateSecond = 253402300799;

// The whole seconds of a JSON number (a fraction is cut off); false for any
// other value and for a number outside the span, before anything is converted.
bool DateSeconds(const nlohmann::json& AValue, qint64& ASeconds) {
  // Unsigned has to come first, since nlohmann's is_number_integer() is true for unsigned values
  // too. Read as signed, 18446744073709551615 would turn into -1 and pass the span check.
  if (AValue.is_number_unsigned()) {
    const quint64 U = AValue.get<quint64>();
    if (U > quint64(LastDateSecond)) return false;
    ASeconds = qint64(U);
    return true;
  }
  if (AValue.is_number_integer()) {
    const qint64 I = AValue.get<qint64>();
    if (I < FirstDateSecond || I > LastDateSecond) return false;
    ASeconds = I;
    return true;
  }
  if (AValue.is_number_float()) {
    const double D = AValue.get<double>();
    // The margin of one second lets in fractions that are cut to a value inside the span:
    // 253402300799.9 becomes 253402300799. Writing the test as a negation sends NaN, for which
    // both comparisons fail, to the refusal.
    if (!(D > double(FirstDateSecond) - 1 && D < double(LastDateSecond) + 1)) return false;  // NaN too
    ASeconds = qint64(D);
    return true;
  }
  return false;
}

}  // namespace

TDataEntry::TDataEntry() = default;
TDataEntry::~TDataEntry() = default;

// Does not return null: the first call creates an empty stream, so asking changes the entry. The
// entry keeps ownership, and SetPicture ends the life of a stream handed out earlier.
TMemoryStream* TDataEntry::Picture() {
  if (!FPicture) FPicture = std::make_unique<TMemoryStream>();
  return FPicture.get();
}

void TDataEntry::SetPicture(std::unique_ptr<TMemoryStream> AValue) {
  FPicture = std::move(AValue);
}

bool TDataEntry::HasPicture() const {
  // Creates nothing, unlike Picture(). A stream of four bytes or fewer counts as no picture, so
  // the empty one made by Picture() does too.
  return FPicture && FPicture->Size() > 4;
}

// Normalises FURL in place, by the rules of the current Marketplace, so that field has to be set
// before the call. For mpMobile "id=123=456" becomes "id=123", "id=123=" loses its last character,
// and the search host is exchanged for the mobile one. Addresses of marketplaces without a branch
// here come back unchanged.
QString TDataEntry::URL() {
  if (Marketplace == mpMobile) {
    if (RxIdWithSecondValue().IsMatch(FURL)) FURL = RxSecondValue().Replace(FURL, QString(), false, false);
    else if (FURL.endsWith(QLatin1Char('='))) FURL.chop(1);
    FURL = RemoveFirst(FURL, QStringLiteral("?source=api"));
    FURL = FastStringReplace(FURL, Host(MarketplaceHosts::MobileSearch), Host(MarketplaceHosts::MobileMobile));
  } else if (Marketplace == mpAutoScout24) {
    if (RxIdWithSecondValue().IsMatch(FURL))
      FURL = RxSecondValue().Replace(FURL, QStringLiteral("&ehid$&2"), false, true);
    else if (FURL.endsWith(QLatin1Char('='))) FURL.chop(1);
  }
  return FURL;
}

QString TDataEntry::URLMobile() {
  const QString Normalised = URL();
  if (Marketplace == mpAutoScout24) {
    TRegExprMatch Match;
    // Group 1 is what follows "classified/", up to and including the ehid value, so
    // "classified/x/?ehid=y" leads to "/angebote/-x/?ehid=y" on the mobile host. An address
    // without that part falls through to the normalised one.
    if (RxClassified().Match(Normalised, 0, Match))
      return QStringLiteral("https://") + Host(MarketplaceHosts::AutoScout24Mobile) + QStringLiteral("/angebote/-") +
             Match.Group(1);
  }
  return Normalised;
}

void TDataEntry::SetRankedCosts(double AValue) {
  FRankedCosts = AValue;
  // -1 marks Profit() and ProfitResult() as not worked out, so both take the new value on their
  // next call.
  FProfit = -1;
  FProfitResult = -1;
}

bool TDataEntry::IsCheaper() {
  // The field has three states: 0 not asked yet, 1 yes, 2 no. The first answer is kept, so Costs
  // and OldCosts must be in place before the first call. A price of 0 means unknown and gives no;
  // equal prices give yes.
  if (FIsCheaper == 0) FIsCheaper = (Costs != 0 && OldCosts != 0 && Costs <= OldCosts) ? 1 : 2;
  return FIsCheaper == 1;
}

bool TDataEntry::IsCheaperRanked() {
  // Same three states as in IsCheaper, with the ranked price as the measure: 10000 against a
  // ranked 10000 gives yes, and a missing price on either side gives no.
  if (FIsCheaperRanked == 0)
    FIsCheaperRanked = (FRankedCosts != 0 && Costs != 0 && Costs <= FRankedCosts) ? 1 : 2;
  return FIsCheaperRanked == 1;
}

QString TDataEntry::Profit() {
  if (FProfit == -1) {
    // Scaling by 100 before rounding keeps two decimals: ranked 10000 and asked 9500.5 give 499.5.
    // The sign is negative when the asking price is above the ranked one. A result of exactly -1
    // equals the marker and is simply worked out again on the next call.
    if (Costs != 0 && FRankedCosts != 0) FProfit = std::nearbyint((FRankedCosts - Costs) * 100.0) / 100.0;
    else FProfit = 0;
  }
  return FloatToStr(FProfit, DefaultFormatSettings());
}

int TDataEntry::ProfitResult() {
  if (FProfitResult == -1) {
    // Returns without storing, so the result can still be worked out once both prices are known.
    // It also keeps the division below from meeting a zero price.
    if (Costs == 0 || FRankedCosts == 0) return 0;
    // The ranked price as a percentage of the asking price, taken from 100. At an asking price of
    // 10000, a ranked 11000 gives -10, 10300 gives -3 and 9000 gives 10.
    const qint64 Deviation = 100 - Round(FRankedCosts * 100.0 / Costs);
    int Threshold = 1;
    for (const TProfitThreshold& T : ProfitThresholds) {
      if (Costs <= T.UpToCosts) {
        Threshold = T.Percent;
        break;
      }
    }
    // At 10000 the threshold is 6, so -10 yields 1, -3 yields 2 and 10 yields 3. The threshold
    // applies to zero and negative deviations alone: a ranked 9900 gives 1, which is already 3.
    if (Deviation > 0) FProfitResult = 3;
    else if (std::llabs(Deviation) < Threshold) FProfitResult = 2;
    else FProfitResult = 1;
  }
  return FProfitResult;
}

QString TDataEntry::GetPlatformIntID() {
  const QString Normalised = URL();
  if (Marketplace == mpMobile) {
    // An address with "12345.html" gives "12345"; otherwise the digits after "id=" are taken. When
    // neither is present, the result is an empty text.
    const QString Html = FirstMatch(RxDigitsHtml(), Normalised);
    if (!Html.isEmpty()) return RemoveFirst(Html, QStringLiteral(".html"));
    return RemoveFirst(FirstMatch(RxIdDigits(), Normalised), QStringLiteral("id="));
  }
  // Takes everything behind the first "id=" up to the end of the address, so parameters that
  // follow the id are part of the result.
  if (Marketplace == mpAutoScout24) return RemoveFirst(FirstMatch(RxIdToEnd(), Normalised), QStringLiteral("id="));
  return QString();
}

QString TDataEntry::GetPlatformAsString() const {
  return MarketplaceDisplayName(int(Marketplace));
}

QString TDataEntry::GetOfforerAsString() const {
  switch (Offeror) {
    case ofPrivate: return QStringLiteral("Privat");
    case ofDealer: return QStringLiteral("Händler");
    default: return QString();
  }
}

QString TDataEntry::GetPrintURL() {
  const QString Normalised = URL();
  switch (int(Marketplace)) {
    case mpMobile: {
      // Group 1 of "/12345.html" is the bare number. For an address that does not end in "html",
      // the id is whatever follows "id=".
      const QString Id = Normalised.endsWith(QStringLiteral("html"))
                             ? FirstMatch(RxHtmlNumberAtEnd(), Normalised, 1)
                             : RemoveFirst(FirstMatch(RxIdToEnd(), Normalised), QStringLiteral("id="));
      return QStringLiteral("https://") + Host(MarketplaceHosts::MobileSearch) +
             QStringLiteral("/fahrzeuge/printView.html?lang=de&id=") + Id + QStringLiteral("&pageNumber=1");
    }
    case mpAutoScout24: {
      QString Id;
      if (Normalised.contains(QStringLiteral("?id="))) {
        // The 3 skips the characters of "id="; the rest of the address is kept whole.
        Id = Normalised.mid(Normalised.indexOf(QStringLiteral("id=")) + 3);
      } else {
        // The match may carry slashes on both sides, as "/12345/", which the next step strips to
        // "12345".
        Id = FirstMatch(RxNumberPath(), Normalised);
        Id.remove(QLatin1Char('/'));
      }
      return QStringLiteral("https://") + Host(MarketplaceHosts::AutoScout24Main) +
             QStringLiteral("/PrintViewArticles.aspx?id=") + Id;
    }
    case mpQuoka:
    case mpFahrzeugverwaltung:
    case mpKalaydo:
    case mpTruckScout24:
      // These marketplaces get no print address of their own; the ad's normalised address serves.
      return Normalised;
    case mpEbayKleinanzeigen:
      // The number comes from the first "/digits-" in the path: "/12345-" gives "12345".
      return QStringLiteral("https://") + Host(MarketplaceHosts::EbayKleinanzeigen) +
             QStringLiteral("/s-druckansicht.html?adId=") + FirstMatch(RxNumberDash(), Normalised, 1);
    case mpMarktDe:
      return FastStringReplace(Normalised, QStringLiteral("expose.htm"), QStringLiteral("drucken.htm"));
    default:
      return QString();
  }
}

// Copies the fields that every ad has; type-specific ones are the work of AssignTypeFields. The
// source is changed as well: Picture() may create its empty stream, the stream's position is
// reset, and URL() normalises its address. The target's price history is added to, not replaced.
void TDataEntry::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDataEntry*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this exit, the PriceHistory.Assign below would append the entry's own history to
  // itself.
  if (S == this) return;
  ID = S->ID;
  IntID = S->IntID;
  Date = S->Date;
  TMemoryStream* SourcePicture = S->Picture();
  SourcePicture->SetPosition(0);
  Picture()->CopyFrom(*SourcePicture);
  Marketplace = S->Marketplace;
  FURL = S->URL();
  PicURL = S->PicURL;
  Costs = S->Costs;
  CarLabel = S->CarLabel;
  Address = S->Address;
  Postalcode = S->Postalcode;
  City = S->City;
  Country = S->Country;
  Telephone = S->Telephone;
  Fax = S->Fax;
  Description = S->Description;
  Offeror = S->Offeror;
  Lat = S->Lat;
  Lon = S->Lon;
  HasChanged = S->HasChanged;
  IsMwSt = S->IsMwSt;
  IsVB = S->IsVB;
  OldCosts = S->OldCosts;
  FRankedCosts = S->FRankedCosts;  // without the cache reset of the setter
  LastUpdate = S->LastUpdate;
  IsParked = S->IsParked;
  IsDeleted = S->IsDeleted;
  Text = S->Text;
  Distance = S->Distance;
  SEID = S->SEID;
  Comments = S->Comments;
  CommentFlags = S->CommentFlags;
  CommentReminder.Assign(&S->CommentReminder);
  PriceHistory.Assign(&S->PriceHistory);
  HighlightVehicle = S->HighlightVehicle;
  HighlightColor = S->HighlightColor;
  AlreadyCalled = S->AlreadyCalled;
  RankedID = S->RankedID;
}

nlohmann::ordered_json TDataEntry::GetBaseJSON() {
  const TFormatSettings& FS = DefaultFormatSettings();
  nlohmann::ordered_json J = nlohmann::ordered_json::object();
  J["id"] = ID;
  J["intid"] = QStringToJson(IntID);
  J["date"] = LocalDateTimeToUnix(Date);
  J["marketplace"] = int(Marketplace);
  J["url"] = QStringToJson(URL());
  J["picurl"] = QStringToJson(PicURL);
  // Prices are written as text under the default settings, and ReadBaseJSON reads texts under the
  // same ones; the two sides must stay in step.
  J["costs"] = QStringToJson(FloatToStr(Costs, FS));
  J["carlabel"] = QStringToJson(CarLabel);
  J["postalcode"] = QStringToJson(Postalcode);
  J["city"] = QStringToJson(City);
  J["country"] = QStringToJson(Country);
  // The numbers travel as one text with a line feed after each, which SetLinesText splits again
  // when reading.
  J["telephone"] = QStringToJson(GetLinesText(Telephone));
  J["offeror"] = int(Offeror);
  J["lat"] = Lat;
  J["lon"] = Lon;
  J["haschanged"] = HasChanged;
  J["ismwst"] = IsMwSt;
  J["isvb"] = IsVB;
  J["oldcosts"] = QStringToJson(FloatToStr(OldCosts, FS));
  J["rankedcosts"] = QStringToJson(FloatToStr(FRankedCosts, FS));
  J["distance"] = Distance;
  J["highlightvehicle"] = HighlightVehicle;
  J["highlightcolor"] = HighlightColor;
  J["seid"] = SEID;
  return J;
}

// Fields are set one after another, so an exception halfway leaves the earlier ones changed. Read
// into a fresh entry and drop it on failure, as CreateFromJson does.
void TDataEntry::ReadBaseJSON(const nlohmann::json& AJson) {
  try {
    ID = JsonReadInt(AJson, "id");
    IntID = JsonReadScalarText(AJson, "intid");
    {
      const auto It = AJson.find("date");
      // A missing or null date gives 0, the unset date; a value that is present but is no number,
      // or lies outside the span, is an error.
      if (It != AJson.end() && !It->is_null()) {
        qint64 Seconds = 0;
        if (!DateSeconds(*It, Seconds)) throw EJSONError(QStringLiteral("JSON value \"date\" is no number of seconds"));
        Date = UnixToDateTime(Seconds, false);
      } else {
        Date = 0;
      }
    }
    const qint32 Code = JsonReadInt(AJson, "marketplace");
    // Checked before the cast, so that a number outside 0 to 255 cannot become a marketplace. A
    // code in that range without a case in GetPrintURL yields an empty address there.
    if (Code < 0 || Code > 255) throw EJSONError(QStringLiteral("JSON value \"marketplace\" is no marketplace code"));
    Marketplace = TMarketPlaces(Code);
    FURL = JsonReadScalarText(AJson, "url");
    PicURL = JsonReadScalarText(AJson, "picurl");
    CarLabel = JsonReadScalarText(AJson, "carlabel");
    Postalcode = JsonReadScalarText(AJson, "postalcode");
    City = JsonReadScalarText(AJson, "city");
    Country = JsonReadScalarText(AJson, "country");
    Telephone = SetLinesText(JsonReadScalarText(AJson, "telephone"));
    Description = JsonReadScalarText(AJson, "desc");
    const qint32 OfferorCode = JsonReadInt(AJson, "offeror");
    if (OfferorCode < 0 || OfferorCode > 2) throw EJSONError(QStringLiteral("JSON value \"offeror\" is out of range"));
    Offeror = TOfferors(OfferorCode);
    Costs = NumberFromJson(AJson, "costs", DefaultFormatSettings());
    Lat = JsonReadFloat(AJson, "lat");
    Lon = JsonReadFloat(AJson, "lon");
    HasChanged = JsonReadBool(AJson, "haschanged");
    OldCosts = NumberFromJson(AJson, "oldcosts", DefaultFormatSettings());
    // Goes through the setter, so profit values cached from an earlier price are dropped.
    SetRankedCosts(NumberFromJson(AJson, "rankedcosts", DefaultFormatSettings()));
    IsMwSt = JsonReadBool(AJson, "ismwst");
    IsVB = JsonReadBool(AJson, "isvb");
    Distance = JsonReadInt(AJson, "distance");
    HighlightVehicle = JsonReadBool(AJson, "highlightvehicle");
    HighlightColor = JsonReadUInt32Bits(AJson, "highlightcolor");
    SEID = JsonReadInt(AJson, "seid");
  } catch (const nlohmann::json::exception& E) {
    throw EJSONError(QString::fromUtf8(E.what()));
  }
}

// Builds a plain TDataEntry with the base fields and hands it to the caller. If reading throws,
// the unique_ptr frees the half-read entry.
std::unique_ptr<TDataEntry> TDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TDataEntry>();
  Result->ReadBaseJSON(AJson);
  return Result;
}

void TDataEntry::AbstractError(const char* AMethod) const {
  // Throws on every path, which is why the value-returning methods below need no return statement.
  throw EAbstractError(QStringLiteral("Abstract Error: %1.%2").arg(ClassName(), QLatin1String(AMethod)));
}

// On a plain TDataEntry these throw EAbstractError. FullJSONObject and the Vehicle methods call
// some of them, so they work just for classes that supply their own versions.
void TDataEntry::AssignFromJSON(const QString&) { AbstractError("AssignFromJSON"); }
QString TDataEntry::GetFeaturesAsString(bool, bool) { AbstractError("GetFeaturesAsString"); }
void TDataEntry::ParseFeaturesFromString(const QString&) { AbstractError("ParseFeaturesFromString"); }
QString TDataEntry::AsKTVRemoteJSON() { AbstractError("AsKTVRemoteJSON"); }
nlohmann::ordered_json TDataEntry::AsKTVRemoteObject() { AbstractError("AsKTVRemoteObject"); }
QString TDataEntry::AsKTVNotifyJSON() { AbstractError("AsKTVNotifyJSON"); }
nlohmann::ordered_json TDataEntry::AsKTVNotifyObject() { AbstractError("AsKTVNotifyObject"); }
QString TDataEntry::AsJSON() { AbstractError("AsJSON"); }
TSearchEntryType TDataEntry::AsSearchEntryType() const { AbstractError("AsSearchEntryType"); }

std::unique_ptr<TDataEntry> TDataEntry::NewOfSameClass() const {
  // A derived class has to override this to return its own type; otherwise the copy has no place
  // for the type-specific fields.
  return std::make_unique<TDataEntry>();
}

void TDataEntry::AssignTypeFields(const TDataEntry& ASource) {
  // This object's table is applied to ASource too, so the members it lists must exist there: pass
  // an entry of the same class.
  for (const TDataFieldDesc& D : FieldDescs())
    std::visit([&](auto AMember) { this->*AMember = ASource.*AMember; }, D.Member);
}

namespace {

template <typename TValue>
void ReadTypeKey(const nlohmann::json& AJson, const char* AKey, TValue& AValue) {
  // The branch is chosen at compile time from the member's type. What is left for the last one is
  // floating point, read as a JSON number or as text under German settings.
  if constexpr (std::is_same_v<TValue, QString>) {
    AValue = JsonReadScalarText(AJson, AKey);
  } else if constexpr (std::is_same_v<TValue, bool>) {
    AValue = JsonReadBool(AJson, AKey);
  } else if constexpr (std::is_same_v<TValue, qint32>) {
    // Through the text, so a number outside 32 bits (or with a fraction) is
    // no number here, like any other text that is none.
    int Value = 0;
    // The number 5 and the text "5" both give 5; 3000000000 does not fit into 32 bits and gives 0.
    AValue = TryStrToInt(JsonReadScalarText(AJson, AKey), Value) ? Value : 0;
  } else {
    AValue = NumberFromJson(AJson, AKey, GermanFormatSettings);
  }
}

template <typename TValue>
nlohmann::ordered_json TypeKeyValue(const TValue& AValue) {
  // Booleans stay JSON booleans, while whole numbers and floats go out as text. Floats use the
  // German format, unlike the base prices, and ReadTypeKey expects exactly that.
  if constexpr (std::is_same_v<TValue, QString>) return QStringToJson(AValue);
  else if constexpr (std::is_same_v<TValue, bool>) return AValue;
  else if constexpr (std::is_same_v<TValue, qint32>) return QStringToJson(QString::number(AValue));
  else return QStringToJson(FloatToStr(AValue, GermanFormatSettings));
}

}  // namespace

void TDataEntry::ReadTypeJSON(const nlohmann::json& AJson) {
  try {
    for (const TDataFieldDesc& D : FieldDescs()) {
      // A row without a key is not part of the JSON form. FullJSONObject skips it too, and the
      // member keeps its value here.
      if (D.JsonKey == nullptr) continue;
      std::visit([&](auto AMember) { ReadTypeKey(AJson, D.JsonKey, this->*AMember); }, D.Member);
    }
  } catch (const nlohmann::json::exception& E) {
    throw EJSONError(QString::fromUtf8(E.what()));
  }
}

nlohmann::ordered_json TDataEntry::FullJSONObject() {
  nlohmann::ordered_json J = GetBaseJSON();
  // Shifted by one: the type with value 0 is written as 1. VehicleNotifyObject uses the same shift
  // for "dt".
  J["datatype"] = int(AsSearchEntryType()) + 1;
  for (const TDataFieldDesc& D : FieldDescs()) {
    if (D.JsonKey == nullptr) continue;
    // Type keys follow the base keys in the output. A row that reused a base key would overwrite
    // the base value, so keys must differ from those in GetBaseJSON.
    J[D.JsonKey] = std::visit([&](auto AMember) { return TypeKeyValue(this->*AMember); }, D.Member);
  }
  return J;
}

const TDataFieldDesc* FindDataField(const TDataEntry& AEntry, const QString& AName) {
  for (const TDataFieldDesc& D : AEntry.FieldDescs())
    if (AName.compare(QLatin1String(D.Name), Qt::CaseInsensitive) == 0) return &D;
  // Callers must be ready for null, which means that this entry's class has no field of that name.
  return nullptr;
}

QString DataFieldText(const TDataEntry& AEntry, const TDataFieldDesc& ADesc) {
  return std::visit(
      [&](auto AMember) -> QString {
        const auto& Value = AEntry.*AMember;
        using TValue = std::decay_t<decltype(Value)>;
        // Booleans become "1" or "0" here, whereas the JSON form keeps them as true and false.
        if constexpr (std::is_same_v<TValue, QString>) return Value;
        else if constexpr (std::is_same_v<TValue, bool>) return Value ? QStringLiteral("1") : QStringLiteral("0");
        else if constexpr (std::is_same_v<TValue, qint32>) return QString::number(Value);
        else return FloatToStr(Value, GermanFormatSettings);
      },
      ADesc.Member);
}

// ---------------------------------------------------------------------------
// Features text

namespace {
// Parse looks for the label followed by one blank, so the "KM: " and "EZ: " that Build writes must
// agree with these constants.
const QString LabelKM = QStringLiteral("KM:");
const QString LabelEZ = QStringLiteral("EZ:");
const QString WordMwSt = QStringLiteral("MwSt. Ausw.");
const QString WordCrash = QStringLiteral("Unfallwagen");
}  // namespace

// AKilometer, AHorsePower and AFuel may be null for a class without such a field.
// AConstructionYear and AIsCrashCar are used without a test and must be set. The patterns are
// fetched once here, so parsing an ad needs no cache lookup.
TFeatureTable::TFeatureTable(QString TDataEntry::*AKilometer, QString TDataEntry::*AConstructionYear,
                           bool TDataEntry::*AIsCrashCar, QString TDataEntry::*AHorsePower,
                           QString TDataEntry::*AFuel, std::initializer_list<TFeatureWord> AWords)
    : FKilometer(AKilometer),
      FConstructionYear(AConstructionYear),
      FIsCrashCar(AIsCrashCar),
      FHorsePower(AHorsePower),
      FFuel(AFuel),
      FKMPattern(LabelValuePattern(LabelKM)),
      FEZPattern(LabelValuePattern(LabelEZ)),
      FMwStPattern(FeatureWordPattern(WordMwSt)),
      FCrashPattern(FeatureWordPattern(WordCrash)) {
  for (const TFeatureWord& W : AWords) {
    const QString Word = QString::fromUtf8(W.Word);
    FWords.push_back(TCompiledWord{Word, W.Flag, W.OnlyFull, FeatureWordPattern(Word)});
  }
}

// AAll leaves the flag words alone in the list. Otherwise mileage and year come first; the full
// form looks like "KM: 120.000, EZ: 03/2015, MwSt. Ausw., ABS", the shrunken one like "120.000,
// 03/2015, 150 PS, Diesel, ABS". The second has no labels, so Parse cannot recover mileage and
// year from it.
QString TFeatureTable::Build(TDataEntry& AEntry, bool AAll, bool AShrinked) const {
  QStringList Items;
  if (!AAll) {
    if (FKilometer != nullptr)
      Items.append(AShrinked ? AEntry.*FKilometer : QStringLiteral("KM: ") + AEntry.*FKilometer);
    Items.append(AShrinked ? AEntry.*FConstructionYear : QStringLiteral("EZ: ") + AEntry.*FConstructionYear);
    if (AShrinked) {
      if (FHorsePower != nullptr) {
        const QString& Power = AEntry.*FHorsePower;
        AddFeatureIf(Items, ExtractHorsePower(Power) + QStringLiteral(" PS"),
                     !Power.isEmpty() && Power != QStringLiteral("0"));
      }
      if (FFuel != nullptr) AddFeatureIf(Items, AEntry.*FFuel, !(AEntry.*FFuel).isEmpty());
    } else {
      AddFeatureIf(Items, WordMwSt, AEntry.IsMwSt);
      AddFeatureIf(Items, WordCrash, AEntry.*FIsCrashCar);
    }
  }
  for (const TCompiledWord& W : FWords) {
    // Words marked OnlyFull are left out of the short form to save room; Parse still looks for
    // them.
    if (W.OnlyFull && AShrinked) continue;
    AddFeatureIf(Items, W.Word, AEntry.*(W.Flag));
  }
  return JoinFeatureList(Items);
}

// Sets the fields anew rather than merging: a word missing from AText makes its flag false, and a
// missing label empties its text. Horse power and fuel stay untouched, as the full form of Build
// does not carry them.
void TFeatureTable::Parse(TDataEntry& AEntry, const QString& AText) const {
  if (FKilometer != nullptr) AEntry.*FKilometer = ExtractLabelValue(FKMPattern.get(), LabelKM, AText);
  AEntry.*FConstructionYear = ExtractLabelValue(FEZPattern.get(), LabelEZ, AText);
  for (const TCompiledWord& W : FWords) AEntry.*(W.Flag) = HasFeatureWord(W.Pattern.get(), AText);
  AEntry.IsMwSt = HasFeatureWord(FMwStPattern.get(), AText);
  AEntry.*FIsCrashCar = HasFeatureWord(FCrashPattern.get(), AText);
}

// Lists the words in the order Parse tests them, the table's own first and then the two common
// ones. The labels are not included.
QStringList TFeatureTable::ParseWords() const {
  QStringList Result;
  for (const TCompiledWord& W : FWords) Result.append(W.Word);
  Result.append(WordMwSt);
  Result.append(WordCrash);
  return Result;
}

// ---------------------------------------------------------------------------
// Companion-app and push forms of the vehicle classes

nlohmann::ordered_json TDataEntry::VehicleRemoteObject(bool ACar) {
  // ACar decides the number format, whether an id is sent and which address is used.
  // VehicleAssignFromJSON must be given the same value, or a price text may be read under the
  // wrong format.
  const TFormatSettings& FS = ACar ? DefaultFormatSettings() : GermanFormatSettings;
  nlohmann::ordered_json J = nlohmann::ordered_json::object();
  if (ACar) J["intid"] = QStringToJson(IntID);
  J["carlabel"] = QStringToJson(CarLabel);
  // The full, labelled form is needed because the reading side passes this text to
  // ParseFeaturesFromString.
  J["features"] = QStringToJson(GetFeaturesAsString(false, false));
  J["price"] = QStringToJson(FloatToStr(Costs, FS));
  // Sends the first number alone. The test is required, since first() on an empty list is not
  // allowed.
  J["phone"] = QStringToJson(Telephone.isEmpty() ? QString() : Telephone.first());
  J["url"] = QStringToJson(ACar ? URLMobile() : URL());
  J["imgurl"] = QStringToJson(PicURL);
  return J;
}

void TDataEntry::VehicleAssignFromJSON(const QString& AJSON, bool ACar) {
  // Everything is read before anything is changed: a bad text changes nothing.
  const nlohmann::json J = ParseJsonText(AJSON);
  try {
    const TFormatSettings& FS = ACar ? DefaultFormatSettings() : GermanFormatSettings;
    // Without ACar the form carries no id, so the entry keeps the one it has.
    const QString NewIntID = ACar ? JsonReadScalarText(J, "intid") : IntID;
    const QString NewLabel = JsonReadScalarText(J, "carlabel");
    const double NewCosts = NumberFromJson(J, "price", FS);
    const QString NewURL = JsonReadScalarText(J, "url");
    const QString NewPicURL = JsonReadScalarText(J, "imgurl");
    const QString Features = JsonReadScalarText(J, "features");
    QStringList NewPhones;
    const auto Phone = J.find("phone");
    if (ACar && Phone != J.end() && Phone->is_array()) {
      // With "1" stored, the array ["2", "3"] gives three numbers, while an empty array leaves
      // NewPhones empty and so clears the list. A plain text, handled in the other branch,
      // replaces the list.
      if (!Phone->empty()) {
        NewPhones = Telephone;  // the car's array appends
        for (const nlohmann::json& Number : *Phone)
          NewPhones.append(Number.is_string() ? JsonToQString(Number.get<std::string>())
                                              : JsonToQString(Number.dump()));
      }
    } else {
      NewPhones = SetLinesText(JsonReadScalarText(J, "phone"));
    }
    // The JSON has been read completely at this point, so a missing or malformed value has already
    // thrown. The features come last because they set fields of the concrete class.
    IntID = NewIntID;
    CarLabel = NewLabel;
    Costs = NewCosts;
    FURL = NewURL;
    PicURL = NewPicURL;
    Telephone = NewPhones;
    ParseFeaturesFromString(Features);
  } catch (const nlohmann::json::exception& E) {
    throw EJSONError(QString::fromUtf8(E.what()));
  }
}

nlohmann::ordered_json TDataEntry::VehicleNotifyObject(bool ACar, bool AIsCrashCar) {
  const TFormatSettings& FS = ACar ? DefaultFormatSettings() : GermanFormatSettings;
  nlohmann::ordered_json J = nlohmann::ordered_json::object();
  J["dt"] = int(AsSearchEntryType()) + 1;
  J["id"] = QStringToJson(IntID);
  J["cl"] = QStringToJson(CarLabel);
  // Uses the short form, without labels, since a notification is shown and not parsed back.
  J["f"] = QStringToJson(GetFeaturesAsString(false, true));
  J["c"] = QStringToJson(FloatToStr(Costs, FS));
  // NaN stands for no earlier price, and the key is then left out; an OldCosts of 0 is still
  // written.
  if (ACar && !std::isnan(OldCosts)) J["oc"] = QStringToJson(FloatToStr(OldCosts, FS));
  // Starting from an explicit array makes an ad without numbers send [] rather than null.
  nlohmann::ordered_json Phones = nlohmann::ordered_json::array();
  for (const QString& Number : Telephone) Phones.push_back(QStringToJson(Number));
  J["p"] = Phones;
  J["u"] = QStringToJson(URL());
  J["d"] = Distance;
  J["hc"] = HasChanged;
  J["mp"] = int(Marketplace);
  J["z"] = QStringToJson(Postalcode);
  J["la"] = Lat;
  J["lo"] = Lon;
  J["ip"] = Offeror == ofPrivate;
  // The crash flag is passed in by the caller because it is a type-specific member that this
  // shared method does not know.
  J["hd"] = AIsCrashCar;
  return J;
}
