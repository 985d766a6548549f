/*
 * Turns a typed address into coordinates. DoSearch starts a request whose answer reaches
 * ShowReply, which fills the tree; pcmdOkClick reads the chosen coordinates back from the row
 * texts into FDataResult, and closing hands them to the caller. FSearchId ties answers to
 * searches: starting, cancelling and showing each raise it, so a late answer carries an old number
 * and is dropped. The visibility of the busy panel is itself the record of a running search. Setup
 * has to come before the first show and the first search.
 */
#include "gui/KTV.OSX.GUI.Forms.GetLocation.h"

#include "services/geo/KTV.API.Net.Geolocation.h"
#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.WindowContext.h"
#include "core/KTV.SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// Shared by all forms and read when a search starts, so a change does not touch a search already
// under way.
int GResultDelayMs = 1000;

const QString BadAddressText = QStringLiteral("Bitte geben Sie eine korrekte Adresse ein.");
const QString NotFoundText = QStringLiteral("Die eingegebene Adresse scheint nicht korrekt zu sein.");
const QString NoChoiceText = QStringLiteral("Sie haben keine korrekte Adresse gewählt.");
const QString NoServiceText =
    QStringLiteral("Die Adresssuche antwortet zurzeit nicht. Bitte versuchen Sie es später noch einmal.");
const QString SearchingText = QStringLiteral("Suche läuft …");

enum TColumn { colAddress = 0, colLat = 1, colLon = 2 };

void Inform(const QString& AText) {
  IWindowContext* Context = WindowContext();
  if (Context && Context->Dialogs()) Context->Dialogs()->Inform(AText);
}

void Warn(const QString& AText) {
  IWindowContext* Context = WindowContext();
  if (Context && Context->Dialogs()) Context->Dialogs()->Warn(AText);
}

// Names a widget and returns it with its own type, so that creating, naming and assigning fit in
// one expression.
template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QLatin1String(AName));
  return AWidget;
}

// pcmdOkClick parses this text with the same format settings, so both places must change together.
// An absent value gives an empty cell.
QString Coordinate(const std::optional<double>& AValue) {
  return AValue ? FloatToStr(*AValue, GermanFormatSettings) : QString();
}

}  // namespace

TfrGetLocation::TfrGetLocation(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frGetLocation"));
  // FormCreate: the caption; not from start until Setup says so.
  setWindowTitle(QStringLiteral("Varnok Zuro - Standort Ermitteln"));
  setFixedSize(DesignWidth, DesignHeight);
  FIsFromStart = false;
  // The program's dark style colours the form, not its labels and titles.
  if (IWindowContext* Context = WindowContext(); Context && Context->IsDarkMode())
    setStyleSheet(QStringLiteral("QLabel, QGroupBox { color: #e6e6e6; }"));

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(14, 12, 14, 12);
  Root->setSpacing(8);

  FLabel = Named(new QLabel(QStringLiteral("Bitte geben Sie Ihren Standort ein:"), this), "Label1");
  Root->addWidget(FLabel);

  FLocation = Named(new QLineEdit(this), "txtLocation");
  FLocation->setPlaceholderText(QStringLiteral("Im Format: Strasse, PLZ, Ort"));
  FClear = FLocation->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
  FClear->setObjectName(QStringLiteral("ClearEditButton1"));
  connect(FClear, &QAction::triggered, FLocation, &QLineEdit::clear);
  FSearch = FLocation->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
  FSearch->setObjectName(QStringLiteral("EditButton1"));
  FSearch->setToolTip(QStringLiteral("Suchen"));
  connect(FSearch, &QAction::triggered, this, &TfrGetLocation::DoSearch);
  FLocation->installEventFilter(this);
  Root->addWidget(FLocation);

  FResults = Named(new QGroupBox(QStringLiteral("Gefundene Adressen:"), this), "grpLocationResults");
  auto* Group = new QVBoxLayout(FResults);
  Group->setContentsMargins(6, 6, 6, 6);
  FTree = Named(new QTreeWidget(FResults), "lvLocationResult");
  FTree->setColumnCount(3);
  FTree->setHeaderLabels({QStringLiteral("Adresse"), QStringLiteral("Lat"), QStringLiteral("Lon")});
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setRootIsDecorated(true);
  FTree->header()->setStretchLastSection(false);
  FTree->header()->setSectionResizeMode(colAddress, QHeaderView::Stretch);
  FTree->header()->setSectionResizeMode(colLat, QHeaderView::Fixed);
  FTree->header()->setSectionResizeMode(colLon, QHeaderView::Fixed);
  FTree->setColumnWidth(colLat, 80);
  FTree->setColumnWidth(colLon, 80);
  // Clearing the tree also clears the selection, so a new search disables OK again until a row is
  // selected.
  connect(FTree, &QTreeWidget::itemSelectionChanged, this,
          [this] { FOk->setEnabled(!FTree->selectedItems().isEmpty()); });
  Group->addWidget(FTree);
  Root->addWidget(FResults, 1);

  // The busy panel over the tree while a search runs.
  FBusyPanel = Named(new QWidget(FTree->viewport()), "pnlSearching");
  // A child widget lets what lies under it show through by default; the fill hides the tree behind
  // the panel.
  FBusyPanel->setAutoFillBackground(true);
  auto* BusyRows = new QVBoxLayout(FBusyPanel);
  BusyRows->setContentsMargins(8, 6, 8, 6);
  BusyRows->setSpacing(6);
  FBusyText = Named(new QLabel(SearchingText, FBusyPanel), "lblSearching");
  FBusyText->setAlignment(Qt::AlignCenter);
  BusyRows->addWidget(FBusyText);
  FBusy = Named(new QProgressBar(FBusyPanel), "aniMain");
  // An equal minimum and maximum of 0 makes the bar run without a percentage, as the length of a
  // search is unknown.
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  FBusy->setFixedSize(60, 10);
  BusyRows->addWidget(FBusy, 0, Qt::AlignHCenter);
  FCancelSearch = Named(new QPushButton(QStringLiteral("Abbrechen"), FBusyPanel), "pcmdCancelSearch");
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one of
  // them; all three buttons of the form switch this off.
  FCancelSearch->setAutoDefault(false);
  connect(FCancelSearch, &QPushButton::clicked, this, [this] {
    CancelSearch();
    FLocation->setFocus();
  });
  BusyRows->addWidget(FCancelSearch, 0, Qt::AlignHCenter);
  // No layout manages the panel, so it is sized here by hand; PlaceBusy relies on that size to
  // centre it.
  FBusyPanel->adjustSize();
  FBusyPanel->hide();
  FBusy->hide();

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  FAbort = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "pcmdAbort");
  FAbort->setAutoDefault(false);
  connect(FAbort, &QPushButton::clicked, this, &TfrGetLocation::pcmdAbortClick);
  Buttons->addWidget(FAbort);
  FOk = Named(new QPushButton(QStringLiteral("Übernehmen"), this), "pcmdOk");
  FOk->setAutoDefault(false);
  FOk->setEnabled(false);
  connect(FOk, &QPushButton::clicked, this, &TfrGetLocation::pcmdOkClick);
  Buttons->addWidget(FOk);
  Root->addLayout(Buttons);

  setFocusProxy(FLocation);
  FLocation->setFocus();
}

// Covers a form deleted without being closed, for instance by its parent, where done does not run.
TfrGetLocation::~TfrGetLocation() { FRequest.Cancel(); }

void TfrGetLocation::SetResultDelay(int AMs) { GResultDelayMs = AMs; }
int TfrGetLocation::ResultDelay() { return GResultDelayMs; }

void TfrGetLocation::Setup(TTranslationHandling* ATranslationHandling, bool AIsFromStart) {
  FTranslationHandling = ATranslationHandling;
  FIsFromStart = AIsFromStart;
}

// The form lives on the stack while exec runs a nested event loop; the result is returned by
// value, so it survives the form.
TLocationResult TfrGetLocation::ShowNormal(TTranslationHandling* ATranslationHandling, bool AIsFromStart) {
  TfrGetLocation Form(QApplication::activeWindow());
  Form.Setup(ATranslationHandling, AIsFromStart);
  if (Form.exec() != QDialog::Accepted) return {};
  return Form.DataResult();
}

TfrGetLocation* TfrGetLocation::Open(QWidget* AParent, TTranslationHandling* ATranslationHandling, bool AIsFromStart,
                                     TLocationCallback ACallback) {
  auto* Form = new TfrGetLocation(AParent);
  Form->Setup(ATranslationHandling, AIsFromStart);
  Form->setWindowModality(Qt::WindowModal);
  connect(Form, &QDialog::finished, Form, [Form, Callback = std::move(ACallback)](int AResult) {
    // The result is copied before anything else, so the callback needs nothing from the form that
    // is about to go. FDataResult is read only on acceptance; any other end yields an empty
    // result.
    const TLocationResult Result = AResult == QDialog::Accepted ? Form->DataResult() : TLocationResult{};
    Form->deleteLater();
    if (Callback) Callback(Result);
  });
  Form->open();
  return Form;
}

void TfrGetLocation::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Centring and translating happen on the first show only; a form hidden and shown again keeps
  // the place the user gave it.
  if (FShownOnce) return;
  FShownOnce = true;
  if (QWidget* Owner = parentWidget() ? parentWidget()->window() : nullptr) {
    QRect Frame = frameGeometry();
    Frame.moveCenter(Owner->frameGeometry().center());
    move(Frame.topLeft());
  }
  FLocation->setFocus();
  FormShow();
}

void TfrGetLocation::FormShow() {
  // The handler is used nowhere else, so one passed to Setup after the first show has no effect.
  if (FTranslationHandling) FTranslationHandling->TranslateForm(*this);
}

void TfrGetLocation::done(int AResult) {
  // Closed by any way (buttons, Escape, the window's close box): the answer
  // of a running search has nowhere to go.
  CancelSearch();
  QDialog::done(AResult);
}

void TfrGetLocation::resizeEvent(QResizeEvent* AEvent) {
  QDialog::resizeEvent(AEvent);
  PlaceBusy();
}

void TfrGetLocation::PlaceBusy() {
  const QRect Area = FTree->viewport()->rect();
  // Half the panel's size is taken off the centre: in a viewport of 300 by 200 with a panel of 100
  // by 60, the centre (149, 99) puts the panel at (99, 69).
  FBusyPanel->move(Area.center() - QPoint(FBusyPanel->width() / 2, FBusyPanel->height() / 2));
}

bool TfrGetLocation::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FLocation && AEvent->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(AEvent)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      DoSearch();
      return true;  // swallowed: Enter neither closes the form nor presses a button
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// isHidden looks only at the panel's own flag. isVisible would also be false while the form itself
// is not on screen, and a running search would then seem finished.
bool TfrGetLocation::Searching() const { return !FBusyPanel->isHidden(); }

void TfrGetLocation::SetBusy(bool ABusy) {
  PlaceBusy();
  FBusy->setVisible(ABusy);
  FBusyPanel->setVisible(ABusy);
  if (ABusy) FBusyPanel->raise();
}

// The number goes up before the request is cancelled, so an answer arriving during the cancelling
// is already out of date. Calling this with no search running is harmless; done, DoSearch and the
// destructor's counterpart path rely on no prior state. The tree is left alone, since DoSearch has
// emptied it at the start.
void TfrGetLocation::CancelSearch() {
  ++FSearchId;
  FRequest.Cancel();
  FRequest = {};
  SetBusy(false);
}

// A rejected address returns before anything is touched: a search still running goes on and the
// rows found earlier stay.
void TfrGetLocation::DoSearch() {
  const QString Address = FLocation->text();
  if (!TKTVGoogleMapsGeolocation::IsAddressAccepted(Address)) {
    Inform(BadAddressText);
    return;
  }
  CancelSearch();
  FTree->clear();
  SetBusy(true);
  // Taken after CancelSearch has raised the number. On a new form the first search gets 1; a
  // second one raises it to 2, and an answer still carrying 1 fails the comparison below.
  const quint64 Id = FSearchId;
  const int Delay = FIsFromStart ? 0 : GResultDelayMs;
  const QPointer<TfrGetLocation> Self(this);
  // Runs on the main thread, or inside the call when the search could not
  // even start.
  TGeoRequest Request = TKTVGoogleMapsGeolocation::SearchAddress(
      Address,
      [Self, Id, Delay](const TGeoReply& AReply) {
        // Self is tested first because the form may be gone by the time the answer comes.
        if (!Self || Self->FSearchId != Id) return;
        if (Delay <= 0) {
          Self->ShowReply(AReply);
          return;
        }
        // The wait starts when the answer arrives, not when the search does: an answer after 400
        // ms with a delay of 1000 appears at about 1400 ms. The checks are repeated since the user
        // may cancel or search again meanwhile.
        QTimer::singleShot(Delay, Self.data(), [Self, Id, AReply] {
          if (Self && Self->FSearchId == Id && Self->Searching()) Self->ShowReply(AReply);
        });
      },
      this);
  // If the answer was already shown inside the call, ShowReply has raised the number and ended the
  // busy state; storing the request then would keep a finished one as if it were running.
  if (Searching() && FSearchId == Id) FRequest = std::move(Request);
}

void TfrGetLocation::ShowResult(bool ASuccess, const QString& AReply) {
  ShowReply(ReadGeoReply(ASuccess ? 200 : 0, AReply.toUtf8()));
}

void TfrGetLocation::ShowReply(const TGeoReply& AReply) {
  // Makes this reply the last of its search: a pending timer or a second answer with the old
  // number no longer matches.
  ++FSearchId;
  FRequest = {};
  // Comes before any message, so the panel is not left showing a search while the user reads the
  // warning.
  SetBusy(false);
  if (!AReply.Ok()) {
    CodeSite.SendMsg(QStringLiteral("Address search: %1").arg(AReply.ErrorText()));
    // These three outcomes say nothing about the address, so the user is asked to try later; every
    // other failure is put down to the address.
    const bool NoService = AReply.Outcome == TGeoOutcome::NoAnswer || AReply.Outcome == TGeoOutcome::TimeLimit ||
                           AReply.Outcome == TGeoOutcome::NotQueued;
    Warn(NoService ? NoServiceText : NotFoundText);
    return;
  }
  // The rows are made apart from the tree and handed over in one step, each
  // place's row spanned by its position: the time grows with the number of
  // places, not with its square. More than MaxPlaces never come (the reply
  // is cut where it is read); the bound here keeps the form safe from any
  // other caller.
  const size_t Count = std::min(AReply.Places.size(), size_t(MaxPlaces));
  QList<QTreeWidgetItem*> Rows;
  Rows.reserve(qsizetype(Count));
  for (size_t I = 0; I < Count; ++I) {
    const TGeoPlace& Place = AReply.Places[I];
    // Made without a parent; the tree takes ownership in addTopLevelItems, and the coordinate row
    // belongs to its address row.
    auto* Row = new QTreeWidgetItem;
    Row->setText(colAddress, Place.Address);
    auto* Coordinates = new QTreeWidgetItem(Row);
    Coordinates->setText(colLat, Coordinate(Place.Lat));
    Coordinates->setText(colLon, Coordinate(Place.Lon));
    Rows.append(Row);
  }
  // Holds back repainting until the rows, spans and expansion are all in place.
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  FTree->addTopLevelItems(Rows);
  for (int I = 0; I < Rows.size(); ++I) FTree->setFirstColumnSpanned(I, QModelIndex(), true);
  if (FTree->topLevelItemCount() > 0) FTree->topLevelItem(0)->setExpanded(true);
  if (FTree->topLevelItemCount() > 1) FTree->setCurrentItem(FTree->topLevelItem(1));
  FTree->setUpdatesEnabled(true);
}

void TfrGetLocation::pcmdOkClick() {
  QTreeWidgetItem* Row = FTree->selectedItems().isEmpty() ? nullptr : FTree->selectedItems().first();
  // An address row holds no coordinates: its child row does.
  if (Row && !Row->parent() && Row->childCount() > 0) Row = Row->child(0);
  double Lat = 0;
  double Lon = 0;
  // Both texts must parse, or the form warns and stays open with FDataResult unchanged. With
  // German settings "52,5" and "13,4" become 52.5 and 13.4.
  if (FTree->topLevelItemCount() == 0 || !Row || !TryStrToFloat(Row->text(colLat), Lat, GermanFormatSettings) ||
      !TryStrToFloat(Row->text(colLon), Lon, GermanFormatSettings)) {
    Warn(NoChoiceText);
    return;
  }
  // Must be set before accept, which runs through done to finished, where the callback of Open
  // reads it at once.
  FDataResult = TLocationResult{true, Lat, Lon};
  accept();
}

void TfrGetLocation::pcmdAbortClick() {
  CancelSearch();
  FDataResult = TLocationResult{};
  // reject passes through done, which cancels once more; that only raises the number again.
  reject();
}

// Goes through Open, not the static function of the same name, so it returns at once and the
// result comes through ACallback. Without an active window the form has no parent, and showEvent
// leaves its position to the platform.
void TLocationSearch::ShowNormal(TTranslationHandling* ATranslation, bool AFromStart,
                                 std::function<void(const TLocationResult& AResult)> ACallback) {
  TfrGetLocation::Open(QApplication::activeWindow(), ATranslation, AFromStart, std::move(ACallback));
}
