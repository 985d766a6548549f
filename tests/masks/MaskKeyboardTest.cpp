// The popup check lists of the masks and of the parallel-search form worked
// from the keyboard alone, as a combo box is: Space, Alt+Down and F4 open
// the list, Up/Down and Space choose in it, Return, Escape, Alt+Up and F4
// close it and give the field the focus back. Return on a check list never
// saves the mask (or starts the search); Return elsewhere still does. Every
// key is a real key event sent to the widget that has the focus.

#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "MaskFormFixture.h"
#include "Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A host of the parallel-search form that counts the searches it is asked
// to run (a search asks for the jobs it runs on) and runs none.
class TCountingParallelHost final : public IParallelSearchHost {
public:
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>&) override {}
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
};

struct TKey {
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

QString KeyName(const TKey& AKey) {
  return QKeySequence(QKeyCombination(AKey.Modifiers, AKey.Key)).toString();
}

// A key that opens a closed list and one that closes it again.
struct TOpenClose {
  TKey Open;
  TKey Close;
};

const TOpenClose OpenCloseKeys[] = {
    {{Qt::Key_Space}, {Qt::Key_Escape}},
    {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Up, Qt::AltModifier}},
    {{Qt::Key_F4}, {Qt::Key_F4}},
};

// A check list of a form: the keys pressed in it once it is open, and what
// its field shows after Return closed it.
struct TListCase {
  const char* Field;
  std::vector<TKey> Choose;
  QString Shown;
};

const TKey Space{Qt::Key_Space};
const TKey Down{Qt::Key_Down};

// What is being saved or searched, and whether the form still lives.
struct TFormWatch {
  std::function<int()> Saves;
  QPointer<QWidget> Form;
};

class MaskKeyboard : public TMaskFormFixture {
protected:
  // Activates AForm's window and gives AWidget the focus.
  static void Focus(QWidget& AForm, QWidget* AWidget) {
    ASSERT_NE(AWidget, nullptr);
    AForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&AForm));
    AWidget->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == AWidget; }, 20000))
        << AWidget->objectName().toStdString();
  }
  // Presses AKey on the widget that has the focus and serves what the
  // window system posted meanwhile (a window shown becomes active), as the
  // event loop does between two keys of the dealer.
  static void Press(const TKey& AKey) {
    QWidget* Focused = QApplication::focusWidget();
    ASSERT_NE(Focused, nullptr) << KeyName(AKey).toStdString();
    QTest::keyClick(Focused, AKey.Key, AKey.Modifiers);
    Settle();
  }
  // Waits until AWidget has the focus (a window may become active again
  // first); false when it does not get it.
  static bool HasFocusSoon(QWidget* AWidget) {
    return QTest::qWaitFor([AWidget] { return QApplication::focusWidget() == AWidget; }, 20000);
  }
  static QString FocusName() {
    QWidget* Focused = QApplication::focusWidget();
    return Focused ? Focused->objectName() : u"(none)"_s;
  }
  // Presses Tab until AName has the focus; false when it never gets it.
  static bool TabTo(const QString& AName) {
    for (int I = 0; I < 120 && FocusName() != AName; ++I) Press({Qt::Key_Tab});
    return FocusName() == AName;
  }

  // A mask form made and filled as the window does it, owned by the test
  // only while it lives (a saved mask deletes itself).
  template <class F>
  QPointer<TKTVMaskForm> OpenMask() {
    auto* Form = new F(Host, Dialogs);
    Form->show();
    Form->DoInit();
    Settle();
    return Form;
  }

  // Each list of AForm, its field focused: Return and Enter on the closed
  // field; opened and closed with each pair of keys; chosen in by keys and
  // closed with Return; Return on the closed field again. Nothing is saved
  // and the form stays open.
  void ExpectListsByKeys(const std::string& AName, const TFormWatch& AForm, const std::vector<TListCase>& ALists) {
    const qsizetype DialogsBefore = Dialogs.Shown().size();
    for (const TListCase& L : ALists) {
      const std::string Case = AName + ", " + L.Field;
      ASSERT_FALSE(AForm.Form.isNull()) << Case;
      QWidget& Form = *AForm.Form;
      auto* Field = Form.findChild<TMultiChoiceField*>(QLatin1String(L.Field));
      ASSERT_NE(Field, nullptr) << Case;
      const QString Before = Field->text();
      Focus(Form, Field);
      // Return on the closed field: nothing opens, nothing is saved.
      Press({Qt::Key_Return});
      Press({Qt::Key_Enter, Qt::KeypadModifier});
      ASSERT_FALSE(AForm.Form.isNull()) << Case << ": the form stays open";
      EXPECT_EQ(AForm.Saves(), 0) << Case << ": Return on the closed field saves nothing";
      EXPECT_FALSE(Field->Popup()->isVisible()) << Case;
      EXPECT_EQ(QApplication::focusWidget(), Field) << Case;
      for (const TOpenClose& K : OpenCloseKeys) {
        const std::string Keys = Case + ", " + KeyName(K.Open).toStdString() + " / " + KeyName(K.Close).toStdString();
        Press(K.Open);
        ASSERT_TRUE(Field->Popup()->isVisible()) << Keys << ": opens";
        EXPECT_EQ(QApplication::focusWidget(), Field->List()) << Keys << ": the keys go to the list";
        Press(K.Close);
        EXPECT_FALSE(Field->Popup()->isVisible()) << Keys << ": closes";
        ASSERT_TRUE(HasFocusSoon(Field)) << Keys << ": the field has the focus again, not " << FocusName().toStdString();
        EXPECT_EQ(Field->text(), Before) << Keys;
      }
      Press(Space);
      ASSERT_TRUE(Field->Popup()->isVisible()) << Case;
      for (const TKey& K : L.Choose) Press(K);
      Press({Qt::Key_Return});
      EXPECT_FALSE(Field->Popup()->isVisible()) << Case << ": Return closes the list";
      ASSERT_TRUE(HasFocusSoon(Field)) << Case << ": not " << FocusName().toStdString();
      EXPECT_EQ(Field->text(), L.Shown) << Case;
      Settle();
      ASSERT_FALSE(AForm.Form.isNull()) << Case << ": the form stays open";
      EXPECT_TRUE(AForm.Form->isVisible()) << Case;
      EXPECT_EQ(AForm.Saves(), 0) << Case << ": Return in the open list saves nothing";
      // Nor once a choice was made.
      Press({Qt::Key_Return});
      ASSERT_FALSE(AForm.Form.isNull()) << Case << ": the form stays open";
      EXPECT_FALSE(Field->Popup()->isVisible()) << Case;
      EXPECT_EQ(Field->text(), L.Shown) << Case;
      EXPECT_EQ(AForm.Saves(), 0) << Case << ": Return on the closed field saves nothing";
    }
    EXPECT_EQ(Dialogs.Shown().size(), DialogsBefore) << AName << ": " << Dialogs.ShownLines().join(u'\n').toStdString();
  }
};

}  // namespace

TEST_F(MaskKeyboard, EveryCheckListOfTheCarMaskWorksByKeysAndReturnThereSavesNothing) {
  QPointer<TKTVMaskForm> Form = OpenMask<TKFZNewMask>();
  // A mask that would be stored: a price bound narrows it.
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  // The models are those of a make.
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"Audi"_s);
  const TFormWatch Watch{[this] { return int(Host.Searches(sePKW).size() + Host.Reloads.size()); }, Form.data()};
  // "Any" is unchecked first: while it is checked, no other entry takes.
  ExpectListsByKeys("car mask", Watch,
                    {
                        {"txtFuel", {Space, Down, Down, Space}, u"[Diesel]"_s},
                        {"txtBuild", {Space, Down, Down, Space}, u"[Kombi]"_s},
                        {"txtColor", {Space, Down, Space, Down, Down, Space}, u"[Blau, Schwarz]"_s},
                        // The built-in country list: "Beliebig", then Germany first.
                        {"txtCountries", {Space, Down, Space}, u"[Deutschland]"_s},
                        // A model checked unchecks "Alle" by itself.
                        {"pcboModel", {Down, Down, Space}, u"[A6]"_s},
                    });
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Form->Engine().Text(mfFuel), u"[Diesel]");
  EXPECT_EQ(Form->Engine().Text(mfModel), u"[A6]");
  delete Form.data();
}

TEST_F(MaskKeyboard, TheVanMasksListsWorkByKeysAndReturnThereSavesNothing) {
  QPointer<TKTVMaskForm> Form = OpenMask<TTruckSmallNewMask>();
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  const TFormWatch Watch{[this] { return int(Host.Searches(seTruckSmall).size() + Host.Reloads.size()); },
                         Form.data()};
  ExpectListsByKeys("van mask", Watch,
                    {
                        {"txtBuild", {Space, Down, Space}, u"[Kombi, Kleinbus bis 9 Sitze]"_s},
                        {"txtFuel", {Space, Down, Space}, u"[Benzin]"_s},
                    });
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Form->Engine().Text(mfCategory), u"[Kombi, Kleinbus bis 9 Sitze]");
  delete Form.data();
}

TEST_F(MaskKeyboard, TheParallelSearchListsWorkByKeysAndReturnThereSearchesNothing) {
  TCountingParallelHost ParallelHost;
  QPointer<TKFZParallelSearch> Form(new TKFZParallelSearch(ParallelHost, Dialogs));
  Form->show();
  Form->DoInit();
  Settle();
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"BMW"_s);
  const TFormWatch Watch{[&] { return ParallelHost.SearchesStarted; }, Form.data()};
  ExpectListsByKeys("parallel search", Watch,
                    {
                        {"pcboModel", {Down, Space, Down, Space}, u"[320, 3er Reihe (alle)]"_s},
                        {"txtBuild", {Space, Down, Down, Down, Space}, u"[Limousine]"_s},
                        {"txtFuel", {Space, Down, Space}, u"[Benzin]"_s},
                        {"txtColor", {Space, Down, Down, Space}, u"[Rot]"_s},
                        // Germany is checked at first.
                        {"txtCountries", {Space, Down, Space}, u"[Österreich]"_s},
                    });
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Form->findChild<QStackedWidget*>(u"tcMain"_s)->currentWidget()->objectName(), u"tiMask");
  EXPECT_EQ(Form->Input().Fuel.DisplayText(), u"[Benzin]");
  EXPECT_EQ(Form->Input().Country.DisplayText(), u"[Österreich]");
  delete Form.data();
  Settle();
}

TEST_F(MaskKeyboard, ACarMaskFilledByKeysAloneStoresTheChoice) {
  QPointer<TKTVMaskForm> Form = OpenMask<TKFZNewMask>();
  // A new mask opens with the focus in its name.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.data()));
  ASSERT_TRUE(QTest::qWaitFor([] { return FocusName() == u"peName"; }, 20000)) << FocusName().toStdString();
  TypeChars(QApplication::focusWidget(), u"Diesel Kombis"_s);
  ASSERT_TRUE(TabTo(u"txtFuel"_s)) << FocusName().toStdString();
  auto* Fuel = Child<TMultiChoiceField>(*Form, u"txtFuel"_s);
  // Open, uncheck "beliebig", down to "Diesel", check it, close.
  for (const TKey& K : {Space, Space, Down, Down, Space}) Press(K);
  // The current entry shows as selected: the picture shows the list as the
  // keys left it.
  ASSERT_TRUE(Fuel->Popup()->isVisible());
  EXPECT_EQ(Fuel->List()->currentRow(), 2);
  EXPECT_TRUE(Fuel->List()->item(2)->isSelected());
  QImage Picture = Form->grab().toImage();
  {
    QPainter Painter(&Picture);
    Painter.drawPixmap(Form->mapFromGlobal(Fuel->Popup()->mapToGlobal(QPoint(0, 0))), Fuel->Popup()->grab());
  }
  TScreenshot::Save(Picture, u"FuelOpenedByKeys"_s);
  Press({Qt::Key_Return});
  ASSERT_TRUE(HasFocusSoon(Fuel)) << FocusName().toStdString();
  EXPECT_EQ(Fuel->text(), u"[Diesel]");
  ASSERT_TRUE(Host.Searches(sePKW).empty());
  ASSERT_TRUE(TabTo(u"txtBuild"_s)) << FocusName().toStdString();
  // Tab in the open list closes it and moves on from the field.
  auto* Build = Child<TMultiChoiceField>(*Form, u"txtBuild"_s);
  for (const TKey& K : {TKey{Qt::Key_F4}, Space, Down, Down, Space, TKey{Qt::Key_Tab}}) Press(K);
  EXPECT_FALSE(Build->Popup()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor(
      [Build] {
        QWidget* Focused = QApplication::focusWidget();
        return Focused && Focused != Build && !Build->isAncestorOf(Focused);
      },
      20000))
      << FocusName().toStdString();
  EXPECT_EQ(Build->text(), u"[Kombi]");
  // One field on: Backtab leads back.
  Press({Qt::Key_Backtab, Qt::ShiftModifier});
  ASSERT_TRUE(HasFocusSoon(Build)) << FocusName().toStdString();
  EXPECT_FALSE(Build->Popup()->isVisible());
  // On to the button row; Return on "Speichern" saves.
  ASSERT_TRUE(TabTo(u"pcmdSave"_s)) << FocusName().toStdString();
  Press({Qt::Key_Return});
  Settle();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto Stored = Host.Searches(sePKW);
  ASSERT_EQ(Stored.size(), 1u);
  const auto& Car = dynamic_cast<const TKFZSearchEntry&>(*Stored[0]);
  EXPECT_EQ(Car.StoredName(), u"Diesel Kombis");
  EXPECT_EQ(Car.Fuel, u"Diesel");
  EXPECT_EQ(Car.Build, u"Kombi");
  EXPECT_TRUE(Form.isNull()) << "a stored search closes the form";
  delete Form.data();
}

TEST_F(MaskKeyboard, AParallelSearchChosenByKeysAloneSearchesTheChoice) {
  TCountingParallelHost ParallelHost;
  QPointer<TKFZParallelSearch> Form(new TKFZParallelSearch(ParallelHost, Dialogs));
  Form->show();
  Form->DoInit();
  Settle();
  Focus(*Form, Child<QWidget>(*Form, u"pecboCarlabel"_s));
  ASSERT_TRUE(TabTo(u"txtCountries"_s)) << FocusName().toStdString();
  // Germany is checked at first: off, down to Austria, on, close.
  for (const TKey& K : {TKey{Qt::Key_Down, Qt::AltModifier}, Space, Down, Space, TKey{Qt::Key_Return}}) Press(K);
  ASSERT_TRUE(HasFocusSoon(Child<QWidget>(*Form, u"txtCountries"_s))) << FocusName().toStdString();
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtCountries"_s)->text(), u"[Österreich]");
  EXPECT_EQ(ParallelHost.SearchesStarted, 0);
  ASSERT_TRUE(TabTo(u"pcmdSave"_s)) << FocusName().toStdString();
  Press({Qt::Key_Return});
  Settle();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  EXPECT_EQ(ParallelHost.SearchesStarted, 1);
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Form->FSearchEntry.Country, u"Österreich");
  delete Form.data();
  Settle();
}
