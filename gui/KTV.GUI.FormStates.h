#pragma once

// Size limits and frame memory of the program's windows.
//
// SaveFormStates gives a window a memory of its frame: its geometry
// (QWidget::saveGeometry, Base64) is kept in "formstates.ini" of the
// settings folder (TMiscUtils::GetKTVDir), in a section named after the
// window's class ("TMain"), key "geometry". The stored frame is put back at
// once, so call it before the window is first shown; a maximized or
// full-screen frame puts its normal geometry back at once and its state as
// the window is first shown. The frame is written whenever the window
// closes. The frames have a file of their own: the
// settings file's content belongs to the settings dialog.
//
// Main thread only.

#include <QString>

class QWidget;

class TFormStates {
public:
  TFormStates() = delete;

  // The smallest and largest size of AForm's content.
  static void SetMinSize(QWidget& AForm, int AWidth, int AHeight);
  static void SetMaxSize(QWidget& AForm, int AWidth, int AHeight);
  // Restores AForm's stored frame (when there is one) and stores it again
  // each time AForm closes.
  static void SaveFormStates(QWidget& AForm);

  // The file the frames are kept in.
  static QString FileName();
  // The name a window's frame is kept under: its class name.
  static QString KeyOf(const QWidget& AForm);
  // Writes AForm's frame now; false when the file could not be written.
  static bool Store(const QWidget& AForm);
  // Puts back AForm's stored frame; false when none is stored or it cannot
  // be read.
  static bool Restore(QWidget& AForm);
  // A whole number the window keeps beside its frame (a splitter's width),
  // under AKey of its section: read (ADefault when none is stored) and
  // written at once (0 removes it); false when the file could not be
  // written.
  static int ReadNumber(const QWidget& AForm, const QString& AKey, int ADefault);
  static bool WriteNumber(const QWidget& AForm, const QString& AKey, int AValue);
};
