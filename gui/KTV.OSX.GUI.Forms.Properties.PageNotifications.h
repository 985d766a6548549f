#pragma once

// TPropertiesPageNotifications: the settings dialog's "Benachrichtigungen"
// page: the mail notification (address and interval), the desktop
// notifications and their switches, and the group of the companion push app
// (its unique id, pairing code and linked devices, driven by the dialog's
// TNotifyPairingGroup). The push group starts off: the dialog turns it on
// once it knows it was not opened before sign-in.

#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

class TPropertiesPageNotifications final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageNotifications(IPropertiesPageHost& AHost);

  void RunRules() override;
  void pchkShowNotificationsChange();
};
