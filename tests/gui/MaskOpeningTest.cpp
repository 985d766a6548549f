// The search masks from the main window: the real mask forms registered as
// the program registers them, the New popup and the Edit action of the
// search-filter pane, saving through the data module into the main database
// and the reload of the saved type's list. Small search vocabulary, mask
// timings 0, a recorder in place of the result stream.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.VehicleTypes.h"
#include "MaskWindowTestSupport.h"
#include "MaskVocabularyFolder.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

class TStreamRecorder final : public ISearchEntriesUpdater {
public:
  void UpdateSearchEntries(TStopMode AMode) override { Modes << AMode; }
  QList<TStopMode> Modes;
};

}  // namespace

class MaskOpening : public TMaskWindowTest {
protected:
  void TearDown() override {
    TMaskFormAccess::SetDoInit({});
    TMaskFormAccess::SetAssignEntry({});
    TMaskWindowTest::TearDown();
  }

  // The signed-in window with one search of each type in its list, the
  // recorder behind the data module and the list of type AIndex shown.
  void Open(int AIndex = 0) {
    Make();
    ShowSignedIn();
    for (int T = 0; T < SearchableEntryTypeCount; ++T) Store(TSearchEntryType(T));
    DM().SetSearchEntriesUpdater(&Stream);
    for (int T = 0; T < SearchableEntryTypeCount; ++T) W().DoReloadMasks(T);
    Stream.Modes.clear();
    Choose(AIndex);
  }
  void Choose(int AIndex) {
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(AIndex));
  }
  // A search of AType with a make of the type's vocabulary and a price bound.
  void Store(TSearchEntryType AType) {
    VisitVehicleType(AType, [&](auto ATraits) {
      typename decltype(ATraits)::TSearch S;
      S.SetName(u"Gespeichert"_s);
      S.CarLabel = AType == sePKW ? u"BMW"_s : u"MAN"_s;
      S.CostsTo = u"20000"_s;
      S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
      int ID = 0;
      EXPECT_TRUE(DM().DBHandling()->AddSearchEntry(S, ID));
    });
  }
  TSearchMasksPane& Pane() { return W().MasksPane(); }
  TKTVDataList& List(int AIndex) { return *L(lgMasks, AIndex); }
  TSearchEntry& Search(int AType, int ARow) { return *List(AType).Items()[ARow]->TagObject()->SearchesData(); }

  // Picks the type of tag ATag in the New popup as the dealer does.
  void PickNew(int ATag) {
    Pane().acMasksNew()->trigger();
    QTest::mouseClick(Pane().NewLabel(ATag), Qt::LeftButton);
    QCoreApplication::processEvents();  // the delayed fill
  }
  // The form of AClass in the default stand; null when there is none.
  TKTVMaskForm* Form(const char* AClass) {
    TStandEntry* E = W().DefaultStand()->Find(AClass);
    return E ? qobject_cast<TKTVMaskForm*>(E->Widget()) : nullptr;
  }
  template <class W>
  static W* Child(QWidget* AForm, const QString& AName) {
    W* Found = AForm ? AForm->findChild<W*>(AName) : nullptr;
    EXPECT_NE(Found, nullptr) << AName.toStdString();
    return Found;
  }
  // Waits until the sheet of AForm has slid in and is laid out, as the
  // dealer does before he clicks in it.
  static void SlidIn(QWidget* AForm) {
    EXPECT_TRUE(QTest::qWaitFor([AForm] { return !AForm->parentWidget()->findChild<QPropertyAnimation*>(); }, 20000));
    QCoreApplication::processEvents();
    // The sheet has the form's size, though its content is hidden until
    // the lists are filled: the buttons can be reached.
    EXPECT_FALSE(Child<QPushButton>(AForm, u"pcmdSave"_s)->visibleRegion().isEmpty());
  }
  static void Deleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TStreamRecorder Stream;
};

TEST_F(MaskOpening, PopupTagZeroShowsOneFilledCarNewForm) {
  Open(0);
  PickNew(0);
  TKTVMaskForm* Form = this->Form("TKFZNewMask");
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->objectName(), u"KFZNewMask");
  EXPECT_EQ(Child<QLineEdit>(Form, u"txtFuel"_s)->text(), u"[beliebig]");
  EXPECT_EQ(Child<QComboBox>(Form, u"pecboCarlabel"_s)->currentText(), u"Alle");
  EXPECT_TRUE(Child<QWidget>(Form, u"lMain"_s)->isVisible());
  EXPECT_FALSE(Pane().popMasksNew()->isVisible());
  SlidIn(Form);

  // The same button while the form is shown: still one form of the class,
  // a fresh one; what the dealer typed is gone.
  QTest::keyClicks(Child<QLineEdit>(Form, u"peName"_s), u"Entwurf"_s);
  const QPointer<TKTVMaskForm> First(Form);
  PickNew(0);
  EXPECT_EQ(EntriesOf("TKFZNewMask"), 1);
  Form = this->Form("TKFZNewMask");
  ASSERT_NE(Form, nullptr);
  EXPECT_NE(Form, First.data());
  EXPECT_TRUE(Child<QLineEdit>(Form, u"peName"_s)->text().isEmpty());
  EXPECT_EQ(Child<QLineEdit>(Form, u"txtFuel"_s)->text(), u"[beliebig]") << "the fresh form fills itself";
  Deleted();
  EXPECT_TRUE(First.isNull());
}

TEST_F(MaskOpening, EditShowsTheSelectedCarSearchAndNewReplacesIt) {
  Open(0);
  List(0).SetItemIndex(0);
  const int ID = Search(0, 0).ID;
  Pane().acMasksEdit()->trigger();
  QCoreApplication::processEvents();
  QPointer<TKTVMaskForm> Edit = Form("TKFZEditMask");
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->isVisible());
  ASSERT_NE(Edit->fEntry(), nullptr);
  EXPECT_EQ(Edit->fEntry()->ID, ID);
  EXPECT_EQ(Child<QComboBox>(Edit, u"pecboCarlabel"_s)->currentText(), u"BMW");
  EXPECT_EQ(Child<QComboBox>(Edit, u"pecboCostsTo"_s)->currentText(), u"20000");
  EXPECT_EQ(Child<QLineEdit>(Edit, u"peName"_s)->text(), u"Gespeichert");

  // "Neu" → "PKW" while the Edit sheet is open: the Edit form goes with its
  // input, nothing is stored, and a fresh New form shows.
  Child<QLineEdit>(Edit, u"peName"_s)->setText(u"Geändert"_s);
  PickNew(0);
  Deleted();
  EXPECT_TRUE(Edit.isNull());
  EXPECT_EQ(EntriesOf("TKFZEditMask"), 0);
  TKTVMaskForm* New = Form("TKFZNewMask");
  ASSERT_NE(New, nullptr);
  EXPECT_TRUE(New->isVisible());
  EXPECT_TRUE(Child<QLineEdit>(New, u"peName"_s)->text().isEmpty());
  W().DoReloadMasks(0);
  EXPECT_EQ(Search(0, 0).Name(), u"Gespeichert");
  EXPECT_TRUE(Stream.Modes.size() == 1 && Stream.Modes[0] == smPKW) << "only the reload above";
}

TEST_F(MaskOpening, ACarSearchSavedWhileTheVanListShowsReloadsTheCarList) {
  Open(2);
  QList<TKTVDataEntry*> VanRows;
  for (const auto& Item : List(2).Items()) VanRows << Item->TagObject();
  ASSERT_EQ(List(0).RowCount(), 1);
  PickNew(0);
  TKTVMaskForm* Form = this->Form("TKFZNewMask");
  ASSERT_NE(Form, nullptr);
  Child<QComboBox>(Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  SlidIn(Form);
  QTest::mouseClick(Child<QPushButton>(Form, u"pcmdSave"_s), Qt::LeftButton);
  QCoreApplication::processEvents();
  Deleted();

  EXPECT_EQ(this->Form("TKFZNewMask"), nullptr) << "the sheet closed after storing";
  ASSERT_EQ(List(0).RowCount(), 2);
  EXPECT_TRUE(Search(0, 0).CostsTo == u"5000" || Search(0, 1).CostsTo == u"5000") << "the car list holds the new search";
  EXPECT_EQ(Stream.Modes, QList<TStopMode>{smPKW}) << "the car result thread, not the shown list's";
  QList<TKTVDataEntry*> VanAfter;
  for (const auto& Item : List(2).Items()) VanAfter << Item->TagObject();
  EXPECT_EQ(VanAfter, VanRows) << "the van list is not read again";
  EXPECT_EQ(DM().ListModels().MasksActiveListToIndex(DM().ListModels().MasksActiveList()), 2);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

// Every one of the eight vehicle types has a mask and opens it from the New
// popup (Tag = type) and from the Edit action on its list.
class MaskOpeningAllTypes : public MaskOpening {};

TEST_F(MaskOpeningAllTypes, NewAndEditOpenTheFormsOfEveryTypeWithAMask) {
  Open(0);
  int Described = 0;
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    const auto Type = TSearchEntryType(T);
    try {
      MaskSpecOf(Type);
    } catch (const EVehicleTypeError&) {
      continue;  // a type without a mask: the count after the loop reports it
    }
    ++Described;
    SCOPED_TRACE(VehicleTypeInfos[T].Name);
    const QString Name = QLatin1String(VehicleTypeInfos[T].Name);
    PickNew(T);
    TKTVMaskForm* New = Form(TMaskFormAccess::NewMaskClass(Type));
    ASSERT_NE(New, nullptr);
    EXPECT_TRUE(New->isVisible());
    EXPECT_EQ(New->objectName(), Name + u"NewMask"_s);
    EXPECT_EQ(New->windowTitle(), MaskSpecOf(Type).NewTitle);
    EXPECT_EQ(Child<QComboBox>(New, u"pecboCarlabel"_s)->currentText(), u"Alle") << "filled";
    SlidIn(New);
    TScreenshot::Save(W(), New->objectName() + u".window"_s);

    Choose(T);
    List(T).SetItemIndex(0);
    Pane().acMasksEdit()->trigger();
    QCoreApplication::processEvents();
    TKTVMaskForm* Edit = Form(TMaskFormAccess::EditMaskClass(Type));
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(EntriesOf(TMaskFormAccess::NewMaskClass(Type)), 0) << "the New form closed";
    EXPECT_EQ(Edit->objectName(), Name + u"EditMask"_s);
    ASSERT_NE(Edit->fEntry(), nullptr);
    EXPECT_EQ(Edit->fEntry()->ID, Search(T, 0).ID);
    EXPECT_EQ(Child<QComboBox>(Edit, u"pecboCarlabel"_s)->currentText(), Search(T, 0).CarLabel);
    EXPECT_EQ(Child<QComboBox>(Edit, u"pecboCostsTo"_s)->currentText(), u"20000");
    W().CloseAllSheets();
    Deleted();
  }
  EXPECT_EQ(Described, SearchableEntryTypeCount) << "every vehicle type has a mask";
}

