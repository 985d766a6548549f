#pragma once

// TComponentHandling: the settings of a form's controls in an INI file. Window
// sizes and control states are not kept per control: the walks visit every
// child and read or write nothing. Nothing in the program makes one.

#include <QString>

#include <memory>

class QWidget;
class TKTVIniFile;

class TComponentHandling {
public:
  // Opens AFileName as an in-memory INI file.
  explicit TComponentHandling(const QString& AFileName);
  ~TComponentHandling();
  TComponentHandling(const TComponentHandling&) = delete;
  TComponentHandling& operator=(const TComponentHandling&) = delete;

  void SaveSettings(QWidget* AForm);
  void LoadSettings(QWidget* AForm);

private:
  void Walk(QWidget* AWidget);

  std::unique_ptr<TKTVIniFile> FIni;
};
