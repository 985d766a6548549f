/*
 * Decides whether an ad fits stored searches and, on a match, copies the ID and notification
 * settings of one search to the outputs. CheckSearch walks a table of check descriptions; for each
 * it first prepares the search's side (labels turned into IDs, patterns, dates, bounds) and then
 * tests it against the ad, stopping at the first check that fails. The check kind is the index
 * into two function tables, one for preparing and one for testing. An error met while preparing is
 * stored and raised again when that check is tested. One loop checks the searches in turn, the
 * other spreads them over a process-wide thread pool and reports the lowest matching index.
 */
#include "engine/KTV.Data.Filter.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Defines.Searches.Base.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/StrUtilsEx.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

using enum TFilterCheckKind;

namespace {

// The shim writes nothing: the model patterns are only put together for it
// when this is switched on.
constexpr bool CLogSearchPatterns = false;

// Must stay in lower case, because the callers compare it with text that went through toLower().
const QString& Beliebig() {
  static const QString S = QStringLiteral("beliebig");
  return S;
}

// Under orExact the spelling counts: "beliebig" is open while "Beliebig" is a real value that gets
// tested. Under the other rule both are open.
bool IsOpenLabel(const QString& AValue, TOpenRule ARule) {
  return ARule == orExact ? AValue == Beliebig() : AValue.toLower() == Beliebig();
}

// ";"-separated labels: "" gives none, a trailing ";" adds none, "A;;B" gives three.
QStringList ExplodeLabels(const QString& AText) {
  return KTV::Text::Explode(QStringLiteral(";"), AText);
}

QString ItemText(const TItemReader& AItem, const char* AKey) {
  return AItem.Text(AKey);
}

// Text that is not a whole number counts as 0, so callers must be able to live with 0 as "no
// value".
int Whole(const QString& S) {
  return StrToWholeDef(S, 0);
}

// Reads "d.m.yyyy" style dates strictly by shape, then converts.
bool DateShapeOk(const QString& S, QChar ASep, bool AAllowTime) {
  const qsizetype N = S.size();
  qsizetype P = 0;
  auto Digits = [&](int AMin, int AMax, int* ACount) {
    int C = 0;
    // Reads up to one digit more than allowed, so that a run that is too long is counted as such
    // and refused: "123." with a maximum of 2 gives C = 3.
    while (P < N && C < AMax + 1 && S.at(P) >= QLatin1Char('0') && S.at(P) <= QLatin1Char('9')) {
      ++P;
      ++C;
    }
    if (ACount) *ACount = C;
    return C >= AMin && C <= AMax;
  };
  int YearDigits = 0;
  if (!Digits(1, 2, nullptr) || P >= N || S.at(P) != ASep) return false;
  ++P;
  if (!Digits(1, 2, nullptr) || P >= N || S.at(P) != ASep) return false;
  ++P;
  // The range 2 to 4 would let a three-digit year through, hence the second test.
  if (!Digits(2, 4, &YearDigits) || (YearDigits != 2 && YearDigits != 4)) return false;
  if (P == N) return true;
  // Only the space before the time is checked here; whether the time itself can be read is left to
  // the conversion in ReadDate.
  return AAllowTime && S.at(P) == QLatin1Char(' ');
}

}  // namespace

// ---------------------------------------------------------------------------
// Outputs

void SetFilterOutputs(const TSearchEntry& AEntry, TFilterOutputs& AOutputs) {
  // Overwrites the outputs rather than merging them, so a later match in the sequential loop fully
  // replaces an earlier one.
  AOutputs.SearchID = AEntry.ID;
  AOutputs.DoDirectCall = AEntry.DoDirectCall;
  AOutputs.DoEmailNotify = AEntry.DoEmailNotify;
  AOutputs.DoAppNotify = AEntry.DoAppNotify;
  AOutputs.HighlightVehicles = AEntry.HighlightVehicles;
  AOutputs.HighlightColor = AEntry.HighlightColor;
}

// ---------------------------------------------------------------------------
// Frame

TFilterFrame TFilterFrame::Prepare() {
  TFilterFrame F;
  F.YoCF = GermanFormatSettings;
  F.YoCF.DateSeparator = QLatin1Char('.');
  F.YoCF.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  F.YoCF.TimeSeparator = QLatin1Char(':');
  // Copied only after the common settings are made, so the two formats differ just in separator
  // and date pattern: YoCF reads "01.03.2015", YoCF2 reads "01/03/2015".
  F.YoCF2 = F.YoCF;
  F.YoCF2.DateSeparator = QLatin1Char('/');
  F.YoCF2.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  F.NumberFS = EnglishFormatSettings;
  F.NumberFS.DecimalSeparator = QLatin1Char('.');
  // ReadDate falls back to FDefDate, so the field needs a valid value before the next line calls
  // ReadDate to set it for good.
  F.FDefDate = EncodeDate(1890, 1, 1);
  F.FDefDate = F.ReadDate(QStringLiteral("01.01.1890"), F.YoCF, false);
  return F;
}

// Never reports failure directly: a wrong shape or an impossible date gives FDefDate, which
// callers detect with IsUnreadable. The shape is tested first so that the conversion only sees
// text with the expected separator.
TDateTime TFilterFrame::ReadDate(const QString& S, const TFormatSettings& AFS, bool AAllowTime) const {
  if (!DateShapeOk(S, AFS.DateSeparator, AAllowTime)) return FDefDate;
  TDateTime V = 0;
  const bool Ok = AAllowTime ? TryStrToDateTime(S, V, AFS) : TryStrToDate(S, V, AFS);
  return Ok ? V : FDefDate;
}

// The whole year 1890 stands for "not readable", so a real date in that year is treated the same
// way.
bool TFilterFrame::IsUnreadable(TDateTime ADate) {
  int Y = 0, M = 0, D = 0;
  DecodeDate(ADate, Y, M, D);
  return Y == 1890;
}

// ---------------------------------------------------------------------------
// Helpers

int RadiusTolerance(int ARadius) {
  // The limits themselves belong to the lower step: 100 gives 5 and 101 gives 10, 20 gives 0 and
  // 21 gives 5.
  if (ARadius > 100) return 10;
  if (ARadius > 20) return 5;
  return 0;
}

// Great-circle distance by the spherical law of cosines, in kilometres for a sphere of radius
// 6380, rounded to whole numbers. Mind the parameter order: both latitudes come first, then both
// longitudes, all in degrees. A second point of 0/0 counts as unknown and gives 0.
int32_t CalcDistance(double Lat1, double Lat2, double Lon1, double Lon2) {
  if (Lat2 == 0 && Lon2 == 0) return 0;
  constexpr double Rad = M_PI / 180.0;
  const double A1 = Lat1 * Rad, A2 = Lat2 * Rad, O1 = Lon1 * Rad, O2 = Lon2 * Rad;
  double X = std::sin(A1) * std::sin(A2) + std::cos(A1) * std::cos(A2) * std::cos(O2 - O1);
  // Rounding can push the sum slightly beyond 1 or -1 for equal or opposite points, and acos would
  // then return NaN.
  if (X > 1) X = 1;
  if (X < -1) X = -1;
  const double D = std::acos(X) * 6380.0;
  return int32_t(Round(D));
}

// Builds the one pattern used by the sequential form. "VW" with "Golf" gives "VW Golf%", and
// "Alle" with "Golf" gives "Golf%". A wrapped value supplies the whole pattern without the make:
// "REGEXP('Golf_GTI%')" becomes "Golf GTI%".
QString SequentialModelPattern(const QString& ACarLabel, const QString& AModel) {
  QString T = AModel;
  T.replace(QLatin1Char('_'), QLatin1Char(' '));
  if (T.contains(QLatin1String("REGEXP"))) {
    T = FastStringReplace(T, QStringLiteral("REGEXP("), QString());
    T.remove(QLatin1Char('\''));
    const qsizetype Close = T.lastIndexOf(QLatin1Char(')'));
    if (Close >= 0) T.remove(Close, 1);
    return T;
  }
  if (ACarLabel == QLatin1String("Alle")) return T + QLatin1Char('%');
  return ACarLabel + QLatin1Char(' ') + T + QLatin1Char('%');
}

// Turns a converted model value into pattern text and sets AMatcher on every path to the matcher
// that text is meant for. Only the plain form at the end depends on APlatformOne and on the make;
// the two wrapped forms bring their complete pattern along.
QString CarModelPattern(const QString& ACarLabel, const QString& AValue, bool APlatformOne,
                        TTextMatcher::TKind& AMatcher) {
  QString V = AValue;
  if (V.left(6) == QLatin1String("REGEXP")) {
    // The order of the replacements matters. Underscores become spaces before "#" becomes an
    // underscore, and quotes are removed before "$" becomes a quote, so "#" and "$" can carry
    // those two characters through. "REGEXP('A_4#B$')" ends as "A 4_B'".
    V.replace(QLatin1Char('_'), QLatin1Char(' '));
    V.replace(QLatin1Char('#'), QLatin1Char('_'));
    V = FastStringReplace(V, QStringLiteral("REGEXP("), QString());
    V.remove(QLatin1Char('\''));
    V.replace(QLatin1Char('$'), QLatin1Char('\''));
    // Drops the closing bracket of the wrapper, which is expected to be the last character; text
    // after it would make this cut the wrong one.
    V.chop(1);
    AMatcher = TTextMatcher::tmModelLike;
    return V;
  }
  if (V.contains(QLatin1String("PREGEXP"))) {
    V.replace(QLatin1Char('_'), QLatin1Char(' '));
    V.replace(QLatin1Char('#'), QLatin1Char('_'));
    V = FastStringReplace(V, QStringLiteral("PREGEXP("), QString());
    // Unlike the form above, "$" is left alone here, because it has its own meaning in a regular
    // expression.
    V.remove(QLatin1Char('\''));
    V.chop(1);
    AMatcher = TTextMatcher::tmPRegEx;
    return V;
  }
  V.replace(QLatin1Char('_'), QLatin1Char(' '));
  const QString Insert = APlatformOne ? QStringLiteral("\\s((\\w{0,4})[-|\\s]{0,1}Klasse\\s?(.*?))?")
                                      : QStringLiteral(" ");
  AMatcher = TTextMatcher::tmModelLike;
  return ACarLabel + Insert + V + QLatin1Char('%');
}

namespace {

// A pattern that cannot be built does not throw here; the error is kept with the pattern.
// TestModel raises it only when it gets to that pattern, so an earlier pattern in the list can
// still match.
TModelPattern BuildModelPattern(const QString& APattern, TTextMatcher::TKind AKind) {
  TModelPattern M;
  M.Pattern = APattern;
  try {
    M.Matcher = std::make_shared<const TTextMatcher>(AKind == TTextMatcher::tmPRegEx ? TTextMatcher::PRegEx(APattern)
                                                                                     : TTextMatcher::ModelLike(APattern));
  } catch (...) {
    M.Error = std::current_exception();
  }
  return M;
}

// With scNone the label is itself the value to compare, and the lookup is not asked.
QString Convert(const ISearchesLookup& ALookup, const TFilterCheckDesc& ADesc, const QString& ALabel) {
  return ADesc.Conversion == scNone ? ALabel : ALookup.ToID(ADesc.Conversion, ALabel, ADesc.ConversionType);
}

}  // namespace

// ---------------------------------------------------------------------------
// Prepare steps, one per kind

namespace {

using TPrepareFn = void (*)(const TFilterCheckDesc&, const TSearchEntry&, const ISearchesLookup&, const TFilterFrame&,
                            TPreparedCheck&);

// Does nothing, because the test needs only the item and the marketplaces in the context. The
// function exists to fill its place in CPrepare.
void PrepareMarketplace(const TFilterCheckDesc&, const TSearchEntry&, const ISearchesLookup&, const TFilterFrame&,
                        TPreparedCheck&) {}

void PrepareTextCondition(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                          TPreparedCheck& P) {
  const QString T = D.Text(E);
  // For empty text Condition stays unset, and TestTextCondition dereferences it without asking. It
  // is Open that keeps the test from being reached.
  P.Open = T.isEmpty();
  if (!P.Open) P.Condition = std::make_shared<const TTextCondition>(TTextCondition::Prepare(T));
}

void PrepareCountry(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L, const TFilterFrame&,
                    TPreparedCheck& P) {
  const QString C = D.Text(E);
  P.Open = C.isEmpty() || C.toLower() == Beliebig();
  if (P.Open) return;
  // Several countries may be listed, separated by ";"; the item needs to match just one of them.
  for (const QString& Label : ExplodeLabels(C)) P.Ids.append(L.ToID(scCountry, Label, D.ConversionType));
}

void PreparePostalRadius(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L,
                         const TFilterFrame&, TPreparedCheck& P) {
  const QString Country = D.Text(E);
  // The radius applies only with both a radius and a postal code. Unless the table sets
  // RadiusAnyCountry, the country must also be empty or exactly "Deutschland"; with any other
  // country the check is open and does not restrict the search.
  P.Open = E.PostalRadius.isEmpty() || E.PostalCode.isEmpty() ||
           (!D.RadiusAnyCountry && !(Country.isEmpty() || Country == QLatin1String("Deutschland")));
  if (P.Open) return;
  // A radius whose ID is not a whole number becomes 0, which TestPostalRadius rejects for every
  // item.
  P.Number = Whole(L.ToID(scZipRadius, E.PostalRadius, D.ConversionType));
  P.Tolerance = RadiusTolerance(P.Number);
  P.Lat = E.Lat;
  P.Lon = E.Lon;
}

void PrepareOfferor(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                    TPreparedCheck& P) {
  P.Number = D.Enum(E);
  P.Open = P.Number == ofAll;
}

void PrepareToIDList(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L, const TFilterFrame&,
                     TPreparedCheck& P) {
  const QString T = D.Text(E);
  // Empty text is not an open label. It yields no IDs, and TestToIDList then rejects every item.
  P.Open = IsOpenLabel(T, D.Open);
  if (P.Open) return;
  for (const QString& Label : ExplodeLabels(T)) P.Ids.append(Convert(L, D, Label));
}

void PrepareMake(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                 TPreparedCheck& P) {
  const QString T = D.Text(E);
  // Compared exactly: "alle" or empty text is taken as the name of a make.
  P.Open = T == QLatin1String("Alle");
  if (P.Open) return;
  try {
    // The matcher is built once here and shared as a constant object, so copies of the prepared
    // check do not build it again.
    P.Make = std::make_shared<const TTextMatcher>(TTextMatcher::Like(T));
  } catch (...) {
    P.Error = std::current_exception();
  }
}

void PrepareModel(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L, const TFilterFrame&,
                  TPreparedCheck& P) {
  const QString Model = D.Text(E);
  P.Open = Model.isEmpty() || Model == QLatin1String("Alle");
  if (P.Open) return;
  // The sequential form takes the stored text as a single model, without splitting it at ";" or
  // asking the lookup.
  if (D.ModelForm == mfSequential) {
    P.Models.push_back(BuildModelPattern(SequentialModelPattern(E.CarLabel, Model), TTextMatcher::tmModelLike));
    return;
  }
  for (const QString& Label : ExplodeLabels(Model)) {
    const QString V = L.ModelToID(E.CarLabel, Label, D.ConversionType);
    TTextMatcher::TKind Kind = TTextMatcher::tmModelLike;
    const QString Other = CarModelPattern(E.CarLabel, V, false, Kind);
    P.Models.push_back(BuildModelPattern(Other, Kind));
    // Each label gets two patterns, since plain values are written differently for platform 1.
    // Wrapped values give the same text both times, and the entry already built is then reused.
    // Models and ModelsMain thus keep the same length and order.
    const QString Main = CarModelPattern(E.CarLabel, V, true, Kind);
    if (Main == Other)
      P.ModelsMain.push_back(P.Models.back());
    else
      P.ModelsMain.push_back(BuildModelPattern(Main, Kind));
  }
}

void PrepareRegistration(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&,
                         const TFilterFrame& F, TPreparedCheck& P) {
  const QString B = D.Text(E);
  P.Open = IsOpenLabel(B, D.Open);
  if (P.Open) return;
  // Chooses between comparing days and comparing years. "03/2015" and "01.03.2015" are date
  // bounds, while "2015", with four characters and no slash, is a year bound kept in Number.
  P.DateBound = B.contains(QLatin1Char('/')) || B.size() > 4;
  if (P.DateBound)
    P.Date = B.contains(QLatin1Char('/')) ? F.ReadDate(QStringLiteral("01/") + B, F.YoCF2, false)
                                          : F.ReadDate(B, F.YoCF, false);
  else
    P.Number = Whole(B);
}

// A bound that is empty, or that does not read as a whole number (itself or
// through its label table), is no bound: reading it as 0 would make an upper
// bound reject every ad with a price or mileage, without a word. Searches of
// older versions stored an emptied field as the empty text.
void PrepareRange(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L, const TFilterFrame&,
                  TPreparedCheck& P) {
  const QString B = D.Text(E);
  // The trimmed test also catches a bound made of blanks only, which IsOpenLabel does not
  // recognise.
  P.Open = IsOpenLabel(B, D.Open) || B.trimmed().isEmpty();
  if (P.Open) return;
  P.Open = !TryStrToWhole(Convert(L, D, B), P.Number);
}

void PrepareUsageState(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                       TPreparedCheck& P) {
  P.Number = D.Enum(E);
  P.Open = P.Number == ccShow;
}

void PrepareGear(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L, const TFilterFrame&,
                 TPreparedCheck& P) {
  const QString G = D.Text(E);
  P.Open = IsOpenLabel(G, D.Open);
  if (!P.Open) P.Value = L.ToID(scGear, G, D.ConversionType);
}

void PrepareClimatisation(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup& L,
                          const TFilterFrame&, TPreparedCheck& P) {
  const QString C = D.Text(E);
  P.Open = C.toLower() == Beliebig();
  if (P.Open) return;
  P.Number = Whole(L.ToID(scClimatisation, C, D.ConversionType));
  // Only 1 to 3 are values the test knows; any other, including 0 for an unreadable ID, leaves the
  // check open instead of rejecting every item.
  P.Open = P.Number < 1 || P.Number > 3;
}

void PrepareAxes(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                 TPreparedCheck& P) {
  P.Value = D.Text(E);
  P.Open = P.Value.toLower() == Beliebig();
}

void PrepareFlag(const TFilterCheckDesc& D, const TSearchEntry& E, const ISearchesLookup&, const TFilterFrame&,
                 TPreparedCheck& P) {
  P.Open = !D.Flag(E);
}

// Indexed by the numeric value of TFilterCheckKind, so the entries must stand in the order of that
// enum.
constexpr TPrepareFn CPrepare[] = {
    PrepareMarketplace, PrepareTextCondition, PrepareCountry, PreparePostalRadius, PrepareOfferor,
    PrepareToIDList,    PrepareMake,          PrepareModel,   PrepareRegistration, PrepareRange,
    PrepareUsageState,  PrepareGear,          PrepareClimatisation, PrepareAxes,   PrepareFlag,
};
// Guards the number of entries only, with ckFlag as the last kind. Two swapped entries would still
// compile, so a new kind needs its place in both CPrepare and CTest.
static_assert(std::size(CPrepare) == static_cast<std::size_t>(ckFlag) + 1);

// ---------------------------------------------------------------------------
// Test steps, one per kind

using TTestFn = bool (*)(const TFilterCheckDesc&, const TPreparedCheck&, const TItemReader&, const TFilterContext&);

bool TestMarketplace(const TFilterCheckDesc& D, const TPreparedCheck&, const TItemReader& I, const TFilterContext& C) {
  // An item without a usable code is looked up as -1.
  const int Code = MarketplaceFromCode(I.Whole(D.ItemKey, -1));
  return C.Marketplaces.Contains(Code);
}

bool TestTextCondition(const TFilterCheckDesc&, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  return P.Condition->Eval(I);
}

bool TestCountry(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  if (P.Ids.isEmpty()) return false;
  const QString Code = ItemText(I, D.ItemKey);
  for (const QString& Id : P.Ids) {
    if (Code == Id) return true;
    // Items may carry the short code "D" for Germany, so a search for "DE" accepts both. The
    // reverse does not hold: an ID of "D" does not match an item with "DE".
    if (Id == QLatin1String("DE") && Code == QLatin1String("D")) return true;
  }
  return false;
}

bool TestPostalRadius(const TFilterCheckDesc&, const TPreparedCheck& P, const TItemReader& I,
                      const TFilterContext& C) {
  if (P.Number == 0) return false;
  const double ItemLat = StrToFloatSepDef(ItemText(I, "lat"), C.Frame.NumberFS.DecimalSeparator);
  const double ItemLon = StrToFloatSepDef(ItemText(I, "lon"), C.Frame.NumberFS.DecimalSeparator);
  // Any single coordinate of 0 counts as unknown and fails the check. This also keeps CalcDistance
  // from returning its 0 for an unknown point, which would look like a perfect hit.
  if (ItemLat == 0 || ItemLon == 0 || P.Lat == 0 || P.Lon == 0) return false;
  const int32_t Distance = CalcDistance(P.Lat, ItemLat, P.Lon, ItemLon);
  // The limit itself is excluded: a radius of 50 has a tolerance of 5, so a distance of 54 passes
  // and 55 does not. The sum is made in 64 bits so that a huge radius cannot overflow.
  return qint64(Distance) < qint64(P.Number) + P.Tolerance;
}

bool TestOfferor(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  const QString O = ItemText(I, D.ItemKey);
  return P.Number == ofPrivate ? O == QLatin1String("1") : O == QLatin1String("2");
}

bool TestToIDList(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  if (P.Ids.isEmpty()) return false;
  return P.Ids.contains(ItemText(I, D.ItemKey));
}

bool TestMake(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext& C) {
  if (P.Error) std::rethrow_exception(P.Error);
  // When the context carries make results, the slot picks the finished answer and no matching is
  // done. The results must therefore belong to the same item, and the slot to the same list. A
  // negative slot means there is no such result.
  if (C.MakeResults && P.MakeSlot >= 0) return (*C.MakeResults)[size_t(P.MakeSlot)] != 0;
  return P.Make->Matches(ItemText(I, D.ItemKey));
}

bool TestModel(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  const std::vector<TModelPattern>* Patterns = &P.Models;
  // Only the car form has a second list; for the sequential form ModelsMain is empty and must not
  // be used.
  if (D.ModelForm == mfCar && I.Whole("platform", 0) == 1) Patterns = &P.ModelsMain;
  const QString Label = ItemText(I, D.ItemKey);
  for (const TModelPattern& M : *Patterns) {
    if constexpr (CLogSearchPatterns) CodeSite.Send(QStringLiteral("SearchStr: ") + M.Pattern);
    // Raised inside the loop on purpose: patterns before the broken one have had their chance to
    // match.
    if (M.Error) std::rethrow_exception(M.Error);
    if (M.Matcher->Matches(Label)) return true;
  }
  return false;
}

bool TestRegistration(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I,
                      const TFilterContext& C) {
  const QString Item = ItemText(I, D.ItemKey);
  if (P.DateBound) {
    if (Item == QLatin1String("01/0001")) return false;
    // Item dates come as month and year, so "03/2015" becomes "01/03/2015". Empty or malformed
    // text ends as the 1890 default and is refused on the next line.
    const TDateTime ItemDate = C.Frame.ReadDate(QStringLiteral("01/") + Item, C.Frame.YoCF2, true);
    if (TFilterFrame::IsUnreadable(P.Date) || TFilterFrame::IsUnreadable(ItemDate)) return false;
    // The time of day is cut off, so an item on the day of the bound passes both as lower and as
    // upper bound.
    const TDateTime ItemDay = DateOf(ItemDate), BoundDay = DateOf(P.Date);
    return D.Bound == bsLower ? ItemDay >= BoundDay : ItemDay <= BoundDay;
  }
  // Skips the month and the slash: "03/2015" gives "2015". Text of three characters or fewer gives
  // an empty year and is refused.
  const QString Year = Item.mid(3, 7);
  if (Year.isEmpty() || Year == QLatin1String("0001") || Year == QLatin1String("1900")) return false;
  const int Y = Whole(Year);
  return D.Bound == bsLower ? Y >= P.Number : Y <= P.Number;
}

bool TestRange(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  // An item without a usable value counts as 0. It passes an upper bound of 0 or more but fails
  // any lower bound above 0.
  const int V = I.Whole(D.ItemKey, 0);
  return D.Bound == bsLower ? V >= P.Number : V <= P.Number;
}

bool TestUsageState(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  const bool Crash = ItemText(I, D.ItemKey) == QLatin1String("3");
  return P.Number == ccDontShow ? !Crash : Crash;
}

bool TestGear(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  return ItemText(I, D.ItemKey) == P.Value;
}

bool TestClimatisation(const TFilterCheckDesc&, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  // Value 1 accepts any kind of air conditioning, so every text but "0" passes, even an empty one.
  // Values 2 and 3 need exactly that number in "ctype".
  if (P.Number == 1) return ItemText(I, "hasaircondition") != QLatin1String("0");
  return I.Whole("ctype", 0) == P.Number;
}

bool TestAxes(const TFilterCheckDesc& D, const TPreparedCheck& P, const TItemReader& I, const TFilterContext&) {
  const QString A = ItemText(I, D.ItemKey);
  if (P.Value == QLatin1String("1") || P.Value == QLatin1String("2") || P.Value == QLatin1String("3"))
    return A == P.Value;
  // Every label other than 1, 2 or 3 asks for more than three axes. Item text that is not a number
  // counts as 0 and fails.
  return Whole(A) > 3;
}

bool TestFlag(const TFilterCheckDesc& D, const TPreparedCheck&, const TItemReader& I, const TFilterContext&) {
  // Only a plain "0" means that the feature is absent; empty text passes.
  return ItemText(I, D.ItemKey) != QLatin1String("0");
}

// Must keep the same order as CPrepare, since both are indexed by the same kind.
constexpr TTestFn CTest[] = {
    TestMarketplace,  TestTextCondition, TestCountry, TestPostalRadius, TestOfferor,
    TestToIDList,     TestMake,          TestModel,   TestRegistration, TestRange,
    TestUsageState,   TestGear,          TestClimatisation, TestAxes,   TestFlag,
};
static_assert(std::size(CTest) == static_cast<std::size_t>(ckFlag) + 1);

}  // namespace

// Does not let an exception from a prepare step escape. It is stored, and Open is cleared because
// the step may have set it before failing; otherwise TestCheck would pass the check and the error
// would be lost.
TPreparedCheck PrepareCheck(const TFilterCheckDesc& ADesc, const TSearchEntry& AEntry, const ISearchesLookup& ALookup,
                            const TFilterFrame& AFrame) {
  TPreparedCheck P;
  try {
    CPrepare[static_cast<std::size_t>(ADesc.Kind)](ADesc, AEntry, ALookup, AFrame, P);
  } catch (...) {
    P.Open = false;
    P.Error = std::current_exception();
  }
  return P;
}

bool TestCheck(const TFilterCheckDesc& ADesc, const TPreparedCheck& APrepared, const TItemReader& AItem,
               const TFilterContext& AContext) {
  // An open check passes before anything else is looked at, so the test functions can rely on a
  // condition that really restricts the search.
  if (APrepared.Open) return true;
  if (APrepared.Error) std::rethrow_exception(APrepared.Error);
  return CTest[static_cast<std::size_t>(ADesc.Kind)](ADesc, APrepared, AItem, AContext);
}

// Prepares each check only when its turn comes. After the first failure the remaining labels are
// not converted, and errors hidden in later checks do not surface. The order of the table thus
// decides both the cost and which errors are seen.
bool CheckSearch(TFilterTable ATable, const TSearchEntry& AEntry, const TItemReader& AItem,
                 const ISearchesLookup& ALookup, const TFilterContext& AContext) {
  for (const TFilterCheckDesc& Desc : ATable) {
    const TPreparedCheck P = PrepareCheck(Desc, AEntry, ALookup, AContext.Frame);
    if (!TestCheck(Desc, P, AItem, AContext)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loop forms

namespace {

// A broken search fails the same way for every item of every reply: its
// error is written once a minute at most, with the number of repeats that
// were left out, so the log shows it without being flooded.
void LogFilterError() {
  static TLogThrottle Throttle;
  const QString Text = CodeSiteDescribeCurrentException();
  int LeftOut = 0;
  if (!Throttle.Admit(Text, LeftOut)) return;
  CodeSite.SendError(QStringLiteral("A search could not be checked: ") + Text +
                     (LeftOut > 0 ? QStringLiteral(" (%1 repeats not written)").arg(LeftOut) : QString()));
}

}  // namespace

// Must be called from within a catch block, because the text is taken from the exception being
// handled.
void LogFilterCheckError() {
  LogFilterError();
}

bool RunGuarded(const std::function<bool()>& ACheck) {
  return RunGuardedInline(ACheck);
}

bool CheckSearchGuarded(TFilterTable ATable, const TSearchEntry& AEntry, const TItemReader& AItem,
                        const ISearchesLookup& ALookup, const TFilterContext& AContext) {
  return RunGuarded([&] { return CheckSearch(ATable, AEntry, AItem, ALookup, AContext); });
}

// Goes through all entries even after a match. AOutputs is written only on a match, so it keeps
// the caller's values when the result is false. The entries must not be null.
bool ValidWithFilterSequential(TFilterTable ATable, const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                               std::span<const TSearchEntry* const> AEntries, const ISearchesLookup& ALookup,
                               TFilterOutputs& AOutputs) {
  if (AEntries.empty()) return false;
  const TFilterFrame Frame = TFilterFrame::Prepare();
  const TFilterContext Context{Frame, AMarketplaces};
  bool Result = false;
  for (const TSearchEntry* Entry : AEntries) {
    if (CheckSearchGuarded(ATable, *Entry, AItem, ALookup, Context)) {
      Result = true;
      SetFilterOutputs(*Entry, AOutputs);
    }
  }
  return Result;
}

namespace {

// Called with the index before each check of a parallel loop, possibly from several threads at
// once, so a hook must cope with that.
std::atomic<TFilterIndexHook> GIndexHook{nullptr};

// Helpers a parallel loop may take from the pool (0: the calling thread alone).
std::atomic<int> GHelpers{-1};

QThreadPool& FilterPool() {
  // Created on first use and kept for the life of the process; its size
  // comes from VARNOK_FILTER_THREADS when that holds a whole number >= 0.
  static QThreadPool* Pool = [] {
    auto* P = new QThreadPool();
    const int Helpers = FilterPoolSizeFromText(qEnvironmentVariable("VARNOK_FILTER_THREADS"), QThread::idealThreadCount());
    int Unset = -1;
    // Takes the size from the environment only while GHelpers still holds -1, its mark for "not
    // set yet".
    GHelpers.compare_exchange_strong(Unset, Helpers);
    // The pool keeps at least one thread even with 0 helpers. With 0 it is RunParallelLoop that
    // hands out no tasks.
    P->setMaxThreadCount(std::max(1, GHelpers.load()));
    return P;
  }();
  return *Pool;
}

// Indexes are handed out in runs of this length, to touch the shared counter less often: 25
// entries make the runs 0-9, 10-19 and 20-24.
constexpr int CRunLength = 10;

// State of one parallel loop, shared with the pool's tasks. A task that
// starts after every run has been taken finds nothing to do and never
// touches the caller's data.
struct TLoopState {
  int Count = 0;
  int Runs = 0;
  std::atomic<int> NextRun{0};
  std::atomic<int> Found{-1};
  std::mutex Lock;
  std::condition_variable Done;
  int RunsDone = 0;  // under Lock
  std::function<void(int)> CheckIndex;

  // Takes runs until none is left; true when this call finished the last one.
  void Work() {
    while (true) {
      const int Run = NextRun.fetch_add(1, std::memory_order_relaxed);
      if (Run >= Runs) return;
      const int First = Run * CRunLength;
      const int Last = std::min(Count, First + CRunLength);
      for (int I = First; I < Last; ++I) {
        const int F = Found.load(std::memory_order_acquire);
        // Only indexes above a known match are skipped, so the lowest match cannot be missed. With
        // Found at 12, a thread at index 4 goes on and may still lower it, while the run starting
        // at 20 stops at once.
        if (F >= 0 && F < I) break;  // a lower index has matched
        CheckIndex(I);
      }
      std::lock_guard<std::mutex> Guard(Lock);
      // A run that was cut short counts as well; otherwise RunsDone would not reach Runs and the
      // caller would wait forever.
      if (++RunsDone == Runs) Done.notify_all();
    }
  }

  // Keeps the smallest index when several threads report matches. A failed exchange reloads
  // Current, so the comparison is repeated against the newer value and a lower index is never
  // overwritten by a higher one.
  void Record(int AIndex) {
    int Current = Found.load(std::memory_order_acquire);
    while ((Current < 0 || AIndex < Current) &&
           !Found.compare_exchange_weak(Current, AIndex, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
  }
};

}  // namespace

// "4" and " 4 " give 4, and "0" is a valid choice meaning no helpers. Empty, negative or
// non-numeric text gives the default, raised to 0 if negative.
int FilterPoolSizeFromText(const QString& AText, int ADefault) {
  bool Ok = false;
  const int N = AText.trimmed().toInt(&Ok);
  return Ok && N >= 0 ? N : std::max(0, ADefault);
}

void SetFilterPoolSize(int AThreads) {
  // Creates the pool first, so that its start-up size is settled before the new one replaces it.
  QThreadPool& Pool = FilterPool();
  GHelpers.store(std::max(0, AThreads));
  Pool.setMaxThreadCount(std::max(1, AThreads));
}

int FilterPoolSize() {
  // Called for its side effect: before the pool exists, GHelpers would still be -1.
  FilterPool();
  return GHelpers.load();
}

void SetFilterIndexHook(TFilterIndexHook AHook) {
  GIndexHook.store(AHook);
}

// Returns the lowest index for which ACheck is true, or -1. ACheck runs on several threads at once
// and must deal with its own exceptions, because a run left by one is not counted as done. A
// negative AMaxHelpers sets no extra limit.
int RunParallelLoop(int ACount, const std::function<bool(int)>& ACheck, int AMaxHelpers) {
  if (ACount <= 0) return -1;
  auto State = std::make_shared<TLoopState>();
  State->Count = ACount;
  State->Runs = (State->Count + CRunLength - 1) / CRunLength;
  // The function stored in the state holds a plain pointer to it; a shared one would make the
  // state own itself and never be freed.
  TLoopState* S = State.get();
  State->CheckIndex = [&ACheck, S](int AIndex) {
    if (TFilterIndexHook Hook = GIndexHook.load()) Hook(AIndex);
    if (ACheck(AIndex)) S->Record(AIndex);
  };

  // Helpers from the pool; the calling thread takes runs as well, so the loop
  // ends even when the pool is busy.
  FilterPool();
  // The calling thread works too, so one helper fewer than there are runs is enough: 35 entries
  // make 4 runs and at most 3 helpers, and up to 10 entries use none.
  int Helpers = std::min(State->Runs - 1, GHelpers.load());
  if (AMaxHelpers >= 0) Helpers = std::min(Helpers, AMaxHelpers);
  for (int I = 0; I < Helpers; ++I) {
    // Each task holds its own share of the state, since it may start only after this function has
    // returned.
    std::shared_ptr<TLoopState> Keep = State;
    FilterPool().start([Keep] { Keep->Work(); });
  }
  State->Work();
  {
    std::unique_lock<std::mutex> Guard(State->Lock);
    // Waits for runs that helpers have taken but not finished. ACheck belongs to the caller and is
    // held by reference, so returning earlier would leave them with a dangling one.
    State->Done.wait(Guard, [S] { return S->RunsDone == S->Runs; });
  }
  return State->Found.load();
}

// Here the first match in list order gives the outputs, whereas ValidWithFilterSequential takes
// the last: with matches at 2 and 5 this one reports 2. Without a match AOutputs stays as it was.
bool ValidWithFilterParallel(TFilterTable ATable, const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                             std::span<const TSearchEntry* const> AEntries, const ISearchesLookup& ALookup,
                             TFilterOutputs& AOutputs) {
  if (AEntries.empty()) return false;
  const TFilterFrame Frame = TFilterFrame::Prepare();
  const TFilterContext Context{Frame, AMarketplaces};
  const int Found = RunParallelLoop(int(AEntries.size()), [&](int AIndex) {
    // Each check has its own guard, as exceptions should not reach the loop's threads. The
    // captured references stay valid because RunParallelLoop returns only after every run is done.
    return CheckSearchGuarded(ATable, *AEntries[size_t(AIndex)], AItem, ALookup, Context);
  });
  if (Found < 0) return false;
  SetFilterOutputs(*AEntries[size_t(Found)], AOutputs);
  return true;
}
