#pragma once

// TPropertiesPageTelecom: the settings dialog's "Telefonie & Internet" page:
// the proxy (shown, but off: the system's settings decide), the application
// that places calls (one of seven, or another program's .desktop file), the
// dial helper's own settings, and how numbers are dialled (land line or
// mobile first, country code, outside-line prefix).

#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

class QButtonGroup;

class TPropertiesPageTelecom final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageTelecom(IPropertiesPageHost& AHost);

  void RunRules() override;
  // AUncheckAuth: a change to unchecked also unchecks pchkUseAuth (a load
  // leaves the stored authentication flag alone).
  void pchkUseProxyServerChange(bool AUncheckAuth = false);
  void pchkUseAuthChange();
  void rgCallAppChange();
  void pchkDUNChange();
  // The picker for another call application.
  void sbDeleteOtherClick();

  // The call applications' radio items; item i is the i-th of the flags in
  // the order the page lists them (Standard, Skype, Frizzix, Vnk Dial,
  // Telephone, Anderes, FaceTime).
  QButtonGroup* rgCallApp() const { return FCallApps; }

protected:
  // The first set flag picks the radio item (none: Standard); saving clears
  // every call-application flag, the retired ones included, and sets the
  // chosen one.
  void LoadOwn(const TProperties& AProperties) override;
  void SaveOwn(TProperties& AProperties) const override;

private:
  QButtonGroup* FCallApps = nullptr;
};
