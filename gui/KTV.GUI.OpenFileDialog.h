#pragma once

// IOpenFileDialog: the one way the dialogs ask the dealer for a file. The
// picker opens window-modal over its parent and returns at once; the
// callback runs later with the chosen path, or with "" when the dealer
// cancelled. The program's picker is a QFileDialog opened with open(), never
// the static getOpenFileName, which would run an event loop of its own.
// Tests register a picker that answers from a list.
//
// Main thread only.

#include <QString>

#include <functional>

class QWidget;

class IOpenFileDialog {
public:
  virtual ~IOpenFileDialog() = default;
  // AFilter in Qt's form: "MP3 (*.mp3)".
  virtual void Open(QWidget* AParent, const QString& ACaption, const QString& AFolder, const QString& AFilter,
                    std::function<void(const QString& APath)> ACallback) = 0;

  // The registered picker; the program's QFileDialog when none is.
  static IOpenFileDialog& Current();
  // Not owned; null goes back to the program's picker.
  static void SetCurrent(IOpenFileDialog* AValue);
};
