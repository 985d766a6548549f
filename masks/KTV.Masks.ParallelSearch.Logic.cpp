/*
 * Turns the plain values of the parallel-search form into a car search and back, and checks them
 * before a search starts. Two tables of member-pointer pairs, one for the range texts and one for
 * the check boxes, drive both ToSearchEntry and LoadSearchEntry, so a field listed there travels
 * both ways. Building does not validate: a caller that wants checked input runs CheckInput first.
 * Loading expects filled choice lists, since stored values are matched against their entries.
 */
#include "masks/KTV.Masks.ParallelSearch.Logic.h"

#include "masks/KTV.App.Messages.h"
#include "storage/KTV.Database.Base.h"

#include <array>

namespace {

using I = TParallelSearchInput;
using E = TKFZSearchEntry;

// The offeror list shows "any, dealer, private"; the enumeration's order is
// "any, private, dealer": positions map by this table only.
constexpr std::array<TOfferors, 3> OfferorByPosition = {ofAll, ofDealer, ofPrivate};

// Reverse lookup in the table: ofDealer gives 1, ofPrivate gives 2. A value the table lacks falls
// back to 0, the "any" position.
int OfferorPosition(TOfferors AValue) {
  for (int P = 0; P < int(OfferorByPosition.size()); ++P)
    if (OfferorByPosition[size_t(P)] == AValue) return P;
  return 0;
}

// The range checks in their order, each with the label of its message; the
// first registration (no text bounds) compares the month fields.
const struct {
  // Member pointers name the two bounds, so one loop can check several pairs of the same input.
  // Row order decides which message appears when several ranges are wrong: kilometres come before
  // price, then first registration, then power.
  QString I::*From;
  QString I::*To;
  int LabelMessage;
} RangeChecks[] = {
    {&I::KilometerFrom, &I::KilometerTo, KTVMsg::MaskRangeKilometer},
    {&I::CostsFrom, &I::CostsTo, KTVMsg::MaskRangePrice},
    {nullptr, nullptr, KTVMsg::MaskRangeFirstRegistration},
    {&I::PowerFrom, &I::PowerTo, KTVMsg::MaskRangePower},
};

bool RangeWrong(const I& AInput, QString I::*AFrom, QString I::*ATo) {
  // The null case has to be handled before the member pointers are applied below, as applying a
  // null one is undefined. Equal months count as wrong: March to March of one year is refused,
  // while a month whose box is off leaves the range open.
  if (AFrom == nullptr) {
    // The month fields compare whole months: two dates of one month are one.
    return AInput.YearFrom.Checked && AInput.YearTo.Checked &&
           TDMMasks::MonthNotBefore(AInput.YearFrom.Date, AInput.YearTo.Date);
  }
  const QString& From = AInput.*AFrom;
  const QString& To = AInput.*ATo;
  // Open bounds are sorted out first, so HasLogicalErrors is asked only when both sides hold
  // something other than the any text; "beliebig" to 5000 passes without it.
  return From != TDMMasks::AnyText() && To != TDMMasks::AnyText() && TDMMasks::HasLogicalErrors(From, To);
}

// The six range texts and where a search keeps them.
const struct {
  QString I::*Input;
  QString E::*Search;
} RangeFields[] = {
    {&I::CostsFrom, &E::CostsFrom},         {&I::CostsTo, &E::CostsTo}, {&I::KilometerFrom, &E::KilometerFrom},
    {&I::KilometerTo, &E::KilometerTo}, {&I::PowerFrom, &E::PowerFrom}, {&I::PowerTo, &E::PowerTo},
};

}  // namespace

// The checked state decides, not the display text. CheckInput and ToSearchEntry both take the
// empty result as the sign that no model is chosen.
QString TParallelSearchInput::ModelText() const {
  return Models.CheckedTexts().isEmpty() ? QString() : Models.DisplayText();
}

// A new check box needs a bool in the input, one in the search and a row here; loading and
// building then pick it up through their loops. The metallic row is hidden but still copied both
// ways, so a loaded search that has the flag set yields it again when built.
const std::vector<TParallelSearchFlag>& ParallelSearchFlags() {
  static const std::vector<TParallelSearchFlag> Flags = {
      {"pchkMwSt", u"MwSt. ausweisbar", false, false, &I::MwSt, &E::IsMwSt},
      {"pchkVB", u"Verhandlungsbasis", false, false, &I::VB, &E::IsVB},
      {"pchkIsMetallic", u"metallic", false, true, &I::Metallic, &E::IsMetallic},
      {"pchkESP", u"ESP", true, false, &I::ESP, &E::HasESP},
      {"pchkATD", u"WFS", true, false, &I::ATD, &E::HasATD},
      {"pchkCentralLocking", u"ZV", true, false, &I::CentralLocking, &E::HasCentralLocking},
      {"pchkAirCondition", u"Klima", true, false, &I::AirCondition, &E::HasAirCondition},
      {"pchkSeatHeating", u"Sitzheizung", true, false, &I::SeatHeating, &E::HasSeatHeating},
      {"pchkAluminiumWheels", u"Alufelgen", true, false, &I::AluminiumWheels, &E::HasAluminiumWheels},
      {"pchkSunroof", u"Schiebedach", true, false, &I::Sunroof, &E::HasSunroof},
      {"pchkSpeedControl", u"Tempomat", true, false, &I::SpeedControl, &E::HasSpeedControl},
      {"pchkXenon", u"Xenon", true, false, &I::Xenon, &E::HasXenon},
      {"pchkLeather", u"Leder", true, false, &I::Leather, &E::HasLeather},
      {"pchkABS", u"ABS", true, false, &I::ABS, &E::HasABS},
      {"pchkHitch", u"AHK", true, false, &I::Hitch, &E::HasHitch},
      {"pchkNavigation", u"Navi", true, false, &I::Navigation, &E::HasNavigation},
      {"pchkParkAssistance", u"Einparkhilfe", true, false, &I::ParkAssistance, &E::HasParkAssistance},
      {"pchkParticleFilter", u"Partikelfilter", true, false, &I::ParticleFilter, &E::HasParticleFilter},
      {"pchkNewCar", u"Neuwagen", true, false, &I::NewCar, &E::IsNewCar},
      {"pchkAllWheel", u"Allrad", true, false, &I::AllWheel, &E::HasAllWheel},
      {"pchkHA", u"Behindertengerecht", true, false, &I::HA, &E::IsHA},
      {"pchkSportPackage", u"Sportpaket", true, false, &I::SportPackage, &E::HasSportPackage},
  };
  return Flags;
}

// The text itself, not its position, goes into DaysOld, so the first entry has to stay equal to
// that member's default.
const QStringList& ParallelSearchAgeTexts() {
  static const QStringList Texts = {QStringLiteral("beliebig"),      QStringLiteral("seit 1 Tag"),
                                    QStringLiteral("seit 2 Tagen"),  QStringLiteral("seit 3 Tagen"),
                                    QStringLiteral("seit 7 Tagen"),  QStringLiteral("seit 14 Tagen"),
                                    QStringLiteral("seit 30 Tagen")};
  return Texts;
}

// Entry positions have to match ParallelOrderPrice (0) and ParallelOrderDate (1); swapping the
// texts alone would make a selected position mean the other order.
const QStringList& ParallelSearchOrderTexts() {
  static const QStringList Texts = {QStringLiteral("Preis"), QStringLiteral("Datum")};
  return Texts;
}

std::optional<TMaskMessage> CheckInput(const TParallelSearchInput& AInput, const IMessageTexts& ATexts) {
  // "Alle" searches every make, and then needs no model.
  if (!((!AInput.Make.isEmpty() && !AInput.ModelText().isEmpty()) || AInput.Make == u"Alle"))
    return TMaskMessage{KTVMsg::MaskMakeModelMissing, ATexts.GetMSG(KTVMsg::MaskMakeModelMissing)};

  const QString Any = TDMMasks::AnyText();
  // Only the any text counts as an open radius: an empty Radius differs from it and is refused
  // when there is no postal code.
  if (AInput.Radius != Any && AInput.PostalCode.isEmpty())
    return TMaskMessage{KTVMsg::MaskRadiusWithoutZip, ATexts.GetMSG(KTVMsg::MaskRadiusWithoutZip)};
  if (AInput.Radius == Any && !AInput.PostalCode.isEmpty())
    return TMaskMessage{KTVMsg::MaskZipWithoutRadius, ATexts.GetMSG(KTVMsg::MaskZipWithoutRadius)};

  for (const auto& R : RangeChecks)
    if (RangeWrong(AInput, R.From, R.To))
      return TMaskMessage{KTVMsg::MaskRangeError, TDMMasks::RangeMessage(ATexts.GetMSG(KTVMsg::MaskRangeError),
                                                                         ATexts.GetMSG(R.LabelMessage))};
  return std::nullopt;
}

std::unique_ptr<TKFZSearchEntry> ToSearchEntry(const TParallelSearchInput& AInput) {
  auto S = std::make_unique<TKFZSearchEntry>();
  S->CarLabel = AInput.Make;
  S->Model = AInput.ModelText().isEmpty() ? QString() : AInput.Models.StoredText();
  S->Build = AInput.Build.StoredText();
  S->Fuel = AInput.Fuel.StoredText();
  S->Color = AInput.Color.StoredText();
  S->Country = AInput.Country.StoredText();
  for (const auto& R : RangeFields) (*S).*R.Search = AInput.*R.Input;
  S->ConstructionYearFrom = TDMMasks::MonthToStored(AInput.YearFrom.Date, AInput.YearFrom.Checked);
  S->ConstructionYearTo = TDMMasks::MonthToStored(AInput.YearTo.Date, AInput.YearTo.Checked);
  // A position outside the table, such as the -1 of a combo box without a selection, leaves the
  // offeror a new search starts with. Position 1 stores ofDealer by lookup; a cast would pick the
  // wrong enumerator.
  if (AInput.OfferorPosition >= 0 && AInput.OfferorPosition < int(OfferorByPosition.size()))
    S->Offeror = OfferorByPosition[size_t(AInput.OfferorPosition)];
  // Position and ordinal agree here, so a cast within limits is enough. An enumerator added after
  // ccOnlyShow would be ignored until this limit moves too.
  if (AInput.CrashCarsPosition >= 0 && AInput.CrashCarsPosition <= int(ccOnlyShow))
    S->CrashCars = TCrashCars(AInput.CrashCarsPosition);
  S->Gear = AInput.Gear;
  S->PostalRadius = AInput.Radius;
  S->DaysOld = AInput.DaysOld;
  S->EmissionClass = AInput.EmissionClass;
  for (const TParallelSearchFlag& F : ParallelSearchFlags()) (*S).*F.Search = AInput.*F.Input;
  S->TextSearch = AInput.TextSearch;
  S->PostalCode = AInput.PostalCode;
  S->IsActive = true;
  return S;
}

QString CloseParallelList(TMaskChoiceList& AList, bool ACountry) {
  return AList.Close(ACountry ? 1 : 0);
}

void LoadParallelModels(const QString& AStored, TMaskChoiceList& AModels) {
  AModels.LoadStored(AStored);
  // This has to come before Close, which gets no fallback index here and so would leave a list
  // without a match empty.
  if (AModels.CheckedTexts().isEmpty()) AModels.SetChecked(0, true);
  AModels.Close(std::nullopt);
}

void LoadSearchEntry(const TKFZSearchEntry& ASearch, TParallelSearchInput& AInput, const QDate& AToday) {
  AInput.Make = ASearch.CarLabel;
  LoadParallelModels(ASearch.Model, AInput.Models);
  const struct {
    TMaskChoiceList I::*List;
    const QString& Stored;
    bool Country;
  } Lists[] = {
      {&I::Build, ASearch.Build, false},
      {&I::Fuel, ASearch.Fuel, false},
      {&I::Color, ASearch.Color, false},
      {&I::Country, ASearch.Country, true},
  };
  for (const auto& L : Lists) {
    (AInput.*L.List).LoadStored(L.Stored);
    // Closing settles the list after loading: a fuel list with nothing checked ends with entry 0,
    // a country list with entry 1. Only this effect matters here, so the returned text is dropped.
    CloseParallelList(AInput.*L.List, L.Country);
  }
  for (const auto& R : RangeFields) AInput.*R.Input = ASearch.*R.Search;
  AInput.YearFrom = TDMMasks::StoredToMonth(ASearch.ConstructionYearFrom, AToday);
  AInput.YearTo = TDMMasks::StoredToMonth(ASearch.ConstructionYearTo, AToday);
  AInput.OfferorPosition = OfferorPosition(ASearch.Offeror);
  AInput.CrashCarsPosition = int(ASearch.CrashCars);
  AInput.Gear = ASearch.Gear;
  AInput.Radius = ASearch.PostalRadius;
  // DaysOld is not read back although ToSearchEntry writes it, so loading a search and building it
  // again carries the age already in AInput, not the one in ASearch.
  AInput.EmissionClass = ASearch.EmissionClass;
  for (const TParallelSearchFlag& F : ParallelSearchFlags()) AInput.*F.Input = ASearch.*F.Search;
  AInput.TextSearch = ASearch.TextSearch;
  AInput.PostalCode = ASearch.PostalCode;
}
