#pragma once

// TfrGetLocation: the small form in which the dealer types an address,
// picks one of the places the geocoding service found and takes its
// latitude and longitude. The settings dialog and the postal-code dialog
// open it (through IAddressSearch) to fill in the dealer's own position.
//
// Each found place (the first MaxPlaces of the reply) is an address row
// spanning all columns with a child row holding its coordinates (German
// number format). OK on an address row takes
// the coordinates of its child row.
//
// A search runs in the background (request and reading on the service
// jobs, bounded by the geocoding time limit); meanwhile the form answers:
// the panel pnlSearching shows "Suche läuft …", the busy bar and a cancel
// button that abandons the search and leaves the form idle. An answer of an
// abandoned search, of a search replaced by a newer one, or of a closed or
// freed form is dropped.
//
// Main thread only.

#include "services/geo/KTV.API.Net.Geolocation.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.GUI.Translation.h"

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
  // The most places the tree lists: the first ones of the reply, as many as
  // the reading of a reply keeps.
  static constexpr int MaxPlaces = TKTVGoogleMapsGeolocation::MaxPlaces;

  using TLocationCallback = std::function<void(const TLocationResult& AResult)>;

  explicit TfrGetLocation(QWidget* AParent = nullptr);
  ~TfrGetLocation() override;

  // Shows a form modally (exec) and returns its result; Ok False and zero
  // coordinates when it was cancelled. The form is freed before returning.
  static TLocationResult ShowNormal(TTranslationHandling* ATranslationHandling, bool AIsFromStart);
  // Opens a form window-modal over AParent and returns it at once; ACallback
  // runs once with the result when the form is finished, and the form then
  // frees itself.
  static TfrGetLocation* Open(QWidget* AParent, TTranslationHandling* ATranslationHandling, bool AIsFromStart,
                              TLocationCallback ACallback);

  // The wait before a background search's result is shown when the form was
  // not opened from the start (1000 ms; tests shorten it). A timer of the
  // form's: the search counts as running until then.
  static void SetResultDelay(int AMs);
  static int ResultDelay();

  // The translation handler (borrowed, may be null) and the kind of search:
  // AIsFromStart shows the result as soon as it comes.
  void Setup(TTranslationHandling* ATranslationHandling, bool AIsFromStart);

  // Enter in txtLocation and the search action.
  void DoSearch();
  // Ends the search: busy state off; the found places fill the tree, or the
  // dealer is told why there are none.
  void ShowReply(const TGeoReply& AReply);
  // The same for a reply text at hand (ASuccess: HTTP 200).
  void ShowResult(bool ASuccess, const QString& AReply);
  // Abandons a running search (the cancel button of pnlSearching): its
  // answer is dropped; the form is idle with an empty tree.
  void CancelSearch();
  void pcmdOkClick();
  // Abandons a running search and closes the form.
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
  QWidget* pnlSearching() const { return FBusyPanel; }
  QLabel* lblSearching() const { return FBusyText; }
  QPushButton* pcmdCancelSearch() const { return FCancelSearch; }
  QPushButton* pcmdOk() const { return FOk; }
  QPushButton* pcmdAbort() const { return FAbort; }

  // ITranslatableForm
  QString Name() const override { return objectName(); }
  TMainCaptionTargets CaptionTargets() override { return {}; }

protected:
  void showEvent(QShowEvent* AEvent) override;
  void done(int AResult) override;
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
  TGeoRequest FRequest;
  // Counts the searches: an answer of any but the newest is dropped.
  quint64 FSearchId = 0;

  QLabel* FLabel = nullptr;
  QLineEdit* FLocation = nullptr;
  QAction* FClear = nullptr;
  QAction* FSearch = nullptr;
  QGroupBox* FResults = nullptr;
  QTreeWidget* FTree = nullptr;
  QWidget* FBusyPanel = nullptr;
  QLabel* FBusyText = nullptr;
  QProgressBar* FBusy = nullptr;
  QPushButton* FCancelSearch = nullptr;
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
