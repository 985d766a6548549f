#pragma once

// TRailInfo: a rail connection from the dealer's city to the seller's, as a
// sheet. DoInit loads the rail-query page; the first successful end of that
// load fills the departure ("locS0") and arrival ("locZ0") fields with
// fCityFrom and fCityTo and submits the page's form. The page the submit
// loads fills nothing; only the next DoInit fills again.
//
// No waiting loop: the fill hangs on the load's end, so closing the sheet
// while the page still loads simply drops it with the form. Main thread
// only.

#include "web/KTV.OSX.GUI.Forms.WebTool.h"

#include <QString>

class TRailInfo final : public TWebToolForm {
  Q_OBJECT

public:
  explicit TRailInfo(QWidget* AParent = nullptr);

  void DoInit() override;
  // A fill waits for the end of DoInit's load.
  bool FillPending() const { return FFillPending; }

  QString fCityFrom;
  QString fCityTo;

protected:
  void Closing() override { FFillPending = false; }

private:
  void BrowserLoadEnd(bool AOk);

  bool FFillPending = false;
};

// A new TRailInfo; the stand or the caller takes it over.
QWidget* CreateRailInfo(QWidget* AParent);
