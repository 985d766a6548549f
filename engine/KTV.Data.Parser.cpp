#include "KTV.Data.Parser.h"

#include "KTV.Utils.Misc.h"
#include "StrUtilsEx.h"

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// TItemReader

namespace {

const TFormatSettings& PointFormat() {
  static const TFormatSettings FS = [] {
    TFormatSettings S = EnglishFormatSettings;
    S.DecimalSeparator = QLatin1Char('.');
    S.ThousandSeparator = QChar();
    return S;
  }();
  return FS;
}

}  // namespace

QString TItemReader::ValueText(const nlohmann::json& AValue, const char* AKey) {
  using V = nlohmann::json::value_t;
  switch (AValue.type()) {
    case V::string: {
      const std::string& S = AValue.get_ref<const std::string&>();
      return QString::fromUtf8(S.data(), qsizetype(S.size()));
    }
    case V::number_integer:
      return QString::number(AValue.get<std::int64_t>());
    case V::number_unsigned:
      return QString::number(AValue.get<std::uint64_t>());
    case V::number_float:
      return FloatToStr(AValue.get<double>(), PointFormat());
    case V::boolean:
      return AValue.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case V::null:
    case V::discarded:
      return QString();
    default:
      throw EItemValueError(QStringLiteral("Item value \"%1\" cannot be read as text").arg(QString::fromUtf8(AKey)));
  }
}

QString TItemReader::Text(const char* AKey) const {
  if (!FItem.is_object()) return QString();
  const auto It = FItem.find(AKey);
  if (It == FItem.end()) return QString();
  return ValueText(*It, AKey);
}

bool TItemReader::CTypeBool(const char* AKey) const {
  if (!FItem.is_object()) return false;
  const auto It = FItem.find(AKey);
  if (It == FItem.end()) return false;
  using V = nlohmann::json::value_t;
  switch (It->type()) {
    case V::boolean:
      return It->get<bool>();
    case V::number_integer:
      return It->get<std::int64_t>() != 0;
    case V::number_unsigned:
      return It->get<std::uint64_t>() != 0;
    case V::number_float:
      return It->get<double>() != 0;
    case V::string:
      return It->get_ref<const std::string&>() == "true";
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Whole numbers

bool TryStrToWhole64(const QString& S, qint64& AValue) {
  const qsizetype N = S.size();
  qsizetype I = 0;
  bool Negative = false;
  if (I < N && (S.at(I) == QLatin1Char('+') || S.at(I) == QLatin1Char('-'))) {
    Negative = S.at(I) == QLatin1Char('-');
    ++I;
  }
  if (I >= N) return false;
  const quint64 Limit = Negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  quint64 V = 0;
  for (; I < N; ++I) {
    const char16_t C = S.at(I).unicode();
    if (C < u'0' || C > u'9') return false;
    const quint64 D = quint64(C - u'0');
    if (V > (Limit - D) / 10) return false;
    V = V * 10 + D;
  }
  AValue = Negative ? qint64(0 - V) : qint64(V);
  return true;
}

bool TryStrToWhole(const QString& S, int& AValue) {
  qint64 V = 0;
  if (!TryStrToWhole64(S, V) || V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max())
    return false;
  AValue = int(V);
  return true;
}

int StrToWholeDef(const QString& S, int ADefault) {
  int V = 0;
  return TryStrToWhole(S, V) ? V : ADefault;
}

qint64 StrToWhole64Def(const QString& S, qint64 ADefault) {
  qint64 V = 0;
  return TryStrToWhole64(S, V) ? V : ADefault;
}

// ---------------------------------------------------------------------------
// Conversion functions

bool StrNotZero(const QString& S) {
  return S != QLatin1String("0");
}

namespace {

bool TryStrToFloatSep(const QString& S, QChar ASeparator, double& AValue) {
  TFormatSettings FS = PointFormat();
  FS.DecimalSeparator = ASeparator;
  return TryStrToFloat(S, AValue, FS, false);
}

}  // namespace

double StrToFloatSep(const QString& S, QChar ASeparator) {
  if (S.isEmpty()) return 0;
  double V = 0;
  if (!TryStrToFloatSep(S, ASeparator, V))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  return V;
}

double StrToFloatSepDef(const QString& S, QChar ASeparator) {
  double V = 0;
  return !S.isEmpty() && TryStrToFloatSep(S, ASeparator, V) ? V : 0;
}

int MarketplaceFromCode(int ACode) {
  switch (ACode) {
    case 2: case 4: case 5: case 6:
    case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
      return ACode;
    default:
      return 1;
  }
}

int PlatformToMarketplace(const QString& S) {
  return MarketplaceFromCode(StrToWholeDef(S, -1));
}

TDateTime ParseItemDate(const QString& S) {
  // 1-based positions: yyyy at 1, mm at 6, dd at 9, hh at 12, nn at 15, ss at 18.
  auto Part = [&S](int APos, int ALen) {
    int V = 0;
    const QString T = S.mid(APos - 1, ALen);
    if (T.size() != ALen || !TryStrToWhole(T, V) || T.at(0) == QLatin1Char('+') || T.at(0) == QLatin1Char('-'))
      throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
    return V;
  };
  const int Y = Part(1, 4), Mo = Part(6, 2), D = Part(9, 2), H = Part(12, 2), Mi = Part(15, 2), Se = Part(18, 2);
  TDateTime Dt = 0, Tm = 0;
  if (!TryEncodeDate(Y, Mo, D, Dt) || !TryEncodeTime(H, Mi, Se, 0, Tm))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
  return Dt >= 0 ? Dt + Tm : Dt - Tm;
}

QString FormatKilometer(const QString& S) {
  if (S.isEmpty()) return QString();
  const TFormatSettings& FS = DefaultFormatSettings();
  double V = 0;
  if (!TryStrToFloat(S, V, FS, false) || !std::isfinite(V))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  QString Digits = QString::number(std::nearbyint(V), 'f', 0);
  bool Negative = Digits.startsWith(QLatin1Char('-'));
  if (Negative) Digits.remove(0, 1);
  if (Digits == QLatin1String("0")) Negative = false;
  QString Result;
  Result.reserve(Digits.size() + Digits.size() / 3 + 1);
  const qsizetype N = Digits.size();
  for (qsizetype I = 0; I < N; ++I) {
    if (I > 0 && (N - I) % 3 == 0 && !FS.ThousandSeparator.isNull()) Result += FS.ThousandSeparator;
    Result += Digits.at(I);
  }
  return Negative ? QLatin1Char('-') + Result : Result;
}

QString PowerToPS(const QString& S) {
  return TMiscUtils::GetPSFromKW(StrToWholeDef(S, 0));
}

QString CleanTelephone(const QString& S) {
  return FastStringReplace(S, QStringLiteral("+49"), QString());
}
