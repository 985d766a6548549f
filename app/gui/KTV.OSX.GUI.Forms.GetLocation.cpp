/*
 * Turns a typed address into a latitude and longitude. DoSearch checks the text and asks the
 * geocoding service, either waiting for the reply or taking it in a callback; both ways end in
 * ShowResult, which parses the JSON into address rows with one coordinate row below each.
 * pcmdOkClick reads the numbers back from the text of those rows into FDataResult, so writing and
 * reading must use the same number format. Setup has to run before the form is shown, since it
 * supplies the translation and the kind of search.
 */
#include "KTV.OSX.GUI.Forms.GetLocation.h"

#include "KTV.API.Net.Geolocation.h"
#include "KTV.App.Dialogs.h"
#include "KTV.SysUtils.h"
#include "uDMMain.h"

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
#include <QTreeWidget>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

// One value for the whole process: a change made through SetResultDelay counts from the next
// background search of whichever form runs it.
int GResultDelayMs = 1000;

const QString BadAddressText = QStringLiteral("Bitte geben Sie eine korrekte Adresse ein.");
const QString NotFoundText = QStringLiteral("Die eingegebene Adresse scheint nicht korrekt zu sein.");
const QString NoChoiceText = QStringLiteral("Sie haben keine korrekte Adresse gewählt.");

// The values are column indexes and must keep the order of the header labels set in the
// constructor.
enum TColumn { colAddress = 0, colLat = 1, colLon = 2 };

// Does nothing without a data module or its dialogs, so the form also runs where neither exists.
void Inform(const QString& AText) {
  if (DMMain() && DMMain()->Dialogs()) DMMain()->Dialogs()->Inform(AText);
}

void Warn(const QString& AText) {
  if (DMMain() && DMMain()->Dialogs()) DMMain()->Dialogs()->Warn(AText);
}

template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QLatin1String(AName));
  return AWidget;
}

// A member that is absent or no string gives an empty text; the type is tested first because get
// would throw on a wrong one.
QString JsonText(const nlohmann::json& AObject, const char* AName) {
  const auto It = AObject.find(AName);
  return It != AObject.end() && It->is_string() ? QString::fromStdString(It->get<std::string>()) : QString();
}

// The coordinate as the tree shows it; "" when the member is no number.
QString JsonCoordinate(const nlohmann::json& ALocation, const char* AName) {
  const auto It = ALocation.find(AName);
  if (It == ALocation.end() || !It->is_number()) return {};
  return FloatToStr(It->get<double>(), GermanFormatSettings);
}

}  // namespace

TfrGetLocation::TfrGetLocation(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frGetLocation"));
  // FormCreate: the caption; not from start until Setup says so.
  setWindowTitle(QStringLiteral("Varnok Zuro - Standort Ermitteln"));
  setFixedSize(DesignWidth, DesignHeight);
  FIsFromStart = false;
  // The program's dark style colours the form, not its labels and titles.
  if (DMMain() && DMMain()->IsDarkMode())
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
  // Lets eventFilter see the Return key before the line edit and the dialog do.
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
  // The address column takes the width that the two fixed columns leave; a stretching last section
  // would compete with it.
  FTree->header()->setStretchLastSection(false);
  FTree->header()->setSectionResizeMode(colAddress, QHeaderView::Stretch);
  FTree->header()->setSectionResizeMode(colLat, QHeaderView::Fixed);
  FTree->header()->setSectionResizeMode(colLon, QHeaderView::Fixed);
  FTree->setColumnWidth(colLat, 80);
  FTree->setColumnWidth(colLon, 80);
  // FOk is created further down. The lambda reads the member only when a selection changes, and
  // the tree has no rows before the constructor is through.
  connect(FTree, &QTreeWidget::itemSelectionChanged, this,
          [this] { FOk->setEnabled(!FTree->selectedItems().isEmpty()); });
  Group->addWidget(FTree);
  Root->addWidget(FResults, 1);

  // A child of the viewport and in no layout, so it floats over the rows and PlaceBusy has to
  // centre it by hand.
  FBusy = Named(new QProgressBar(FTree->viewport()), "aniMain");
  // Equal bounds make the bar show an endless movement instead of a percentage.
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  FBusy->setFixedSize(60, 10);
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

void TfrGetLocation::SetResultDelay(int AMs) { GResultDelayMs = AMs; }
int TfrGetLocation::ResultDelay() { return GResultDelayMs; }

void TfrGetLocation::Setup(TTranslationHandling* ATranslationHandling, bool AIsFromStart) {
  FTranslationHandling = ATranslationHandling;
  FIsFromStart = AIsFromStart;
}

TLocationResult TfrGetLocation::ShowNormal(TTranslationHandling* ATranslationHandling, bool AIsFromStart) {
  TfrGetLocation Form(QApplication::activeWindow());
  Form.Setup(ATranslationHandling, AIsFromStart);
  if (Form.exec() != QDialog::Accepted) return {};
  // The result is copied out here, because Form and its FDataResult end with this scope.
  return Form.DataResult();
}

TfrGetLocation* TfrGetLocation::Open(QWidget* AParent, TTranslationHandling* ATranslationHandling, bool AIsFromStart,
                                     TLocationCallback ACallback) {
  auto* Form = new TfrGetLocation(AParent);
  Form->Setup(ATranslationHandling, AIsFromStart);
  Form->setWindowModality(Qt::WindowModal);
  // The form is still emitting finished at this point, so it is freed by deleteLater and not by
  // delete. The result is copied before the callback gets it.
  connect(Form, &QDialog::finished, Form, [Form, Callback = std::move(ACallback)](int AResult) {
    const TLocationResult Result = AResult == QDialog::Accepted ? Form->DataResult() : TLocationResult{};
    Form->deleteLater();
    if (Callback) Callback(Result);
  });
  Form->open();
  return Form;
}

void TfrGetLocation::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Centring and translating belong to the first showing; a form hidden and shown again stays
  // where the user moved it.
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
  if (FTranslationHandling) FTranslationHandling->TranslateForm(*this);
}

void TfrGetLocation::resizeEvent(QResizeEvent* AEvent) {
  QDialog::resizeEvent(AEvent);
  PlaceBusy();
}

void TfrGetLocation::PlaceBusy() {
  const QRect Area = FTree->viewport()->rect();
  // Goes back from the viewport's centre by half the bar's size: 30 pixels left and 5 up for the
  // bar of 60 by 10.
  FBusy->move(Area.center() - QPoint(FBusy->width() / 2, FBusy->height() / 2));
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

// Asks for the bar's own hidden flag and not for isVisible, which would be false during a search
// whenever the form itself is not on screen.
bool TfrGetLocation::Searching() const { return !FBusy->isHidden(); }

void TfrGetLocation::SetBusy(bool ABusy) {
  PlaceBusy();
  FBusy->setVisible(ABusy);
  if (ABusy) FBusy->raise();
}

void TfrGetLocation::DoSearch() {
  const QString Address = FLocation->text();
  if (!TKTVGoogleMapsGeolocation::IsAddressAccepted(Address)) {
    Inform(BadAddressText);
    return;
  }
  // Old rows go before the search starts: ShowResult returns early on a failure, and an earlier
  // address could otherwise still be taken.
  FTree->clear();
  SetBusy(true);
  if (FIsFromStart) {
    // Blocks until the reply is there. This call gives back a text alone, so an empty one stands
    // for failure.
    const QString Reply = TKTVGoogleMapsGeolocation::GetFromAddressSync(Address, 0);
    ShowResult(!Reply.isEmpty(), Reply);
    return;
  }
  // Turns null when the form is deleted, so a late reply is dropped instead of reaching a freed
  // form.
  const QPointer<TfrGetLocation> Self(this);
  TKTVGoogleMapsGeolocation::GetFromAddress(
      Address, GResultDelayMs,
      [Self](bool ASuccess, const QString& AText) {
        if (Self) Self->ShowResult(ASuccess, AText);
      },
      this);
}

void TfrGetLocation::ShowResult(bool ASuccess, const QString& AReply) {
  SetBusy(false);
  nlohmann::json Reply;
  if (ASuccess) {
    const QByteArray Utf8 = AReply.toUtf8();
    // The last argument switches exceptions off: malformed text gives a discarded value, which is
    // no object and so ends in the same warning as a failed search.
    Reply = nlohmann::json::parse(Utf8.constBegin(), Utf8.constEnd(), nullptr, false);
  }
  if (!ASuccess || !Reply.is_object()) {
    Warn(NotFoundText);
    return;
  }
  // Holds back repainting while the rows are added; it must be switched on again on the way out.
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  const auto Results = Reply.find("results");
  if (Results != Reply.end() && Results->is_array()) {
    for (const nlohmann::json& Place : *Results) {
      if (!Place.is_object()) continue;
      auto* Row = new QTreeWidgetItem(FTree);
      Row->setText(colAddress, JsonText(Place, "formatted_address"));
      Row->setFirstColumnSpanned(true);
      // The child row is added even when the place has no usable coordinates. Its cells then stay
      // empty, and pcmdOkClick finds no numbers in them.
      auto* Coordinates = new QTreeWidgetItem(Row);
      const auto Geometry = Place.find("geometry");
      if (Geometry != Place.end() && Geometry->is_object()) {
        const auto Location = Geometry->find("location");
        if (Location != Geometry->end() && Location->is_object()) {
          Coordinates->setText(colLat, JsonCoordinate(*Location, "lat"));
          Coordinates->setText(colLon, JsonCoordinate(*Location, "lng"));
        }
      }
    }
  }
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
  // Both cells must parse before anything is stored. JsonCoordinate wrote them with the same
  // settings, so 52.5 stands there as 52,5 and reads back as 52.5.
  if (FTree->topLevelItemCount() == 0 || !Row || !TryStrToFloat(Row->text(colLat), Lat, GermanFormatSettings) ||
      !TryStrToFloat(Row->text(colLon), Lon, GermanFormatSettings)) {
    Warn(NoChoiceText);
    return;
  }
  // Set before accept, because accept emits finished and the handler in Open reads DataResult at
  // once.
  FDataResult = TLocationResult{true, Lat, Lon};
  accept();
}

void TfrGetLocation::pcmdAbortClick() {
  FDataResult = TLocationResult{};
  reject();
}

void TLocationSearch::ShowNormal(TTranslationHandling* ATranslation, bool AFromStart,
                                 std::function<void(const TLocationResult& AResult)> ACallback) {
  // The returned pointer is not needed, as the form frees itself. Without an active window the
  // form opens with no parent.
  TfrGetLocation::Open(QApplication::activeWindow(), ATranslation, AFromStart, std::move(ACallback));
}
