#pragma once

// TPropertiesPageAdvanced: the settings dialog's "Erweitert" page: the list
// limits and thread counts (spin boxes over exactly the ranges the settings
// keep), which ads the vehicle list shows, the bargain ticker, IPv6, the
// models' sort order and the drawing switches. The changes take effect after
// a restart.

#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

class TPropertiesPageAdvanced final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageAdvanced(IPropertiesPageHost& AHost);
};
