/*
 * Turns a row of the data list into pixels in two stages. DoPaint translates a vehicle ad or a
 * stored search into positioned card objects such as texts, images and switches. PaintRow draws
 * the layout held in the row and, for vehicle ads, adds what goes straight onto the canvas: data
 * fields, check marks and the picture. PaintRow builds no layout itself, so the row's card must
 * have been filled and given its height before. Both stages fetch pictures through one cache, and
 * DoPaint sets the screen scale that picks between the picture files.
 */
#include "components/base/datapainter_fmx.h"

#include "components/base/KTV.DataList.Card.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "components/base/KTV.GUI.CardCanvas.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Telephone.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.VehicleTypes.h"
#include "components/base/ktvdatalist_skins.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Every theme value other than pdtDark gets the light skin, so a new theme falls back to light
// until it has its own case here.
const TKTVListSkin& SkinOf(TKTVDataListTheme AMode) {
  return AMode == pdtDark ? SkinDark : SkinLight;
}

// The height of a one-line text object of that pixel size.
int TextObjectHeight(int APixelSize) {
  // A 14 px text gets a box 19 px high; the 5 px leave room for descenders.
  return APixelSize + 5;
}

// --- The data rows of a vehicle card, one table per record class.

struct TCardDataField {
  const char* Label;
  // Typed on the base class so that one table type serves all record classes, although the fields
  // belong to derived ones. It may only be applied to an object whose real class has that field;
  // FieldsFor checks this before it hands out a table.
  QString TDataEntry::*Member;
  // 0: first row, 1: second row.
  int Row;
};
using TCardDataFields = std::vector<TCardDataField>;

template <typename TClass>
TCardDataField Field(const char* ALabel, QString TClass::*AMember, int ARow) {
  // C++ allows casting a member pointer from the derived class to its base. The compiler can't
  // check later uses, so the safeguard is the dynamic_cast in FieldsFor.
  return TCardDataField{ALabel, static_cast<QString TDataEntry::*>(AMember), ARow};
}

// First registration, mileage, colour, power; body, fuel, gearbox.
template <typename TClass>
TCardDataFields CarLikeFields() {
  // Row 0 entries have to come before row 1 entries: DrawMainData starts the second row when the
  // number changes and places its position from the top, so mixed entries would be painted over
  // each other.
  return {Field("EZ: ", &TClass::ConstructionYear, 0), Field("KM: ", &TClass::Kilometer, 0),
          Field("Farbe: ", &TClass::Color, 0),         Field("KW: ", &TClass::Power, 0),
          Field("Aufbau: ", &TClass::Build, 1),        Field("Kraftstoff: ", &TClass::Fuel, 1),
          Field("Getriebe: ", &TClass::Gear, 1)};
}

// First registration, axles, gross weight, payload: one row.
template <typename TClass>
TCardDataFields TrailerLikeFields() {
  return {Field("EZ: ", &TClass::ConstructionYear, 0), Field("Achsen: ", &TClass::Axes, 0),
          Field("zGG.: ", &TClass::TotalWeight, 0), Field("Nutzlast: ", &TClass::Cargo, 0)};
}

// Declared without a body on purpose of the lookup: a vehicle class that FieldsFor visits without
// a specialization below breaks the build instead of painting an empty card. The specializations
// have to stand before FieldsFor, their first use.
template <typename TClass>
const TCardDataFields& FieldsOf();

template <>
const TCardDataFields& FieldsOf<TKFZDataEntry>() {
  // Built once, on the first call, and kept until the program ends. That is why FieldsFor can
  // return a plain pointer to it which nobody has to free.
  static const TCardDataFields Fields = CarLikeFields<TKFZDataEntry>();
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TTumbrilDataEntry>() {
  static const TCardDataFields Fields = TrailerLikeFields<TTumbrilDataEntry>();
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TTruckSmallDataEntry>() {
  static const TCardDataFields Fields = CarLikeFields<TTruckSmallDataEntry>();
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TTruckBigDataEntry>() {
  // A truck shows its gross weight under the payload label.
  using T = TTruckBigDataEntry;
  // Written out instead of using CarLikeFields because the third entry differs: there is no
  // colour, and TotalWeight takes its place.
  static const TCardDataFields Fields = {
      Field("EZ: ", &T::ConstructionYear, 0), Field("KM: ", &T::Kilometer, 0),
      Field("Nutzlast: ", &T::TotalWeight, 0), Field("KW: ", &T::Power, 0),
      Field("Aufbau: ", &T::Build, 1),        Field("Kraftstoff: ", &T::Fuel, 1),
      Field("Getriebe: ", &T::Gear, 1)};
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TTrailerDataEntry>() {
  static const TCardDataFields Fields = TrailerLikeFields<TTrailerDataEntry>();
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TTractorDataEntry>() {
  static const TCardDataFields Fields = CarLikeFields<TTractorDataEntry>();
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TCamperDataEntry>() {
  using T = TCamperDataEntry;
  // CarLikeFields without the body entry, so the second row starts with the fuel.
  static const TCardDataFields Fields = {
      Field("EZ: ", &T::ConstructionYear, 0), Field("KM: ", &T::Kilometer, 0), Field("Farbe: ", &T::Color, 0),
      Field("KW: ", &T::Power, 0),            Field("Kraftstoff: ", &T::Fuel, 1), Field("Getriebe: ", &T::Gear, 1)};
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TBikeDataEntry>() {
  using T = TBikeDataEntry;
  static const TCardDataFields Fields = {
      Field("EZ: ", &T::ConstructionYear, 0), Field("KM: ", &T::Kilometer, 0), Field("Farbe: ", &T::Color, 0),
      Field("KW: ", &T::Power, 0),            Field("Hubraum: ", &T::CA, 1),     Field("Kraftstoff: ", &T::Fuel, 1),
      Field("Getriebe: ", &T::Gear, 1)};
  return Fields;
}
template <>
const TCardDataFields& FieldsOf<TFlinkMarktDataEntry>() {
  using T = TFlinkMarktDataEntry;
  // The second row holds the body alone; there is no colour, fuel or gearbox entry.
  static const TCardDataFields Fields = {Field("EZ: ", &T::ConstructionYear, 0), Field("KM: ", &T::Kilometer, 0),
                                         Field("KW: ", &T::Power, 0), Field("Aufbau: ", &T::Build, 1)};
  return Fields;
}

// The fields the list's type shows, when the ad is of that type's class;
// null otherwise (no data rows are painted then).
const TCardDataFields* FieldsFor(TSearchEntryType AType, const TDataEntry& AAd) {
  // Settled before the vehicle types, because the test below returns null for whatever
  // IsVehicleType does not accept.
  if (AType == seFlinkmarkt)
    return dynamic_cast<const TFlinkMarktDataEntry*>(&AAd) ? &FieldsOf<TFlinkMarktDataEntry>() : nullptr;
  // VisitVehicleType is reached with vehicle types only; other list types get no data rows.
  if (!IsVehicleType(AType)) return nullptr;
  return VisitVehicleType(AType, [&](auto ATraits) -> const TCardDataFields* {
    using TData = typename decltype(ATraits)::TData;
    // Only the type of ATraits matters, not its value: it names the record class of the list type.
    // An ad of another class makes the cast null, which keeps the table's member pointers away
    // from objects that lack those fields.
    return dynamic_cast<const TData*>(&AAd) ? &FieldsOf<TData>() : nullptr;
  });
}

// --- Object helpers

TCardObject TextObject(const QString& AText, double AX, double AY, double AWidth, int APixelSize, bool ABold,
                       bool AItalic, quint32 AColor) {
  TCardObject O;
  O.Kind = coText;
  O.Text = AText;
  O.Bounds = QRectF(AX, AY, AWidth, TextObjectHeight(APixelSize));
  O.FontPixelSize = APixelSize;
  O.Bold = ABold;
  O.Italic = AItalic;
  O.TextColor = AColor;
  // A text is no click target, so a click on it is left to whatever lies around or below it.
  O.HitTest = false;
  return O;
}

TCardObject ImageObject(const QString& APath, double AX, double AY, double AWidth, double AHeight,
                        const QString& AID = QString()) {
  // HitTest keeps its default here, unlike in TextObject; a caller that wants a purely decorative
  // image turns it off itself. An empty APath is allowed: the object keeps its place and ID, and
  // DrawObjects paints nothing for it.
  TCardObject O;
  O.Kind = coImage;
  O.ID = AID;
  O.PicturePath = APath;
  O.Bounds = QRectF(AX, AY, AWidth, AHeight);
  return O;
}

QString ResourcePath(const QString& AName) {
  // The name is appended as it is, so the separator has to come from GetResourcesDir.
  return KTV::Files::GetResourcesDir() + AName;
}

}  // namespace

// ---------------------------------------------------------------------------

TDataPainter::TDataPainter() : FScaleSource([] { return KTV::Media::GetScreenScale(); }) {}

TDataPainter::~TDataPainter() = default;

// ---------------------------------------------------------------------------
// Picture cache

const QImage* TDataPainter::GetImage(const QString& AFile) {
  // A hit is answered without looking at the disk, so a file replaced after its first use keeps
  // its old picture while the entry is cached.
  if (const auto It = FImagePreloader.find(AFile); It != FImagePreloader.end()) return It->second.get();
  // Failures are not remembered: a missing file is looked up again on each call, and one that
  // appears later is found.
  if (AFile.isEmpty() || !QFileInfo(AFile).isFile()) return nullptr;
  auto Picture = std::make_unique<QImage>(AFile);
  if (Picture->isNull()) return nullptr;
  // The cache owns the picture and the caller only borrows it. The image sits behind a unique_ptr,
  // so its address stays the same when further entries are added.
  return FImagePreloader.emplace(AFile, std::move(Picture)).first->second.get();
}

// Copying variant: on false AImage keeps what it held. The copy is cheap, as QImage shares its
// pixels until one side is changed.
bool TDataPainter::GetImage(const QString& AFile, QImage& AImage) {
  const QImage* Found = GetImage(AFile);
  if (Found == nullptr) return false;
  AImage = *Found;
  return true;
}

QString TDataPainter::ScaledFileName(const QString& AFile, double AScale) {
  // AFile comes without an extension. Only a scale of exactly 1.0 takes the small file: "infonew"
  // gives "infonew_x1.png" at 1.0, but "infonew_x2.png" at 1.25 as well as at 2.0.
  return AFile + (AScale == 1.0 ? QStringLiteral("_x1.png") : QStringLiteral("_x2.png"));
}

const QImage* TDataPainter::GetImageWithScale(const QString& AFile, bool /*AAutoSize*/, double AScale) {
  return GetImage(ScaledFileName(AFile, AScale));
}

QString TDataPainter::ScaledResource(const QString& AName) const {
  // Reads the FScale that DoPaint has stored, so it belongs to the layout stage and must not run
  // before FScale is refreshed there.
  return ScaledFileName(ResourcePath(AName), FScale);
}

// ---------------------------------------------------------------------------
// Texts

QString TDataPainter::CriteriaLine(const TSearchEntry& ASearch) {
  const QString Any = QStringLiteral("beliebig");
  // Gives one criterion with a trailing ", ", or an empty text when it restricts nothing, that is
  // when both ends are empty or both are "beliebig". One open end is still shown: "beliebig" and
  // "5000" become "Preis von beliebig bis 5000, ".
  auto Range = [&](const char* ALabel, const QString& AFrom, const QString& ATo) -> QString {
    if (AFrom.isEmpty() && ATo.isEmpty()) return QString();
    if (AFrom == Any && ATo == Any) return QString();
    return QString::fromUtf8(ALabel) + AFrom + QStringLiteral(" bis ") + ATo + QStringLiteral(", ");
  };
  QString Line;
  if (!ASearch.PostalCode.isEmpty())
    Line += QStringLiteral("Umkreis ") + ASearch.PostalRadius + QStringLiteral(" um ") + ASearch.PostalCode +
            QStringLiteral(", ");
  Line += Range("Preis von ", ASearch.CostsFrom, ASearch.CostsTo);
  Line += Range("EZ von ", ASearch.ConstructionYearFrom, ASearch.ConstructionYearTo);
  Line += Range("KM von ", ASearch.KilometerFrom, ASearch.KilometerTo);
  // Drops the last ", ", which each part above carries. With radius "50" and postal code "12345"
  // alone, "Umkreis 50 um 12345, " becomes "Umkreis 50 um 12345". Without criteria the line is
  // empty, and chop leaves an empty text alone.
  Line.chop(2);
  return Line;
}

QString TDataPainter::PriceText(double ACosts) {
  return KTV::Text::ThouSep(ACosts) + QStringLiteral(" €");
}

QString TDataPainter::PhoneText(const QStringList& ATelephone, int AMarketplace) {
  // Without a number the result is one blank, not an empty text. With several numbers only the
  // first is shown.
  if (ATelephone.isEmpty()) return QStringLiteral(" ");
  return QStringLiteral("Tel.: ") + ShownTelephone(ATelephone.first(), AMarketplace);
}

// AScaled tells the caller how to complete the name: true means a base name for ScaledResource,
// false a whole file name for ResourcePath. An unknown code gives an empty name and false.
QString TDataPainter::MarketplaceLogo(int ACode, bool& AScaled) {
  struct TLogo {
    int Code;
    const char* File;
    bool Scaled;
  };
  // The flag and the spelling belong together: entries with true have no extension, entries with
  // false have one. Marking "quoka_logo.png" as scaled would look for "quoka_logo.png_x1.png", and
  // the logo would silently be absent.
  static constexpr TLogo Logos[] = {
      {mpMobile, "mobile_logo", true},
      {mpAutoScout24, "autoscout24_logo", true},
      {mpQuoka, "quoka_logo.png", false},
      {mpEbay, "ebay_logo", true},
      {mpFahrzeugverwaltung, "fahrzeugverwaltung_logo.png", false},
      {mpAutoDe, "autode_logo.png", false},
      {mpEbayKleinanzeigen, "ebaykleinanzeigen_logo", true},
      {mpMarktDe, "marktde_logo.png", false},
      {mpTruckScout24, "truckscout24_logo", true},
      {mpWillhaben, "willhabenat_logo", true},
      {mpGebrauchtwagen, "gebrauchtwagenat_logo", true},
  };
  for (const TLogo& L : Logos)
    if (L.Code == ACode) {
      AScaled = L.Scaled;
      return QString::fromLatin1(L.File);
    }
  AScaled = false;
  return QString();
}

// ---------------------------------------------------------------------------
// Object road

double TDataPainter::DateTextLeft(const QString& AText, double ACardWidth) {
  // The length decides between the two designed places. On a card 600 wide, "15.12.2026" (10
  // characters) starts at 533 and "15.12.2026 12:49:51" (19 characters) at 478.
  const double Designed = AText.size() >= 13 ? ACardWidth - 122 : ACardWidth - 67;
  // Rounded up, so that a fraction of a pixel does not make the text too wide for its place and
  // get it elided.
  const double Needed = std::ceil(QFontMetricsF(TKTVFonts::Font(DatePixelSize)).horizontalAdvance(AText));
  // The smaller value is the one further left: the designed place holds unless the measured text
  // plus its right margin needs more room.
  return std::min(Designed, ACardWidth - DateMarginRight - Needed);
}

void TDataPainter::DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode /*AViewMode*/,
                           const TKTVDataListModel& AList, TKTVDataEntry& ARow, bool /*AEntryDeleted*/) {
  // Refreshed on each call and before any object is made, because the file names stored in the
  // objects depend on it. Without a scale source 1.0 is used.
  FScale = FScaleSource ? FScaleSource() : 1.0;
  ACard.Width = AList.CardWidth;
  switch (ADataMode) {
    case dmCars: PaintVehicleCard(ACard, AList, ARow); break;
    case dmSearches: PaintSearchCard(ACard, AList, ARow); break;
    // These modes get no card objects; only the width has been set.
    case dmParallel:
    case dmFlinkmarkt: break;
  }
}

void TDataPainter::PaintVehicleCard(TCardLayout& ACard, const TKTVDataListModel& AList, TKTVDataEntry& ARow) {
  TDataEntry* Ad = ARow.CarsData();
  // Without an ad the card stays without objects.
  if (Ad == nullptr) return;
  const TKTVListSkin& Skin = SkinOf(AList.Theme());
  const double W = AList.CardWidth;

  // 1. The header band: the top 20 px, a little wider than the card.
  TCardObject Band;
  // The band has to be added before the badge, the title and the date: DrawObjects paints in list
  // order, and all three lie within its 20 px.
  Band.Kind = coRectangle;
  Band.ID = QStringLiteral("BaseHeader");
  // On a card 600 wide the band is 640 wide. DrawObjects clips at the card's edge, so the band's
  // right border line falls outside the visible part.
  Band.Bounds = QRectF(0, 0, W + 40, 20);
  Band.StretchWidth = true;
  Band.FillColor = Band.StrokeColor = Skin.FBaseHeaderColor;
  ACard.Add(Band);

  // 2. The badge of an ad that is neither changed nor parked.
  const bool Fresh = !Ad->HasChanged && !Ad->IsParked;
  // The badge covers x 3 to 38, which is why the label starts at 42 with it and at 4 without it.
  if (Fresh) {
    const QString Path = ScaledResource(QStringLiteral("infonew"));
    // A missing file still adds the object, with an empty path, so the layout is the same on every
    // installation.
    ACard.Add(ImageObject(GetImage(Path) ? Path : QString(), 3, 0, 35, 20));
  }

  // 3. The vehicle label, 90 % of the card wide.
  TCardObject Title = TextObject(Ad->CarLabel, Fresh ? 42 : 4, 1, W * 0.9, 14, true, false, Skin.FGeneralTextColor);
  Title.WidthPercent = 90;
  // A label longer than its box ends in an ellipsis when DrawObjects paints it.
  Title.TrimByCharacter = true;
  ACard.Add(Title);

  // 4. The date; a long text (with time) starts further left. A text wider
  // than its place (a locale's longer form, "12/15/26 12:49:51 PM") starts
  // as far left as its width in the card's font needs.
  const QString DateText = DateTimeToStr(Ad->Date, DefaultFormatSettings());
  // The width W - 2 reaches far beyond the card. DrawObjects cuts the box at the card's edge
  // before it measures: on a card 600 wide, a date starting at 533 has 67 px left.
  TCardObject Date = TextObject(DateText, DateTextLeft(DateText, W), 2, W - 2, DatePixelSize, false, false,
                                Skin.FGeneralTextColor);
  Date.AnchorRight = true;
  Date.StretchWidth = true;
  Date.TrimByCharacter = true;
  ACard.Add(Date);

  // 5. The price column.
  TCardObject Price = TextObject(PriceText(Ad->Costs), 120, 22, 150, 14, true, false,
                                 ARow.CostsChanged ? Skin.FPriceChangedTextColor : Skin.FGeneralDataColor);
  Price.ID = QStringLiteral("PriceData");
  ACard.Add(Price);

  // 6. The offeror.
  if (Ad->Offeror == ofPrivate) {
    const QString Path = ScaledResource(QStringLiteral("privat_de"));
    ACard.Add(ImageObject(GetImage(Path) ? Path : QString(), 120, 44, 48, 15));
  } else {
    // Every offeror other than ofPrivate is shown as a dealer.
    ACard.Add(TextObject(QStringLiteral("Händler"), 120, 45, 150, 12, false, false, Skin.FGeneralDataColor));
  }

  // 7. The place of the price rating; only private car ads are rated.
  if (Ad->Offeror == ofPrivate && VehicleTypeOf(*Ad) == sePKW)
    ACard.Add(ImageObject(QString(), 170, 44, 48, 15, QStringLiteral("PriceCheck")));

  // 8.-10. Place, telephone, distance.
  ACard.Add(TextObject(Ad->Postalcode + QLatin1Char(' ') + Ad->City, 120, 59, 150, 11, false, false,
                       Skin.FGeneralDataColor));
  TCardObject Phone = TextObject(PhoneText(Ad->Telephone, int(Ad->Marketplace)), 120, 71, 150, 11, false, false, Skin.FGeneralTextColor2);
  Phone.ID = QStringLiteral("PhoneData");
  ACard.Add(Phone);
  ACard.Add(TextObject(QString::number(Ad->Distance) + QStringLiteral(" km"), 120, 84, 150, 10, false, true,
                       Skin.FGeneralTextColor3));

  // 11. The marketplace logo, when the marketplace has one and its file exists.
  bool Scaled = false;
  const QString Logo = MarketplaceLogo(int(Ad->Marketplace), Scaled);
  if (!Logo.isEmpty()) {
    // Each kind of name has its own way to a path; see the flag in MarketplaceLogo.
    const QString Path = Scaled ? ScaledResource(Logo) : ResourcePath(Logo);
    // Unlike the badges, a logo without its file adds no object, so code looking for "MPPic" must
    // expect none.
    if (GetImage(Path)) {
      TCardObject O = ImageObject(Path, W - 80, 23, 72, 36, QStringLiteral("MPPic"));
      O.AnchorRight = true;
      ACard.Add(O);
    }
  }

  // 12. The row buttons. A button without its picture is still there and
  // still takes clicks; it only shows nothing.
  auto AddButton = [&](bool AShow, const char* APicture, double AX, const char* AID) {
    // A button that is switched off gets no object at all, in contrast to one whose picture is
    // missing.
    if (!AShow) return;
    const QString Path = ScaledResource(QLatin1String(APicture));
    const bool Found = GetImage(Path) != nullptr;
    TCardObject O = ImageObject(Found ? Path : QString(), AX, 70, 24, 24, QLatin1String(AID));
    O.AnchorRight = true;
    // Visible only keeps DrawObjects from painting the button; the object stays in the layout.
    O.Visible = Found;
    ACard.Add(O);
  };
  // The places are fixed: at a width of 600 the buttons cover 570 to 594, 545 to 569 and 520 to
  // 544, with 1 px between them. Switching one off leaves its gap and does not move the others.
  AddButton(AList.ShowDelete, "entrydel_normal", W - 30, "BtnDelete");
  AddButton(AList.ShowParking, "entrypark_normal", W - 55, "BtnPark");
  AddButton(AList.ShowTelephone, "entrytel_normal", W - 80, "BtnCall");

  // 13. The indicator stripe.
  ACard.IndicatorColor = Ad->HighlightVehicle ? Ad->HighlightColor : 0;
}

void TDataPainter::PaintSearchCard(TCardLayout& ACard, const TKTVDataListModel& AList, TKTVDataEntry& ARow) {
  const TSearchEntry* Search = ARow.SearchesData();
  if (Search == nullptr) return;
  const double W = AList.CardWidth;
  // A layout without a height yet is centred as if it were 40 px high. The height itself is not
  // stored here.
  const double H = ACard.Height > 0 ? ACard.Height : 40;

  ACard.Title = Search->Name();
  ACard.TitleIsHtml = true;
  ACard.SubTitle = CriteriaLine(*Search);
  ACard.IndicatorColor = Search->HighlightVehicles ? Search->HighlightColor : 0;

  struct TSwitch {
    const char* ID;
    bool State;
    const char* Icon;
  };
  // The order here is the order from right to left on the card. The icons are whole file names
  // without scale variants, so they go through ResourcePath.
  const TSwitch Switches[] = {{"SearchEnable", Search->IsActive, "enable_masks.png"},
                              {"MailNotifyEnable", Search->DoEmailNotify, "mailnotify_masks.png"},
                              {"AppNotifyEnable", Search->DoAppNotify, "appnotify_masks.png"},
                              {"DirectcallEnable", Search->DoDirectCall, "directcall_masks.png"}};
  // Right-aligned: the first switch ends SwitchMarginRight before the card's
  // right edge (a switch flush with the edge reads as cut off), each next
  // one stands a switch width and 30 px further left. Its icon sits in that
  // room, SwitchIconGap before its own switch, one pixel below the middle of
  // the row: the dealer reads an icon as the label of the switch it is
  // closest to, so the gap to the switch before it is kept several times
  // wider.
  for (int I = 0; I < 4; ++I) {
    const double X = W - SwitchMarginRight - SwitchWidth - I * (SwitchWidth + 30);
    TCardObject Switch;
    Switch.Kind = coSwitch;
    Switch.ID = QLatin1String(Switches[I].ID);
    Switch.Checked = Switches[I].State;
    Switch.Bounds = QRectF(X, (H - SwitchHeight) / 2, SwitchWidth, SwitchHeight);
    Switch.AnchorRight = true;
    ACard.Add(Switch);

    const QString Path = ResourcePath(QLatin1String(Switches[I].Icon));
    TCardObject Icon = ImageObject(GetImage(Path) ? Path : QString(), X - SwitchIconGap - SwitchIconSize,
                                   (H - SwitchIconSize) / 2 + 1, SwitchIconSize, SwitchIconSize);
    Icon.AnchorRight = true;
    // Only the switch itself is a click target, not the icon that labels it.
    Icon.HitTest = false;
    ACard.Add(Icon);
  }
}

// ---------------------------------------------------------------------------
// Canvas road

void TDataPainter::DrawMainData(ICardCanvas& ACanvas, const TKTVDataListModel& AList, TKTVDataEntry& ARow,
                                const QRectF& ARect, TKTVDataListTheme AMode) {
  // A row that brings its own fMainData gets no field rows here; DrawCheckData keeps the same
  // rule.
  if (!ARow.fMainData.isEmpty()) return;
  const TDataEntry* Ad = ARow.CarsData();
  if (Ad == nullptr) return;
  // The list's type picks the table and the ad's class has to match it. On a mismatch nothing is
  // drawn.
  const TCardDataFields* Fields = FieldsFor(AList.DataType(), *Ad);
  if (Fields == nullptr) return;

  const QFont Regular = TKTVFonts::Font(13);
  const QFont Bold = TKTVFonts::Font(13, true);
  const quint32 Color = SkinOf(AMode).FGeneralDataColor;
  // The line height loses its fraction and gains 2 px: 17.6 gives 19. Together with the truncated
  // corner this keeps the rows on whole pixels.
  const double L = std::trunc(ACanvas.LineHeight(Regular)) + 2;
  const double Left = std::trunc(ARect.left());
  const double Top = std::trunc(ARect.top());

  double X = Left;
  double Y = Top;
  int Row = 0;
  for (const TCardDataField& F : *Fields) {
    // The second row is placed from Top, not from the current Y: with Top 22 and L 19 it starts at
    // 43. The tables therefore can use the rows 0 and 1 only; a third would need a new formula.
    if (F.Row != Row) {
      Row = F.Row;
      X = Left;
      Y = Top + L + 2;
    }
    const QString Label = QString::fromUtf8(F.Label);
    const double LabelWidth = ACanvas.TextWidth(Label, Bold);
    ACanvas.DrawText(Label, Bold, Color, QRectF(X, Y, LabelWidth, L));
    X += LabelWidth;
    // Valid because FieldsFor has returned this table only after checking that the ad is of the
    // class the field belongs to.
    const QString& Value = Ad->*F.Member;
    // An empty value leaves its label standing, followed by the 5 px gap, so the reader sees that
    // the detail is unknown.
    if (!Value.isEmpty()) {
      const double ValueWidth = ACanvas.TextWidth(Value, Regular);
      ACanvas.DrawText(Value, Regular, Color, QRectF(X, Y + 1, ValueWidth, L));
      X += ValueWidth;
    }
    X += 5;
  }
}

void TDataPainter::DrawCheckData(ICardCanvas& ACanvas, const TKTVDataListModel& AList, TKTVDataEntry& ARow,
                                 const QRectF& ARect, TKTVDataListTheme AMode) {
  if (!ARow.fMainData.isEmpty()) return;
  const QFont Regular = TKTVFonts::Font(13);
  const quint32 Color = SkinOf(AMode).FGeneralDataColor;
  const double L = std::trunc(ACanvas.LineHeight(Regular)) + 2;
  const double Left = std::trunc(ARect.left());
  const double Top = std::trunc(ARect.top());
  // The container may be absent; the texts are then drawn without icons.
  const TBitmapContainer* Icons = AList.BitmapContainer;

  double X = Left;
  double Y = Top;
  for (const auto& E : ARow.CheckEntries()) {
    // Checked wins over Disabled: an entry that is both shows the "checked" icon.
    const QString Name = E->Checked    ? QStringLiteral("checked")
                         : E->Disabled ? QStringLiteral("grayed")
                                       : QStringLiteral("unchecked");
    if (const QImage* Icon = Icons ? Icons->Find(Name) : nullptr) ACanvas.DrawPicture(*Icon, QRectF(X, Y, 16, 16), Name);
    // The 20 px for the 16 px icon are kept even when no icon was found, so the texts don't shift.
    X += 20;
    const double Width = ACanvas.TextWidth(E->Text, Regular);
    ACanvas.DrawText(E->Text, Regular, Color, QRectF(X, Y, Width, L));
    X += Width + 5;
    // The break acts after the entry that carries it: that entry is the last on its line, and the
    // next one starts at the left edge below.
    if (E->DoBreak) {
      X = Left;
      Y = Top + L;
    }
  }
}

void TDataPainter::DrawVehiclePicture(ICardCanvas& ACanvas, TKTVDataEntry& ARow, const QPointF& APoint) {
  TDataEntry* Ad = ARow.CarsData();
  if (Ad == nullptr) return;
  // The second point is the bottom right corner on the card, not a size. From PaintRow's (10, 25)
  // the picture is 104 by 68; another APoint changes the size and not just the place.
  const QRectF Target(APoint, QPointF(114, 93));
  // Once the ad has picture bytes the placeholders are out: bytes that cannot be decoded leave the
  // place empty.
  if (Ad->Picture()->Size() > 0) {
    // Decoded for this drawing only: the row's picture is drawn rarely, and
    // a decoded picture per row would hold far more memory than its bytes.
    const QImage Picture = QImage::fromData(Ad->Picture()->Bytes());
    if (!Picture.isNull()) ACanvas.DrawPicture(Picture, Target, QStringLiteral("Picture"));
    return;
  }
  // A row without a translation counts as not German and gets the English placeholder.
  const bool German = ARow.Translation() && ARow.Translation()->Lang.contains(QLatin1String("Deutsch"));
  QString Name;
  // Two cases without bytes: the ad names a picture address but nothing is loaded, or it has no
  // picture at all.
  if (!Ad->PicURL.isEmpty()) Name = German ? QStringLiteral("platzhalter_de.png") : QStringLiteral("platzhalter_en.png");
  else Name = German ? QStringLiteral("platzhalter_no.png") : QStringLiteral("platzhalter_no_en.png");
  const QString Path = ResourcePath(Name);
  if (const QImage* Placeholder = GetImage(Path)) ACanvas.DrawPicture(*Placeholder, Target, Path);
}

void TDataPainter::DrawMainData(QPainter& ACanvas, const TCardLayout& /*ACard*/, const TKTVDataListModel& AList,
                                TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) {
  // The wrapper canvas lives for this one call, so the drawing code above is written once against
  // ICardCanvas. The layout parameter is not needed for it.
  TQPainterCardCanvas Canvas(ACanvas);
  DrawMainData(Canvas, AList, ARow, ARect, AMode);
}

void TDataPainter::DrawCheckData(QPainter& ACanvas, const TCardLayout& /*ACard*/, const TKTVDataListModel& AList,
                                 TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) {
  TQPainterCardCanvas Canvas(ACanvas);
  DrawCheckData(Canvas, AList, ARow, ARect, AMode);
}

void TDataPainter::DrawVehiclePicture(QPainter& ACanvas, const TCardLayout& /*ACard*/, TKTVDataEntry& ARow,
                                      TKTVDataListTheme /*AMode*/, const QPointF& APoint, double /*AScale*/) {
  // Theme and scale have no influence: the picture has the same place and size in both themes.
  TQPainterCardCanvas Canvas(ACanvas);
  DrawVehiclePicture(Canvas, ARow, APoint);
}

// ---------------------------------------------------------------------------
// Whole rows

quint32 TDataPainter::BackgroundColor(TKTVDataListTheme AMode) {
  // Both colours are opaque, so filling with them covers whatever the row showed before.
  return AMode == pdtDark ? 0xFF1E1E1E : 0xFFFFFFFF;
}

// Paints the objects in list order, later ones over earlier ones, at their Bounds as stored.
// AnchorRight, StretchWidth and WidthPercent are not read here, so the Bounds have to fit the
// card's current width already.
void TDataPainter::DrawObjects(QPainter& APainter, const TCardLayout& ACard, TKTVDataListTheme AMode) {
  const QRectF CardRect(0, 0, ACard.Width, ACard.Height);
  APainter.save();
  APainter.setClipRect(CardRect);
  const quint32 TextColor = AMode == pdtDark ? 0xFFE8E8E8 : 0xFF202020;
  // Of the two layout methods only PaintSearchCard sets these texts, so vehicle cards skip this
  // block.
  if (!ACard.Title.isEmpty() || !ACard.SubTitle.isEmpty()) {
    // A search card: the name (HTML) above the criteria line, left of the switches.
    const double TextWidth = ACard.Width - SwitchesWidth() - 12;
    QTextDocument Doc;
    Doc.setDocumentMargin(0);
    Doc.setDefaultFont(TKTVFonts::Font(14));
    // Has to come before setHtml, because Qt applies the default style sheet while it reads the
    // HTML. Set afterwards, the name would not take the theme's colour.
    Doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(QColor::fromRgba(TextColor).name()));
    Doc.setHtml(QStringLiteral("<body>") + ACard.Title + QStringLiteral("</body>"));
    // No wrapping: a long name stays on one line and is cut off by the clip below.
    Doc.setTextWidth(-1);
    // The shifted origin and the narrower clip are for the name only. setClipRect replaces the
    // card's clip, and the restore brings it back for the objects.
    APainter.save();
    // Without a criteria line the name is centred: at a height of 40 it starts at 11 instead of 3.
    APainter.translate(10, ACard.SubTitle.isEmpty() ? (ACard.Height - 18) / 2.0 : 3);
    APainter.setClipRect(QRectF(0, 0, TextWidth, 19));
    Doc.drawContents(&APainter, QRectF(0, 0, TextWidth, 19));
    APainter.restore();
    if (!ACard.SubTitle.isEmpty()) {
      const QFont Small = TKTVFonts::Font(12);
      APainter.setFont(Small);
      APainter.setPen(QColor::fromRgba(AMode == pdtDark ? 0xFFA0A0A0 : 0xFF606060));
      APainter.drawText(QRectF(10, 22, TextWidth, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        QFontMetricsF(Small).elidedText(ACard.SubTitle, Qt::ElideRight, TextWidth));
    }
  }
  for (const TCardObject& O : ACard.Objects()) {
    if (!O.Visible) continue;
    switch (O.Kind) {
      case coRectangle:
        // Colour 0 stands for none, both for the outline here and for the filling in the next
        // line.
        APainter.setPen(O.StrokeColor ? QPen(QColor::fromRgba(O.StrokeColor)) : QPen(Qt::NoPen));
        APainter.setBrush(O.FillColor ? QBrush(QColor::fromRgba(O.FillColor)) : QBrush(Qt::NoBrush));
        APainter.drawRect(O.Bounds);
        break;
      case coImage:
        // The whole picture is scaled into Bounds, so the _x1 and _x2 files fill the same place
        // and differ in sharpness only.
        if (const QImage* Picture = GetImage(O.PicturePath))
          APainter.drawImage(O.Bounds, *Picture, QRectF(Picture->rect()));
        break;
      case coText: {
        const QFont Font = TKTVFonts::Font(O.FontPixelSize, O.Bold, O.Italic);
        APainter.setFont(Font);
        APainter.setPen(QColor::fromRgba(O.TextColor));
        // The part of the box beyond the card does not count, so the ellipsis below appears inside
        // the visible area.
        const QRectF Box = O.Bounds.intersected(CardRect);
        const QString Text =
            O.TrimByCharacter ? QFontMetricsF(Font).elidedText(O.Text, Qt::ElideRight, Box.width()) : O.Text;
        APainter.drawText(Box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
        break;
      }
      case coSwitch: {
        // Half the height as corner radius makes the track a pill. Bounds 22 high give a track of
        // 20, a radius of 10 and a knob of 16, which keeps 2 px from the edge at either end.
        const QRectF R = O.Bounds.adjusted(1, 1, -1, -1);
        const double Radius = R.height() / 2;
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(QColor::fromRgba(O.Checked ? 0xFF34A853 : (AMode == pdtDark ? 0xFF5A5A5A : 0xFFBDBDBD)));
        APainter.drawRoundedRect(R, Radius, Radius);
        const double D = R.height() - 4;
        const double KnobX = O.Checked ? R.right() - 2 - D : R.left() + 2;
        APainter.setBrush(QColor(Qt::white));
        APainter.drawEllipse(QRectF(KnobX, R.top() + 2, D, D));
        break;
      }
    }
  }
  // Drawn last, so the stripe lies over the header band at the left edge. Colour 0 means no
  // stripe.
  if (ACard.IndicatorColor != 0) {
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(QColor::fromRgba(ACard.IndicatorColor));
    APainter.drawRect(QRectF(0, 0, 4, ACard.Height));
  }
  APainter.restore();
}

void TDataPainter::PaintRow(QPainter& APainter, const TKTVDataListModel& AList, TKTVDataEntry& ARow) {
  // The layout is used as it stands in the row; a width or height of 0 leaves nothing to see.
  const TCardLayout& Card = ARow.Card;
  const TKTVDataListTheme Mode = AList.Theme();
  APainter.fillRect(QRectF(0, 0, Card.Width, Card.Height), QColor::fromRgba(BackgroundColor(Mode)));
  DrawObjects(APainter, Card, Mode);
  // Search rows are complete at this point; what follows needs an ad.
  if (ARow.CarsData() == nullptr || AList.DataMode() == dmSearches) return;
  // The card's areas: data and check rows right of the price column, the
  // picture at the left.
  DrawMainData(APainter, Card, AList, ARow, QRectF(QPointF(270, 22), QPointF(Card.Width - 80, 62)), Mode);
  // The left edge 270 is where the price column ends (120 + 150), and 62 is the bottom of the data
  // rows' area.
  DrawCheckData(APainter, Card, AList, ARow, QRectF(QPointF(270, 62), QPointF(Card.Width - 80, Card.Height)), Mode);
  // From this point the picture reaches to x 114, just left of the price column at 120.
  DrawVehiclePicture(APainter, Card, ARow, Mode, QPointF(10, 25), 1.0);
}
