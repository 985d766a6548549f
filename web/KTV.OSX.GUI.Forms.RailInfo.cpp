#include "web/KTV.OSX.GUI.Forms.RailInfo.h"

#include "app/KTV.App.WebToolsText.h"

#include <QPointer>
#include <QWebEngineView>

TRailInfo::TRailInfo(QWidget* AParent)
    : TWebToolForm(QStringLiteral("Varnok - Bahn Verbindungsauskunft"), QSize(844, 537), true, AParent) {
  setObjectName(QStringLiteral("RailInfo"));
  // The form is the context: the connection ends with it, and the handler
  // checks once more that the form still lives.
  const QPointer<TRailInfo> Self(this);
  connect(Browser(), &QWebEngineView::loadFinished, this, [Self](bool AOk) {
    if (Self) Self->BrowserLoadEnd(AOk);
  });
}

void TRailInfo::DoInit() {
  FFillPending = true;
  Navigate(RailQueryURL());
}

void TRailInfo::BrowserLoadEnd(bool AOk) {
  if (!FFillPending || !AOk) return;
  FFillPending = false;
  RunScript(SetFieldValueScript(QStringLiteral("locS0"), fCityFrom));
  RunScript(SetFieldValueScript(QStringLiteral("locZ0"), fCityTo));
  RunScript(QStringLiteral("document.formular.submit()"));
}

QWidget* CreateRailInfo(QWidget* AParent) {
  return new TRailInfo(AParent);
}
