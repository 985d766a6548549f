/*
 * Describes the car's search mask as data: its rows, the criteria by which a search counts as too
 * broad, and the pairs of bounds to check. One constructor fills everything in, tying rows to
 * members of the search class through Bind. Fields grows in three steps, general data, check
 * boxes, then miscellaneous rows, and the order of these steps is the order of the rows. The
 * finished descriptor is built on first request and handed out as a pointer to one shared constant
 * object.
 */
#include "masks/KTV.Masks.Spec.KFZ.h"

#include "masks/KTV.App.Messages.h"

namespace {

using E = TKFZSearchEntry;
using S = TMaskSpecT<E>;

// The text that the kilometre, power, price, gearbox and radius criteria compare with. Fuel is
// compared with the bracketed "[beliebig]" instead, so the two texts are not interchangeable.
QString Any() { return QStringLiteral("beliebig"); }

// The base is bound to one concrete search class, so Bind, Fields and the other inherited names
// can be used without the this-> that the template TTumbrilMaskSpecOf needs.
class TKFZMaskSpec : public S {
public:
  TKFZMaskSpec() {
    // Written out here, whereas the trailer and truck masks ask their search class through
    // SearchEntryType().
    Type = sePKW;
    NewTitle = QStringLiteral("KTV - Neue Suchmaske (PKW)");
    // The car's Edit title has no type suffix.
    EditTitle = QStringLiteral("KTV - Suchmaske bearbeiten");
    DesignSize = QSize(960, 640);
    // The caravan, trailer and truck descriptors leave this switch and the next at their defaults,
    // so behaviour that depends on either has to be checked with the car's mask.
    Scrolls = true;
    PreCheckMultiInNew = true;
    // Pairs the single-choice climatisation row of the general group with the hidden check box row
    // from Boxes. Both ids have a row in Fields; keep both rows while this rule names them.
    Climatisation = TMaskClimatisationRule{mfClimatisation, mfAirCondition};

    const auto G = mgGeneral;
    // This assignment replaces whatever Fields held, so it has to precede the two appending steps
    // below. The name row carries an empty binding because it is tied to no member of the search
    // class. The last value of the metallic row is the same hidden mark that the check boxes take
    // from Hidden.
    Fields = {
        {mfName, fkText, QStringLiteral("Interner Name"), G, mvNone, {}},
        {mfMake, fkMake, QStringLiteral("Marke*"), G, mvCarlabels, Bind(&E::CarLabel)},
        {mfModel, fkCarModels, QStringLiteral("Model*"), G, mvNone, Bind(&E::Model)},
        {mfCostsFrom, fkRange, QStringLiteral("Preis von"), G, mvCostsFrom, Bind(&E::CostsFrom)},
        {mfCostsTo, fkRange, QStringLiteral("Preis bis"), G, mvCostsTo, Bind(&E::CostsTo)},
        {mfFuel, fkMulti, QStringLiteral("Kraftstoff"), G, mvFuel, Bind(&E::Fuel)},
        {mfKilometerFrom, fkRange, QStringLiteral("Kilometer von"), G, mvKilometerFrom, Bind(&E::KilometerFrom)},
        {mfKilometerTo, fkRange, QStringLiteral("Kilometer bis"), G, mvKilometerTo, Bind(&E::KilometerTo)},
        {mfYearFrom, fkMonth, QStringLiteral("EZ von"), G, mvNone, Bind(&E::ConstructionYearFrom)},
        {mfYearTo, fkMonth, QStringLiteral("EZ bis"), G, mvNone, Bind(&E::ConstructionYearTo)},
        {mfCrashCars, fkCrashCars, QStringLiteral("Unfallfahrzeug"), G, mvCrashCars, Bind(&E::CrashCars)},
        {mfOfferor, fkOfferor, QStringLiteral("Anbieter"), G, mvOfferor, Bind(&E::Offeror)},
        {mfMwSt, fkFlag, QStringLiteral("MwSt. ausweisbar"), G, mvNone, Bind(&E::IsMwSt)},
        {mfVB, fkFlag, QStringLiteral("Verhandlungsbasis"), G, mvNone, Bind(&E::IsVB)},
        {mfGear, fkSingle, QStringLiteral("Getriebe"), G, mvGears, Bind(&E::Gear)},
        {mfColor, fkMulti, QStringLiteral("Farbe"), G, mvColors, Bind(&E::Color)},
        {mfMetallic, fkFlag, QStringLiteral("metallic"), G, mvNone, Bind(&E::IsMetallic), 0, true},
        {mfBuild, fkMulti, QStringLiteral("Aufbau"), G, mvBuild, Bind(&E::Build)},
        {mfPowerFrom, fkPower, QStringLiteral("Leistung von"), G, mvPowerFrom, Bind(&E::PowerFrom)},
        {mfPowerTo, fkPower, QStringLiteral("Leistung bis"), G, mvPowerTo, Bind(&E::PowerTo)},
        {mfEmissionClass, fkSingle, QStringLiteral("Schadstoffklasse"), G, mvEmissionClass, Bind(&E::EmissionClass)},
        {mfClimatisation, fkSingle, QStringLiteral("Klimatisierung"), G, mvClimatisation, Bind(&E::ClimateType)},
    };
    // The array order becomes the row order, so a new check box needs just one line at the wanted
    // place. The member pointer type admits bool members of the search class only.
    const struct {
      TMaskFieldId Id;
      const char16_t* Text;
      bool E::*Member;
      bool Hidden;
    } Boxes[] = {
        {mfESP, u"ESP", &E::HasESP, false},
        {mfATD, u"WFS", &E::HasATD, false},
        {mfCentralLocking, u"ZV", &E::HasCentralLocking, false},
        // The climate type comes from "Klimatisierung"; this box is never read.
        {mfAirCondition, u"Klima", &E::HasAirCondition, true},
        {mfSeatHeating, u"Sitzheizung", &E::HasSeatHeating, false},
        {mfAluminiumWheels, u"Alufelgen", &E::HasAluminiumWheels, false},
        {mfSunroof, u"Schiebedach", &E::HasSunroof, false},
        {mfSpeedControl, u"Tempomat", &E::HasSpeedControl, false},
        {mfXenon, u"Xenon", &E::HasXenon, false},
        {mfLeather, u"Leder", &E::HasLeather, false},
        {mfABS, u"ABS", &E::HasABS, false},
        {mfHitch, u"AHK", &E::HasHitch, false},
        {mfNavigation, u"Navi", &E::HasNavigation, false},
        {mfParkAssistance, u"Einparkhilfe", &E::HasParkAssistance, false},
        {mfParticleFilter, u"Partikelfilter", &E::HasParticleFilter, false},
        {mfNewCar, u"Neuwagen", &E::IsNewCar, false},
        {mfAllWheel, u"Allrad", &E::HasAllWheel, false},
        {mfHA, u"Behindertengerecht", &E::IsHA, false},
        {mfSportPackage, u"Sportpaket", &E::HasSportPackage, false},
    };
    // Turns each box into a full row: ESP becomes {mfESP, fkFlag, "ESP", mgSpecial, mvNone,
    // Bind(&E::HasESP), 0, false}. The 0 has to be spelled out because the hidden mark stands
    // after it and the values are matched by position.
    for (const auto& B : Boxes)
      Fields.push_back({B.Id, fkFlag, QString::fromUtf16(B.Text), mgSpecial, mvNone, Bind(B.Member), 0, B.Hidden});

    const auto M = mgMisc;
    // CaravanMask::MiscRows is no drop-in replacement for these rows: it takes its countries from
    // mvCountries rather than mvDesignedCountries, and it places them before the radius and the
    // highlighting before the notifications.
    Fields.insert(Fields.end(), {
        {mfTextSearch, fkTextSearch, QStringLiteral("Volltextsuche"), M, mvNone, Bind(&E::TextSearch)},
        {mfRadius, fkSingle, QStringLiteral("Umkreis in"), M, mvPostalRadius, Bind(&E::PostalRadius)},
        {mfPostalCode, fkText, QStringLiteral("um"), M, mvNone, Bind(&E::PostalCode)},
        // New forms fall back on "Deutschland" when every country is unchecked.
        {mfCountry, fkMulti, QStringLiteral("Land"), M, mvDesignedCountries, Bind(&E::Country), 1},
        {mfDirectCall, fkFlag, QStringLiteral("Direkt Anrufen"), M, mvNone, Bind(&E::DoDirectCall)},
        {mfEmailNotify, fkFlag, QStringLiteral("E-Mail Benachrichtigung"), M, mvNone, Bind(&E::DoEmailNotify)},
        {mfAppNotify, fkFlag, QStringLiteral("App Benachrichtigung"), M, mvNone, Bind(&E::DoAppNotify)},
        {mfHighlight, fkFlag, QStringLiteral("Fahrzeuge farblich hervorheben"), M, mvNone, Bind(&E::HighlightVehicles)},
        {mfHighlightColor, fkColor, QString(), M, mvNone, Bind(&E::HighlightColor)},
    });

    // Models, countries, emission class, climatisation, the check boxes and
    // the notification options do not narrow a search enough.
    Broad = {
        {mfMake, btTextEquals, QStringLiteral("Alle")},
        {mfYearFrom, btMonthUnchecked, {}},
        {mfYearTo, btMonthUnchecked, {}},
        {mfKilometerFrom, btTextEquals, Any()},
        {mfKilometerTo, btTextEquals, Any()},
        {mfBuild, btEntry0Checked, {}},
        {mfColor, btEntry0Checked, {}},
        {mfPowerFrom, btTextEquals, Any()},
        {mfPowerTo, btTextEquals, Any()},
        {mfFuel, btTextEquals, QStringLiteral("[beliebig]")},
        {mfGear, btTextEquals, Any()},
        {mfCostsFrom, btTextEquals, Any()},
        {mfCostsTo, btTextEquals, Any()},
        {mfOfferor, btPosition0, {}},
        {mfCrashCars, btPosition0, {}},
        {mfTextSearch, btTextEmpty, {}},
        {mfRadius, btTextEquals, Any()},
    };
    // Each entry names the lower bound, the upper bound and the message for that pair. The
    // trailing flag is set for first registration alone, whose two rows are fkMonth; the others
    // are fkRange or fkPower rows.
    Ranges = {
        {mfKilometerFrom, mfKilometerTo, KTVMsg::MaskRangeKilometer},
        {mfCostsFrom, mfCostsTo, KTVMsg::MaskRangePrice},
        {mfYearFrom, mfYearTo, KTVMsg::MaskRangeFirstRegistration, true},
        {mfPowerFrom, mfPowerTo, KTVMsg::MaskRangePower},
    };
  }
};

}  // namespace

template <>
const TMaskSpec* DescribedMaskSpec<TKFZSearchEntry>() {
  // Initialised once, on the first call, even if several threads arrive together, as C++
  // guarantees for local statics.
  static const TKFZMaskSpec Spec;
  return &Spec;
}
