#include "KTV.Defines.Data.Base.h"

#include "KTV.RegExpr.h"
#include "StrUtilsEx.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

// The fixed form of stored price-history and reminder texts: German numbers,
// four-digit years. Reading with it also takes two-digit years.
const TFormatSettings& StoredTextSettings() {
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

double ReadStoredPrice(const QString& AText, const TFormatSettings& AFallback) {
  double Value = 0;
  if (TryStrToFloat(AText, Value, StoredTextSettings())) return Value;
  if (TryStrToFloat(AText, Value, AFallback)) return Value;
  return 0;
}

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

bool ReadStoredFlag(const QString& AText) {
  int Number = 0;
  if (TryStrToInt(Trim(AText), Number)) return Number != 0;
  return Trim(AText).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Compiled patterns by their text, shared by all threads. A text that does
// not compile is remembered as null (no match).
class TPatternCache {
public:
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
  if (AIndex < 0 || AIndex >= FList.Count()) return;
  FList.Delete(AIndex);
}

void TPriceHistory::SetItem(int Index, TPriceItem* Value) {
  TPriceItem* Old = FList.Items(Index);  // throws EListError outside the list
  if (Old == Value) return;
  FList.Delete(Index);
  FList.Insert(Index, Value);
}

void TPriceHistory::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TPriceHistory*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) {  // appending to itself: take a snapshot first
    const int N = FList.Count();
    for (int I = 0; I < N; ++I) Add(FList.Items(I)->Price, FList.Items(I)->Date);
    return;
  }
  for (const auto& Item : S->FList) Add(Item->Price, Item->Date);
}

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

void TPriceHistory::FromStr(const QString& AStr, const TFormatSettings& AFallback) {
  if (AStr.isEmpty()) return;
  for (const QString& Item : SplitText(QStringLiteral("|"), AStr)) {
    const QStringList Pieces = SplitText(QStringLiteral(":"), Item);
    if (Pieces.size() < 2) continue;
    Add(ReadStoredPrice(Pieces.at(0), AFallback), ReadStoredDate(Pieces.at(1), AFallback));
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
  return (Enabled ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char('|') +
         DateTimeToStr(RemindDateTime, StoredTextSettings());
}

void TCommentReminder::FromStr(const QString& AStr, const TFormatSettings& AFallback) {
  if (AStr.isEmpty() || !AStr.contains(QLatin1Char('|'))) return;
  const QStringList Pieces = SplitText(QStringLiteral("|"), AStr);
  Enabled = !Pieces.isEmpty() && ReadStoredFlag(Pieces.at(0));
  RemindDateTime = Pieces.size() >= 2 ? ReadStoredDateTime(Pieces.at(1), AFallback) : Now();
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
  static const std::shared_ptr<const TRegExprPattern> Pattern = TRegExprPattern::Compile(QStringLiteral("(\\d+)\\sPS"));
  TRegExprMatch Match;
  if (!Pattern->Match(APower, 0, Match)) return QString();
  return Match.Group(1);
}

QString ExtractLabelValue(const QString& ALabel, const QString& AText) {
  const auto Pattern = PatternCache().Get(ALabel + QStringLiteral("\\s[\\d\\.\\/]+"));
  TRegExprMatch Match;
  if (!Pattern || !Pattern->Match(AText, 0, Match)) return QString();
  return Trim(FastStringReplace(Match.Group(0), ALabel, QString()));
}

bool HasFeatureWord(const QString& AWord, const QString& AText) {
  const auto Pattern =
      PatternCache().Get(QStringLiteral("(^") + AWord + QStringLiteral("|") + AWord + QStringLiteral(",|") + AWord +
                         QStringLiteral("$)"));
  return Pattern && Pattern->IsMatch(AText);
}

QStringList SplitText(const QString& ASeparator, const QString& AText) {
  if (AText.isEmpty()) return {};
  if (ASeparator.isEmpty()) return {AText};
  QStringList Result = AText.split(ASeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (AText.endsWith(ASeparator)) Result.removeLast();
  return Result;
}
