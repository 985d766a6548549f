#pragma once

// TCardLayout: what one card of a list shows, as data. The card painter
// fills it once when the row is added (texts, pictures, the header band, the
// switches of a search card); the row model later finds some objects by
// their ids ("BaseHeader", "PriceData", "PhoneData", "PriceCheck") and
// changes them; the card view draws it and hit-tests clicks by id.
//
// Positions are in the row's own coordinates, origin at the row's top-left
// corner. Colours are ARGB (QColor::fromRgba). A picture is named by its
// full path in the resources folder; the painter resolves it through its
// picture cache when it draws, and a missing file draws nothing.
//
// Main thread only, like the row that holds it.

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <vector>

enum TCardObjectKind { coText, coImage, coRectangle, coSwitch };

struct TCardObject {
  TCardObjectKind Kind = coText;
  // Empty for objects nobody looks up.
  QString ID;
  // Where the object stands for a card of TCardLayout::Width.
  QRectF Bounds;
  // Anchoring, for a card that is given another width (TCardLayout::SetWidth):
  // AnchorRight keeps the object's distance to the right edge (it moves with
  // the edge), StretchWidth keeps both distances (its width grows with the
  // card), WidthPercent > 0 makes its width that share of the card's width.
  bool AnchorRight = false;
  bool StretchWidth = false;
  double WidthPercent = 0;
  bool Visible = true;
  // Clicks on the object report its id.
  bool HitTest = true;

  // Text objects.
  QString Text;
  int FontPixelSize = 13;
  bool Bold = false;
  bool Italic = false;
  bool IsHtmlText = false;
  quint32 TextColor = 0xFF000000;
  // A text wider than its box is cut after the last character that fits
  // (with an ellipsis); otherwise it is clipped at the box.
  bool TrimByCharacter = false;

  // The rectangle.
  quint32 FillColor = 0;
  quint32 StrokeColor = 0;

  // Images: full path of the picture; empty for none.
  QString PicturePath;

  // Switches.
  bool Checked = false;
};

class TCardLayout {
public:
  // The listing id of the ad, or the search's id as decimal text.
  QString ID;
  // 100 for an ad, 40 for a search.
  int Height = 0;
  // The card width the objects' positions are for (the list's CardWidth
  // when the painter built them).
  int Width = 0;
  // Title and subtitle of a search card (the title may be HTML).
  QString Title;
  QString SubTitle;
  bool TitleIsHtml = false;
  // The coloured stripe at the card's edge; 0 for none.
  quint32 IndicatorColor = 0;
  // The card's text colour: black, grey for an ad deleted at its marketplace.
  quint32 TextColor = 0xFF000000;

  // Appends an object and returns it; the reference (and any pointer that
  // FindByID handed out) stays valid until the next Add or Clear.
  TCardObject& Add(TCardObject AObject);
  // The first object with that id; null when there is none (or AID is empty).
  TCardObject* FindByID(const QString& AID);
  const TCardObject* FindByID(const QString& AID) const;
  const std::vector<TCardObject>& Objects() const { return FObjects; }
  int Count() const { return int(FObjects.size()); }

  // Every text the card shows (title, subtitle and the text objects, in
  // this order), joined by line breaks: what the list's search text is
  // looked for in.
  QString SearchText() const;

  // Places the objects for a card of AWidth pixels: right-anchored objects
  // keep their distance to the right edge, stretched ones both distances,
  // percentage widths are taken of the new width. Width becomes AWidth.
  void SetWidth(int AWidth);

  // Back to an empty card (objects, texts, colours).
  void Clear();

private:
  std::vector<TCardObject> FObjects;
};
