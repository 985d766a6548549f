#pragma once

// The New and Edit forms of the van searches (TTruckSmall…) and the truck
// searches (TTruckBig…): one mask form each, built from its type's
// descriptor. The stand and the sheet registry know them by class name.

#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

class TTruckSmallNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTruckSmallNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTruckSmallEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTruckSmallEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTruckBigNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTruckBigNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTruckBigEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTruckBigEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};
