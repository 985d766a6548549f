#pragma once

// IAlerts: how a new match is announced beyond its list row: the desktop
// notification, the direct call to the seller, and the notice inside the
// main window. The data module holds one; without a real one (tests, the
// start before the window) TNullAlerts does nothing.
//
// Main thread only.

#include <QString>

class TDataEntry;
class TKTVDataEntry;

class IAlerts {
public:
  virtual ~IAlerts() = default;
  // The desktop notification of a new ad.
  virtual void ShowAlert(const TDataEntry& AEntry) = 0;
  // Calls the seller of the ad of ARow (a listed row of a vehicle list).
  virtual void DirectCall(TKTVDataEntry& ARow) = 0;
  // A notice inside the main window; AKind chooses its look (2: a warning).
  virtual void ShowInternNotification(const QString& AText, int AKind) = 0;
};

class TNullAlerts final : public IAlerts {
public:
  void ShowAlert(const TDataEntry& AEntry) override;
  void DirectCall(TKTVDataEntry& ARow) override;
  void ShowInternNotification(const QString& AText, int AKind) override;
};
