/*
 * Runs push pairing inside the settings dialog: it draws the QR code, polls the server for devices
 * and replaces the id. Entering the page starts a short series of polls whose answers arrive in
 * DevicesReceived. A reset goes from the confirmation through storing the new id and reloading the
 * properties to the unlink request, and ends in UnlinkAnswered. Since answers come later, the
 * callbacks hold a guarded pointer to the dialog and reach the group through it.
 */
#include "gui/KTV.GUI.NotifyPairing.h"

#include "core/CodeSiteLogging.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.NotifyPairing.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.SessionState.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {

QString UniqueIdText(const QString& AId) {
  return QStringLiteral("<b>Unique-ID:</b> ") + AId;
}

// A small spinner of twelve spokes that turns while it is enabled and
// shown; drawn in the palette's text colour, so it reads on light and dark
// pages alike.
class TBusySpinner final : public QWidget {
public:
  explicit TBusySpinner(QWidget* AParent) : QWidget(AParent) {
    setFixedSize(16, 16);
    // Clicks pass through to whatever lies under the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 80 ms make one turn in 960 ms.
    FTurn.setInterval(80);
    QObject::connect(&FTurn, &QTimer::timeout, this, [this] {
      FStep = (FStep + 1) % Spokes;
      update();
    });
  }

protected:
  void changeEvent(QEvent* AEvent) override {
    QWidget::changeEvent(AEvent);
    // Disabling a parent widget also arrives here, so the spinner stops with its surroundings too.
    if (AEvent->type() == QEvent::EnabledChange) Follow();
  }
  void showEvent(QShowEvent* AEvent) override {
    QWidget::showEvent(AEvent);
    Follow();
  }
  void hideEvent(QHideEvent* AEvent) override {
    QWidget::hideEvent(AEvent);
    // A hidden spinner needs no ticks; showEvent starts the timer again if the widget is still
    // enabled.
    FTurn.stop();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.translate(width() / 2.0, height() / 2.0);
    QColor Colour = palette().color(QPalette::WindowText);
    for (int I = 0; I < Spokes; ++I) {
      // The spoke at FStep is darkest; the ones behind it fade.
      const int Age = (FStep - I + Spokes) % Spokes;
      // Adding Spokes before the modulo keeps the age from going negative. With FStep 3, spoke 3
      // has age 0 and alpha 1.0, spoke 2 has age 1 and about 0.93, and spoke 4 has age 11 and
      // 0.25.
      Colour.setAlphaF(1.0 - 0.75 * Age / (Spokes - 1));
      Painter.setPen(QPen(Colour, 1.6, Qt::SolidLine, Qt::RoundCap));
      // The origin was moved to the centre, so each spoke is the same upward line and the painter
      // turns 30 degrees after it. Radius 7 plus half the pen width gives 7.8, which just fits the
      // 16-pixel widget.
      Painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
      Painter.rotate(360.0 / Spokes);
    }
  }

private:
  static constexpr int Spokes = 12;
  // The timer runs while both conditions hold, so SetSearching may change them in either order.
  void Follow() {
    if (isEnabled() && isVisible()) FTurn.start();
    else FTurn.stop();
  }
  QTimer FTurn;
  int FStep = 0;
};

// Keeps the spinner at the top right of its group box, in the title's row.
class TCornerKeeper final : public QObject {
public:
  // The keeper is a child of the box it watches and is freed with it, which is why the caller
  // holds no pointer.
  TCornerKeeper(QWidget* ABox, QWidget* ACorner) : QObject(ABox), FCorner(ACorner) {
    ABox->installEventFilter(this);
  }
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::Show) {
      auto* Box = static_cast<QWidget*>(AWatched);
      // In a box 300 wide the 16-wide spinner goes to x = 276, leaving 8 at the right.
      FCorner->move(Box->width() - FCorner->width() - 8, 0);
    }
    // False lets the box handle the event itself as well.
    return false;
  }

private:
  QWidget* FCorner;
};

}  // namespace

TNotifyPairingGroup::TNotifyPairingGroup(TfrProperties& ADialog)
    : QObject(&ADialog),
      FDialog(ADialog),
      FUniqueId(ADialog.Ctl<QLabel>("httxtUniqueID")),
      FScan(ADialog.Ctl<QLabel>("imgScan")),
      FList(ADialog.Ctl<QListWidget>("lbKTVNotifyDevices")) {
  setObjectName(QStringLiteral("KTVNotifyPairing"));
  Q_ASSERT(FUniqueId && FScan && FList);
  // As a child of the group the timer can be found by its name. It is still a member: it is
  // destroyed before the QObject base and leaves the child list then, so it is not deleted twice.
  FTimer.setParent(this);
  FTimer.setObjectName(QStringLiteral("tmrKTVNotifyDevices"));
  FTimer.setInterval(PollIntervalMs);
  connect(&FTimer, &QTimer::timeout, this, &TNotifyPairingGroup::tmrKTVNotifyDevicesTimer);

  // The spinner beside the device group's title while the visit's polls run.
  QWidget* Devices = FList->parentWidget();
  FIndicator = new TBusySpinner(Devices);
  FIndicator->setObjectName(QStringLiteral("aniKTVNotifySearch"));
  new TCornerKeeper(Devices, FIndicator);
  // Without this the new child would appear, spinning, as soon as its box is shown.
  SetSearching(false);

  connect(ADialog.Ctl<QAbstractButton>("SpeedButton1"), &QAbstractButton::clicked, this,
          &TNotifyPairingGroup::SpeedButton1Click);
}

TNotifyPairingGroup::~TNotifyPairingGroup() {
  FTimer.stop();
}

INotifyServerAPI* TNotifyPairingGroup::Api() {
  IWindowContext* Context = WindowContext();
  return Context ? &Context->OnlineServices().NotifyServerAPI() : nullptr;
}

QString TNotifyPairingGroup::ResetDoneText() {
  return QStringLiteral("Erfolgreich! \nIhr Varnok Notify Zugang wurde zurückgesetzt.");
}

QString TNotifyPairingGroup::ResetFailedText() {
  return QStringLiteral(
      "Der Varnok Notify Zugang konnte am Server nicht zurückgesetzt werden. Bitte versuchen Sie es später erneut.");
}

// ---------------------------------------------------------------------------
// Pairing code

void TNotifyPairingGroup::GenerateNotifyQRCode() {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  const QString User = Context->Session().TUsername();
  const QString Id = Context->CurrentProperties().UniqueID;
  // The registration is not awaited: the code is drawn whatever the server
  // answers, and the phone's scan registers it again.
  Context->OnlineServices().NotifyServerAPI().SetUniqueCode(User, Id, {});

  // The payload uses the same user and id as the registration just sent, so the scanned code
  // matches what the server was told.
  const TQRMatrix Matrix = NotifyPairing::QRMatrix(NotifyPairing::PairingPayload(User, Id));
  // The picture is rendered for the label's full size but fitted into the area inside its frame
  // and margins, so no edge of the code is cut off. The unscaled picture stays in FQRPicture.
  const QSize Area = FScan->contentsRect().size();
  FQRPicture = NotifyPairing::RenderQR(Matrix, FScan->width(), FScan->height());
  // Smoothing would blur the modules' edges into grey.
  FScan->setPixmap(QPixmap::fromImage(FQRPicture.scaled(Area, Qt::KeepAspectRatio, Qt::FastTransformation)));
  FScan->setAlignment(Qt::AlignCenter);
}

// ---------------------------------------------------------------------------
// Device polling

void TNotifyPairingGroup::SetSearching(bool AOn) {
  FIndicator->setEnabled(AOn);
  FIndicator->setVisible(AOn);
}

// Each entry begins a new series, even if the former one had not ended, because the counter goes
// back to 0 and start() restarts the interval.
void TNotifyPairingGroup::PageChanged(bool ANotificationsPage) {
  if (!ANotificationsPage) {
    FTimer.stop();
    SetSearching(false);
    return;
  }
  SetSearching(true);
  FLastCheckCnt = 0;
  // The counter must be reset before this direct call, which is the first poll of the visit and
  // counts like a tick.
  tmrKTVNotifyDevicesTimer();
  FTimer.start();
}

void TNotifyPairingGroup::tmrKTVNotifyDevicesTimer() {
  IWindowContext* Context = WindowContext();
  if (!Context) {
    FTimer.stop();
    return;
  }
  // With PollsAfterFirst at 2, the direct call raises the counter from 0 to 1 and the tick after
  // 60 s from 1 to 2. The tick after 120 s finds 2, stops the timer and still sends its own
  // request below.
  if (FLastCheckCnt < PollsAfterFirst) {
    ++FLastCheckCnt;
  } else {
    FTimer.stop();
    // The spinner goes off when the last request is sent, not when its answer arrives.
    SetSearching(false);
  }
  // The group is a child of the dialog and goes with it, so watching the dialog covers both. A
  // plain "this" in the callback could dangle if the answer came after closing.
  const QPointer<TfrProperties> Dialog(&FDialog);
  Context->OnlineServices().NotifyServerAPI().GetDevices(
      Context->Session().TUsername(), [Dialog](TPushNotifyResultType AResult, std::unique_ptr<TKTVNotifyDeviceList> ADevices) {
        if (Dialog) Dialog->NotifyPairing()->DevicesReceived(AResult, std::move(ADevices));
      });
}

void TNotifyPairingGroup::DevicesReceived(TPushNotifyResultType AResult,
                                          std::unique_ptr<TKTVNotifyDeviceList> ADevices) {
  // Errors and an account without devices leave the rows as they are.
  if (AResult != pnrtOk || !ADevices) return;
  // The former list is freed here even when the rows stay, so a pointer taken earlier from
  // KTVNotifyDevices() is no longer valid.
  FKTVNotifyDevices = std::move(ADevices);
  // Rows are compared by count only: the same number of other names keeps
  // the rows shown.
  const int Count = int(FKTVNotifyDevices->size());
  // Two rows and two devices keep the rows, while two rows and three devices rebuild them. A
  // successful answer with an empty list also gets past this test and clears the rows.
  if (FList->count() > 0 && FList->count() == Count) return;
  FList->clear();
  for (const TKTVNotifyDevice& Device : *FKTVNotifyDevices) FList->addItem(Device.DeviceName());
}

// ---------------------------------------------------------------------------
// Reset of the id

void TNotifyPairingGroup::SpeedButton1Click() {
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->Dialogs()) return;
  // The dialog's own translation is preferred; the window's text serves when the dialog has none.
  const QString Question = FDialog.fTranslationHandling ? FDialog.fTranslationHandling->GetMSG(KTVMsg::ResetPushId)
                                                        : Context->GetMSG(KTVMsg::ResetPushId);
  const QPointer<TfrProperties> Dialog(&FDialog);
  Context->Dialogs()->Confirm(Question, [Dialog] {
    // The dialog or the context may be gone by the time the user answers, so both are looked up
    // again.
    IWindowContext* Context = WindowContext();
    if (!Dialog || !Context) return;
    // The old id has to be read before ReloadProperties replaces the current properties, because
    // Unlink needs both ids.
    const QString OldId = Context->CurrentProperties().UniqueID;
    const QString NewId = KTV::Text::GenerateUniqueCode();
    if (TPropertiesHandling* Store = Dialog->fPropertiesHandling) {
      TProperties P;
      // The stored set is read first so that writing it back changes just the id.
      Store->GetProperties(P, false);
      P.UniqueID = NewId;
      if (!Store->SetProperties(P))
        CodeSite.SendError(QStringLiteral("Notify pairing: the new id could not be saved: %1").arg(Store->LastError()));
    }
    // The push queue sends with the new id from now on.
    Context->ReloadProperties();
    Context->OnlineServices().NotifyServerAPI().Unlink(Context->Session().TUsername(), OldId, NewId,
                                                       [Dialog, NewId](bool AOk, const QString&) {
                                                         if (Dialog)
                                                           Dialog->NotifyPairing()->UnlinkAnswered(AOk, NewId);
                                                       });
  });
}

// Runs for success and failure alike. The emptied list lets the next device answer fill the rows
// whatever its count, since DevicesReceived skips rebuilding only when rows exist.
void TNotifyPairingGroup::UnlinkAnswered(bool AOk, const QString& ANewId) {
  FList->clear();
  FUniqueId->setText(UniqueIdText(ANewId));
  // This goes through the dialog, not straight to the group's own method, so the dialog's
  // condition for drawing still applies. The code is built from the current properties, which were
  // reloaded before the request.
  FDialog.GenerateNotifyQRCode();
  IWindowContext* Context = WindowContext();
  // Checked after the controls are updated, so they show the new id even when no message can be
  // given.
  if (!Context || !Context->Dialogs()) return;
  // The new id stays stored either way; only the server's answer decides
  // what the dealer is told.
  if (AOk) Context->Dialogs()->Inform(ResetDoneText());
  else Context->Dialogs()->Warn(ResetFailedText());
}
