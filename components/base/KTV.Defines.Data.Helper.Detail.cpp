#include "components/base/KTV.Defines.Data.Helper.Detail.h"

#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.Utils.Telephone.h"
#include "core/KTV.VehicleTypes.h"

#include <QHash>

#include <array>
#include <cmath>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------
// The variable table
//
// One row per variable: its name and one getter per record class (the eight
// vehicle types in TSearchEntryType order, then the sale service). A class
// without a getter of its own reads the row's Other value; a record of none
// of the nine classes reads Other everywhere.

using TGetter = TTemplateValue (*)(TDataEntry&);
constexpr int SaleServiceSlot = SearchableEntryTypeCount;
constexpr int ClassSlotCount = SearchableEntryTypeCount + 1;
using TClassGetters = std::array<TGetter, ClassSlotCount>;

struct TDetailVariable {
  const char* Name;
  TClassGetters Get;  // null: Other
  TGetter Other;
};

template <typename T>
constexpr int SlotOf() {
  if constexpr (std::is_same_v<T, TFlinkMarktDataEntry>) return SaleServiceSlot;
  else return VehicleTypesDetail::DataIndexOf<T>;
}

template <typename T>
struct TMemberOf;
template <typename C, typename V>
struct TMemberOf<V C::*> {
  using Class = C;
};
template <auto M>
using TClassOf = typename TMemberOf<decltype(M)>::Class;

TTemplateValue EmptyText(TDataEntry&) {
  return TTemplateValue::Text(QString());
}
TTemplateValue ZeroInteger(TDataEntry&) {
  return TTemplateValue::Integer(0);
}

// The same getter for every class.
constexpr TClassGetters AllClasses(TGetter AGet) {
  TClassGetters R{};
  for (auto& G : R) G = AGet;
  return R;
}

// A text field of the classes that have it, as stored.
template <auto M>
TTemplateValue FieldText(TDataEntry& E) {
  return TTemplateValue::Text(static_cast<TClassOf<M>&>(E).*M);
}
template <auto... M>
constexpr TClassGetters TextOf() {
  TClassGetters R{};
  ((R[SlotOf<TClassOf<M>>()] = &FieldText<M>), ...);
  return R;
}

// One getter template for each of the eight vehicle classes: G<TData>::Get.
template <template <typename> class G, TSearchEntryType... ATypes>
constexpr TClassGetters VehicleClassesIn(TVehicleTypeList<ATypes...>) {
  TClassGetters R{};
  ((R[ATypes] = &G<typename TVehicleTypeTraits<ATypes>::TData>::Get), ...);
  return R;
}
template <template <typename> class G>
constexpr TClassGetters VehicleClasses() {
  return VehicleClassesIn<G>(TAllVehicleTypes{});
}

template <typename T>
struct TConstructionYear {
  static TTemplateValue Get(TDataEntry& E) { return TTemplateValue::Text(static_cast<T&>(E).ConstructionYear); }
};
template <typename T>
struct TUsageState {
  static TTemplateValue Get(TDataEntry& E) {
    return TTemplateValue::Text(static_cast<T&>(E).IsCrashCar ? u"Unfallwagen"_s : u"Gebrauchtwagen"_s);
  }
};
// The equipment the features text leaves out (that text is also the
// companion app's and the push form's, which keep their words), so that the
// page lists everything the ad has, as the card ticks it.
template <typename T>
struct TExtraWord {
  bool T::*Flag;
  const char16_t* Word;
};
template <typename T>
struct TMoreFeatures {
  static constexpr TExtraWord<T> Words[] = {{nullptr, nullptr}};
};
template <>
struct TMoreFeatures<TKFZDataEntry> {
  using D = TKFZDataEntry;
  static constexpr TExtraWord<D> Words[] = {
      {&D::HasSunroof, u"Schiebedach"}, {&D::HasAllWheel, u"Allrad"}, {&D::HasElectricWindowLift, u"el. Fensterheber"}};
};
template <>
struct TMoreFeatures<TTumbrilDataEntry> {
  using D = TTumbrilDataEntry;
  static constexpr TExtraWord<D> Words[] = {{&D::HasLiftgate, u"Ladebordwand"}, {&D::HasSuspension, u"Luftfederung"}};
};
template <>
struct TMoreFeatures<TTruckSmallDataEntry> {
  using D = TTruckSmallDataEntry;
  static constexpr TExtraWord<D> Words[] = {{&D::HasAllWheel, u"Allrad"},
                                              {&D::HasCentralLocking, u"Zentralverriegelung"}};
};
template <>
struct TMoreFeatures<TTruckBigDataEntry> {
  using D = TTruckBigDataEntry;
  static constexpr TExtraWord<D> Words[] = {
      {&D::HasAllWheel, u"Allrad"}, {&D::HasHydraulics, u"Hydraulik"}, {&D::HasLiftgate, u"Ladebordwand"}};
};
template <>
struct TMoreFeatures<TTrailerDataEntry> {
  using D = TTrailerDataEntry;
  static constexpr TExtraWord<D> Words[] = {{&D::HasSuspension, u"Luftfederung"}};
};
template <>
struct TMoreFeatures<TTractorDataEntry> {
  using D = TTractorDataEntry;
  static constexpr TExtraWord<D> Words[] = {
      {&D::HasAllWheel, u"Allrad"}, {&D::HasHydraulics, u"Hydraulik"}, {&D::HasFullCasing, u"Vollverkleidung"}};
};
template <>
struct TMoreFeatures<TCamperDataEntry> {
  using D = TCamperDataEntry;
  static constexpr TExtraWord<D> Words[] = {{&D::HasAllWheel, u"Allrad"},
                                              {&D::HasTempomat, u"Tempomat"},
                                              {&D::HasCentralLock, u"Zentralverriegelung"},
                                              {&D::HasSeatHeating, u"Sitzheizung"}};
};

template <typename T>
struct TFeatures {
  static TTemplateValue Get(TDataEntry& E) {
    QStringList Words = DetailFeatureList(E.GetFeaturesAsString(/*AAll=*/true, /*AShrinked=*/false));
    for (const TExtraWord<T>& W : TMoreFeatures<T>::Words)
      if (W.Flag && static_cast<T&>(E).*W.Flag) Words << QString::fromUtf16(W.Word);
    return TTemplateValue::List(Words);
  }
};

// Only the two web schemes reach an href or src: a stored "javascript:" or
// "data:" address would run in the page.
QString WebAddressOnly(const QString& AAddress) {
  if (AAddress.startsWith("http://"_L1, Qt::CaseInsensitive) || AAddress.startsWith("https://"_L1, Qt::CaseInsensitive))
    return AAddress;
  return QString();
}

// The notes are the program's own HTML.
template <const char16_t* AText>
TTemplateValue Note(TDataEntry&) {
  return TTemplateValue::TrustedHtml(QString::fromUtf16(AText));
}
constexpr char16_t NoteCached[] = u"Hinweis: Gecachte Ansicht";
constexpr char16_t SubNoteLive[] = u"Inseratsseite aktuell <u><b>noch nicht</b></u> verfügbar.";
constexpr char16_t SubNoteParked[] = u"Inseratsseite u.U. <u><b>nicht mehr</b></u> verfügbar.";
constexpr char16_t LinkText[] = u"Klicken Sie hier, um zur Anbieter Inseratsseite zu gelangen.";

TTemplateValue Url(TDataEntry& E) {
  return TTemplateValue::Text(WebAddressOnly(E.URL()));
}
TTemplateValue PicUrl(TDataEntry& E) {
  return TTemplateValue::Text(WebAddressOnly(E.PicURL));
}
// The base record's label and description (the sale service's own pair of
// the same names is not what the data server fills).
TTemplateValue CarLabel(TDataEntry& E) {
  return TTemplateValue::Text(E.CarLabel);
}
TTemplateValue Description(TDataEntry& E) {
  return TTemplateValue::Text(E.Description);
}
TTemplateValue Marketplace(TDataEntry& E) {
  return TTemplateValue::Text(QString::number(int(E.Marketplace)));
}
TTemplateValue Price(TDataEntry& E) {
  return TTemplateValue::Text(FormatDetailPrice(E.Costs));
}
// The first number as the card shows it and the telephone dials it.
TTemplateValue Telephone(TDataEntry& E) {
  return TTemplateValue::Text(E.Telephone.isEmpty() ? QString() : ShownTelephone(E.Telephone.first(), E.Marketplace));
}
TTemplateValue Offeror(TDataEntry& E) {
  return TTemplateValue::Text(QString::number(int(E.Offeror)));
}
TTemplateValue CarClimateType(TDataEntry& E) {
  return TTemplateValue::Integer(static_cast<TKFZDataEntry&>(E).ClimateType);
}
TTemplateValue CarDoors(TDataEntry& E) {
  return TTemplateValue::Integer(static_cast<TKFZDataEntry&>(E).Doors);
}
TTemplateValue CarCCM(TDataEntry& E) {
  return TTemplateValue::Float(static_cast<TKFZDataEntry&>(E).CubicCapacity);
}

constexpr TClassGetters CCMGetters() {
  TClassGetters R = TextOf<&TBikeDataEntry::CA>();
  R[sePKW] = &CarCCM;
  return R;
}
constexpr TClassGetters CarOnly(TGetter AGet) {
  TClassGetters R{};
  R[sePKW] = AGet;
  return R;
}

// The six classes with an engine and a mileage.
#define KTV_MOTOR_CLASSES(F)                                                                                   \
  &TKFZDataEntry::F, &TTruckSmallDataEntry::F, &TTruckBigDataEntry::F, &TTractorDataEntry::F,                 \
      &TCamperDataEntry::F, &TBikeDataEntry::F

const TDetailVariable DetailVariables[] = {
    {"InfoNote", AllClasses(&Note<NoteCached>), nullptr},
    {"InfoSubNote", AllClasses(&Note<SubNoteLive>), nullptr},
    {"InfoText", AllClasses(&Note<LinkText>), nullptr},
    {"InfoNoteP", AllClasses(&Note<NoteCached>), nullptr},
    {"InfoSubNoteP", AllClasses(&Note<SubNoteParked>), nullptr},
    {"InfoTextP", AllClasses(&Note<LinkText>), nullptr},
    {"URL", AllClasses(&Url), nullptr},
    {"PicURL", AllClasses(&PicUrl), nullptr},
    {"CarLabel", AllClasses(&CarLabel), nullptr},
    {"Marketplace", AllClasses(&Marketplace), nullptr},
    {"Price", AllClasses(&Price), nullptr},
    {"Description", AllClasses(&Description), nullptr},
    {"ClimateType", CarOnly(&CarClimateType), &ZeroInteger},
    {"Power", TextOf<KTV_MOTOR_CLASSES(Power)>(), &EmptyText},
    {"Kilometer", TextOf<KTV_MOTOR_CLASSES(Kilometer)>(), &EmptyText},
    {"ConstructionYear", VehicleClasses<TConstructionYear>(), &EmptyText},
    {"Telephone", AllClasses(&Telephone), nullptr},
    {"Offeror", AllClasses(&Offeror), nullptr},
    {"UsageState", VehicleClasses<TUsageState>(), &EmptyText},
    {"Build",
     TextOf<&TKFZDataEntry::Build, &TTruckSmallDataEntry::Build, &TTruckBigDataEntry::Build,
            &TTractorDataEntry::Build>(),
     &EmptyText},
    {"Gear", TextOf<KTV_MOTOR_CLASSES(Gear)>(), &EmptyText},
    {"CCM", CCMGetters(), &EmptyText},
    {"Fuel", TextOf<KTV_MOTOR_CLASSES(Fuel)>(), &EmptyText},
    {"Color", TextOf<KTV_MOTOR_CLASSES(Color)>(), &EmptyText},
    {"Doors", CarOnly(&CarDoors), &EmptyText},
    {"Features", VehicleClasses<TFeatures>(), &EmptyText},
    {"TW", TextOf<&TTumbrilDataEntry::TotalWeight, &TTrailerDataEntry::TotalWeight>(), &EmptyText},
    {"Axes", TextOf<&TTumbrilDataEntry::Axes, &TTrailerDataEntry::Axes>(), &EmptyText},
};

#undef KTV_MOTOR_CLASSES

// Rows by their name in ASCII lower case.
const QHash<QString, const TDetailVariable*>& VariablesByName() {
  static const QHash<QString, const TDetailVariable*> Map = [] {
    QHash<QString, const TDetailVariable*> M;
    for (const TDetailVariable& V : DetailVariables) M.insert(AsciiLower(QString::fromLatin1(V.Name)), &V);
    return M;
  }();
  return Map;
}

int ClassSlotOf(const TDataEntry& AEntry) {
  if (const auto Type = VehicleTypeOf(AEntry)) return int(*Type);
  if (dynamic_cast<const TFlinkMarktDataEntry*>(&AEntry)) return SaleServiceSlot;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Namespace

TDataEntryNamespace::TDataEntryNamespace(std::unique_ptr<TDataEntry> AEntry)
    : FEntry(std::move(AEntry)), FClassSlot(FEntry ? ClassSlotOf(*FEntry) : -1) {}

TDataEntryNamespace::~TDataEntryNamespace() = default;

TTemplateValue TDataEntryNamespace::GetVariable(int AIndex, const QString& AVarName) {
  Q_UNUSED(AIndex);
  if (!FEntry) return TTemplateValue::Text(QString());
  const TDetailVariable* Row = VariablesByName().value(AsciiLower(AVarName));
  if (!Row) return TTemplateValue();
  TGetter Get = FClassSlot >= 0 ? Row->Get[FClassSlot] : nullptr;
  if (!Get) Get = Row->Other ? Row->Other : Row->Get[0];
  return Get(*FEntry);
}

QStringList TDataEntryNamespace::VariableNames() {
  QStringList Names;
  for (const TDetailVariable& V : DetailVariables) Names << QString::fromLatin1(V.Name);
  return Names;
}

// ---------------------------------------------------------------------------
// Values

QString FormatDetailPrice(double ACosts) {
  if (ACosts == 0) return u"0"_s;
  // The range of a qint64 with room to spare: beyond it there is no whole
  // number to write.
  if (!std::isfinite(ACosts) || std::fabs(ACosts) >= 9.0e18) return u"0"_s;
  // The rounded value goes back to a double exactly: below 2^53 every whole
  // number does, above it the costs were whole already.
  return FormatWholeNumber(double(Round(ACosts)), DefaultFormatSettings());
}

QStringList DetailFeatureList(const QString& AFeatures) {
  QStringList Parts = KTV::Text::Explode(u","_s, AFeatures, 0);
  for (QString& P : Parts) P = Trim(P);
  return Parts;
}

bool UsesTrailerTemplate(const TDataEntry& AEntry) {
  return dynamic_cast<const TTumbrilDataEntry*>(&AEntry) != nullptr ||
         dynamic_cast<const TTrailerDataEntry*>(&AEntry) != nullptr;
}

namespace {

QString TemplateFileName(bool ATrailer, bool AParked, bool ADark) {
  QString Name = ATrailer ? u"1"_s : u"0"_s;
  if (AParked) Name += QLatin1Char('p');
  if (ADark) Name += "_dark"_L1;
  return Name + ".html"_L1;
}

}  // namespace

QString DetailTemplateFileName(const TDataEntry& AEntry, bool AParked, bool ADark) {
  return TemplateFileName(UsesTrailerTemplate(AEntry), AParked, ADark);
}

std::unique_ptr<TDataEntry> CopyDataEntry(const TDataEntry& AEntry) {
  std::unique_ptr<TDataEntry> Copy = AEntry.NewOfSameClass();
  // Assign takes a non-const source: reading the address normalises it.
  Copy->Assign(const_cast<TDataEntry*>(&AEntry));
  return Copy;
}

QString RenderDataEntryHTML(const TDataEntry& AEntry, bool AParked, bool ADark) {
  return RenderDataEntryHTML(CopyDataEntry(AEntry), AParked, ADark);
}

QString RenderDataEntryHTML(std::unique_ptr<TDataEntry> AEntry, bool AParked, bool ADark) {
  const QString FileName = TemplateFileName(AEntry && UsesTrailerTemplate(*AEntry), AParked, ADark);
  const QString Path = KTV::Files::GetResourcesDir(u"templates"_s) + FileName;
  TTemplateRenderer Renderer;
  Renderer.AddNamespace(std::make_unique<TDataEntryNamespace>(std::move(AEntry)));
  QStringList Errors;
  if (!Renderer.CompileFile(Path, Errors)) {
    QString Result = u"Error: "_s;
    for (const QString& Line : Errors) Result += Line + "\r\n"_L1;
    return Result;
  }
  return Renderer.Execute();
}
