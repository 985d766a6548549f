// The van and truck masks opened from the signed-in main window, as the
// program registers them: "Neu" with the type's label of the popup creates
// a search in the type's own table and its list shows it; "Bearbeiten" on
// that row rewrites the row under its id. It lives with the mask tests,
// whose small search vocabulary it copies beside the window's resources.

#include "../gui/MainWindowTestSupport.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.VehicleTypes.h"
#include "MaskVocabularyFolder.h"

#include <QComboBox>
#include <QFile>
#include <QPropertyAnimation>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class MaskWindowVans : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TMaskTimings::None();
    {
      // The small vocabulary beside the window's other resources.
      TMaskVocabularyFolder Vocabulary;
      ASSERT_TRUE(QFile::copy(Vocabulary.Path() + u"ktvdata.db"_s, ResourcesDir() + u"/ktvdata.db"_s));
    }
    RegisterMaskForms();
    Make();
    ShowSignedIn();
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    for (const TSearchEntryType T : SearchableEntryTypes) {
      TSheetForms::Unregister(QLatin1String(TMaskFormAccess::NewMaskClass(T)));
      TSheetForms::Unregister(QLatin1String(TMaskFormAccess::EditMaskClass(T)));
    }
    TMaskFormAccess::SetDoInit({});
    TMaskFormAccess::SetAssignEntry({});
    TMaskTimings::Designed();
  }

  TSearchMasksPane& Pane() { return W().MasksPane(); }
  TKTVDataList& List(TSearchEntryType AType) { return *L(lgMasks, int(AType)); }
  void ShowList(TSearchEntryType AType) {
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(int(AType)));
  }
  // The mask form of that class the window shows; null when none.
  TKTVMaskForm* Shown(const char* AClass) {
    TStandEntry* E = W().DefaultStand()->Find(AClass);
    return E ? qobject_cast<TKTVMaskForm*>(E->Widget()) : nullptr;
  }
  static void Settle() {
    for (int I = 0; I < 5; ++I) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::vector<std::unique_ptr<TSearchEntry>> Stored(TSearchEntryType AType) {
    _TObjectlist<TSearchEntry> L;
    EXPECT_TRUE(DM().DBHandling()->GetSearchEntriesOf(AType, L, false));
    std::vector<std::unique_ptr<TSearchEntry>> R;
    while (L.Count() > 0) R.emplace_back(L.Extract(0));
    return R;
  }
};

TEST_F(MaskWindowVans, NewAndEditFromTheWindowWriteTheTypesOwnTable) {
  const struct {
    TSearchEntryType Type;
    TSearchEntryType Other;
    const char* NewClass;
    const char* EditClass;
  } Cases[] = {
      {seTruckSmall, seTruckBig, "TTruckSmallNewMask", "TTruckSmallEditMask"},
      {seTruckBig, seTruckSmall, "TTruckBigNewMask", "TTruckBigEditMask"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.NewClass);
    const size_t OthersBefore = Stored(C.Other).size();
    ShowList(C.Type);
    Pane().acMasksNew()->trigger();
    QTest::mouseClick(Pane().NewLabel(int(C.Type)), Qt::LeftButton);
    Settle();
    TKTVMaskForm* New = Shown(C.NewClass);
    ASSERT_NE(New, nullptr);
    // The sheet slides in; its size is read once it has arrived.
    ASSERT_TRUE(QTest::qWaitFor([New] { return !New->parentWidget()->findChild<QPropertyAnimation*>(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(New->Engine().Text(mfMake), u"Alle") << "filled by DoInit";
    // The sheet has the designed height, and nothing in it is squeezed
    // below what it needs.
    EXPECT_EQ(New->height(), 522);
    EXPECT_LE(New->minimumSizeHint().height(), New->height());
    EXPECT_LE(New->minimumSizeHint().width(), New->width());
    New->findChild<QComboBox*>(u"pecboCostsTo"_s)->setEditText(u"15000"_s);
    New->findChild<QPushButton*>(u"pcmdSave"_s)->click();
    Settle();
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
    EXPECT_EQ(Shown(C.NewClass), nullptr) << "a stored search closes its sheet";
    const auto Mine = Stored(C.Type);
    ASSERT_EQ(Mine.size(), 1u);
    EXPECT_EQ(Mine[0]->CostsTo, u"15000");
    EXPECT_EQ(Stored(C.Other).size(), OthersBefore);
    ASSERT_EQ(List(C.Type).RowCount(), 1) << "the list was read again";

    List(C.Type).SetItemIndex(0);
    Pane().acMasksEdit()->trigger();
    Settle();
    TKTVMaskForm* Edit = Shown(C.EditClass);
    ASSERT_NE(Edit, nullptr);
    auto* CostsTo = Edit->findChild<QComboBox*>(u"pecboCostsTo"_s);
    EXPECT_EQ(CostsTo->currentText(), u"15000") << "the row's search loaded";
    CostsTo->setEditText(u"18000"_s);
    Edit->findChild<QPushButton*>(u"pcmdSave"_s)->click();
    Settle();
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
    EXPECT_EQ(Shown(C.EditClass), nullptr);
    const auto After = Stored(C.Type);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(After[0]->ID, Mine[0]->ID);
    EXPECT_EQ(After[0]->CostsTo, u"18000");
    EXPECT_EQ(Stored(C.Other).size(), OthersBefore);
  }
}

}  // namespace
