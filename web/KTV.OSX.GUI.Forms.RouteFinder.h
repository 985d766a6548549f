#pragma once

// TRouteFinder: the route from the dealer to the seller on the web map, as a
// sheet. Set fRoute, show the form in a stand, then DoInit loads the map's
// route page (RouteURL). Main thread only.

#include "core/KTV.Defines.h"
#include "web/KTV.OSX.GUI.Forms.WebTool.h"

class TRouteFinder final : public TWebToolForm {
  Q_OBJECT

public:
  explicit TRouteFinder(QWidget* AParent = nullptr);

  void DoInit() override;

  TRouteEntry fRoute;
};

// A new TRouteFinder; the stand or the caller takes it over.
QWidget* CreateRouteFinder(QWidget* AParent);
