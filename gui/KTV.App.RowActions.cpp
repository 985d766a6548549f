#include "gui/KTV.App.RowActions.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Alerts.h"
#include "app/KTV.App.OnlineServices.h"

#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.App.RowActionData.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "gui/KTV.GUI.FormStand.h"
#include "storage/KTV.System.FileCache.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvdatalist_fmx.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/uMain.h"

#include <QPointer>
#include <QSet>

#include <sqlite3.h>

#include <initializer_list>
#include <vector>

TVehicleRowActions::TVehicleRowActions(TMain& AMain) : FMain(AMain) {}

TDataEntry* TVehicleRowActions::SelectedAd(const TKTVDataList* AList) {
  if (!AList) return nullptr;
  const TKTVDataEntry* Row = AList->SelectedItem();
  return Row ? Row->CarsData() : nullptr;
}

void TVehicleRowActions::ShowPosition(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  WindowContext()->BrowserToBlank(false);
  FMain.ShowLocationSheet(LocationFor(*Ad));
}

void TVehicleRowActions::ShowRoute(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  WindowContext()->BrowserToBlank(false);
  FMain.ShowRouteSheet(RouteFor(*Ad, WindowContext()->CurrentProperties()));
}

void TVehicleRowActions::ShowRailInfo(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  WindowContext()->BrowserToBlank(false);
  const TRailCities Cities = RailFor(*Ad, WindowContext()->CurrentProperties());
  FMain.ShowRailInfoSheet(Cities.From, Cities.To);
}

void TVehicleRowActions::ShowValuation(TListGroup AGroup) {
  if (const auto* Car = dynamic_cast<const TKFZDataEntry*>(SelectedAd(FMain.DataList(AGroup, 0))))
    FMain.ShowDATSheet(Car);
}

void TVehicleRowActions::ShowConfirmation(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  const std::unique_ptr<TDataEntry> Copy = CopyDataEntry(*Ad);
  FMain.ShowReportSheet(Copy.get());
}

void TVehicleRowActions::Open(TKTVDataList* AList) {
  TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  WindowContext()->ShowCarDetails(*Ad);
  AList->IgnoreClick();
}

void TVehicleRowActions::Print(TKTVDataList* AList) {
  PrintRow(AList ? AList->SelectedItem() : nullptr);
}

void TVehicleRowActions::PrintRow(TKTVDataEntry* ARow) {
  TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  if (!Ad) return;
  KTV::Process::OpenURL(Ad->GetPrintURL());
}

TKTVDataEntry* TVehicleRowActions::RowOf(const TRowSender& ASender) {
  // Without its list a sender's row cannot be checked; the event's own call
  // is its only user then.
  if (!ASender.List) return ASender.Row;
  const int Index = ASender.List->IndexOfSender(ASender);
  return Index >= 0 ? ASender.List->Items()[Index]->TagObject() : nullptr;
}

void TVehicleRowActions::CallSeller(TKTVDataEntry* ARow) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  if (!Context || !Ad) return;
  if (!Ad->Telephone.isEmpty()) {
    Context->AlertsHandling().MakeCarCall(*Ad);
    return;
  }
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(*Ad);
  if (!Type) return;
  TRefetchKind Kind = TRefetchKind::rkMobile;
  bool DirectCall = false;
  switch (int(Ad->Marketplace)) {
    case mpMobile: DirectCall = true; break;
    case mpAutoScout24: Kind = TRefetchKind::rkAutoScout24; break;
    case mpWebMobil24:
      if (*Type != sePKW) return;
      Kind = TRefetchKind::rkWebMobil24;
      break;
    default: return;
  }
  // The page is read off the main thread, on a copy: the row's ad may be
  // painted, parked or deleted meanwhile. No numbers found: nothing to do.
  Context->OnlineServices().StartRefetch(Kind, CopyDataEntry(*Ad), DirectCall, [] {});
}

void TVehicleRowActions::DownloadPicture(TKTVDataEntry* ARow, const QString& AURL, bool AIsDark) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  const TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  if (!Context || !Ad || !ARow->DataList || AURL.isEmpty() || !Context->Intake()) return;
  Context->Intake()->StartPictureDownload(*ARow->DataList, Ad->IntID, AURL, Ad->IsParked, AIsDark);
}

// ---------------------------------------------------------------------------
// Parking and deleting

namespace {

// One write transaction on the main connection: BEGIN IMMEDIATE (the write
// lock at once, so that no other writer makes the batch fail halfway), or a
// savepoint when the caller has one open already. Rolled back unless
// committed, also when it goes out of scope early.
class TWriteTransaction {
public:
  explicit TWriteTransaction(TLiteDB* ADB) : FDB(ADB) {
    if (!FDB) return;
    FNested = sqlite3_get_autocommit(FDB->Handle()) == 0;
    FOpen = FDB->Exec(FNested ? QStringLiteral("SAVEPOINT row_actions") : QStringLiteral("BEGIN IMMEDIATE")) >= 0;
  }
  ~TWriteTransaction() { Rollback(); }
  TWriteTransaction(const TWriteTransaction&) = delete;
  TWriteTransaction& operator=(const TWriteTransaction&) = delete;

  bool IsOpen() const { return FOpen; }
  // True when everything since the start is stored. Exec's answer is a row
  // count, and only its -1 says that the commit failed; a failed commit
  // leaves the transaction open, and it is rolled back here.
  bool Commit() {
    if (!FOpen) return false;
    if (FDB->Exec(FNested ? QStringLiteral("RELEASE row_actions") : QStringLiteral("COMMIT")) < 0) {
      Rollback();
      return false;
    }
    FOpen = false;
    return true;
  }
  void Rollback() {
    if (!FOpen) return;
    FOpen = false;
    if (FNested) {
      FDB->Exec(QStringLiteral("ROLLBACK TO row_actions"));
      FDB->Exec(QStringLiteral("RELEASE row_actions"));
    } else if (sqlite3_get_autocommit(FDB->Handle()) == 0) {
      // Some errors end the transaction by themselves; then there is nothing to roll back.
      FDB->Exec(QStringLiteral("ROLLBACK"));
    }
  }

private:
  TLiteDB* FDB;
  bool FNested = false;
  bool FOpen = false;
};

// The update brackets of the lists for one batch: opened in order, closed
// in reverse order on every way out. They are opened before the transaction
// and closed after it ends.
class TUpdateBrackets {
public:
  // Null lists are passed over.
  explicit TUpdateBrackets(std::initializer_list<TKTVDataListModel*> ALists) {
    for (TKTVDataListModel* List : ALists)
      if (List) FLists.push_back(List);
    for (TKTVDataListModel* List : FLists) List->BeginUpdate();
  }
  ~TUpdateBrackets() {
    for (auto It = FLists.rbegin(); It != FLists.rend(); ++It) (*It)->EndUpdate();
  }
  TUpdateBrackets(const TUpdateBrackets&) = delete;
  TUpdateBrackets& operator=(const TUpdateBrackets&) = delete;

private:
  std::vector<TKTVDataListModel*> FLists;
};

// The wait sheet of a long batch, closed on every way out. It is painted at
// once: the batch holds the main thread until it ends.
class TWaitSheet {
public:
  TWaitSheet(TMain& AMain, bool AShow) {
    if (!AShow) return;
    FEntry = AMain.ShowWaitStatusSheet();
    if (FEntry && FEntry->Widget()) FEntry->Widget()->repaint();
  }
  ~TWaitSheet() { Close(); }
  TWaitSheet(const TWaitSheet&) = delete;
  TWaitSheet& operator=(const TWaitSheet&) = delete;
  void Close() {
    if (FEntry) FEntry->Close();
    FEntry = nullptr;
  }

private:
  QPointer<TStandEntry> FEntry;
};

// True when the table of AType holds the row AID (false also when the read fails).
bool VehicleRowExists(TDBHandling& ADB, int AID, TSearchEntryType AType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType);
  if (!ADB.DB || !Info) return false;
  const QString SQL = QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"id\" = ?").arg(QLatin1String(Info->DataTable));
  TResultSet R;
  return ADB.DB->GetResult(SQL, R, {AID}) && R.RowCount() > 0 && R.FieldAsInteger(0) > 0;
}

// Whether AIntID's vehicle is parked: listed in AParkingList, or parked in
// the table of AType. A listing id is compared trimmed, as the tables store it.
enum class TParkedState { No, Yes, Unknown };

TParkedState ParkedStateOf(const QString& AIntID, const TKTVDataListModel& AParkingList, TDBHandling& ADB,
                           TSearchEntryType AType) {
  const QString Id = Trim(AIntID);
  // Without a listing id there is nothing to know the vehicle again by.
  if (Id.isEmpty()) return TParkedState::No;
  const TKTVDataListItems& Items = AParkingList.Items();
  for (int I = 0; I < Items.Count(); ++I) {
    const TKTVDataEntry* Row = Items[I]->TagObject();
    const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
    if (Ad && Trim(Ad->IntID) == Id) return TParkedState::Yes;
  }
  const int Parked = ADB.ParkedEntryID(Id, AType);
  if (Parked < 0) return TParkedState::Unknown;
  return Parked > 0 ? TParkedState::Yes : TParkedState::No;
}

TLiteDB* MainConnection() {
  IWindowContext* Context = WindowContext();
  return Context && Context->DBHandling() ? Context->DBHandling()->DB.get() : nullptr;
}

}  // namespace

// What one park run did before its commit: the copies it listed (to take
// them out again after a rollback), the cache files it created (the same),
// and the downloads to start once the run is stored.
struct TVehicleRowActions::TParkRun {
  QList<const TDataEntry*> Listed;
  int AlreadyParked = 0;  // ads passed over: their vehicle was parked already
  QStringList NewCacheFiles;
  QList<std::pair<QString, QString>> Downloads;  // listing id, picture URL
};

// A listing id with a folder in it is no file name (the cache would file
// "../x" as "x"): it has none.
QString TVehicleRowActions::CacheFileName(const TDataEntry& AAd) {
  if (AAd.IntID.isEmpty() || AAd.IntID.contains(QLatin1Char('/'))) return QString();
  return AAd.IntID + QStringLiteral(".dat");
}

QString TVehicleRowActions::ParkFailedText() {
  return QStringLiteral("Das Fahrzeug konnte nicht geparkt werden.");
}

QString TVehicleRowActions::AlreadyParkedText() {
  return QStringLiteral("Das Fahrzeug ist bereits geparkt.");
}

QString TVehicleRowActions::SomeAlreadyParkedText() {
  return QStringLiteral("Bereits geparkte Fahrzeuge wurden nicht noch einmal geparkt.");
}

QString TVehicleRowActions::ParkAllFailedText() {
  return QStringLiteral("Die Fahrzeuge konnten nicht geparkt werden.");
}

QString TVehicleRowActions::DeleteAllFailedText() {
  return QStringLiteral("Die Fahrzeuge konnten nicht gelöscht werden.");
}

QString TVehicleRowActions::DeleteFailedText() {
  return QStringLiteral("Das Fahrzeug konnte nicht gelöscht werden.");
}

bool TVehicleRowActions::ParkInto(const TDataEntry& AAd, TKTVDataListModel& AParkingList, TParkRun& ARun) {
  IWindowContext* Context = WindowContext();
  TDBHandling* DB = Context ? Context->DBHandling() : nullptr;
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AAd);
  // An ad parks only in the parking list of its own type.
  if (!DB || !Type || *Type != AParkingList.DataType()) return false;
  // A vehicle is parked once. An ad that was never stored (a hit of the
  // parallel search, a ranked vehicle) would otherwise get a new row each
  // time, and its listing would come back twice at every start.
  switch (ParkedStateOf(AAd.IntID, AParkingList, *DB, *Type)) {
    case TParkedState::Yes: ++ARun.AlreadyParked; return true;
    case TParkedState::Unknown: return false;
    case TParkedState::No: break;
  }
  // The writes go through a copy: a refused one leaves the listed ad, its
  // ID included, as it was.
  std::unique_ptr<TDataEntry> Copy = VisitVehicleType(*Type, [&](auto ATraits) -> std::unique_ptr<TDataEntry> {
    using TData = typename decltype(ATraits)::TData;
    auto Entry = std::make_unique<TData>();
    Entry->Assign(const_cast<TDataEntry*>(&AAd));
    // Only a row of this listing is updated: an ID that names another row
    // (an id of another service) or none at all is no row of the ad.
    if (Entry->ID > 0 && Trim(DB->IntIDOfEntry(Entry->ID, *Type)) != Trim(Entry->IntID)) Entry->ID = 0;
    int InsertID = 0;
    if (!DB->AddOrUpdateEntry(*Entry, InsertID) || InsertID <= 0) return nullptr;
    Entry->ID = InsertID;
    return Entry;
  });
  if (!Copy || !DB->SetParkingStatus(Copy->ID, true, *Type)) return false;

  const QString FileName = CacheFileName(*Copy);
  if (Copy->HasPicture() && !FileName.isEmpty() && Context->FileCache()) {
    TKTVFileCache& Cache = *Context->FileCache();
    const bool Existed = Cache.Exists(FileName);
    if (Cache.AddToCache(FileName, *Copy->Picture(), 0) && !Existed) ARun.NewCacheFiles << FileName;
  }
  Copy->IsParked = true;
  const TDataEntry* Listed = Copy.get();
  if (!Copy->PicURL.isEmpty()) ARun.Downloads.append({Copy->IntID, Copy->PicURL});
  // A positive ID is always listed (at the top, or in table view at its sorted place).
  if (AParkingList.AddDataEntry(std::move(Copy), dmCars, true) >= 0) ARun.Listed << Listed;
  return true;
}

void TVehicleRowActions::UndoPark(const TParkRun& ARun, TKTVDataListModel& AParkingList) {
  if (!ARun.Listed.isEmpty()) {
    const QSet<const TDataEntry*> Listed(ARun.Listed.cbegin(), ARun.Listed.cend());
    const TKTVDataListItems& Items = AParkingList.Items();
    // From the last row, so that the indexes still to come stay in place.
    for (int I = Items.Count() - 1; I >= 0; --I) {
      const TKTVDataEntry* Row = Items[I]->TagObject();
      if (Row && Listed.contains(Row->CarsData())) AParkingList.DoDeleteRow(I);
    }
  }
  if (TKTVFileCache* Cache = WindowContext() ? WindowContext()->FileCache() : nullptr)
    for (const QString& FileName : ARun.NewCacheFiles) Cache->RemoveFromCache(FileName);
}

void TVehicleRowActions::StartParkedDownloads(const TParkRun& ARun, TKTVDataListModel& AParkingList) {
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->Intake()) return;
  // By listing id in that list: in table view the new row is not the first.
  // The picture is the one the parking lists ask for (never the dark one):
  // it is what the cache keeps for the parked ad.
  for (const auto& [IntID, URL] : ARun.Downloads)
    Context->Intake()->StartPictureDownload(AParkingList, IntID, URL, true, false);
}

TVehicleRowActions::TParkResult TVehicleRowActions::ParkAd(const TDataEntry& AAd, TKTVDataListModel& AParkingList) {
  AssertMainThread();
  TWriteTransaction Transaction(MainConnection());
  if (!Transaction.IsOpen()) return TParkResult::Failed;
  TParkRun Run;
  if (!ParkInto(AAd, AParkingList, Run) || !Transaction.Commit()) {
    Transaction.Rollback();
    UndoPark(Run, AParkingList);
    return TParkResult::Failed;
  }
  if (Run.AlreadyParked > 0) {
    if (IWindowContext* Context = WindowContext(); Context && Context->Dialogs()) Context->Dialogs()->Inform(AlreadyParkedText());
    return TParkResult::AlreadyParked;
  }
  StartParkedDownloads(Run, AParkingList);
  return TParkResult::Parked;
}

void TVehicleRowActions::ParkEntry(TKTVDataList* AList, TKTVDataListModel* AParkingList) {
  AssertMainThread();
  if (!SelectedAd(AList)) return;
  ParkRow(*AList, AList->ItemIndex(), AParkingList);
}

void TVehicleRowActions::ParkRow(TKTVDataList& AList, int AIndex, TKTVDataListModel* AParkingList) {
  AssertMainThread();
  const TRowSender Row = AList.SenderOf(AIndex, rskRowModel);
  const TDataEntry* Ad = Row.Row ? Row.Row->CarsData() : nullptr;
  IWindowContext* Context = WindowContext();
  if (!Ad || !AParkingList || !Context) return;
  switch (ParkAd(*Ad, *AParkingList)) {
    case TParkResult::Failed:
      if (Context->Dialogs()) Context->Dialogs()->Warn(ParkFailedText());
      return;
    case TParkResult::AlreadyParked: return;
    case TParkResult::Parked: break;
  }
  // The parked row goes, found again by itself: what the park set off (the
  // parking list's listeners, a message) may have moved it.
  const int Index = AList.IndexOfSender(Row);
  if (Index >= 0) AList.DoDeleteRow(Index);
  FMain.CarsListChange(&AList);
}

void TVehicleRowActions::ParkAllEntries(const QString& AConfirmText, const QString& ATooManyText,
                                        TKTVDataList* AList, TKTVDataListModel* AParkingList) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->Dialogs() || !AList || !AParkingList) return;
  // The answer comes later; the window or a list may be gone by then.
  QPointer<TMain> Main(&FMain);
  QPointer<TKTVDataList> List(AList);
  QPointer<TKTVDataListModel> Parking(AParkingList);
  Context->Dialogs()->Confirm(AConfirmText, [Main, List, Parking, ATooManyText] {
    if (Main && List && Parking) Main->RowActions().ParkAllNow(*List, *Parking, ATooManyText);
  });
}

void TVehicleRowActions::ParkAllNow(TKTVDataList& AList, TKTVDataListModel& AParkingList, const QString& ATooManyText) {
  // The rows as they are now: the intake may have added some since the question.
  QList<const TDataEntry*> Ads;
  for (int I = 0; I < AList.RowCount(); ++I) {
    const TKTVDataEntry* Row = AList.Items()[I]->TagObject();
    Ads << (Row ? Row->CarsData() : nullptr);
  }
  if (ParkAds(Ads, AParkingList, ATooManyText, &AList, [&AList] { AList.ClearAll(); })) FMain.CarsListChange(&AList);
}

bool TVehicleRowActions::ParkAds(const QList<const TDataEntry*>& AAds, TKTVDataListModel& AParkingList,
                                 const QString& ATooManyText, TKTVDataList* AList,
                                 const std::function<void()>& AEmptySource) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  if (!Context) return false;
  const int Rows = int(AAds.size());
  // The ads of this run are not parked yet: the count holds the others only.
  // An ad whose vehicle is parked already, or that came before in this run,
  // adds nothing.
  int NewRows = 0;
  {
    TDBHandling* DB = Context->DBHandling();
    QSet<QString> Seen;
    for (const TDataEntry* Ad : AAds) {
      const QString Id = Ad ? Trim(Ad->IntID) : QString();
      if (!Id.isEmpty() && (Seen.contains(Id) || (DB && ParkedStateOf(Id, AParkingList, *DB, AParkingList.DataType()) ==
                                                           TParkedState::Yes)))
        continue;
      if (!Id.isEmpty()) Seen.insert(Id);
      ++NewRows;
    }
  }
  if (Context->ListModels().GetCurrentParkingCount() + NewRows >= Context->CurrentProperties().MaxCarsParking()) {
    if (Context->Dialogs()) Context->Dialogs()->Warn(ATooManyText);
    return false;
  }
  TParkRun Run;
  bool Stored = false;
  const int ParkingSelected = AParkingList.ItemIndex();
  {
    TWaitSheet Wait(FMain, Rows > ParkAllWaitSheetAbove);
    {
      TUpdateBrackets Brackets{AList ? &AList->Model() : nullptr, &AParkingList};
      TWriteTransaction Transaction(MainConnection());
      bool Ok = Transaction.IsOpen();
      // From the last ad: each copy goes to the top, so the parking list
      // begins with the ads in their source's order. The source itself
      // changes only after the loop.
      for (int I = Rows - 1; Ok && I >= 0; --I) {
        const TDataEntry* Ad = AAds[I];
        Ok = Ad && ParkInto(*Ad, AParkingList, Run);
      }
      Stored = Ok && Transaction.Commit();
      if (Stored) {
        if (AEmptySource) AEmptySource();
      } else {
        Transaction.Rollback();
        UndoPark(Run, AParkingList);
      }
    }
    Wait.Close();
  }
  if (!Stored) {
    // The parking list holds its rows of before again. The table's update
    // bracket moved its selection for the rows inserted above it, but not
    // back for the same rows taken out.
    if (AParkingList.ItemIndex() != ParkingSelected) AParkingList.SetItemIndex(ParkingSelected);
    if (Context->Dialogs()) Context->Dialogs()->Warn(ParkAllFailedText());
    return false;
  }
  StartParkedDownloads(Run, AParkingList);
  if (Run.AlreadyParked > 0 && Context->Dialogs()) Context->Dialogs()->Inform(SomeAlreadyParkedText());
  return true;
}

void TVehicleRowActions::DeleteEntry(TKTVDataList* AList, bool ARemovePicture) {
  AssertMainThread();
  if (!SelectedAd(AList)) return;
  RemoveRow(*AList, AList->ItemIndex(), ARemovePicture);
}

bool TVehicleRowActions::RemoveRow(TKTVDataList& AList, int AIndex, bool ARemovePicture) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  const TKTVDataEntry* Row = AIndex >= 0 && AIndex < AList.Items().Count() ? AList.Items()[AIndex]->TagObject() : nullptr;
  const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  if (!Context || !Ad) return false;
  const TSearchEntryType Type = AList.DataType();
  TDBHandling* DB = Context->DBHandling();
  // A row without a positive ID was never stored. No row changed is no
  // failure when the database holds no such row.
  if (Ad->ID > 0 && DB && !DB->RemoveDataEntry(Ad->ID, Type) && VehicleRowExists(*DB, Ad->ID, Type)) {
    if (Context->Dialogs()) Context->Dialogs()->Warn(DeleteFailedText());
    return false;
  }
  const QString FileName = ARemovePicture ? CacheFileName(*Ad) : QString();
  AList.DoDeleteRow(AIndex);
  if (!FileName.isEmpty() && Context->FileCache()) Context->FileCache()->RemoveFromCache(FileName);
  return true;
}

void TVehicleRowActions::DeleteAllEntries(const QString& AConfirmText, TKTVDataList* AList, bool ARemovePictures) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->Dialogs() || !AList) return;
  QPointer<TMain> Main(&FMain);
  QPointer<TKTVDataList> List(AList);
  Context->Dialogs()->Confirm(AConfirmText, [Main, List, ARemovePictures] {
    if (Main && List) Main->RowActions().DeleteAllNow(*List, ARemovePictures);
  });
}

void TVehicleRowActions::DeleteAllNow(TKTVDataList& AList, bool ARemovePictures) {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  const int Rows = AList.RowCount();
  const TSearchEntryType Type = AList.DataType();
  // The vehicles pane's car rows stay in the database: their markers keep
  // the duplicate filter's memory. The list's object name decides, case-sensitively.
  const bool MarkRows = Type != sePKW || AList.objectName().contains(QLatin1String("Parking"));
  TDBHandling* DB = Context->DBHandling();
  QStringList FileNames;
  bool Stored = false;
  bool Failed = false;
  {
    TWaitSheet Wait(FMain, Rows > DeleteAllWaitSheetAbove);
    {
      TUpdateBrackets Brackets{&AList.Model()};
      TWriteTransaction Transaction(MainConnection());
      if (Transaction.IsOpen()) {
        for (int I = Rows - 1; I >= 0; --I) {
          const TKTVDataEntry* Row = AList.Items()[I]->TagObject();
          const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
          if (!Ad) continue;
          // No row changed is no failure when there is no row: the
          // clean-up removes old unparked rows that a list may still show.
          if (MarkRows && Ad->ID > 0 && DB && !DB->RemoveDataEntry(Ad->ID, Type) &&
              VehicleRowExists(*DB, Ad->ID, Type)) {
            Failed = true;
            break;
          }
          if (ARemovePictures) {
            const QString FileName = CacheFileName(*Ad);
            if (!FileName.isEmpty()) FileNames << FileName;
          }
        }
        Stored = !Failed && Transaction.Commit();
      }
    }
    Wait.Close();
  }
  if (!Stored) {
    if (Context->Dialogs()) Context->Dialogs()->Warn(DeleteAllFailedText());
    return;
  }
  // The pictures go once the rows are stored without them.
  if (TKTVFileCache* Cache = Context->FileCache())
    for (const QString& FileName : FileNames) Cache->RemoveFromCache(FileName);
  AList.ClearAll();
  FMain.CarsListChange(&AList);
}

void TVehicleRowActions::DeleteGoneEntries(const QString& AConfirmText, TKTVDataList* AList) {
  AssertMainThread();
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->Dialogs() || !AList) return;
  QPointer<TMain> Main(&FMain);
  QPointer<TKTVDataList> List(AList);
  Context->Dialogs()->Confirm(AConfirmText, [Main, List] {
    if (Main && List) Main->RowActions().DeleteGoneNow(*List);
  });
}

void TVehicleRowActions::DeleteGoneNow(TKTVDataList& AList) {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  const TSearchEntryType Type = AList.DataType();
  TDBHandling* DB = Context->DBHandling();
  // The rows are read before any goes: their indexes, last first.
  QList<int> Gone;
  const int Selected = AList.ItemIndex();
  bool Stored = false;
  {
    TUpdateBrackets Brackets{&AList.Model()};
    TWriteTransaction Transaction(MainConnection());
    if (Transaction.IsOpen()) {
      bool Failed = false;
      for (int I = AList.RowCount() - 1; I >= 0 && !Failed; --I) {
        const TKTVDataEntry* Row = AList.Items()[I]->TagObject();
        const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
        if (!Ad || !Ad->IsDeleted) continue;
        if (Ad->ID > 0 && DB)
          Failed = !DB->RemoveDataEntry(Ad->ID, Type) || !DB->SetParkingStatus(Ad->ID, false, Type);
        Gone << I;
      }
      Stored = !Failed && Transaction.Commit();
    }
    // The rows go once the database holds their removal.
    if (Stored)
      for (int I : Gone) AList.DoDeleteRow(I);
  }
  if (!Stored) {
    if (Context->Dialogs()) Context->Dialogs()->Warn(DeleteAllFailedText());
    return;
  }
  // The table's update bracket puts its selection back at the index it had,
  // which names another vehicle once rows above it went: the selection
  // follows its vehicle, and a selected vehicle that went leaves none.
  int Kept = Selected;
  for (int I : Gone) {
    if (I == Selected) Kept = -1;
    else if (Kept >= 0 && I < Selected) --Kept;
  }
  if (AList.ItemIndex() != Kept) AList.SetItemIndex(Kept);
}
