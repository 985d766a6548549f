#pragma once

// TTopOffersPane: the top-offers tab (tiTopOffers, "Schnäppchen"): bargains
// near the dealer that the top-offers poller fetches, each listing once,
// coloured in "Marge" by price band, each leaving about ten minutes after
// its date. Besides the ranked panes' work (no park all here) it has the
// three filter boxes of the toolbar: distance, offeror and price. A choice
// goes to the poller (from its next poll on; the rows shown stay) and into
// the settings.
//
// Owned by TMain. Main thread only.

#include "gui/KTV.OSX.GUI.Panes.Ranked.h"

#include <functional>

class QComboBox;
class TProperties;

class TTopOffersPane final : public TRankedPaneBase {
  Q_OBJECT

public:
  static const TRankedPaneDesc& PaneDesc();
  // The distance of the box's item AIndex with the text AText in km: 9000
  // for the last item ("über 500 km"), else the number before the first
  // blank, 100 when there is none.
  static int DistanceOf(int AIndex, const QString& AText);

  explicit TTopOffersPane(TMain& AMain);

  QComboBox* cboTPDistance() const { return FDistance; }
  QComboBox* cboTPOfferType() const { return FOfferType; }
  QComboBox* cboTPPrice() const { return FPrice; }

  // A box's drop-down closed with a choice (also the same one again): the
  // poller takes a changed value, switched on or not, also while a poll runs
  // (from its next poll on); the settings take the value and are written.
  // The price box hands the poller its entry's band (PriceBandOfBoxEntry)
  // and stores the entry.
  void cboTPDistanceClosePopup();
  void cboTPOfferTypeClosePopup();
  void cboTPPriceClosePopup();

private:
  // Sets the settings' value through ASet and writes all settings.
  void Store(const std::function<void(TProperties&)>& ASet);

  QComboBox* FDistance = nullptr;
  QComboBox* FOfferType = nullptr;
  QComboBox* FPrice = nullptr;
};
