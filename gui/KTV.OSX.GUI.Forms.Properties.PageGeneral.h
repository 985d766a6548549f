#pragma once

// TPropertiesPageGeneral: the settings dialog's first page ("Allgemein"):
// program start and operation (auto-login with its delay popup, start with
// the desktop, duplicate filter, hot keys), the dealer's own position (postal
// code by location sensor, or coordinates by address search outside
// Germany), and the marketplaces to search. The callouts beside the two info
// buttons belong to it as well.

#include "core/KTV.Classes.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

class QFrame;
class QListWidget;
class QProgressBar;
class TPositionLookup;

// The two values of the auto-login popup, kept apart from the controls so
// that the popup closed without "Ok" changes nothing.
class TAutoLoginExtData : public TPersistent {
public:
  // Both fields from another TAutoLoginExtData; any other source goes to
  // the base class (which throws EConvertError).
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TAutoLoginExtData"); }

  bool fTimerEnabled = false;
  qint32 fTimerTime = 0;  // seconds
};

class TPropertiesPageGeneral final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageGeneral(IPropertiesPageHost& AHost);
  ~TPropertiesPageGeneral() override;

  // The marketplace rows' texts, row i = switch ID i.
  static const QStringList& MarketplaceNames();

  void RunRules() override;
  void pchkAutoLoginChange();
  void pchkEnableHotKeysChange();
  void chkEnableAutoGeoLocationChange();
  void cboLocationCountryChange();

  // The auto-login popup: shown at pcmdAutoMore with fAutoLoginData's values;
  // its "Ok" copies them back and hides it.
  void pcmdAutoMoreClick();
  void sbAdvancedOkClick();
  QFrame* popAutoLoginExt() const { return FAutoPopup; }
  TAutoLoginExtData fAutoLoginData;

  // The postal code from the location sensor (and the geocoder), the
  // coordinates from the address search.
  void sbGetLocationClick();
  void cmdLocationGetLatLonClick();
  QProgressBar* aniZIP() const { return FBusy; }
  TPositionLookup* Lookup() const { return FLookup; }

  QListWidget* lbMarketplaces() const { return FMarketplaces; }
  QFrame* cpanLocationInfo() const { return FLocationInfo; }
  QFrame* cpanHotKeyInfo() const { return FHotKeyInfo; }

protected:
  void LoadOwn(const TProperties& AProperties) override;
  void SaveOwn(TProperties& AProperties) const override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Build();
  void BuildCallouts();
  void BuildAutoLoginPopup();
  void BuildPositionLookup();
  void ConnectRules();
  void LookupDone(bool ASuccess, const QString& APostalCode);
  void ShowCallout(QFrame* ACallout, QWidget* AAt, bool AShow);

  QListWidget* FMarketplaces = nullptr;
  QFrame* FAutoPopup = nullptr;
  QFrame* FLocationInfo = nullptr;
  QFrame* FHotKeyInfo = nullptr;
  QProgressBar* FBusy = nullptr;
  TPositionLookup* FLookup = nullptr;
};
