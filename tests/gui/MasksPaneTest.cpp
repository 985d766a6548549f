// The search-filter pane on the main window: a real data module with its
// main database in a temporary home (three searches per type, read into the
// eight lists), a recorder in place of the result stream, fake mask forms
// under the sixteen class names and dialogs answered from a queue.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Helper.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.VehicleTypes.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QVBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>

// A mask form as the window sees one: made by class name, given a search
// (Edit forms) and started with DoInit.
class TFakeMaskForm : public QWidget {
public:
  explicit TFakeMaskForm(QWidget* AParent) : QWidget(AParent) {
    auto* Column = new QVBoxLayout(this);
    Caption = new QLabel(this);
    Column->addWidget(Caption);
  }
  QSize sizeHint() const override { return QSize(520, 320); }
  // Records the call and the search's id at that moment, which lets a test prove that the search
  // was assigned before the start. The caption comes from the virtual metaObject(), so it shows
  // the derived class's name.
  void DoInit() {
    ++DoInits;
    IDAtInit = fEntry ? fEntry->ID : -1;
    Caption->setText(QLatin1String(metaObject()->className()));
  }
  // Closes the sheet without saving.
  void Cancel() {
    // FI is null in a form that was not made through the registered sheet class; Cancel then does
    // nothing.
    if (FI) {
      FI->Hide();
      FI->Close();
    }
  }

  QLabel* Caption = nullptr;
  // The form's own copy of the search, put there by the AssignEntry hook of the fixture. It stays
  // null in a form that is given no search.
  std::unique_ptr<TSearchEntry> fEntry;
  // Borrowed from the stand: the registered Init callback sets it and the form does not delete it.
  TStandEntry* FI = nullptr;
  int DoInits = 0;
  int IDAtInit = -2;  // -2: DoInit not run; -1: run without a search
};

// The stand-ins carry the real forms' class names, since the window finds
// and closes its sheets by class name; in an unnamed namespace they stay
// apart from the real forms that the same test program links.
namespace {
// clang-format off
class TKFZNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTumbrilNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTruckSmallNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTruckBigNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTrailerNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTractorNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TCamperNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TBikeNewMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TKFZEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTumbrilEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTruckSmallEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTruckBigEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTrailerEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TTractorEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TCamperEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
class TBikeEditMask final : public TFakeMaskForm {
  Q_OBJECT
public:
  using TFakeMaskForm::TFakeMaskForm;
};
// clang-format on

template <class... TForms>
struct TFormList {};
using TFakeForms =
    TFormList<TKFZNewMask, TTumbrilNewMask, TTruckSmallNewMask, TTruckBigNewMask, TTrailerNewMask, TTractorNewMask,
               TCamperNewMask, TBikeNewMask, TKFZEditMask, TTumbrilEditMask, TTruckSmallEditMask, TTruckBigEditMask,
               TTrailerEditMask, TTractorEditMask, TCamperEditMask, TBikeEditMask>;

template <class TForm>
void RegisterFake() {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* { return new TForm(AParent); };
  // The cast holds because Create of the same class made the widget. This is where the form learns
  // its stand entry, which Cancel needs later.
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) { static_cast<TFakeMaskForm*>(AForm)->FI = AEntry; };
  TSheetForms::Register(QLatin1String(TForm::staticMetaObject.className()), std::move(Class));
}

// The argument is an empty tag whose type carries the pack; the fold over the comma operator
// registers the forms one after the other in list order.
template <class... TForms>
void RegisterFakes(TFormList<TForms...>) {
  (RegisterFake<TForms>(), ...);
}

class TRecordingUpdater final : public ISearchEntriesUpdater {
public:
  // Keeps the signals in order and does no stream work. Tests compare the whole list, so a doubled
  // signal fails as surely as a missing or wrong one.
  void UpdateSearchEntries(TStopMode AMode) override { Modes << AMode; }
  QList<TStopMode> Modes;
};

// The makes the database orders by; the lists show them the other way round.
const QStringList Makes{QStringLiteral("Audi"), QStringLiteral("BMW"), QStringLiteral("Citroen")};

}  // namespace

// Fixture for the pane's tests. Open fills the database, reads the lists and picks a type; a test
// then acts through an action, a switch or a slot and compares up to three places: the list's
// rows, the database table and the signals in Updater. Type indexes run from 0 to 7 in the order
// of VehicleTypeInfos, with 0 for cars.
class MasksPane : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    RegisterFakes(TFakeForms{});
    TMaskFormAccess::SetDoInit([](QWidget* AForm) { static_cast<TFakeMaskForm*>(AForm)->DoInit(); });
    TMaskFormAccess::SetAssignEntry([](QWidget* AForm, const TSearchEntry& AEntry) {
      auto& Form = *static_cast<TFakeMaskForm*>(AForm);
      // The visitor turns the runtime type of the search into its concrete class, so the copy
      // keeps the type's own fields. Assign takes a non-const pointer, hence the const_cast.
      VisitVehicleType(AEntry.SearchEntryType(), [&](auto ATraits) {
        auto Copy = std::make_unique<typename decltype(ATraits)::TSearch>();
        Copy->Assign(const_cast<TSearchEntry*>(&AEntry));
        Form.fEntry = std::move(Copy);
      });
    });
  }
  // The hooks and the form registry outlive a single test. Left in place, the hooks would cast the
  // real mask forms of other tests in this program to TFakeMaskForm.
  void TearDown() override {
    TMaskFormAccess::SetDoInit({});
    TMaskFormAccess::SetAssignEntry({});
    TMainWindowTest::TearDown();
    UnregisterMaskForms();
  }

  // The signed-in window; three searches per type stored and read into the
  // lists; the recorder behind the data module; the type AIndex current.
  void Open(int AIndex = 0, bool ADark = false) {
    Make(ADark);
    ShowSignedIn();
    // Even positions are stored active: Audi and Citroen are on, BMW is off. As the lists reverse
    // the database order, row 0 is Citroen, row 1 BMW and row 2 Audi, which is what the row
    // numbers in the tests rely on.
    for (int T = 0; T < SearchableEntryTypeCount; ++T) {
      for (int I = 0; I < Makes.size(); ++I) Store(T, Makes[I], I % 2 == 0);
    }
    // The recorder has to be in place before the reloads, since each of them signals a stream
    // update. Those signals are dropped afterwards, so a test starts with an empty Modes.
    DM().SetSearchEntriesUpdater(&Updater);
    for (int T = 0; T < SearchableEntryTypeCount; ++T) W().DoReloadMasks(T);
    Updater.Modes.clear();
    Choose(AIndex);
  }
  TSearchMasksPane& Pane() { return W().MasksPane(); }
  TDBHandling& DB() { return *DM().DBHandling(); }
  TKTVDataList& List(int AIndex) { return *L(lgMasks, AIndex); }
  // Takes the path of a user's click, menu group first and then the type button, so that the
  // pane's notion of the current list changes along with the shown one.
  void Choose(int AIndex) {
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(AIndex));
  }
  // Stores a search of type index AType; its id.
  int Store(int AType, const QString& AMake, bool AActive) {
    int ID = 0;
    VisitVehicleType(TSearchEntryType(AType), [&](auto ATraits) {
      typename decltype(ATraits)::TSearch S;
      S.CarLabel = AMake;
      S.SetName(AMake + QStringLiteral(" bis 20.000 €"));
      S.CostsTo = QStringLiteral("20000");
      S.PostalCode = QStringLiteral("10115");
      S.PostalRadius = QStringLiteral("100");
      S.IsActive = AActive;
      // The mail flag is stored as the opposite of the active flag, so a mix-up of the two columns
      // cannot go unnoticed.
      S.DoEmailNotify = !AActive;
      EXPECT_TRUE(DB().AddSearchEntry(S, ID));
    });
    return ID;
  }
  static QString Table(int AType) { return QLatin1String(VehicleTypeInfos[AType].SearchTable); }
  // The column's value in row AID of AType's table; -1 without that row.
  int Column(int AType, int AID, const QString& AColumn) {
    // Table and column names cannot be bound as SQL parameters and are put into the text; the id
    // is bound. A flag reads 0 or 1, so -1 stands apart as "no such row". Asked for the column id,
    // the helper returns AID itself while the row exists.
    TResultSet R;
    EXPECT_TRUE(DB().DB->GetResult(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = ?").arg(AColumn, Table(AType)),
                                   R, {AID}));
    return R.RowCount() ? R.FieldAsInteger(0) : -1;
  }
  // Counts in the database and not in the list, so tests can tell a row removed from view from one
  // that was really deleted.
  int Rows(int AType) {
    TResultSet R;
    EXPECT_TRUE(DB().DB->GetResult(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(Table(AType)), R));
    return R.FieldAsInteger(0);
  }
  // A negative result means that the statement failed. ASSERT_GE leaves only this helper: the
  // failure is recorded, but the calling test runs on.
  void Exec(const QString& ASQL) { ASSERT_GE(DB().DB->Exec(ASQL), 0) << ASQL.toStdString() << DB().DB->LastError().toStdString(); }
  // A reference into the live row, with no check of ARow against the row count. Tests that delete
  // the row take its ID out first, because the reference must not be used after that.
  TSearchEntry& Search(int AType, int ARow) { return *List(AType).Items()[ARow]->TagObject()->SearchesData(); }
  QStringList MakesOf(int AType) {
    QStringList Result;
    for (int I = 0; I < List(AType).RowCount(); ++I) Result << Search(AType, I).CarLabel;
    return Result;
  }
  // Presses the switch of the row as the dealer does (the card flips it).
  void Press(int AType, int ARow, const char* ASwitch) {
    ASSERT_NE(List(AType).CardView(), nullptr);
    List(AType).CardView()->DoSwitchClick(ARow, QLatin1String(ASwitch));
  }
  // Reads the switch drawn on the card, not the field of the search behind it. The two are
  // separate states, and a refused change has to put both back.
  bool SwitchShown(int AType, int ARow, const char* ASwitch) {
    return List(AType).Items()[ARow]->TagObject()->Card.FindByID(QLatin1String(ASwitch))->Checked;
  }
  // Runs the dialogs' answers (they arrive on the next turn of the loop).
  static void Answer() { RunQueued(); }
  // Triggers AAction with the dialogs' answers queued, and lets them arrive.
  void Run(QAction* AAction, std::initializer_list<TDialogButton> AAnswers) {
    // The answers must be queued before the trigger, in the order in which the dialogs appear: Yes
    // for the question, then Ok for a warning that follows it.
    for (TDialogButton A : AAnswers) Dialogs.QueueAnswer(A);
    AAction->trigger();
    Answer();
  }
  TFakeMaskForm* Form(const char* AClass) {
    TStandEntry* E = W().DefaultStand()->Find(AClass);
    return E ? dynamic_cast<TFakeMaskForm*>(E->Widget()) : nullptr;
  }
  // Collects the warnings since the start of the test. Nothing is cleared between steps, so a test
  // with several refusals sees the number grow.
  QStringList Warnings() {
    QStringList Result;
    for (const TShownDialog& D : Dialogs.Shown())
      if (D.Kind == TDialogKind::Warning) Result << D.Text;
    return Result;
  }

  // Delete all on the trailer list whose database refuses a part of it:
  // every row stays, in the table and in the list; a warning, no signal,
  // and no transaction is left open.
  void ExpectDeleteAllKept() {
    // Works on type 1 only: the caller has opened that list and prepared the database to refuse.
    // Yes answers the question and Ok the warning.
    Run(Pane().acMasksDeleteAll(), {TDialogButton::Yes, TDialogButton::Ok});
    EXPECT_EQ(Rows(1), 3);
    EXPECT_EQ(MakesOf(1), (QStringList{QStringLiteral("Citroen"), QStringLiteral("BMW"), QStringLiteral("Audi")}));
    EXPECT_EQ(Warnings(), QStringList{TSearchMasksPane::SaveFailedText()});
    EXPECT_TRUE(Updater.Modes.isEmpty());
    // SQLite refuses BEGIN inside an open transaction, so its success proves that the failed
    // delete left none behind. The ROLLBACK ends the probe's own transaction.
    EXPECT_GE(DB().DB->Exec(QStringLiteral("BEGIN IMMEDIATE")), 0);
    EXPECT_GE(DB().DB->Exec(QStringLiteral("ROLLBACK")), 0);
  }

  // The pane with the list of type AType (its second row selected), then
  // with the type popup open, as the dealer sees them.
  void Pictures(int AType, bool ADark, const QString& AName) {
    // The popup is left open at the end, and a caller that wants another picture hides it first. A
    // failed ASSERT in here ends this helper, not the test.
    Open(AType, ADark);
    List(AType).SetItemIndex(1);
    ASSERT_TRUE(WaitForSettledWindow()) << "the pane did not settle";
    TScreenshot::Save(W(), AName);
    Pane().acMasksNew()->trigger();
    ASSERT_TRUE(ServeEventsUntil([this] { return Pane().popMasksNew()->isVisible(); }, 15000) && WaitForSettledWindow())
        << "the New popup did not open";
    TScreenshot::Save(*Pane().popMasksNew(), QStringLiteral("new"));
  }

  // A member and not a local of the test, because the data module keeps using it after Open has
  // returned.
  TRecordingUpdater Updater;
};

// ---------------------------------------------------------------------------
// Row switches

TEST_F(MasksPane, SwitchWritesTheCurrentTypesTableAndFlagsItsThreads) {
  // Field is a pointer to member, so one loop body serves all the switches. Type 0 is expected to
  // signal smPKW, every other type smOther. The column is spelled DoEMailNotify, the field
  // DoEmailNotify.
  const struct {
    int Type;
    const char* Switch;
    const char* Column;
    bool TSearchEntry::*Field;
    TStopMode Mode;
  } Cases[] = {
      {3, "SearchEnable", "IsActive", &TSearchEntry::IsActive, smOther},
      {0, "SearchEnable", "IsActive", &TSearchEntry::IsActive, smPKW},
      {5, "DirectcallEnable", "DoDirectCall", &TSearchEntry::DoDirectCall, smOther},
      {1, "MailNotifyEnable", "DoEMailNotify", &TSearchEntry::DoEmailNotify, smOther},
      {7, "AppNotifyEnable", "DoAppNotify", &TSearchEntry::DoAppNotify, smOther},
      {0, "AppNotifyEnable", "DoAppNotify", &TSearchEntry::DoAppNotify, smPKW},
  };
  Open();
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Switch) + " of type " + std::to_string(C.Type));
    Choose(C.Type);
    Updater.Modes.clear();
    TSearchEntry& S = Search(C.Type, 0);  // "Citroen", stored active
    // Read instead of assumed, as the starting value depends on the switch. For type 1 the row is
    // Citroen, stored active and so with mail off: Before is false and the press must write 1.
    const bool Before = S.*C.Field;
    // List and table have to agree before the press; otherwise the comparison afterwards would
    // prove nothing about the write.
    ASSERT_EQ(Column(C.Type, S.ID, QLatin1String(C.Column)), int(Before));

    Press(C.Type, 0, C.Switch);

    EXPECT_EQ(S.*C.Field, !Before);
    EXPECT_EQ(Column(C.Type, S.ID, QLatin1String(C.Column)), int(!Before));
    EXPECT_EQ(Updater.Modes, QList<TStopMode>{C.Mode});
    // The neighbours keep theirs.
    EXPECT_EQ(Column(C.Type, Search(C.Type, 1).ID, QLatin1String(C.Column)), int(Search(C.Type, 1).*C.Field));
  }
  EXPECT_TRUE(Warnings().isEmpty());
}

TEST_F(MasksPane, TheStreamOwnerTakesTheSwitchedSearchesOver) {
  Open(0);
  // With the recorder taken away, signals reach the real owner, whose count of searches shows
  // whether it read the tables again.
  DM().SetSearchEntriesUpdater(nullptr);  // the data module's own stream owner
  TDataHandlingAll* Owner = DM().DataHandling();
  ASSERT_NE(Owner, nullptr);
  Owner->UpdateSearchEntries(smAll);
  ASSERT_EQ(Owner->SearchEntryCount(sePKW), 2);  // "Citroen" and "Audi" are active
  Press(0, 0, "SearchEnable");                   // "Citroen" off
  EXPECT_EQ(Owner->SearchEntryCount(sePKW), 1);
  // Row 2 is Audi, the last active car search after the press. Deleting it leaves only the
  // inactive BMW, so the owner's count goes from 1 to 0.
  List(0).SetItemIndex(2);
  Run(Pane().acMasksDelete(), {TDialogButton::Yes});
  EXPECT_EQ(Owner->SearchEntryCount(sePKW), 0);
}

TEST_F(MasksPane, SwitchTakesTheTypeOfTheCurrentListNotOfTheSendersList) {
  Open(3);
  // A truck row's event while the van list is current: the van table is
  // written (for the truck row's id), the truck table is not.
  Choose(2);
  // Every type's table got the same three inserts, so the truck's id also exists in the van table.
  // Without that the van column would read -1 and the test could not see the write.
  TSearchEntry& Truck = Search(3, 0);
  const int VanBefore = Column(2, Truck.ID, QStringLiteral("IsActive"));
  const int TruckBefore = Column(3, Truck.ID, QStringLiteral("IsActive"));
  // The slot is called directly, past the card that would normally flip the field, so the test
  // flips it by hand. Citroen starts active in both tables: the field becomes false, the van
  // column must go from 1 to 0 and the truck column stay 1.
  Truck.IsActive = !Truck.IsActive;
  Pane().MasksActiveClick(TRowSender{&List(3), List(3).Items()[0]->TagObject(), 0, rskRowModel});
  EXPECT_EQ(Column(3, Truck.ID, QStringLiteral("IsActive")), TruckBefore);
  EXPECT_EQ(Column(2, Truck.ID, QStringLiteral("IsActive")), int(Truck.IsActive));
  EXPECT_NE(VanBefore, int(Truck.IsActive));
  EXPECT_EQ(Updater.Modes, QList<TStopMode>{smOther});
  // A sender that is no row model changes nothing.
  Updater.Modes.clear();
  // A list as the sender, with no entry and index -1, stands for an event that belongs to no row.
  Pane().MasksActiveClick(TRowSender{&List(2), nullptr, -1, rskList});
  EXPECT_TRUE(Updater.Modes.isEmpty());
}

TEST_F(MasksPane, RefusedSwitchShowsItsOldStateWarnsAndSignalsNothing) {
  const struct {
    const char* Switch;
    const char* Column;
    bool TSearchEntry::*Field;
  } Cases[] = {
      {"SearchEnable", "IsActive", &TSearchEntry::IsActive},
      {"DirectcallEnable", "DoDirectCall", &TSearchEntry::DoDirectCall},
      {"MailNotifyEnable", "DoEMailNotify", &TSearchEntry::DoEmailNotify},
      {"AppNotifyEnable", "DoAppNotify", &TSearchEntry::DoAppNotify},
  };
  Open(2);
  // The trigger makes every update of the van table fail, whichever column the switch writes;
  // ABORT also undoes what the statement had changed.
  Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ktvsearches_trucksmall BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END"));
  int Expected = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Switch);
    // Row 1 is BMW, stored inactive with mail on. The loop therefore checks the return to "off"
    // for SearchEnable and to "on" for MailNotifyEnable.
    TSearchEntry& S = Search(2, 1);
    const bool Before = S.*C.Field;
    Dialogs.QueueAnswer(TDialogButton::Ok);

    Press(2, 1, C.Switch);
    RunQueued();

    EXPECT_EQ(S.*C.Field, Before);
    EXPECT_EQ(SwitchShown(2, 1, C.Switch), Before);
    EXPECT_EQ(Column(2, S.ID, QLatin1String(C.Column)), int(Before));
    // Dialogs add up over the loop, so each refusal must bring the total up by exactly one.
    EXPECT_EQ(Warnings().size(), ++Expected);
  }
  EXPECT_EQ(Warnings().value(0), TSearchMasksPane::SaveFailedText());
  EXPECT_TRUE(Updater.Modes.isEmpty());
}

// ---------------------------------------------------------------------------
// Delete, delete all

TEST_F(MasksPane, DeleteAsksAndRemovesTheSearchOnlyWhenTheDatabaseDid) {
  Open(1);
  // Taken before the delete, as the id is needed to look for the row once it has left the list.
  const int Deleted = Search(1, 1).ID;  // "BMW"
  List(1).SetItemIndex(1);

  // No: nothing.
  Run(Pane().acMasksDelete(), {TDialogButton::No});
  EXPECT_EQ(List(1).RowCount(), 3);
  EXPECT_EQ(Rows(1), 3);
  EXPECT_TRUE(Updater.Modes.isEmpty());

  // The database refuses: the row stays, a warning, no signal.
  Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ktvsearches_tumbril BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END"));
  Run(Pane().acMasksDelete(), {TDialogButton::Yes, TDialogButton::Ok});
  EXPECT_EQ(MakesOf(1), (QStringList{QStringLiteral("Citroen"), QStringLiteral("BMW"), QStringLiteral("Audi")}));
  // The id comes back only if the row is still in the table; after the successful delete below the
  // same query gives -1.
  EXPECT_EQ(Column(1, Deleted, QStringLiteral("id")), Deleted);
  EXPECT_EQ(Warnings(), QStringList{TSearchMasksPane::SaveFailedText()});
  EXPECT_TRUE(Updater.Modes.isEmpty());

  // Yes: gone from the table and the list, the seven other threads flagged.
  Exec(QStringLiteral("DROP TRIGGER refuse"));
  Run(Pane().acMasksDelete(), {TDialogButton::Yes});
  EXPECT_EQ(MakesOf(1), (QStringList{QStringLiteral("Citroen"), QStringLiteral("Audi")}));
  EXPECT_EQ(Column(1, Deleted, QStringLiteral("id")), -1);
  EXPECT_EQ(Rows(1), 2);
  EXPECT_EQ(Updater.Modes, QList<TStopMode>{smOther});
  // Dialog 0 is the question answered with No, dialog 1 the question before the refused delete.
  // The value() calls give an empty dialog if one is missing, so the comparison fails instead of
  // reading out of range.
  const QStringList Texts{Dialogs.Shown().value(0).Text, Dialogs.Shown().value(1).Text};
  EXPECT_EQ(Texts, QStringList(2, DM().GetMSG(36)));
}

TEST_F(MasksPane, DeleteActsOnTheSearchAskedAboutEvenWhenTheSelectionMovedMeanwhile) {
  Open(0);
  const int Asked = Search(0, 2).ID;  // "Audi"
  List(0).SetItemIndex(2);
  // Run cannot be used here: it would deliver the answer at once, while the selection has to move
  // between the question and its answer.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  Pane().acMasksDelete()->trigger();
  List(0).SetItemIndex(0);  // before the answer comes
  Answer();
  EXPECT_EQ(MakesOf(0), (QStringList{QStringLiteral("Citroen"), QStringLiteral("BMW")}));
  EXPECT_EQ(Column(0, Asked, QStringLiteral("id")), -1);
  EXPECT_EQ(Updater.Modes, QList<TStopMode>{smPKW});
}

TEST_F(MasksPane, DeleteAllEmptiesTheTableAndTheListOnlyAndFlagsEveryThread) {
  Open(1);
  Run(Pane().acMasksDeleteAll(), {TDialogButton::No});
  EXPECT_EQ(Rows(1), 3);
  EXPECT_TRUE(Updater.Modes.isEmpty());

  // Only type 1 loses its rows, yet the expected signal is smAll, unlike the delete of a single
  // trailer search, which gives smOther.
  Run(Pane().acMasksDeleteAll(), {TDialogButton::Yes});
  EXPECT_EQ(Rows(1), 0);
  EXPECT_EQ(List(1).RowCount(), 0);
  EXPECT_EQ(Updater.Modes, QList<TStopMode>{smAll});
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    if (T == 1) continue;
    EXPECT_EQ(List(T).RowCount(), 3) << T;
    EXPECT_EQ(Rows(T), 3) << T;
  }
  EXPECT_EQ(Dialogs.Shown().value(1).Text, DM().GetMSG(35));
}

TEST_F(MasksPane, DeleteAllKeepsEveryRowWhenOneDeleteIsRefused) {
  // The trigger refuses BMW, the middle one of three rows. From whichever end the deletes start,
  // one has already gone through and must be rolled back.
  Open(1);
  // The second search's delete fails: the first one's is undone.
  Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ktvsearches_tumbril WHEN old.carlabel = 'BMW' BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END"));
  ExpectDeleteAllKept();
}

TEST_F(MasksPane, DeleteAllKeepsEveryRowWhenTheCommitFails) {
  Open(1);
  // Every delete goes through; the commit fails on a deferred reference.
  Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  Exec(QStringLiteral("CREATE TABLE keeper (sid INTEGER REFERENCES ktvsearches_tumbril(id) DEFERRABLE INITIALLY DEFERRED)"));
  // The row that refers to Audi blocks the commit. After such a failure SQLite keeps the
  // transaction open, so the probe for an open transaction in the helper also shows that the pane
  // rolled back.
  Exec(QStringLiteral("INSERT INTO keeper SELECT id FROM ktvsearches_tumbril WHERE carlabel = 'Audi'"));
  ExpectDeleteAllKept();
}

// ---------------------------------------------------------------------------
// Reload

TEST_F(MasksPane, ReloadFillsTheSavedTypesListReversedAndSignalsItsThreads) {
  Open(0);
  // Remembered as an address: reading the car list again would put other entries into it, even if
  // their contents were equal.
  TKTVDataEntry* CarRow = List(0).Items()[0]->TagObject();
  Store(7, QStringLiteral("BMW R 1250"), true);

  W().DoReloadMasks(7);

  // The database orders by make as Audi, BMW, BMW R 1250, Citroen; reversed, the new search comes
  // second and not at the top.
  EXPECT_EQ(MakesOf(7), (QStringList{QStringLiteral("Citroen"), QStringLiteral("BMW R 1250"), QStringLiteral("BMW"),
                                     QStringLiteral("Audi")}));
  EXPECT_EQ(Updater.Modes, QList<TStopMode>{smOther});
  EXPECT_EQ(List(0).Items()[0]->TagObject(), CarRow) << "the car list is not touched";
  EXPECT_EQ(List(0).RowCount(), 3);

  const struct {
    int Current;
    int Argument;
    int Stored;
    TStopMode Mode;
  } Cases[] = {
      {2, -1, 2, smOther},  // -1: the current list's type
      {0, -1, 0, smPKW},
      {0, 0, 0, smPKW},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Current);
    Choose(C.Current);
    // Zastava sorts after the other makes, so the reversed list must show it in row 0 once the
    // reload has read the table.
    Store(C.Stored, QStringLiteral("Zastava"), false);
    Updater.Modes.clear();
    W().DoReloadMasks(C.Argument);
    EXPECT_EQ(MakesOf(C.Stored).value(0), QStringLiteral("Zastava"));
    EXPECT_EQ(Updater.Modes, QList<TStopMode>{C.Mode});
  }
}

TEST_F(MasksPane, ReloadThatCannotReadKeepsTheList) {
  Open(0);
  // With the table renamed the query fails. That must not be taken for an empty result, which
  // would clear the list.
  Exec(QStringLiteral("ALTER TABLE ktvsearches_bike RENAME TO ktvsearches_bike_away"));
  W().DoReloadMasks(7);
  EXPECT_EQ(MakesOf(7), (QStringList{QStringLiteral("Citroen"), QStringLiteral("BMW"), QStringLiteral("Audi")}));
}

TEST_F(MasksPane, ReloadOfNoTypeTouchesNoListAndSignalsTheOtherThreads) {
  Open(0);
  DM().ListModels().SetMasksActiveList(nullptr);
  // Without a current list, -1 has no type to fall back on, and 8 is one past the last type index.
  // Both still send a single smOther.
  for (int Argument : {-1, 8}) {
    Updater.Modes.clear();
    W().DoReloadMasks(Argument);
    EXPECT_EQ(Updater.Modes, QList<TStopMode>{smOther}) << Argument;
  }
  for (int T = 0; T < SearchableEntryTypeCount; ++T) EXPECT_EQ(List(T).RowCount(), 3) << T;
}

// ---------------------------------------------------------------------------
// New, edit

TEST_F(MasksPane, NewOpensTheChosenTypesFormOnceAndClosesThePopup) {
  Open(0);
  TSheetForms::Register(QStringLiteral("TReport"), ReportSheetClass());
  List(0).SetItemIndex(0);
  // The report sheet gets a plain pointer to this entry, so Ad has to stay in scope while the
  // sheet can be open.
  auto Ad = ListCar(7, QStringLiteral("BMW 320d Touring"));
  W().ShowReportSheet(Ad.get());
  ASSERT_NE(W().DefaultStand()->Find("TReport"), nullptr);

  Pane().acMasksNew()->trigger();
  ASSERT_TRUE(Pane().popMasksNew()->isVisible());
  QTest::mouseClick(Pane().NewLabel(3), Qt::LeftButton);

  TFakeMaskForm* Truck = Form("TTruckBigNewMask");
  ASSERT_NE(Truck, nullptr);
  EXPECT_EQ(Truck->DoInits, 1);
  EXPECT_TRUE(Truck->isVisible());
  EXPECT_FALSE(Pane().popMasksNew()->isVisible());
  EXPECT_EQ(W().DefaultStand()->Find("TReport"), nullptr) << "the open report closed first";

  // The same type again while its form is shown: the form is closed and a
  // fresh one shows, still one sheet of the class; the popup closes.
  // (Changed: picking a type always drops the open mask and its input.)
  const QPointer<TFakeMaskForm> Old(Truck);
  Pane().acMasksNew()->trigger();
  QTest::mouseClick(Pane().NewLabel(3), Qt::LeftButton);
  Truck = Form("TTruckBigNewMask");
  ASSERT_NE(Truck, nullptr);
  // Tells the forms apart by address, as both have the same class. The DoInits check that follows
  // then counts for the new one, which must be started once like the first.
  EXPECT_NE(Truck, Old.data());
  EXPECT_EQ(Truck->DoInits, 1);
  EXPECT_EQ(EntriesOf("TTruckBigNewMask"), 1);
  EXPECT_FALSE(Pane().popMasksNew()->isVisible());
  // Runs pending deleteLater calls explicitly, since a test body does not return to the event
  // loop; only then can the QPointer become null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Old.isNull()) << "the first form is gone";

  // Another type: its form, the first one closed.
  Pane().MasksNewOnButtonClick(Pane().NewLabel(0));
  QCoreApplication::processEvents();
  ASSERT_NE(Form("TKFZNewMask"), nullptr);
  EXPECT_EQ(Form("TKFZNewMask")->DoInits, 1);
  EXPECT_EQ(EntriesOf("TTruckBigNewMask"), 0);
  // A sender that is no label: nothing.
  Pane().MasksNewOnButtonClick(Pane().acMasksNew());
  // Still 1: a stray sender neither opens a further form nor starts the shown one again.
  EXPECT_EQ(Form("TKFZNewMask")->DoInits, 1);
  TSheetForms::Unregister(QStringLiteral("TReport"));
}

TEST_F(MasksPane, PopupLabelsCarryTheTypesAndTheirTags) {
  Open(0);
  const QStringList Texts{QStringLiteral("PKW"),       QStringLiteral("Anhänger"), QStringLiteral("Transporter bis 7.5t"),
                          QStringLiteral("LKW"),       QStringLiteral("Auflieger"), QStringLiteral("SZM"),
                          QStringLiteral("Wohnwagen"), QStringLiteral("Motorrad")};
  for (int T = 0; T < 8; ++T) {
    ASSERT_NE(Pane().NewLabel(T), nullptr) << T;
    EXPECT_EQ(Pane().NewLabel(T)->text(), Texts[T]);
    // The tag ties a label to its type index, so the captions and the order of the vehicle types
    // have to stay in step.
    EXPECT_EQ(Pane().NewLabel(T)->property("Tag").toInt(), T);
  }
}

TEST_F(MasksPane, EditWorksOnACopyThatTheFormGetsBeforeDoInit) {
  Open(5);
  List(5).SetItemIndex(1);
  TSearchEntry& Row = Search(5, 1);
  const QString Make = Row.CarLabel;
  const bool Active = Row.IsActive;

  Pane().acMasksEdit()->trigger();

  TFakeMaskForm* Edit = Form("TTractorEditMask");
  ASSERT_NE(Edit, nullptr);
  ASSERT_NE(Edit->fEntry, nullptr);
  EXPECT_EQ(Edit->DoInits, 1);
  EXPECT_EQ(Edit->IDAtInit, Row.ID) << "the search is in fEntry before DoInit";
  // A different object of the same class: the two checks together rule out both sharing the row's
  // search and cutting the copy down to a base type.
  EXPECT_NE(Edit->fEntry.get(), &Row);
  EXPECT_EQ(Edit->fEntry->ClassName(), Row.ClassName());

  // The form changes its search and closes without saving.
  Edit->fEntry->CarLabel = QStringLiteral("Scania");
  Edit->fEntry->IsActive = !Active;
  // Closing without saving drops the changed copy. The row, the table and the signals are then all
  // checked, as a leak could show in only one of them.
  Edit->Cancel();
  QCoreApplication::processEvents();
  EXPECT_EQ(Row.CarLabel, Make);
  EXPECT_EQ(Row.IsActive, Active);
  EXPECT_EQ(Column(5, Row.ID, QStringLiteral("IsActive")), int(Active));
  EXPECT_TRUE(Updater.Modes.isEmpty());
}

TEST_F(MasksPane, DoubleClickOpensTheEditFormOfTheSelectedSearch) {
  Open(6);
  // The dealer double-clicks the third card's name.
  TKTVDataListView* View = List(6).CardView();
  ASSERT_NE(View, nullptr);
  // The rectangle is empty if the third card is not laid out or lies out of view; the click would
  // then hit nothing, so the test stops first.
  const QRect Card = View->visualRect(View->model()->index(2, 0));
  ASSERT_FALSE(Card.isEmpty());
  // Item views take mouse events on their viewport, so the click goes there and not to the view
  // itself.
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Card.topLeft() + QPoint(40, 12));
  TFakeMaskForm* Edit = Form("TCamperEditMask");
  ASSERT_NE(Edit, nullptr);
  ASSERT_NE(Edit->fEntry, nullptr);
  EXPECT_EQ(Edit->fEntry->ID, Search(6, 2).ID);
  EXPECT_EQ(Edit->DoInits, 1);
  // Nothing selected: no form.
  Edit->Cancel();
  QCoreApplication::processEvents();
  // The first form was cancelled before this, otherwise Form would still find it. With no selected
  // card to click on, the signal is emitted by hand.
  List(6).SetItemIndex(-1);
  emit List(6).OnDblClick(TRowSender{&List(6), nullptr, -1, rskList});
  EXPECT_EQ(Form("TCamperEditMask"), nullptr);
}

// ---------------------------------------------------------------------------
// Enabling

TEST_F(MasksPane, ActionsFollowTheCurrentListAndItsSelection) {
  Open(2);
  List(2).SetItemIndex(0);
  // Two conditions decide about Extras: the car list must be current and one of its rows selected.
  // Here the second holds and the first does not; below it is the other way round.
  EXPECT_FALSE(Pane().acMasksExtras()->isEnabled()) << "the van list";
  EXPECT_TRUE(Pane().acMasksEdit()->isEnabled());
  EXPECT_TRUE(Pane().acMasksDelete()->isEnabled());

  Choose(0);
  List(0).SetItemIndex(-1);
  EXPECT_FALSE(Pane().acMasksExtras()->isEnabled()) << "the car list without a selection";
  EXPECT_FALSE(Pane().acMasksEdit()->isEnabled());
  EXPECT_FALSE(Pane().acMasksDelete()->isEnabled());
  EXPECT_TRUE(Pane().acMasksDeleteAll()->isEnabled());

  List(0).SetItemIndex(1);
  EXPECT_TRUE(Pane().acMasksExtras()->isEnabled()) << "a car row selected";
  EXPECT_TRUE(Pane().acMasksEdit()->isEnabled());
  EXPECT_TRUE(W().findChild<QWidget*>(QStringLiteral("tbMasksExtras"))->isEnabled());

  // Extras opens its popup at its button.
  auto* Extras = W().findChild<QFrame*>(QStringLiteral("popSearchMasksExtras"));
  Pane().acMasksExtras()->trigger();
  EXPECT_TRUE(Extras->isVisible());
  Extras->hide();

  // An empty list leaves nothing to delete, but New has to stay available, or the dealer could not
  // create the first search.
  List(0).ClearAll();
  EXPECT_FALSE(Pane().acMasksDeleteAll()->isEnabled());
  EXPECT_TRUE(Pane().acMasksNew()->isEnabled());
}

TEST_F(MasksPane, OpeningTheMenuGroupShowsTheCarListFirst) {
  Make();
  ShowSignedIn();
  DM().ListModels().SetMasksActiveList(nullptr);
  // Collapsing first makes the next line a real change of state, even if the group was already
  // expanded.
  W().Expander(4)->SetIsExpanded(false);
  W().Expander(4)->SetIsExpanded(true);
  EXPECT_EQ(DM().ListModels().MasksActiveListToIndex(DM().ListModels().MasksActiveList()), 0);
  EXPECT_EQ(W().CurrentTab(), tSearchMasks);
  EXPECT_FALSE(List(0).isHidden());
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(MasksPane, Screenshot) {
  Pictures(0, false, QStringLiteral("cars"));
  Pane().popMasksNew()->hide();
  Pane().acMasksExtras()->trigger();
  QFrame* Extras = nullptr;
  // The popup is looked up anew on each pass, and Extras keeps the last result for the picture.
  // The wait ends after 15 seconds at the latest.
  ASSERT_TRUE(ServeEventsUntil(
                  [&] {
                    Extras = W().findChild<QFrame*>(QStringLiteral("popSearchMasksExtras"));
                    return Extras && Extras->isVisible();
                  },
                  15000) &&
              WaitForSettledWindow())
      << "the extras popup did not open";
  TScreenshot::Save(*Extras, QStringLiteral("extras"));
}

TEST_F(MasksPane, ScreenshotDark) {
  Pictures(1, true, QStringLiteral("trailers"));
}

#include "MasksPaneTest.moc"
