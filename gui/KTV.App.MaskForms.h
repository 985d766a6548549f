#pragma once

// The search-mask forms in the running program: the mask host over the data
// module and the main window, and the registration of the mask classes in the
// sheet registry (TSheetForms) with the two calls the window makes of a mask
// (TMaskFormAccess). Only vehicle types whose forms exist are registered; the
// window opens nothing for the others.
//
// Main thread only.

#include "masks/KTV.Masks.Engine.h"

#include <QObject>
#include <QPointer>

class TMain;

// No Q_OBJECT: its meta object would tie the masks into every program that
// links the window's library.
class TMaskHostApp final : public QObject, public IMaskHost {
public:
  explicit TMaskHostApp(TMain* AMain);

  // The host of AMain's masks (a child of the window, made on first use).
  static TMaskHostApp& Of(TMain& AMain);

  // Throws std::runtime_error without a data module or database handler;
  // the mask then reports that the search could not be stored.
  TDBHandling& MainDB() override;
  QString GetMSG(int ANumber) override;
  bool AlphabeticalModelSort() override;
  // TMain::DoReloadMasks with the search's type.
  void ReloadMasks(int AReloadType) override;
  bool IsDarkMode() override;
  void StyleToolButton(QToolButton& AButton) override;

private:
  QPointer<TMain> FMain;
};

// Registers the mask classes that exist and installs TMaskFormAccess.
void RegisterMaskForms();
