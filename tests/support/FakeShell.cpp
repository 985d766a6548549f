/*
 * Turns commands sent to the main window into text lines in FCalls, in order of arrival, so that a
 * test can compare them or count them with CallCount. Some values are also kept in fields, such as
 * labels, toolbar tips and the style path, and ClearCalls leaves those as they are. List
 * translation updates go to a counter instead of the log. Nothing is locked, so commands and
 * checks belong on one thread.
 */
#include "FakeShell.h"

#include "components/base/KTV.DataList.Model.h"

#include <QFileInfo>

TFakeShell::TFakeShell() = default;

TFakeShell::~TFakeShell() = default;

void TFakeShell::SetCarsCountLabel(const QString& AText) {
  FCarsCountLabel = AText;
  FCalls << QStringLiteral("SetCarsCountLabel(%1)").arg(AText);
}

void TFakeShell::UpdateBadges() {
  FCalls << QStringLiteral("UpdateBadges()");
}

void TFakeShell::SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) {
  // A hidden bar logs neither text. The two-text arg() fills both markers in one pass, so a count
  // text containing %2 stays as it is.
  FCalls << (AVisible ? QStringLiteral("SetStatusBar(true, %1, %2)").arg(ACount, AFiltered)
                      : QStringLiteral("SetStatusBar(false)"));
}

void TFakeShell::SetConnectionText(const QString& AText) {
  FConnectionText = AText;
  FCalls << QStringLiteral("SetConnectionText(%1)").arg(AText);
}

// The opening bracket makes the name match whole: "Open" does not count "OpenVehicleList(1)".
// Lines removed by ClearCalls are not counted, and UpdateListTranslation gives 0 because it is not
// logged.
int TFakeShell::CallCount(const QString& AName) const {
  int N = 0;
  for (const QString& Line : FCalls)
    if (Line.startsWith(AName + QLatin1Char('('))) ++N;
  return N;
}

void TFakeShell::ApplyAppStyle(const QString& APath) {
  FLastStylePath = APath;
  // The file name alone keeps the line the same whatever directory the style lies in.
  FCalls << QStringLiteral("ApplyAppStyle(%1)").arg(QFileInfo(APath).fileName());
}

void TFakeShell::CloseMainWindow() {
  FCalls << QStringLiteral("CloseMainWindow()");
}

void TFakeShell::DoInitCreate(const QString& AUser, const QString& APassword) {
  // The log shows *** for an empty password too, so this count is what tells the two apart.
  if (!APassword.isEmpty()) ++FPasswordsReceived;
  FCalls << QStringLiteral("DoInitCreate(%1, ***)").arg(AUser);
}

void TFakeShell::SetBrowserActivity(TMainTab ATab, bool AOn) {
  FCalls << QStringLiteral("SetBrowserActivity(%1, %2)").arg(MainTabName(ATab), AOn ? QStringLiteral("true") : QStringLiteral("false"));
}

void TFakeShell::OpenVehicleList(TSearchEntryType AType) {
  // The enum is logged as a number, so expected lines depend on its numeric values.
  FCalls << QStringLiteral("OpenVehicleList(%1)").arg(int(AType));
}

void TFakeShell::OverviewClick() {
  FCalls << QStringLiteral("OverviewClick()");
}

void TFakeShell::RestoreWindow() {
  FCalls << QStringLiteral("RestoreWindow()");
}

void TFakeShell::UpdateTheme(bool AClearCaches) {
  // Booleans are written as words; arg() would turn them into 1 or 0.
  FCalls << QStringLiteral("UpdateTheme(%1)").arg(AClearCaches ? QStringLiteral("true") : QStringLiteral("false"));
}

void TFakeShell::DoOnGlobalEsc() {
  FCalls << QStringLiteral("DoOnGlobalEsc()");
}

void TFakeShell::ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) {
  // The colour is padded to eight lower-case hex digits, so 0xff logs as #000000ff.
  FCalls << QStringLiteral("ShowInternNotification(%1, #%2, %3)")
                .arg(AText)
                .arg(AColor, 8, 16, QLatin1Char('0'))
                .arg(AAutoCloseMs);
}

void TFakeShell::ShowProgress(int APercent, const QString& AText) {
  FCalls << QStringLiteral("ShowProgress(%1, %2)").arg(APercent).arg(AText);
}

void TFakeShell::CloseProgress() {
  FCalls << QStringLiteral("CloseProgress()");
}

void TFakeShell::OpenVehiclesGroup() {
  FCalls << QStringLiteral("OpenVehiclesGroup()");
}

void TFakeShell::SetToolbarIcon(int AItem, int AIndex) {
  FCalls << QStringLiteral("SetToolbarIcon(%1, %2)").arg(AItem).arg(AIndex);
}

void TFakeShell::SetToolbarTip(int AItem, const QString& ATip) {
  FToolbarTips[AItem] = ATip;
  FCalls << QStringLiteral("SetToolbarTip(%1, %2)").arg(AItem).arg(ATip);
}

void TFakeShell::UnlockWindow() {
  FCalls << QStringLiteral("UnlockWindow()");
}

void TFakeShell::SetVersionLabel(const QString& AText) {
  FCalls << QStringLiteral("SetVersionLabel(%1)").arg(AText);
}

void TFakeShell::HideCardViewParts(TListGroup AGroup) {
  FCalls << QStringLiteral("HideCardViewParts(%1)").arg(int(AGroup));
}

void TFakeShell::SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) {
  FCalls << QStringLiteral("SetTopOffersFilters(%1, %2, %3)").arg(ADistanceIndex).arg(AOfferorIndex).arg(APriceIndex);
}

void TFakeShell::CloseAllSheets() {
  FCalls << QStringLiteral("CloseAllSheets()");
}

void TFakeShell::WelcomeClick() {
  FCalls << QStringLiteral("WelcomeClick()");
}

void TFakeShell::ShowParallelSearchCount(const QString& AText) {
  FCalls << QStringLiteral("ShowParallelSearchCount(%1)").arg(AText);
}

void TFakeShell::RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) {
  // The list's object name is its name in the table of lists.
  const QString Name = AList && !AList->objectName().isEmpty() ? AList->objectName() : QStringLiteral("?");
  // The URL goes in last, because an arg() after it would take a percent escape such as %20 for a
  // marker.
  FCalls << QStringLiteral("RaiseDownloadPicture(%1, %2, %3)").arg(Name).arg(AIndex).arg(AURL);
}

void TFakeShell::UpdateListTranslation(TListGroup /*AGroup*/, int /*AIndex*/) {
  // ClearCalls does not reset this count, so the updates of one step are the difference between
  // two readings.
  ++FListTranslationUpdates;
}
