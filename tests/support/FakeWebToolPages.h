#pragma once

// TFakeWebToolPages: the outside pages of the web tools on 127.0.0.1 (one
// TFakeServiceServer, which records every request's target as it arrived).
//
//  - Rail query "/bin/query.exe/dn": a form named "formular" with the
//    inputs "locS0" and "locZ0", submitted by GET to "/bin/query.exe/result",
//    whose page shows the same form above its results.
//  - Valuation "/sdvalue/pkwwertclean.php": an iframe "sphinx.iFrame" (same
//    origin, "/sdvalue/frame.html") whose document holds
//    "dpRegistrationDate", "txtMileage", "cboVehicleType" and
//    modelPanelGroup._internal with four functions that record their calls.
//    The vehicle type's change handler empties date and mileage, as a form
//    that depends on the type does; half a second after it the frame POSTs
//    {"calls": [...], "fields": {...}} to "/record".
//  - Map pages: any path given to ServeMapPage.
//
// ConfigureServices points "maps", "railquery" and "valuation" at it.

#include "FakeServiceServer.h"

#include <QMap>
#include <QString>
#include <QStringList>

class TFakeWebToolPages {
public:
  TFakeWebToolPages();

  TFakeServiceServer& Server() { return FServer; }
  QString Origin() const { return FServer.Origin(); }
  void ConfigureServices() const;

  // The rail page answers after ADelayMs.
  void SetRailPageDelayMs(int ADelayMs);
  // The valuation page without its frame.
  void SetValuationWithoutFrame();
  // A map page at the (decoded) path APath showing ATitle.
  void ServeMapPage(const QString& APath, const QString& ATitle);

  // The raw targets of the requests to APath (without query), in order.
  QList<QByteArray> TargetsOf(const QByteArray& APath) const;
  // The fields of a form sent by GET or POST ("+" is a blank, UTF-8).
  static QMap<QString, QString> FormFields(const QByteArray& AQuery);
  // The recorded calls and fields of the valuation frame's last report;
  // false when none came yet.
  bool LastRecord(QStringList& ACalls, QMap<QString, QString>& AFields) const;

private:
  TFakeServiceServer FServer;
};
