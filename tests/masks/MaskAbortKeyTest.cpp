// Return and Enter on a focused "Abbrechen": a mask form closes without
// storing, the parallel-search form closes without searching. On a field or
// on the save button the key saves (searches) as before. The keys are real
// key events sent to the widget that has the focus.

#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "MaskFormFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A host of the parallel-search form that counts the searches it is asked
// to run (a search asks for the jobs it runs on) and runs none.
class TCountingParallelHost final : public IParallelSearchHost {
public:
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>&) override { ++HitsShown; }
  void SetLastParallelSearch(const TKFZSearchEntry&) override {}
  double UserLat() override { return 52.52; }
  double UserLon() override { return 13.40; }
  bool AlphabeticalModelSort() override { return false; }
  QString GetMSG(int ANumber) const override { return u"MSG%1"_s.arg(ANumber); }
  void TranslateForm(ITranslatableForm&) override {}
  TServiceJobs* Jobs() override {
    ++SearchesStarted;
    return nullptr;
  }
  TKTVProxySetting ProxySettings() override { return {}; }

  int SearchesStarted = 0;
  int HitsShown = 0;
};

struct TKeyCase {
  const char* Name;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
};

const TKeyCase Keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier}, {"Enter", Qt::Key_Enter, Qt::KeypadModifier}};

// Where the key is pressed, and whether it saves (searches) there.
struct TTargetCase {
  const char* Name;
  std::function<QWidget*(QWidget& AForm)> Widget;
  bool Saves;
};

class MaskAbortKey : public TMaskFormFixture {
protected:
  // Gives AWidget the focus in its active window and presses the key on the
  // widget that has the focus.
  static void PressOnFocused(QWidget& AForm, QWidget* AWidget, const TKeyCase& AKey) {
    ASSERT_NE(AWidget, nullptr);
    AForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&AForm));
    AWidget->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == AWidget; }, 20000));
    QTest::keyClick(QApplication::focusWidget(), AKey.Key, AKey.Modifiers);
  }
};

struct TMaskClassCase {
  const char* Name;
  TSearchEntryType Type;
  std::function<std::unique_ptr<TKTVMaskForm>(IMaskHost&, IDialogs&)> Make;
};

template <class F>
TMaskClassCase MaskClass(const char* AName, TSearchEntryType AType) {
  return {AName, AType, [](IMaskHost& H, IDialogs& D) -> std::unique_ptr<TKTVMaskForm> {
            return std::make_unique<F>(H, D);
          }};
}

}  // namespace

TEST_F(MaskAbortKey, OnAbortAMaskClosesWithoutStoringElsewhereItSaves) {
  const TMaskClassCase Classes[] = {
      MaskClass<TKFZNewMask>("TKFZNewMask", sePKW),
      MaskClass<TCamperNewMask>("TCamperNewMask", seCamper),
      MaskClass<TBikeNewMask>("TBikeNewMask", seBike),
      MaskClass<TTrailerNewMask>("TTrailerNewMask", seTrailer),
      MaskClass<TTruckSmallNewMask>("TTruckSmallNewMask", seTruckSmall),
  };
  const TTargetCase Targets[] = {
      {"pcmdAbort", [](QWidget& F) { return F.findChild<QWidget*>(u"pcmdAbort"_s); }, false},
      {"pcmdSave", [](QWidget& F) { return F.findChild<QWidget*>(u"pcmdSave"_s); }, true},
      // The price bound the dealer typed in (its edit field's focus is the box's).
      {"pecboCostsTo", [](QWidget& F) { return F.findChild<QWidget*>(u"pecboCostsTo"_s); }, true},
  };
  for (const TMaskClassCase& C : Classes)
    for (const TKeyCase& K : Keys)
      for (const TTargetCase& T : Targets) {
        const std::string Case = std::string(C.Name) + ", " + K.Name + " on " + T.Name;
        const size_t RowsBefore = Host.Searches(C.Type).size();
        const size_t ReloadsBefore = Host.Reloads.size();
        const qsizetype DialogsBefore = Dialogs.Shown().size();
        std::unique_ptr<TKTVMaskForm> Made = C.Make(Host, Dialogs);
        Made->show();
        Made->DoInit();
        Settle();
        // A search that would be stored: a price bound narrows it.
        Child<QComboBox>(*Made, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
        // The form deletes itself when it closes.
        QPointer<TKTVMaskForm> Form(Made.release());
        PressOnFocused(*Form, T.Widget(*Form), K);
        Settle();
        EXPECT_EQ(Dialogs.Shown().size(), DialogsBefore)
            << Case << ": " << Dialogs.ShownLines().join(u'\n').toStdString();
        EXPECT_EQ(Host.Searches(C.Type).size(), RowsBefore + (T.Saves ? 1 : 0)) << Case;
        EXPECT_EQ(Host.Reloads.size(), ReloadsBefore + (T.Saves ? 1 : 0)) << Case;
        EXPECT_TRUE(Form.isNull()) << Case << ": the form closes";
        delete Form.data();
      }
}

TEST_F(MaskAbortKey, OnAbortTheParallelSearchClosesWithoutSearchingElsewhereItSearches) {
  const TTargetCase Targets[] = {
      {"pcmdAbort", [](QWidget& F) { return F.findChild<QWidget*>(u"pcmdAbort"_s); }, false},
      {"pcmdSave", [](QWidget& F) { return F.findChild<QWidget*>(u"pcmdSave"_s); }, true},
      {"peTextSearch", [](QWidget& F) { return F.findChild<QWidget*>(u"peTextSearch"_s); }, true},
  };
  for (const TKeyCase& K : Keys)
    for (const TTargetCase& T : Targets) {
      const std::string Case = std::string(K.Name) + " on " + T.Name;
      TCountingParallelHost ParallelHost;
      QPointer<TKFZParallelSearch> Form(new TKFZParallelSearch(ParallelHost, Dialogs));
      Form->show();
      Form->DoInit();
      Settle();
      PressOnFocused(*Form, T.Widget(*Form), K);
      Settle();
      EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Case << ": " << Dialogs.ShownLines().join(u'\n').toStdString();
      EXPECT_EQ(ParallelHost.SearchesStarted, T.Saves ? 1 : 0) << Case;
      EXPECT_EQ(ParallelHost.HitsShown, 0) << Case;
      if (T.Saves) {
        // The search was asked for (this host runs no jobs, so it ends as a
        // search that could not be done): the form stays, on its progress page.
        ASSERT_FALSE(Form.isNull()) << Case;
        EXPECT_EQ(Form->findChild<QStackedWidget*>(u"tcMain"_s)->currentWidget()->objectName(), u"tiSearch") << Case;
        EXPECT_EQ(Form->findChild<QLabel*>(u"lblPSStatus"_s)->text(), TKFZParallelSearch::SearchFailedText()) << Case;
      } else {
        EXPECT_TRUE(Form.isNull()) << Case << ": the form closes";
      }
      delete Form.data();
      Settle();
    }
}
