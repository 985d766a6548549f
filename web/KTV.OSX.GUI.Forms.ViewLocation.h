#pragma once

// TViewLocation: the seller's place on the web map, as a sheet. Set
// fLocation, show the form in a stand, then DoInit loads the map's place
// page (PlaceURL). Main thread only.

#include "core/KTV.Defines.h"
#include "web/KTV.OSX.GUI.Forms.WebTool.h"

class TViewLocation final : public TWebToolForm {
  Q_OBJECT

public:
  explicit TViewLocation(QWidget* AParent = nullptr);

  void DoInit() override;

  TLocationEntry fLocation;
};

// A new TViewLocation; the stand or the caller takes it over.
QWidget* CreateViewLocation(QWidget* AParent);
