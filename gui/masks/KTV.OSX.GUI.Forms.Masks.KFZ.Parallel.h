#pragma once

// The parallel-search form: the dealer describes a one-shot car search
// across all marketplaces, starts it and waits for the hits, which the form
// hands to the main window. It looks like the car search mask but stores
// nothing: it builds a car search (KTV.Masks.ParallelSearch.Logic) and runs
// the parallel search (TKTVAssetSearchHandling) with itself as the search's
// context.
//
// Two pages: "tiMask" with the fields, "tiSearch" with the progress. One
// search at a time; with hits the form closes itself tmrDoClose later, after
// handing the search and the hits to its host; without hits "Zurück" leads
// back to the fields. A form that is closed (hidden by its stand) or freed
// while its search runs receives nothing from that search.
//
// Keys: the make has the focus once the fields show, Tab follows the layout,
// Return searches, Escape closes without searching; on the page of a search
// without hits Return and Escape lead back.
//
// Opening: the opener sets FSearchEntry and FDoLoadSearch when it brings a
// search, shows the form and calls DoInit; TMaskTimings::FillDelayMs later
// the form fills its lists from the vocabulary and, with FDoLoadSearch, shows
// FSearchEntry. Main thread only.

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "app/KTV.GUI.Translation.h"
#include "masks/KTV.Masks.ParallelSearch.Logic.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Base.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class IDialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class TDBSearchesHandling;
class TMonthEdit;
class TMultiChoiceField;
class TServiceJobs;
class TStandEntry;

// What the form needs of the program around it (main thread).
class IParallelSearchHost : public IMessageTexts {
public:
  // The data module shows the hits in the parallel-search list; they stay
  // the caller's.
  virtual void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) = 0;
  // The data module keeps a copy as its last parallel search.
  virtual void SetLastParallelSearch(const TKFZSearchEntry& ASearch) = 0;
  // The dealer's position (settings), for the hits' distances.
  virtual double UserLat() = 0;
  virtual double UserLon() = 0;
  // The setting "car models in alphabetical order".
  virtual bool AlphabeticalModelSort() = 0;
  // The translation handler's TranslateForm.
  virtual void TranslateForm(ITranslatableForm& AForm) = 0;
  // Where the search runs; null: no search can start.
  virtual TServiceJobs* Jobs() = 0;
  // The proxy of the current settings.
  virtual TKTVProxySetting ProxySettings() = 0;
};

class TKFZParallelSearch final : public TKTVMaskBaseForm, public ITranslatableForm {
  Q_OBJECT
public:
  // AHost and ADialogs must outlive the form.
  TKFZParallelSearch(IParallelSearchHost& AHost, IDialogs& ADialogs, QWidget* AParent = nullptr);
  ~TKFZParallelSearch() override;

  void DoInit() override;
  QSize sizeHint() const override;

  // The status line after a search that could not be done (no answer, an
  // error status, a reply that is no list of hits).
  static QString SearchFailedText() {
    return QStringLiteral("Die Suche konnte nicht durchgeführt werden. Bitte versuchen Sie es später erneut.");
  }

  QString Name() const override { return objectName(); }
  // The form has no list captions of its own.
  TMainCaptionTargets CaptionTargets() override { return {}; }

  // The search being edited, and whether showing the form loads it.
  TKFZSearchEntry FSearchEntry;
  bool FDoLoadSearch = false;
  // The hits of the last search (the form's).
  _TObjectlist<TKFZDataEntry> FEntries;
  // 0 cancelled, 2 hits handed over.
  int iResult = 0;
  // The stand entry the form is shown in and how it closes it (hide and
  // close), set by the opener; without them the form hides and deletes itself.
  TStandEntry* FI = nullptr;
  std::function<void(TStandEntry* AEntry)> CloseEntry;

  bool IsSearching() const { return fStarted; }
  // The fields as plain values (check lists and months live here).
  const TParallelSearchInput& Input() const { return FInput; }

  // The show routine: translation, lists, the loaded search, fade-in.
  void TntFormShow();
  // "Suchen", "Abbrechen", "Zurück".
  void pcmdSaveClick();
  void pcmdAbortClick();
  void cmdSearchBackClick();

protected:
  void hideEvent(QHideEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildMaskPage(QWidget* APage);
  void BuildSearchPage(QWidget* APage);
  TMultiChoiceField* MakeList(TMaskChoiceList TParallelSearchInput::*AList, const QString& ABase, bool ACountry,
                              QWidget* AParent);
  QComboBox* MakeRange(const char* AName, QWidget* AParent);
  void FillLists();
  void FillModels();
  void LoadSearch();
  void MirrorLists();
  void CollectInput();
  void StartSearch();
  void SearchFinished(bool AFailed = false);
  // The running search no longer reports here.
  void DropSearch();
  void tmrDoCloseTimer();
  void tmrModelsTimer();
  void CloseSheet();

  IParallelSearchHost& FHost;
  IDialogs& FDialogs;
  std::unique_ptr<TDBSearchesHandling> fSearchesHandling;
  TParallelSearchInput FInput;
  bool fStarted = false;
  // The context of the running search: deleting it silences the search.
  QPointer<QObject> FSearchContext;
  // The field that had the focus when the search started ("Zurück" returns
  // there).
  QPointer<QWidget> FFocusBeforeSearch;

  QStackedWidget* tcMain = nullptr;
  QWidget* tiMask = nullptr;
  QWidget* tiSearch = nullptr;
  QWidget* lMain = nullptr;
  QProgressBar* aiLoading = nullptr;
  QComboBox* pecboCarlabel = nullptr;
  TMultiChoiceField* pcboModel = nullptr;
  TMultiChoiceField* txtBuild = nullptr;
  TMultiChoiceField* txtFuel = nullptr;
  TMultiChoiceField* txtColor = nullptr;
  TMultiChoiceField* txtCountries = nullptr;
  QComboBox* pecboCostsFrom = nullptr;
  QComboBox* pecboCostsTo = nullptr;
  QComboBox* pecboKilometerFrom = nullptr;
  QComboBox* pecboKilometerTo = nullptr;
  QComboBox* pecboPowerFrom = nullptr;
  QComboBox* pecboPowerTo = nullptr;
  TMonthEdit* pecboConstructionYearFrom = nullptr;
  TMonthEdit* pecboConstructionYearTo = nullptr;
  QComboBox* pecboShowCrashCars = nullptr;
  QComboBox* pecboOfferor = nullptr;
  QComboBox* pcboGear = nullptr;
  QComboBox* pecboEmissionClass = nullptr;
  QLineEdit* peTextSearch = nullptr;
  QComboBox* pecboPostalRadius = nullptr;
  QLineEdit* pePostalcode = nullptr;
  QComboBox* pcboDaysOld = nullptr;
  QComboBox* pcboSortFilter = nullptr;
  QPushButton* pcmdSave = nullptr;
  QPushButton* pcmdAbort = nullptr;
  QProgressBar* aniPPSearch = nullptr;
  QLabel* lblPSStatus = nullptr;
  QPushButton* cmdSearchBack = nullptr;
  QTimer* tmrDoClose = nullptr;
  QTimer* tmrModels = nullptr;
  // The check boxes in the order of ParallelSearchFlags().
  std::vector<QCheckBox*> FFlagBoxes;
};
