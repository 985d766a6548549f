#pragma once

// The colours a vehicle card is painted with, one skin per list theme.
//
// Colours are 32-bit ARGB values, alpha in the top byte: turn them into a
// QColor with QColor::fromRgba, never QColor(uint), which drops the alpha.
//
// SkinLight and SkinDark are the two skins of the process. They are
// constant-initialised (no constructor runs at start-up, so they are valid
// even inside other static initialisers), never change and may be read from
// any thread.
//
// Every text colour reads on every background it is drawn on: a contrast
// ratio (relative luminance) of at least 4.5 : 1, or 3 : 1 for bold text of
// 14 px and more. Title and date sit on the header band; the other texts on
// the row's background, plain or selected (the card view's colours).

#include <QtGlobal>

class TKTVListSkin {
public:
  // Fill and stroke of the card's header band.
  quint32 FBaseHeaderColor = 0;
  // Title (the vehicle label) and date.
  quint32 FGeneralTextColor = 0;
  // The telephone line: set apart by hue (amber on light, yellow on dark).
  quint32 FGeneralTextColor2 = 0;
  // The distance line.
  quint32 FGeneralTextColor3 = 0;
  // A changed price.
  quint32 FPriceChangedTextColor = 0;
  // Price, offeror, location, data rows and check rows.
  quint32 FGeneralDataColor = 0;

protected:
  constexpr TKTVListSkin(quint32 ABaseHeader, quint32 AGeneralText, quint32 AGeneralText2, quint32 AGeneralText3,
                         quint32 APriceChanged, quint32 AGeneralData)
      : FBaseHeaderColor(ABaseHeader),
        FGeneralTextColor(AGeneralText),
        FGeneralTextColor2(AGeneralText2),
        FGeneralTextColor3(AGeneralText3),
        FPriceChangedTextColor(APriceChanged),
        FGeneralDataColor(AGeneralData) {}
};

class TKTVListSkinLight : public TKTVListSkin {
public:
  constexpr TKTVListSkinLight()
      : TKTVListSkin(0xFFF5F5F5, 0xFF383838, 0xFF8A5A00, 0xFF5D5858, 0xFFFF0000, 0xFF000000) {}
};

class TKTVListSkinDark : public TKTVListSkin {
public:
  constexpr TKTVListSkinDark()
      : TKTVListSkin(0xFF2E2D2D, 0xFFA9A9A9, 0xFFFDEC38, 0xFFB0ACAC, 0xFFFF6B6B, 0xFFFFFFFF) {}
};

// The light skin for pdtLight, the dark one for pdtDark.
extern const TKTVListSkin& SkinLight;
extern const TKTVListSkin& SkinDark;
