#pragma once

// TNotifyPairingGroup: the companion push app's group on the Notifications
// page of the settings dialog. It draws the pairing code of the account's
// access id, lists the phones the push server knows for the account, and
// resets the id, which unlinks them all.
//
// The dialog makes one in its constructor (a child, freed with it) and calls
// GenerateNotifyQRCode when it is shown, PageChanged on every page switch and
// SpeedButton1Click for the reset button. The group finds its controls in the
// dialog by name; it adds the busy indicator aniKTVNotifySearch and the poll
// timer tmrKTVNotifyDevices.
//
// The server's answers come later on the main thread; each checks that the
// dialog still exists before it touches anything. Main thread only.

#include "app/KTV.App.OnlineServices.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>

class QLabel;
class QListWidget;
class QWidget;
class TfrProperties;

class TNotifyPairingGroup final : public QObject {
  Q_OBJECT

public:
  // The device poll's interval, and the polls of one visit of the page
  // after the first (at once, then after one and two intervals).
  static constexpr int PollIntervalMs = 60000;
  static constexpr int PollsAfterFirst = 2;

  explicit TNotifyPairingGroup(TfrProperties& ADialog);
  ~TNotifyPairingGroup() override;

  // Registers the data module's current id for the signed-in user (the
  // answer is not awaited) and draws the code of the pairing payload into
  // imgScan. The dialog calls it only while the group is enabled.
  void GenerateNotifyQRCode();

  // Entering the Notifications page (true): indicator on, counter 0, one
  // poll at once, the timer on. Leaving it (false): timer and indicator off.
  void PageChanged(bool ANotificationsPage);
  // One poll, at once or on a tick of the timer: the third of a visit stops
  // the timer and the indicator; each asks the server for the device list.
  // Without a data module only the timer stops.
  void tmrKTVNotifyDevicesTimer();

  // Asks KTVMsg::ResetPushId; on Yes a new id is made, stored and taken over
  // by the data module, and the server is asked to unlink the old one. Its
  // answer clears the list, shows and draws the new id and says whether the
  // server took the reset.
  void SpeedButton1Click();

  QTimer& tmrKTVNotifyDevices() { return FTimer; }
  QWidget* aniKTVNotifySearch() const { return FIndicator; }
  int LastCheckCnt() const { return FLastCheckCnt; }
  // The last device list received (null before the first).
  const TKTVNotifyDeviceList* KTVNotifyDevices() const { return FKTVNotifyDevices.get(); }
  // The picture of the code before it was fitted into imgScan (null before
  // the first drawing).
  const QImage& QRPicture() const { return FQRPicture; }

  static QString ResetDoneText();
  static QString ResetFailedText();

private:
  void SetSearching(bool AOn);
  void DevicesReceived(TPushNotifyResultType AResult, std::unique_ptr<TKTVNotifyDeviceList> ADevices);
  void UnlinkAnswered(bool AOk, const QString& ANewId);
  static INotifyServerAPI* Api();

  TfrProperties& FDialog;
  QLabel* FUniqueId;
  QLabel* FScan;
  QListWidget* FList;
  QWidget* FIndicator = nullptr;
  QTimer FTimer;
  int FLastCheckCnt = 0;
  std::unique_ptr<TKTVNotifyDeviceList> FKTVNotifyDevices;
  QImage FQRPicture;
};
