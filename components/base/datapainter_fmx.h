#pragma once

// TBaseDataPainter: what a list needs of its card painter. The list owns
// one painter.
//
// Two roads:
//  - DoPaint builds a card's objects once, when its row is added (or the
//    list rebuilds its cards): texts, pictures, the header band, the switches
//    of a search card, with the ids the row model and the card view look for;
//  - the three Draw operations paint straight onto the canvas each time a
//    vehicle row is drawn: the labelled data, the check rows, the picture.
//
// Main thread only.

#include "components/base/KTV.DataList.Defs.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

class ICardCanvas;
class QPainter;
class TCardLayout;
class TDataEntry;
class TKTVDataEntry;
class TKTVDataListModel;
class TSearchEntry;

class TBaseDataPainter {
public:
  virtual ~TBaseDataPainter() = default;

  // Builds the objects of ACard (empty, with its height and id set) for the
  // row ARow of the list AList (which gives the card width, theme, show
  // flags and data type).
  virtual void DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode AViewMode, const TKTVDataListModel& AList,
                       TKTVDataEntry& ARow, bool AEntryDeleted) = 0;
  // The labelled vehicle data, from the top-left corner of ARect.
  virtual void DrawMainData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                            TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) = 0;
  // The check rows, from the top-left corner of ARect.
  virtual void DrawCheckData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                             TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) = 0;
  // The ad's picture (or a placeholder) at APoint, scaled by AScale.
  virtual void DrawVehiclePicture(QPainter& ACanvas, const TCardLayout& ACard, TKTVDataEntry& ARow,
                                  TKTVDataListTheme AMode, const QPointF& APoint, double AScale) = 0;
};

// TDataPainter: the card painter of the lists.
//
// The object road (DoPaint) lays out a card for a row of the list's
// CardWidth W:
//  - a vehicle card (dmCars), 100 px high: the header band "BaseHeader"
//    with the "infonew" badge of a fresh ad, the vehicle label and the date;
//    the price column at x 120 (price "PriceData", offeror, "PriceCheck" for
//    private cars, postal code and city, telephone "PhoneData", distance);
//    at W - 80 the marketplace logo "MPPic" and the row buttons "BtnDelete",
//    "BtnPark", "BtnCall" (objects at W - ... follow a resized card);
//  - a search card (dmSearches), 40 px high: the search's name as HTML
//    title, the criteria line as subtitle and four switches at the right
//    edge, each with its icon;
//  - nothing in the other modes.
// The canvas road paints the labelled data, the check rows and the picture
// straight onto a vehicle row's picture (through ICardCanvas; the QPainter
// overloads wrap the painter).
//
// Pictures come from the resources folder through the painter's cache: a
// picture is loaded once and shared by every card (objects name it by path,
// they never own it); a file that is missing is looked up again at its next
// use. The cache lives as long as the painter and is not locked: main
// thread only.
class TDataPainter : public TBaseDataPainter {
public:
  // The fixed size of a search card's switches.
  static constexpr int SwitchWidth = 44;
  static constexpr int SwitchHeight = 24;
  // The room right of a search card's last switch.
  static constexpr int SwitchMarginRight = 10;
  // Each switch's icon (square) and the gap between it and its own switch:
  // the icon labels the switch right of it, so it stands close to that one
  // and far from the switch before it (30 - size - gap px).
  static constexpr int SwitchIconSize = 16;
  static constexpr int SwitchIconGap = 3;
  // The width the four switches with their icons take at a search card's
  // right edge, the margin included: what its texts must leave free.
  static constexpr int SwitchesWidth() { return 4 * (SwitchWidth + 30) + SwitchMarginRight; }
  // The pixel size of a vehicle card's date and the room right of it.
  static constexpr int DatePixelSize = 14;
  static constexpr int DateMarginRight = 2;

  TDataPainter();
  ~TDataPainter() override;

  void DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode AViewMode, const TKTVDataListModel& AList,
               TKTVDataEntry& ARow, bool AEntryDeleted) override;
  void DrawMainData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                    TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) override;
  void DrawCheckData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                     TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) override;
  void DrawVehiclePicture(QPainter& ACanvas, const TCardLayout& ACard, TKTVDataEntry& ARow,
                          TKTVDataListTheme AMode, const QPointF& APoint, double AScale) override;

  // --- The canvas road on any canvas

  // Nothing when the row's fMainData is set. Two rows of bold labels and
  // regular values (one pixel lower) in the skin's data colour, fields by
  // the list's DataType, from the top-left corner of ARect (truncated).
  void DrawMainData(ICardCanvas& ACanvas, const TKTVDataListModel& AList, TKTVDataEntry& ARow,
                    const QRectF& ARect, TKTVDataListTheme AMode);
  // Nothing when the row's fMainData is set. Per check entry its tick icon
  // from the list's BitmapContainer (when found) in 16 x 16, then its text.
  void DrawCheckData(ICardCanvas& ACanvas, const TKTVDataListModel& AList, TKTVDataEntry& ARow,
                     const QRectF& ARect, TKTVDataListTheme AMode);
  // The ad's picture (decoded for this call) or a placeholder, stretched
  // from APoint to (114, 93).
  void DrawVehiclePicture(ICardCanvas& ACanvas, TKTVDataEntry& ARow, const QPointF& APoint);

  // --- A whole row

  // Paints row ARow of AList into a picture of the card's size at the
  // painter's origin: background, the card's objects, and for a vehicle
  // card the canvas road with the card's areas. What a card view draws.
  void PaintRow(QPainter& APainter, const TKTVDataListModel& AList, TKTVDataEntry& ARow);
  // The card's objects only (text, pictures, band, switches, indicator).
  void DrawObjects(QPainter& APainter, const TCardLayout& ACard, TKTVDataListTheme AMode);
  // The background of a card in that theme (ARGB).
  static quint32 BackgroundColor(TKTVDataListTheme AMode);

  // --- The picture cache

  // The cached picture of the file AFile (a full path), loaded at the first
  // call; null when the file is missing or unreadable (nothing is cached
  // then). The pointer stays valid as long as the painter.
  const QImage* GetImage(const QString& AFile);
  // The same lookup; copies the picture into AImage and answers true when
  // found, leaves AImage unchanged otherwise.
  bool GetImage(const QString& AFile, QImage& AImage);
  // GetImage of AFile + "_x1.png" when AScale is exactly 1, else of AFile +
  // "_x2.png". AAutoSize has no effect.
  const QImage* GetImageWithScale(const QString& AFile, bool AAutoSize, double AScale);
  // The file GetImageWithScale loads.
  static QString ScaledFileName(const QString& AFile, double AScale);
  // Pictures held by the cache.
  int CachedCount() const { return int(FImagePreloader.size()); }

  // The screen scale taken at the start of the last DoPaint.
  double Scale() const { return FScale; }
  // Where DoPaint takes the screen scale; KTV::Media::GetScreenScale until set.
  void SetScaleSource(std::function<double()> ASource) { FScaleSource = std::move(ASource); }

  // --- Texts of the cards

  // Where a vehicle card ACardWidth wide starts its date AText: W - 122 for
  // a text with time, W - 67 for a date alone, further left when the text
  // measured in the date's font would not fit before the card's right edge
  // (less DateMarginRight).
  static double DateTextLeft(const QString& AText, double ACardWidth);

  // The search's criteria line: radius, price, first registration and
  // mileage parts, each followed by ", ", the last two characters cut.
  static QString CriteriaLine(const TSearchEntry& ASearch);
  // The price as shown: grouped German number and " €".
  static QString PriceText(double ACosts);
  // "Tel.: " and the first number as dialled (ShownTelephone: "+49 171 …",
  // the country of a national number by AMarketplace); " " without numbers.
  static QString PhoneText(const QStringList& ATelephone, int AMarketplace);
  // The logo file of a marketplace code; AScaled tells whether it takes the
  // scale suffix. Empty for a marketplace without logo.
  static QString MarketplaceLogo(int ACode, bool& AScaled);

private:
  void PaintVehicleCard(TCardLayout& ACard, const TKTVDataListModel& AList, TKTVDataEntry& ARow);
  void PaintSearchCard(TCardLayout& ACard, const TKTVDataListModel& AList, TKTVDataEntry& ARow);
  // The full path of a resource picture named without extension, for FScale.
  QString ScaledResource(const QString& AName) const;

  std::unordered_map<QString, std::unique_ptr<QImage>> FImagePreloader;
  double FScale = 1.0;
  std::function<double()> FScaleSource;
};
