/*
 * Opens a route in a web sheet with navigation buttons; the address is built from fRoute each time
 * DoInit runs.
 */
#include "web/KTV.OSX.GUI.Forms.RouteFinder.h"

#include "app/KTV.App.WebToolsText.h"

TRouteFinder::TRouteFinder(QWidget* AParent)
    : TWebToolForm(QStringLiteral("Varnok - Route planen"), QSize(864, 537), true, AParent) {
  setObjectName(QStringLiteral("RouteFinder"));
}

void TRouteFinder::DoInit() {
  Navigate(RouteURL(fRoute));
}

QWidget* CreateRouteFinder(QWidget* AParent) {
  return new TRouteFinder(AParent);
}
