#pragma once

// TfrGetLocation: the small form in which the dealer types an address,
// picks one of the places the geocoding service found and takes its
// latitude and longitude. The settings dialog and the postal-code dialog
// open it (through IAddressSearch) to fill in the dealer's own position.
//
// Each found place is an address row spanning all columns with a child row
// holding its coordinates (German number format). OK on an address row takes
// the coordinates of its child row. A background search answers through the
// form as its context: a form that is closed and gone gets no answer.
//
// Main thread only.

#include "KTV.App.OnlineServices.h"
#include "KTV.GUI.Translation.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class QGroupBox;
class QLabel;

class TfrGetLocation final : public QDialog, public ITranslatableForm {
  Q_OBJECT

public:
  static constexpr int DesignWidth = 374;
  static constexpr int DesignHeight = 331;

  using TLocationCallback = std::function<void(const TLocationResult& AResult)>;

  explicit TfrGetLocation(QWidget* AParent = nullptr);

  // Shows a form modally (exec) and returns its result; Ok False and zero
  // coordinates when it was cancelled. The form is freed before returning.
  static TLocationResult ShowNormal(TTranslationHandling* ATranslationHandling, bool AIsFromStart);
  // Opens a form window-modal over AParent and returns it at once; ACallback
  // runs once with the result when the form is finished, and the form then
  // frees itself.
  static TfrGetLocation* Open(QWidget* AParent, TTranslationHandling* ATranslationHandling, bool AIsFromStart,
                              TLocationCallback ACallback);

  // The wait before a background search's result is shown (1000 ms; tests
  // shorten it).
  static void SetResultDelay(int AMs);
  static int ResultDelay();

  // The translation handler (borrowed, may be null) and the kind of search:
  // AIsFromStart makes it synchronous.
  void Setup(TTranslationHandling* ATranslationHandling, bool AIsFromStart);

  // Enter in txtLocation and the search action.
  void DoSearch();
  // Fills the tree from a reply (ASuccess) or tells the dealer the address
  // was not found.
  void ShowResult(bool ASuccess, const QString& AReply);
  void pcmdOkClick();
  void pcmdAbortClick();

  const TLocationResult& DataResult() const { return FDataResult; }
  bool IsFromStart() const { return FIsFromStart; }
  // True while a search runs.
  bool Searching() const;

  QLabel* Label1() const { return FLabel; }
  QLineEdit* txtLocation() const { return FLocation; }
  QAction* ClearEditButton1() const { return FClear; }
  QAction* EditButton1() const { return FSearch; }
  QGroupBox* grpLocationResults() const { return FResults; }
  QTreeWidget* lvLocationResult() const { return FTree; }
  QProgressBar* aniMain() const { return FBusy; }
  QPushButton* pcmdOk() const { return FOk; }
  QPushButton* pcmdAbort() const { return FAbort; }

  // ITranslatableForm
  QString Name() const override { return objectName(); }
  TMainCaptionTargets CaptionTargets() override { return {}; }

protected:
  void showEvent(QShowEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void FormShow();
  void SetBusy(bool ABusy);
  void PlaceBusy();

  bool FIsFromStart = false;
  TTranslationHandling* FTranslationHandling = nullptr;
  TLocationResult FDataResult;
  bool FShownOnce = false;

  QLabel* FLabel = nullptr;
  QLineEdit* FLocation = nullptr;
  QAction* FClear = nullptr;
  QAction* FSearch = nullptr;
  QGroupBox* FResults = nullptr;
  QTreeWidget* FTree = nullptr;
  QProgressBar* FBusy = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FAbort = nullptr;
};

// The data module's address search answered by TfrGetLocation, opened over
// the active window.
class TLocationSearch final : public IAddressSearch {
public:
  void ShowNormal(TTranslationHandling* ATranslation, bool AFromStart,
                  std::function<void(const TLocationResult& AResult)> ACallback) override;
};
