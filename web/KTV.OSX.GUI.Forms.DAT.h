#pragma once

// TDAT: the used-vehicle valuation of a car, as a sheet. The page's form is
// filled by scripts (ValuationScripts) once the page has loaded and the
// page's own scripts have had time to build its frame: every finished load
// (also the page's own reloads) starts tmrDoDAT again, and its end fills the
// page. A page without the frame is left alone, without a message.
//
// Under the browser, pdlData shows the valued car as one card; its
// marketplace and provider clicks open the ad's address outside. The form
// owns fEntry (whoever opens the sheet assigns the ad to it); the card
// shows a copy, which its row owns.
//
// Main thread only.

#include "web/KTV.OSX.GUI.Forms.WebTool.h"

#include <memory>

class QTimer;
class TKFZDataEntry;
class TKTVDataList;

class TDAT final : public TWebToolForm {
  Q_OBJECT

public:
  // The wait between a finished load and the fill.
  static constexpr int FillDelayMs = 3500;

  explicit TDAT(QWidget* AParent = nullptr);
  ~TDAT() override;

  // Loads the valuation page and shows fEntry as the list's one card.
  void DoInit() override;

  std::unique_ptr<TKFZDataEntry> fEntry;
  QWidget* lMain = nullptr;
  TKTVDataList* pdlData = nullptr;
  // Single-shot, FillDelayMs; a test may shorten it.
  QTimer* tmrDoDAT = nullptr;

protected:
  void Closing() override;

private:
  void BrowserLoadEnd(bool AOk);
  void tmrDoDATTimer();
  void FillValuationForm();
};

// A new TDAT; the stand or the caller takes it over.
QWidget* CreateDAT(QWidget* AParent);
