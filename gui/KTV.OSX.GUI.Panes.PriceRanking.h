#pragma once

// TPriceRankingPane: the price-ranking tab (tPriceRanking, "Bewertungen"):
// the vehicles the price-ranking poller rated against a market value, newest
// first, their price, sale value and margin coloured by price band. Besides
// the ranked panes' work it parks all rows at once and has the switch
// swPRAutoDelete, which lets rows older than an hour leave by themselves
// (the poller's AutoDelete).
//
// Owned by TMain. Main thread only.

#include "gui/KTV.OSX.GUI.Panes.Ranked.h"

class QCheckBox;

class TPriceRankingPane final : public TRankedPaneBase {
  Q_OBJECT

public:
  static const TRankedPaneDesc& PaneDesc();

  explicit TPriceRankingPane(TMain& AMain);

  QCheckBox* swPRAutoDelete() const { return FAutoDelete; }
  // The switch was clicked: the poller's AutoDelete follows it.
  void swPRAutoDeleteClick();

private:
  QCheckBox* FAutoDelete = nullptr;
};
