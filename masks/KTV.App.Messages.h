#pragma once

// The numbers of the message texts in section "msg" of the language file.
// Code asks TTranslationHandling::GetMSG only with these names, never with a
// bare number, so that a text can be found from where it is shown and every
// number the program uses has its line in resources/lang/Deutsch.lng (the
// LanguageFile tests check both). A new message gets a constant here, a line
// in AllMessages and a text in every language file.

#include <array>

namespace KTVMsg {

// Sign-in form, status line: the account was accepted, the window opens.
inline constexpr int LoginAccepted = 1;
// Sign-in form, status line: the account data are being checked.
inline constexpr int LoginChecking = 12;
// Main window, version label: the line above the program version.
inline constexpr int VersionCaption = 13;
// Vehicles and parking pane, "delete all": question before the whole list goes.
inline constexpr int DeleteAllVehicles = 28;
// Vehicles pane, "park all": question before the whole list is parked.
inline constexpr int ParkAllVehicles = 30;
// Closing the main window: question whether the program should end.
inline constexpr int CloseProgram = 33;
// Search-masks pane, "delete all": question before every search of the list goes.
inline constexpr int DeleteAllSearches = 35;
// Search-masks pane, "delete": question before the selected search goes.
inline constexpr int DeleteSearch = 36;
// Update check: a newer version was published; question whether to update.
inline constexpr int NewerVersion = 45;
// Purchase confirmation, back to the preview: question whether the edits apply.
inline constexpr int ApplyReportChanges = 64;
// Search masks, saving: make or model missing.
inline constexpr int MaskMakeModelMissing = 69;
// Search masks, saving: a radius without a postal code.
inline constexpr int MaskRadiusWithoutZip = 70;
// Search masks, saving: a postal code without a radius.
inline constexpr int MaskZipWithoutRadius = 71;
// Search masks, saving: a range whose lower bound is above its upper bound;
// one "%s" takes the range's label (one of the four below, in apostrophes).
inline constexpr int MaskRangeError = 72;
// Search masks: range labels filled into MaskRangeError.
inline constexpr int MaskRangeKilometer = 73;
inline constexpr int MaskRangePrice = 74;
inline constexpr int MaskRangeFirstRegistration = 75;
inline constexpr int MaskRangePower = 76;
// Search masks, saving: the database did not take the search (error box).
inline constexpr int MaskSaveFailed = 77;
// Vehicles and parking pane, count label; one "%s" takes the row count.
inline constexpr int ListCount = 120;
// Result intake, in-window notice: the vehicle lists are full, new matches are dropped.
inline constexpr int ListsFull = 121;
// Vehicles pane, "park all": the parking place has too little room left.
inline constexpr int ParkingTooMany = 122;
// Parking pane, "refresh": asked again within 30 seconds.
inline constexpr int ParkingRefreshTooSoon = 131;
// Start-up progress sheet, one step each: clean-up of the database, saved
// searches, parking place, settings, data-server address, done.
inline constexpr int StartupCleanup = 138;
inline constexpr int StartupSearches = 139;
inline constexpr int StartupParking = 140;
inline constexpr int StartupSettings = 141;
inline constexpr int StartupServer = 142;
inline constexpr int StartupDone = 143;
// After an automatic direct call: OK keeps direct calls on, Cancel leaves them off.
inline constexpr int DirectCallKeepOn = 144;
// System information: question before the report is sent.
inline constexpr int SendSystemReport = 149;
// System information: the report was sent.
inline constexpr int SystemReportSent = 150;
// Search masks, saving: a search over all makes without any criterion.
inline constexpr int MaskSearchTooBroad = 156;
// Parking pane, "delete old": question before vehicles no longer offered go.
inline constexpr int ParkingDeleteOld = 157;
// Switching e-mail notification on without a recipient address (warning).
inline constexpr int MailWithoutRecipient = 161;
// Dial pairing, profile sheet: name, host, port or pairing code missing.
inline constexpr int DialProfileIncomplete = 165;
// Dial pairing: question before the selected profile is deleted.
inline constexpr int DialProfileDelete = 166;
// Main database cannot be opened, after "No": the program ends (error).
inline constexpr int DatabaseFatal = 190;
// Main database cannot be opened: question whether to go on without it.
inline constexpr int DatabaseOpenFailed = 191;
// Companion-app pairing: question before the push id is made anew.
inline constexpr int ResetPushId = 211;

// Every message the program shows, in number order.
inline constexpr std::array AllMessages{
    LoginAccepted,        LoginChecking,        VersionCaption,        DeleteAllVehicles,
    ParkAllVehicles,      CloseProgram,         DeleteAllSearches,     DeleteSearch,
    NewerVersion,         ApplyReportChanges,   MaskMakeModelMissing,  MaskRadiusWithoutZip,
    MaskZipWithoutRadius, MaskRangeError,       MaskRangeKilometer,    MaskRangePrice,
    MaskRangeFirstRegistration, MaskRangePower, MaskSaveFailed,        ListCount,
    ListsFull,            ParkingTooMany,       ParkingRefreshTooSoon, StartupCleanup,
    StartupSearches,      StartupParking,       StartupSettings,       StartupServer,
    StartupDone,          DirectCallKeepOn,     SendSystemReport,      SystemReportSent,
    MaskSearchTooBroad,   ParkingDeleteOld,     MailWithoutRecipient,  DialProfileIncomplete,
    DialProfileDelete,    DatabaseFatal,        DatabaseOpenFailed,    ResetPushId,
};

}  // namespace KTVMsg
