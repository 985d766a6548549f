#pragma once

// The trailer's search mask (TTumbrilSearchEntry, seTumbril) as a descriptor.
//
// The semi-trailer and semi-tractor masks are the trailer's with fields taken
// out or added, so their descriptors are the trailer's descriptor bound to
// their own search class (TTumbrilMaskSpecOf), with rows left out or added.

#include "core/KTV.Defines.Searches.Tumbril.h"
#include "masks/KTV.Masks.Spec.h"
#include "core/KTV.VehicleTypes.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

template <>
const TMaskSpec* DescribedMaskSpec<TTumbrilSearchEntry>();

// The trailer mask's fields bound to the members of search class E, in the
// trailer's order, without the fields AWithout names. The axle count, the
// lift gate and the crane bind only where E has them; a row left without its
// field throws std::logic_error, so a class that lacks one must leave it out.
template <class E>
std::vector<TMaskField> TumbrilMaskFields(std::initializer_list<TMaskFieldId> AWithout = {}) {
  using S = TMaskSpecT<E>;
  TMaskBinding Axes, Liftgate, Crane;
  if constexpr (requires { &E::Axes; }) Axes = S::Bind(&E::Axes);
  if constexpr (requires { &E::HasLiftgate; }) Liftgate = S::Bind(&E::HasLiftgate);
  if constexpr (requires { &E::HasCrane; }) Crane = S::Bind(&E::HasCrane);

  const auto G = mgGeneral;
  const auto P = mgSpecial;
  const auto M = mgMisc;
  std::vector<TMaskField> Rows = {
      {mfName, fkText, QStringLiteral("Interner Name"), G, mvNone, {}},
      {mfMake, fkMake, QStringLiteral("Marke*"), G, mvCarlabels, S::Bind(&E::CarLabel)},
      // The categories in the wide left column (their text does not scroll),
      // the model under the make.
      {mfCategory, fkMulti, QStringLiteral("Kategorie"), G, mvCategories, S::Bind(&E::Category)},
      // Typed freely; choosing a make leaves it as it is.
      {mfModel, fkText, QStringLiteral("Model*"), G, mvNone, S::Bind(&E::Model)},
      {mfTWFrom, fkSingle, QStringLiteral("zGG von"), G, mvTWFrom, S::Bind(&E::TotalWeightFrom)},
      {mfTWTo, fkSingle, QStringLiteral("zGG bis"), G, mvTWTo, S::Bind(&E::TotalWeightTo)},
      {mfAxes, fkSingle, QStringLiteral("Achsen"), G, mvAxes, Axes},
      {mfOfferor, fkOfferor, QStringLiteral("Anbieter"), G, mvOfferor, S::Bind(&E::Offeror)},
      {mfCostsFrom, fkRange, QStringLiteral("Preis von"), G, mvCostsFrom, S::Bind(&E::CostsFrom)},
      {mfCostsTo, fkRange, QStringLiteral("Preis bis"), G, mvCostsTo, S::Bind(&E::CostsTo)},
      {mfMwSt, fkFlag, QStringLiteral("MwSt. ausweisbar"), G, mvNone, S::Bind(&E::IsMwSt)},
      {mfVB, fkFlag, QStringLiteral("Verhandlungsbasis"), G, mvNone, S::Bind(&E::IsVB)},
      {mfYearFrom, fkMonth, QStringLiteral("EZ von"), G, mvNone, S::Bind(&E::ConstructionYearFrom)},
      {mfYearTo, fkMonth, QStringLiteral("EZ bis"), G, mvNone, S::Bind(&E::ConstructionYearTo)},
      {mfCrashCars, fkCrashCars, QStringLiteral("Unfallfahrzeug"), G, mvCrashCars, S::Bind(&E::CrashCars)},
      {mfLiftgate, fkFlag, QStringLiteral("Ladebordwand"), P, mvNone, Liftgate},
      {mfABS, fkFlag, QStringLiteral("ABS"), P, mvNone, S::Bind(&E::HasABS)},
      {mfCrane, fkFlag, QStringLiteral("Kran"), P, mvNone, Crane},
      {mfTextSearch, fkTextSearch, QStringLiteral("Volltextsuche"), M, mvNone, S::Bind(&E::TextSearch)},
      {mfRadius, fkSingle, QStringLiteral("Umkreis in"), M, mvPostalRadius, S::Bind(&E::PostalRadius)},
      {mfPostalCode, fkText, QStringLiteral("um"), M, mvNone, S::Bind(&E::PostalCode)},
      // A New form falls back on the default country (entry 1) when every
      // country is unchecked.
      {mfCountry, fkMulti, QStringLiteral("Land"), M, mvCountries, S::Bind(&E::Country), 1},
      {mfDirectCall, fkFlag, QStringLiteral("Direkt Anrufen"), M, mvNone, S::Bind(&E::DoDirectCall)},
      {mfEmailNotify, fkFlag, QStringLiteral("E-Mail Benachrichtigung"), M, mvNone, S::Bind(&E::DoEmailNotify)},
      {mfAppNotify, fkFlag, QStringLiteral("App Benachrichtigung"), M, mvNone, S::Bind(&E::DoAppNotify)},
      {mfHighlight, fkFlag, QStringLiteral("Fahrzeuge farblich hervorheben"), M, mvNone,
       S::Bind(&E::HighlightVehicles)},
      {mfHighlightColor, fkColor, QString(), M, mvNone, S::Bind(&E::HighlightColor)},
  };
  std::erase_if(Rows, [AWithout](const TMaskField& F) {
    return std::find(AWithout.begin(), AWithout.end(), F.Id) != AWithout.end();
  });
  for (const TMaskField& F : Rows)
    if (F.Id != mfName && F.Binding.index() == 0)
      throw std::logic_error("trailer mask row without a field in " + E().ClassName().toStdString());
  return Rows;
}

// The trailer's "too broad" criteria: gross weight, axles, countries, the VAT
// and negotiation boxes and the equipment switches play no part.
std::vector<TMaskBroadCriterion> TumbrilMaskBroad();
// The trailer's range checks: price, then first registration.
std::vector<TMaskRange> TumbrilMaskRanges();

// The trailer's mask bound to search class E: titles with the type's label
// ("KTV - Neue Suchmaske (Anhänger)"), the design size, the trailer's fields
// without AWithout, its criteria and range checks.
template <class E>
class TTumbrilMaskSpecOf : public TMaskSpecT<E> {
public:
  TTumbrilMaskSpecOf(QSize ASize, std::initializer_list<TMaskFieldId> AWithout) {
    this->Type = E().SearchEntryType();
    const QString Label = QLatin1Char('(') + QString::fromUtf8(VehicleTypeInfos[this->Type].Label) + QLatin1Char(')');
    this->NewTitle = QStringLiteral("KTV - Neue Suchmaske ") + Label;
    this->EditTitle = QStringLiteral("KTV - Suchmaske bearbeiten ") + Label;
    this->DesignSize = ASize;
    this->Fields = TumbrilMaskFields<E>(AWithout);
    this->Broad = TumbrilMaskBroad();
    this->Ranges = TumbrilMaskRanges();
  }
};
