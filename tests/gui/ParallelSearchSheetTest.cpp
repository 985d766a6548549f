// The real parallel-search form from the main window: registered as the
// program registers it, opened with a search through the window's sheet
// code, closed by its own button; and its host over the data module.

#include "masks/KTV.App.Messages.h"
#include "gui/KTV.App.ParallelSearchForm.h"
#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "MainWindowTestSupport.h"
#include "MaskVocabularyFolder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

// Both tests run against a signed-in main window. The fixture's set-up writes the mask vocabulary,
// drops the mask timings and registers the form, and its tear-down takes the registration and
// timings back. The first test follows one search from the caller through the sheet into the
// form's fields and on to the form's destruction. The second needs no form: it calls the host
// directly and compares what it hands on or returns with the data module's own state.
class ParallelSearchForm : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    WriteMaskVocabulary(ResourcesDir() + u"/ktvdata.db"_s);
    TMaskTimings::None();
    RegisterParallelSearchForm();
  }
  void TearDown() override {
    // These hooks are set on the class, not on a form, so one left in place would carry over into
    // the next test.
    TParallelSearchFormAccess::SetDoInit({});
    TParallelSearchFormAccess::SetLoadSearch({});
    TMainWindowTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TParallelSearchFormAccess::FormClass));
    TMaskTimings::Designed();
  }
};

TEST_F(ParallelSearchForm, TheWindowOpensTheRealFormLoadedAndItClosesItsSheet) {
  Make();
  ShowSignedIn();
  TKFZSearchEntry Saved;
  Saved.CarLabel = u"BMW"_s;
  Saved.Model = u"320"_s;
  Saved.PostalRadius = u"25 km"_s;
  Saved.PostalCode = u"10115"_s;
  TStandEntry* Entry = W().ShowParallelSearchSheet(&Saved);
  ASSERT_NE(Entry, nullptr);
  // The guarded pointer turns null when the form is destroyed, which lets the test check the
  // deletion later without touching freed memory.
  QPointer<TKFZParallelSearch> Form = qobject_cast<TKFZParallelSearch*>(Entry->Widget());
  ASSERT_TRUE(Form);
  EXPECT_EQ(Form->FI, Entry);
  EXPECT_TRUE(Form->FDoLoadSearch);
  auto* Models = Form->findChild<QLineEdit*>(u"pcboModel"_s);
  // The model arrives some time after the sheet opens, so the test serves events for up to 20
  // seconds; the saved "320" shows as "[320]".
  ASSERT_TRUE(QTest::qWaitFor([&] { return Models->text() == u"[320]"; }, 20000)) << Models->text().toStdString();
  EXPECT_EQ(Form->findChild<QComboBox*>(u"pecboCarlabel"_s)->currentText(), u"BMW");
  EXPECT_EQ(Form->findChild<QLineEdit*>(u"pePostalcode"_s)->text(), u"10115");
  Saved.CarLabel = u"Audi"_s;
  EXPECT_EQ(Form->FSearchEntry.CarLabel, u"BMW") << "the form keeps a copy";

  Form->findChild<QPushButton*>(u"pcmdAbort"_s)->click();
  // A deferred delete waits for the event loop; delivering it here makes the check on the form
  // below valid at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form);
  EXPECT_EQ(EntriesOf("TKFZParallelSearch"), 0);
}

TEST_F(ParallelSearchForm, TheHostReachesTheDataModule) {
  Make();
  ShowSignedIn();
  TParallelSearchHostApp Host;
  TKFZSearchEntry Search;
  Search.CarLabel = u"Audi"_s;
  Search.DaysOld = u"seit 7 Tagen"_s;
  Host.SetLastParallelSearch(Search);
  EXPECT_EQ(DM().LastParallelSearch()->CarLabel, u"Audi");
  EXPECT_EQ(DM().LastParallelSearch()->DaysOld, u"seit 7 Tagen");
  EXPECT_NE(DM().LastParallelSearch(), &Search);

  _TObjectlist<TKFZDataEntry> Hits;
  for (const char16_t* ID : {u"h1", u"h2"}) {
    auto Hit = std::make_unique<TKFZDataEntry>();
    Hit->IntID = QString::fromUtf16(ID);
    // The list takes the hit over, leaving the local pointer empty.
    Hits.Add(std::move(Hit));
  }
  Host.ShowAssetSearch(Hits);
  EXPECT_EQ(L(lgParallSearch, 0)->Items().Count(), 2);
  EXPECT_EQ(Hits.Count(), 2) << "the hits stay the caller's";

  EXPECT_EQ(Host.GetMSG(KTVMsg::DatabaseFatal), FatalText());
  EXPECT_EQ(Host.Jobs(), DM().ServiceJobs());
  // Without this, two null pointers would satisfy the comparison above.
  EXPECT_NE(Host.Jobs(), nullptr);
  EXPECT_EQ(Host.UserLat(), DM().CurrentProperties().UserLat);
  EXPECT_EQ(Host.UserLon(), DM().CurrentProperties().UserLon);
  EXPECT_EQ(Host.AlphabeticalModelSort(), DM().CurrentProperties().EnableAlphabeticalModelSort);
}
