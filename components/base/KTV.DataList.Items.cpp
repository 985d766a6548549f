/*
 * Implements a list row and the collection of rows. A row holds an ad, owned or merely shown, or a
 * saved search, but never both, together with its card and the check entries derived from the ad.
 * The Update methods share one path: check the thread and how the row is shown, change card
 * objects found by id, then call CardChanged, which drops the cached search text and notifies the
 * list. The collection finds rows by pointer or ad id and passes deletion on to its owner.
 */
#include "components/base/KTV.DataList.Items.h"

#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Telephone.h"
#include "core/KTV.VehicleTypes.h"
#include "components/base/ktvdatalist_skins.h"

#include <chrono>
#include <type_traits>

// Taken from the steady clock, which setting the system time does not move. The starting point is
// arbitrary, so just differences between two ticks mean something.
qint64 KTVSteadyTickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------------------
// Check entries: one table per vehicle class, in the order the card shows them.

namespace {

using L = TKTVDataListLanguage;

// Caption and flag are member pointers, so the tables can be constexpr and InitCheckEntries
// applies them to the caption set and the ad at hand. The helpers below set exactly one of Caption
// and Literal.
template <typename TData>
struct TCheckDesc {
  QString L::*Caption;      // the caption of the list's caption set; null: Literal
  const char16_t* Literal;  // a fixed text
  bool TData::*Flag;        // the ad's flag behind the tick
  bool DoBreak;             // the second check row starts after this entry
};

template <typename TData>
constexpr TCheckDesc<TData> C(QString L::*ACaption, bool TData::*AFlag, bool ADoBreak = false) {
  return {ACaption, nullptr, AFlag, ADoBreak};
}
template <typename TData>
constexpr TCheckDesc<TData> T(const char16_t* ALiteral, bool TData::*AFlag) {
  return {nullptr, ALiteral, AFlag, false};
}
constexpr bool Break = true;

// Has no general definition, so a vehicle class without its own table fails to compile in
// InitCheckEntries.
template <typename TData>
struct TCheckTable;

template <>
struct TCheckTable<TKFZDataEntry> {
  using D = TKFZDataEntry;
  // Sunroof carries the break, which splits the twelve entries into two rows of six.
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::Klima, &D::HasAirCondition),      C(&L::Navi, &D::HasNavigation),
      C(&L::Leather, &D::HasLeather),         C(&L::Xenon, &D::HasXenon),
      C(&L::ParkAssistance, &D::HasEPC),      C(&L::Sunroof, &D::HasSunroof, Break),
      C(&L::AluWheels, &D::HasAluminiumWheels), C(&L::AllWheel, &D::HasAllWheel),
      C(&L::CrashCar, &D::IsCrashCar),        C(&L::ESP, &D::HasESP),
      C(&L::ABS, &D::HasABS),                 T(u"Sportpaket", &D::HasSportPackage),
  };
};

template <>
struct TCheckTable<TTumbrilDataEntry> {
  using D = TTumbrilDataEntry;
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),           C(&L::EBS, &D::HasEBS),
      C(&L::Crane, &D::HasCrane),       C(&L::Liftgate, &D::HasLiftgate),
      C(&L::Suspension, &D::HasSuspension, Break), C(&L::DiscBrake, &D::HasDiscBrake),
      C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TTruckSmallDataEntry> {
  using D = TTruckSmallDataEntry;
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),                 C(&L::Navi, &D::HasNavigation),
      C(&L::Klima, &D::HasAirCondition),      C(&L::AllWheel, &D::HasAllWheel),
      C(&L::SlidingDoor, &D::HasSlidingDoor), C(&L::Divider, &D::HasDivider, Break),
      C(&L::s10, &D::HasHitch),               C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TTruckBigDataEntry> {
  using D = TTruckBigDataEntry;
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),               C(&L::Navi, &D::HasNavigation),
      C(&L::Klima, &D::HasAirCondition),    C(&L::AllWheel, &D::HasAllWheel),
      C(&L::Compressor, &D::HasCompressor), C(&L::Crane, &D::HasCrane, Break),
      C(&L::s10, &D::HasHitch),             C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TTrailerDataEntry> {
  using D = TTrailerDataEntry;
  // No entry has a break, so all five stay in the first row.
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),         C(&L::EBS, &D::HasEBS), C(&L::Suspension, &D::HasSuspension),
      C(&L::DiscBrake, &D::HasDiscBrake), C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TTractorDataEntry> {
  using D = TTractorDataEntry;
  // The break after Hydraulics leaves seven entries in the first row and five in the second.
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),
      C(&L::Navi, &D::HasNavigation),
      C(&L::Klima, &D::HasAirCondition),
      C(&L::AllWheel, &D::HasAllWheel),
      C(&L::AuxiliaryHeating, &D::HasAuxiliaryHeating),
      C(&L::EBS, &D::HasEBS),
      C(&L::Hydraulics, &D::HasHydraulics, Break),
      C(&L::Intarder, &D::HasIntarder),
      C(&L::Compressor, &D::HasCompressor),
      C(&L::Retarder, &D::HasRetader),
      C(&L::FullCasing, &D::HasFullCasing),
      C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TCamperDataEntry> {
  using D = TCamperDataEntry;
  // The break comes after TV, the eighth of thirteen entries.
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),
      C(&L::Navi, &D::HasNavigation),
      C(&L::Klima, &D::HasAirCondition),
      C(&L::AllWheel, &D::HasAllWheel),
      C(&L::s5, &D::HasEPC),
      T(u"Tempo.", &D::HasTempomat),
      C(&L::s14, &D::HasCentralLock),
      C(&L::TV, &D::HasTV, Break),
      C(&L::ParticleFilter, &D::HasParticleFilter),
      C(&L::s8, &D::HasSeatHeating),
      C(&L::AuxiliaryHeating, &D::HasAuxiliaryHeating),
      C(&L::s10, &D::HasHitch),
      C(&L::CrashCar, &D::IsCrashCar),
  };
};

template <>
struct TCheckTable<TBikeDataEntry> {
  using D = TBikeDataEntry;
  static constexpr TCheckDesc<D> Entries[] = {
      C(&L::ABS, &D::HasABS),
      C(&L::Catalyzer, &D::HasCatalyzer),
      C(&L::Kickstarter, &D::HasKickStarter),
      C(&L::Electrostarter, &D::HasElectricStarter),
      C(&L::CrashCar, &D::IsCrashCar),
  };
};

// The captions a row without a caption set shows: the forms' defaults.
const TKTVDataListLanguage& DefaultCaptions() {
  static const TKTVDataListLanguage Captions;
  return Captions;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKTVDataEntry

TKTVDataEntry::TKTVDataEntry(qint64 AAddTime) : FAddTime(AAddTime) {}

TKTVDataEntry::~TKTVDataEntry() = default;

void TKTVDataEntry::SetCarsData(std::unique_ptr<TDataEntry> AEntry) {
  ClearData();
  FOwnedCarsData = std::move(AEntry);
  // FCarsData is the pointer the other methods read; here it points to the owned ad, and a null
  // AEntry leaves the row without one.
  FCarsData = FOwnedCarsData.get();
}

// The row borrows the ad and never frees it, so the ad must outlive the row or the next change of
// its data. AEntry must not be the ad this row owns, because ClearData destroys that one first.
void TKTVDataEntry::ShowCarsData(TDataEntry* AEntry) {
  ClearData();
  FCarsData = AEntry;
}

void TKTVDataEntry::SetSearchesData(std::unique_ptr<TSearchEntry> AEntry) {
  ClearData();
  FSearchesData = std::move(AEntry);
}

void TKTVDataEntry::ClearData() {
  FCarsData = nullptr;
  FOwnedCarsData.reset();
  FSearchesData.reset();
}

void TKTVDataEntry::Redraw() {
  // A change to the card's texts has to be followed by this call; otherwise SearchTextLower goes
  // on answering with the old ones.
  ++FGeneration;
  FSearchTextValid = false;
}

const QString& TKTVDataEntry::SearchTextLower() const {
  if (!FSearchTextValid) {
    FSearchTextLower = Card.SearchText().toLower();
    FSearchTextValid = true;
  }
  return FSearchTextLower;
}

bool TKTVDataEntry::MatchesSearchText(const QString& AText) const {
  // An empty text matches each row without building the cache. The card's texts are joined by line
  // breaks, so "audi a4" is not found when "Audi" and "A4" stand in two objects.
  return AText.isEmpty() || SearchTextLower().contains(AText.toLower());
}

void TKTVDataEntry::InitCheckEntries(TDataMode ADataMode) {
  // Emptied before the checks, so each early return leaves a row without entries rather than with
  // those of an earlier ad.
  fCheckEntries.Clear();
  TDataEntry* Ad = CarsData();
  if (Ad == nullptr || (ADataMode != dmCars && ADataMode != dmParallel)) return;
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(*Ad);
  if (!Type) return;                                     // the sale service's ads have none
  if (ADataMode == dmParallel && *Type != sePKW) return;  // the parallel search lists cars only
  const TKTVDataListLanguage& Captions = fTranslation ? *fTranslation : DefaultCaptions();
  VisitVehicleType(*Type, [&](auto ATraits) {
    using TData = typename decltype(ATraits)::TData;
    auto& Typed = static_cast<TData&>(*Ad);
    for (const TCheckDesc<TData>& D : TCheckTable<TData>::Entries) {
      auto Entry = std::make_unique<TCheckEntry>(
          D.Caption ? Captions.*D.Caption : QString::fromUtf16(D.Literal), Typed.*D.Flag, false, D.DoBreak);
      if constexpr (std::is_same_v<TData, TKFZDataEntry>) {
        // The parallel search's results from this marketplace do not state
        // the crash flag: show it as unknown, whatever the ad says.
        if (ADataMode == dmParallel && D.Flag == &TKFZDataEntry::IsCrashCar && Ad->Marketplace == mpMobile) {
          Entry->Checked = false;
          Entry->Disabled = true;
        }
      }
      fCheckEntries.Add(std::move(Entry));
    }
  });
}

bool TKTVDataEntry::IsListed() const {
  // The null tests come first because the look-up needs the ad's IntID. A row holding a search or
  // no ad is therefore never listed in this sense.
  return DataList != nullptr && FCarsData != nullptr && DataList->Items().ItemByID(FCarsData->IntID) != nullptr;
}

bool TKTVDataEntry::ShowsCards() const {
  return DataList != nullptr && DataList->HasViewMode() && DataList->ViewMode() == vmKTV;
}

void TKTVDataEntry::CardChanged() {
  // Redraw comes before the notification, so the list already meets the new generation when it
  // reacts. DataList is used unchecked: callers must have passed ShowsCards or IsListed.
  Redraw();
  DataList->RowChanged(this);
}

void TKTVDataEntry::UpdatePicture() {
  AssertMainThread();
  if (!IsListed() || !ShowsCards()) return;
  CardChanged();
}

void TKTVDataEntry::UpdateEntry() {
  AssertMainThread();
  if (!IsListed() || !ShowsCards()) return;
  // The colours of the list's skin, as the painter builds the card; a
  // deleted ad's card is greyed out in both.
  const TKTVListSkin& Skin = DataList->Theme() == pdtDark ? SkinDark : SkinLight;
  if (TCardObject* Header = Card.FindByID(QStringLiteral("BaseHeader"))) {
    Header->FillColor = Header->StrokeColor = EntryDeleted ? 0xFF8A8A8A : Skin.FBaseHeaderColor;
  }
  // Set before the price below, which takes this colour over when the costs have not changed. A
  // deleted ad with changed costs thus has a grey text colour but a price in the skin's price
  // colour.
  Card.TextColor = EntryDeleted ? 0xFF808080 : Skin.FGeneralDataColor;
  if (TCardObject* Price = Card.FindByID(QStringLiteral("PriceData"))) {
    Price->TextColor = CostsChanged ? Skin.FPriceChangedTextColor : Card.TextColor;
  }
  CardChanged();
}

void TKTVDataEntry::UpdatePhone(const QString& APhone) {
  AssertMainThread();
  // Deliberately no look-up in the item list: the number belongs to this row.
  if (!ShowsCards()) return;
  if (TCardObject* Phone = Card.FindByID(QStringLiteral("PhoneData"))) {
    // The number in the one form the card, the page and the dial share.
    const int Marketplace = FCarsData ? int(FCarsData->Marketplace) : int(mpMobile);
    // A row without an ad formats the number as for mpMobile.
    Phone->Text = QStringLiteral("Tel.: ") + ShownTelephone(APhone, Marketplace);
    Phone->Visible = true;
  }
  CardChanged();
}

void TKTVDataEntry::UpdatePriceRanking(const QString& APrice) {
  AssertMainThread();
  // Also proves that FCarsData is set, which the lines below use unchecked.
  if (!IsListed()) return;
  // Market prices come as "12.345,5": German with group separators, which
  // the rest of the program does not accept.
  double Price = 0;
  // "12.345,5" becomes 12345.5; a text that cannot be read counts as 0 and still goes on to the
  // ad.
  if (!TryStrToFloat(APrice, Price, GermanFormatSettings, /*AAllowThousands=*/true)) Price = 0;
  FCarsData->SetRankedCosts(Price);
  if (!ShowsCards()) {
    // No card to change, but the row's values did: a table shows them.
    DataList->RowChanged(this);
    return;
  }
  if (TCardObject* Check = Card.FindByID(QStringLiteral("PriceCheck"))) {
    // ProfitResult is asked after SetRankedCosts, so the rating can reflect the new price. A
    // result without a picture empties the path, which removes an earlier badge.
    const QString Name = PriceRatingPicture(FCarsData->ProfitResult());
    Check->PicturePath = Name.isEmpty() ? QString() : KTV::Files::GetResourcesDir() + Name;
  }
  CardChanged();
}

QString TKTVDataEntry::PriceRatingPicture(int AProfitResult) {
  switch (AProfitResult) {
    case 1: return QStringLiteral("price_cheap.png");
    case 2: return QStringLiteral("price_ok.png");
    case 3: return QStringLiteral("price_expansive.png");
    default: return QString();
  }
}

// ---------------------------------------------------------------------------
// TKTVDataListItems

int TKTVDataListItems::IndexOfRow(const TKTVDataEntry* ARow) const {
  // Compares pointers, so another row showing the same ad is not taken for this one.
  for (int I = 0; I < FList.Count(); ++I)
    if (FList.Items(I)->TagObject() == ARow) return I;
  return -1;
}

void TKTVDataListItems::DoDelete(int AIndex) {
  FOwner->DoDeleteRow(AIndex);
}

TKTVDataListItem* TKTVDataListItems::ItemByID(const QString& AID) const {
  // Runs from the end, so among rows with the same id the last one wins. Rows that hold no ad are
  // skipped.
  for (int I = FList.Count() - 1; I >= 0; --I) {
    TKTVDataListItem* Item = FList.Items(I);
    const TDataEntry* Ad = Item->TagObject() ? Item->TagObject()->CarsData() : nullptr;
    if (Ad != nullptr && Ad->IntID == AID) return Item;
  }
  return nullptr;
}
