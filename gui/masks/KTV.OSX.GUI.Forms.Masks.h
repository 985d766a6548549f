#pragma once

// The search-mask forms on screen: one form class built from a mask
// descriptor and owning its engine. The stand and the sheet registry know
// forms by class, so each vehicle type's New and Edit form is a thin
// subclass of its own name.
//
// Opening: the opener shows the form and calls DoInit (an Edit form gets its
// search by AssignEntry first). Half a second later the form fills its lists
// (and loads the search) while a busy indicator runs, then fades its content
// in. Nothing blocks the event loop. Main thread only.

#include "masks/KTV.Masks.Engine.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Base.h"

#include <QMap>
#include <QPointer>

#include <functional>
#include <memory>

class IDialogs;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TStandEntry;

// The delays of opening a mask; tests set them to 0.
struct TMaskTimings {
  static inline int FillDelayMs = 500;  // DoInit to filling
  static inline int FadeMs = 1000;      // fade of the content from 0.2 to 1.0
  static inline int HoldMs = 500;       // filling to hiding the indicator
  // All three 0 (tests, benchmarks), or back to the designed values.
  static void None() { FillDelayMs = FadeMs = HoldMs = 0; }
  static void Designed() {
    FillDelayMs = 500;
    FadeMs = 1000;
    HoldMs = 500;
  }
};

class TKTVMaskForm : public TKTVMaskBaseForm {
  Q_OBJECT
public:
  // AHost and ADialogs must outlive the form.
  TKTVMaskForm(const TMaskSpec& ASpec, TMaskMode AMode, IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent);
  ~TKTVMaskForm() override;

  void DoInit() override;
  // The designed size: the stand sizes its sheet by it when it shows the
  // form, while the content is still hidden.
  QSize sizeHint() const override;

  TMaskEngine& Engine() { return *FEngine; }
  // Edit: the search being edited (a copy), as loaded or saved.
  const TSearchEntry* fEntry() const { return FEngine->Entry(); }
  // Edit: the opener hands the search over before DoInit.
  void AssignEntry(const TSearchEntry& AEntry) { FEngine->SetEntry(AEntry); }

  // The stand entry the form is shown in, and how the form closes it (hide
  // and close). The opener sets both; this library does not link the stand.
  // Without them the form hides and deletes itself.
  TStandEntry* FI = nullptr;
  std::function<void(TStandEntry* AEntry)> CloseEntry;

  // "Speichern" and "Abbrechen".
  void Save();
  void Abort();
  // Fills (and loads), mirrors, fades in; DoInit runs it after the delay.
  void FormShow();
  // Widgets from the engine's state.
  void Mirror();

  // How often any mask form ran FormShow (the delay's tests count it).
  static int ShowHandlerRuns();

protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  // Escape that no field took closes the mask as "Abbrechen" does.
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Build();
  QWidget* MakeField(const TMaskField& AField, QWidget* AParent);
  void CloseSheet();
  void OpenAdvanced();
  void PlaceIndicator();

  std::unique_ptr<TMaskEngine> FEngine;
  IMaskHost& FHost;
  IDialogs& FDialogs;
  QMap<int, QWidget*> FWidgets;  // by TMaskFieldId
  QWidget* lMain = nullptr;
  QProgressBar* aiLoading = nullptr;
  QPushButton* pcmdSave = nullptr;
  QPushButton* pcmdAbort = nullptr;
  QLineEdit* FTextSearch = nullptr;
};

// Defines the constructor of a thin form class: the mask form over the
// descriptor of search class ASearch in mode AMode (mmNew, mmEdit), with the
// object name AName.
#define KTV_MASK_FORM(AClass, ASearch, AMode, AName)                                   \
  AClass::AClass(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent)               \
      : TKTVMaskForm(*DescribedMaskSpec<ASearch>(), AMode, AHost, ADialogs, AParent) { \
    setObjectName(QStringLiteral(AName));                                              \
  }

class TKFZNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TKFZNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TKFZEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TKFZEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TCamperNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TCamperNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TCamperEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TCamperEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TBikeNewMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TBikeNewMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};

class TBikeEditMask final : public TKTVMaskForm {
  Q_OBJECT
public:
  TBikeEditMask(IMaskHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
};
