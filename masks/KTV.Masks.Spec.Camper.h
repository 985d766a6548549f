#pragma once

// The caravan's search mask (TCamperSearchEntry, seCamper) as a descriptor.
// The motorcycle's mask is the caravan's with other rows added: the rows
// and checks both share are built here for any search class that has the
// caravan's members.

#include "core/KTV.Defines.Searches.Camper.h"
#include "masks/KTV.Masks.Spec.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

template <>
const TMaskSpec* DescribedMaskSpec<TCamperSearchEntry>();

namespace CaravanMask {

// The general data of the caravan's mask for search class E, top to bottom
// and left to right.
template <class E>
std::vector<TMaskField> GeneralRows() {
  using S = TMaskSpecT<E>;
  const auto G = mgGeneral;
  return {
      {mfName, fkText, QStringLiteral("Interner Name"), G, mvNone, {}},
      {mfMake, fkMake, QStringLiteral("Marke*"), G, mvCarlabels, S::Bind(&E::CarLabel)},
      {mfModel, fkText, QStringLiteral("Model*"), G, mvNone, S::Bind(&E::Model)},
      {mfYearFrom, fkMonth, QStringLiteral("EZ von"), G, mvNone, S::Bind(&E::ConstructionYearFrom)},
      {mfYearTo, fkMonth, QStringLiteral("EZ bis"), G, mvNone, S::Bind(&E::ConstructionYearTo)},
      {mfKilometerFrom, fkRange, QStringLiteral("Kilometer von"), G, mvKilometerFrom, S::Bind(&E::KilometerFrom)},
      {mfKilometerTo, fkRange, QStringLiteral("Kilometer bis"), G, mvKilometerTo, S::Bind(&E::KilometerTo)},
      {mfCategory, fkMulti, QStringLiteral("Kategorie"), G, mvCategories, S::Bind(&E::Category)},
      {mfFuel, fkMulti, QStringLiteral("Kraftstoff"), G, mvFuel, S::Bind(&E::Fuel)},
      {mfColor, fkMulti, QStringLiteral("Farbe"), G, mvColors, S::Bind(&E::Color)},
      // Never shown and never read: the search is saved without the wish.
      {mfMetallic, fkFlag, QStringLiteral("metallic"), G, mvNone, S::Bind(&E::IsMetallic), 0, true},
      {mfPowerFrom, fkPower, QStringLiteral("Leistung von"), G, mvPowerFrom, S::Bind(&E::PowerFrom)},
      {mfPowerTo, fkPower, QStringLiteral("Leistung bis"), G, mvPowerTo, S::Bind(&E::PowerTo)},
      {mfCostsFrom, fkRange, QStringLiteral("Preis von"), G, mvCostsFrom, S::Bind(&E::CostsFrom)},
      {mfCostsTo, fkRange, QStringLiteral("Preis bis"), G, mvCostsTo, S::Bind(&E::CostsTo)},
      {mfMwSt, fkFlag, QStringLiteral("MwSt. ausweisbar"), G, mvNone, S::Bind(&E::IsMwSt)},
      {mfVB, fkFlag, QStringLiteral("Verhandlungsbasis"), G, mvNone, S::Bind(&E::IsVB)},
      {mfOfferor, fkOfferor, QStringLiteral("Anbieter"), G, mvOfferor, S::Bind(&E::Offeror)},
      {mfCrashCars, fkCrashCars, QStringLiteral("Unfallfahrzeug"), G, mvCrashCars, S::Bind(&E::CrashCars)},
  };
}

// "Sonstiges": free text, countries (a New form falls back on entry 1),
// radius and postal code, highlighting and the notifications.
template <class E>
std::vector<TMaskField> MiscRows() {
  using S = TMaskSpecT<E>;
  const auto M = mgMisc;
  return {
      {mfTextSearch, fkTextSearch, QStringLiteral("Volltextsuche"), M, mvNone, S::Bind(&E::TextSearch)},
      {mfCountry, fkMulti, QStringLiteral("Land"), M, mvCountries, S::Bind(&E::Country), 1},
      {mfRadius, fkSingle, QStringLiteral("Umkreis in"), M, mvPostalRadius, S::Bind(&E::PostalRadius)},
      {mfPostalCode, fkText, QStringLiteral("um"), M, mvNone, S::Bind(&E::PostalCode)},
      {mfHighlight, fkFlag, QStringLiteral("Fahrzeuge farblich hervorheben"), M, mvNone, S::Bind(&E::HighlightVehicles)},
      {mfHighlightColor, fkColor, QString(), M, mvNone, S::Bind(&E::HighlightColor)},
      {mfDirectCall, fkFlag, QStringLiteral("Direkt Anrufen"), M, mvNone, S::Bind(&E::DoDirectCall)},
      {mfEmailNotify, fkFlag, QStringLiteral("E-Mail Benachrichtigung"), M, mvNone, S::Bind(&E::DoEmailNotify)},
      {mfAppNotify, fkFlag, QStringLiteral("App Benachrichtigung"), M, mvNone, S::Bind(&E::DoAppNotify)},
  };
}

// A check box of "Besonderheiten".
template <class E>
struct TSwitch {
  TMaskFieldId Id;
  const char16_t* Caption;
  bool E::*Member;
};

// Type, the two titles with the type's name and the design size.
void Describe(TMaskSpec& ASpec, TSearchEntryType AType, const QString& ATypeName, QSize ASize);

// Appends the switches of "Besonderheiten", then the rows of "Sonstiges".
template <class E>
void AppendSwitchesAndMisc(std::vector<TMaskField>& AFields, std::initializer_list<TSwitch<E>> ASwitches) {
  for (const TSwitch<E>& S : ASwitches)
    AFields.push_back({S.Id, fkFlag, QString::fromUtf16(S.Caption), mgSpecial, mvNone, TMaskSpecT<E>::Bind(S.Member)});
  const std::vector<TMaskField> Misc = MiscRows<E>();
  AFields.insert(AFields.end(), Misc.begin(), Misc.end());
}

// The row of AId in ARows (which must hold it).
inline TMaskField Row(const std::vector<TMaskField>& ARows, TMaskFieldId AId) {
  return *std::find_if(ARows.begin(), ARows.end(), [AId](const TMaskField& F) { return F.Id == AId; });
}

// "Too broad" (KTVMsg::MaskSearchTooBroad): every criterion holds. The
// model, the countries, the switches and the notifications do not count.
std::vector<TMaskBroadCriterion> Broad();
// Kilometres, price, first registration, power, in that order.
std::vector<TMaskRange> Ranges();

}  // namespace CaravanMask
