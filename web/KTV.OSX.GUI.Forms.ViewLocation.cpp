/*
 * Opens a place in a web sheet with navigation buttons; a changed fLocation shows only after
 * DoInit has run again.
 */
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"

#include "app/KTV.App.WebToolsText.h"

TViewLocation::TViewLocation(QWidget* AParent)
    : TWebToolForm(QStringLiteral("Varnok - Standortanzeige"), QSize(864, 537), true, AParent) {
  setObjectName(QStringLiteral("ViewLocation"));
}

void TViewLocation::DoInit() {
  Navigate(PlaceURL(fLocation));
}

QWidget* CreateViewLocation(QWidget* AParent) {
  return new TViewLocation(AParent);
}
