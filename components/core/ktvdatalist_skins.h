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

#include <QtGlobal>

class TKTVListSkin {
public:
  // Fill and stroke of the card's header band.
  quint32 FBaseHeaderColor = 0;
  // Title (the vehicle label) and date.
  quint32 FGeneralTextColor = 0;
  // The telephone line.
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
      : TKTVListSkin(0xFFF5F5F5, 0xFF383838, 0xFFFDEC38, 0xFF5D5858, 0xFFFF0000, 0xFF000000) {}
};

class TKTVListSkinDark : public TKTVListSkin {
public:
  constexpr TKTVListSkinDark()
      : TKTVListSkin(0xFF2E2D2D, 0xFFA9A9A9, 0xFFFDEC38, 0xFF777474, 0xFFFF0000, 0xFFFFFFFF) {}
};

// The light skin for pdtLight, the dark one for pdtDark.
extern const TKTVListSkin& SkinLight;
extern const TKTVListSkin& SkinDark;
