#pragma once

// The New and Edit forms of the trailer (TTumbril…), semi-trailer
// (TTrailer…) and semi-tractor (TTractor…) searches: the mask form over each
// type's descriptor, under the class names the window opens them by.

#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

class TTumbrilNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTumbrilNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTumbrilEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTumbrilEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTrailerNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTrailerNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTrailerEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTrailerEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTractorNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTractorNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TTractorEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TTractorEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};
