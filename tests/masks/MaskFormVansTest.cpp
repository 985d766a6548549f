// The van and truck masks on screen (offscreen, no delays; their smoke rows
// run as Vans/MaskFormSmoke): titles and size, the switches in three rows,
// the free-text model, a save from the form into the type's own table, and
// the registration that lets the main window open them by class name.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "MaskFormFixture.h"
#include "MaskTyping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds one helper to the shared fixture, for reading which entries of a popup list are ticked.
class MaskFormVans : public TMaskFormFixture {
protected:
  // The checked entries of a popup list.
  static QStringList Checked(QListWidget* AList) {
    // The result follows the order of the list and not the order of ticking, so an expected value
    // has to be written in list order.
    QStringList R;
    for (int I = 0; I < AList->count(); ++I)
      if (AList->item(I)->checkState() == Qt::Checked) R << AList->item(I)->text();
    return R;
  }
};

TEST_F(MaskFormVans, TitlesNamesAndTheSwitchesInThreeRows) {
  // Each case holds a function and not a finished form, so that a form is opened only when its
  // turn comes. The lambdas capture this because Open belongs to the fixture, and they convert to
  // the base class so that one loop can handle both types.
  const struct {
    std::function<std::unique_ptr<TKTVMaskForm>()> Open;
    const char16_t* Name;
    const char16_t* Title;
  } Cases[] = {
      {[this] { return std::unique_ptr<TKTVMaskForm>(Open<TTruckSmallNewMask>()); }, u"TruckSmallNewMask",
       u"KTV - Neue Suchmaske (Transporter)"},
      {[this] { return std::unique_ptr<TKTVMaskForm>(Open<TTruckBigNewMask>()); }, u"TruckBigNewMask",
       u"KTV - Neue Suchmaske (LKW)"},
  };
  for (const auto& C : Cases) {
    auto Form = C.Open();
    // Adds the form's name to each failure in this round; without it the two forms could not be
    // told apart in the output.
    SCOPED_TRACE(Form->objectName().toStdString());
    EXPECT_EQ(Form->objectName(), QString::fromUtf16(C.Name));
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf16(C.Title));
    // An exact size: a field that asks for more width than the design gives it would push the form
    // beyond 784 pixels.
    EXPECT_EQ(Form->size(), QSize(784, 522)) << "no field widens the form";
    EXPECT_EQ(Child<QLineEdit>(*Form, u"txtBuild"_s)->text(), u"[Beliebig]");
    EXPECT_EQ(Child<QLineEdit>(*Form, u"txtCountries"_s)->text(), u"[Deutschland]");
    EXPECT_EQ(Child<QComboBox>(*Form, u"pecboTWFrom"_s)->currentText(), u"beliebig");
    EXPECT_EQ(Child<QComboBox>(*Form, u"pecboAxes"_s)->count(), 4);
    // ABS | Klima, Kran | Ladebordwand, AHK | Allrad.
    auto* Special = Child<QGroupBox>(*Form, u"pgSpecial"_s);
    // Each pair is the left and the right switch of one row, from top to bottom. The wait and the
    // position check below both read this table.
    const char16_t* Rows[3][2] = {{u"pchkABS", u"pchkAirCondition"},
                                  {u"pchkCrane", u"pchkLiftgate"},
                                  {u"pchkHitch", u"pchkAllWheel"}};
    // Read once the box has laid its switches out: the form's controls
    // show and take their places in events of their own after the form
    // came up, as many turns of the event loop later as the machine's load
    // makes it.
    QList<QCheckBox*> Switches;
    for (const auto& Row : Rows)
      for (const char16_t* Name : Row) Switches << Child<QCheckBox>(*Special, QString::fromUtf16(Name));
    // Must come before the wait, whose condition dereferences each pointer.
    ASSERT_FALSE(Switches.contains(nullptr));
    // Polls while events are processed, for at most ten seconds, and goes on as soon as the
    // condition holds, so a fast machine loses no time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // expandedTo takes the larger width and height of two sizes. If the result equals the
          // switch's own size, the switch is at least as large as its hint. With 80x20 and a hint
          // of 90x20 the result is 90x20, so the wait goes on.
          return std::all_of(Switches.cbegin(), Switches.cend(), [](const QCheckBox* B) {
            return B->isVisible() && B->size().expandedTo(B->sizeHint()) == B->size();
          });
        },
        10000))
        << "the switches were not laid out";
    // Starts below zero so that a first row at y = 0 still counts as lower than the previous one.
    // The strict comparison then requires each row to lie beneath the one before.
    int LastY = -1;
    for (const auto& Row : Rows) {
      auto* Left = Child<QCheckBox>(*Special, QString::fromUtf16(Row[0]));
      auto* Right = Child<QCheckBox>(*Special, QString::fromUtf16(Row[1]));
      ASSERT_TRUE(Left && Right);
      EXPECT_TRUE(Left->isVisible() && Right->isVisible());
      EXPECT_EQ(Left->y(), Right->y()) << Left->text().toStdString();
      EXPECT_LT(Left->x(), Right->x());
      EXPECT_GT(Left->y(), LastY);
      LastY = Left->y();
    }
  }
}

TEST_F(MaskFormVans, TheModelTakesAnyTextAndAMakeChangeLeavesIt) {
  auto Form = Open<TTruckSmallNewMask>();
  // Holds a comma, quotes and braces, characters that a filtering field or a careless storage
  // format would lose. The same string is compared in the field, after the make changes and in the
  // stored row.
  const QString Typed = u"Sprinter 316 CDI, 'L2H2' {4x4}"_s;
  auto* Model = Child<QLineEdit>(*Form, u"pcboModel"_s);
  TypeChars(Model, Typed);
  EXPECT_EQ(Model->text(), Typed);
  // The name field does filter: its quote is dropped.
  auto* Name = Child<QLineEdit>(*Form, u"peName"_s);
  TypeChars(Name, u"Sprinter 'Koffer'"_s);
  EXPECT_EQ(Name->text(), u"Sprinter Koffer");

  // Two choices in a row cover the step from no make to a make and the step from one make to
  // another. The second one, VW, is what must be stored.
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"MAN"_s);
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"VW"_s);
  EXPECT_EQ(Model->text(), Typed);
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"25000"_s);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  // Once the events have run, the form and its children may be gone. From here on the test reads
  // only the host, the dialogs and its own string, and does not touch Model or Name again.
  Settle();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto Stored = Host.Searches(seTruckSmall);
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0]->CarLabel, u"VW");
  EXPECT_EQ(Stored[0]->Model, Typed);
  EXPECT_EQ(Host.Reloads, std::vector<int>{int(seTruckSmall)});
  // The release comes after Settle here, which works because it only forgets the pointer and does
  // not touch the object.
  Form.release();  // a stored search closes (and deletes) the form
  Settle();
}

TEST_F(MaskFormVans, TheTruckEditFormLoadsItsSearchAndRewritesItsRow) {
  // The entry goes straight into the database and not through a New form, so this test depends on
  // the Edit form alone.
  TTruckBigSearchEntry Full;
  Full.SetName(u"Koffer mit Ladebordwand"_s);
  Full.CarLabel = u"MAN"_s;
  Full.Model = u"TGL 8.180"_s;
  Full.Category = u"Kombi, Kleinbus bis 9 Sitze;Koffer"_s;
  Full.TotalWeightTo = u"12 t"_s;
  Full.Axes = u"2"_s;
  Full.CostsTo = u"25000"_s;
  Full.Offeror = ofDealer;
  Full.HasLiftgate = true;
  Full.Country = u"Deutschland;Österreich"_s;
  Full.ConstructionYearFrom = Full.ConstructionYearTo = u"beliebig"_s;
  ASSERT_TRUE(Host.MainDB().AddSearchEntry(Full));
  // Read back from the table so that the form gets the entry as stored, including the ID that the
  // saved row is compared with at the end.
  const auto Before = Host.Searches(seTruckBig);
  ASSERT_EQ(Before.size(), 1u);

  auto Form = Open<TTruckBigEditMask>(Before[0].get());
  EXPECT_EQ(Form->windowTitle(), u"KTV - Suchmaske bearbeiten (LKW)");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboCarlabel"_s)->currentText(), u"MAN");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"pcboModel"_s)->text(), u"TGL 8.180");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"peName"_s)->cursorPosition(), 0) << "a long name shows from its start";
  auto* Build = Child<QLineEdit>(*Form, u"txtBuild"_s);
  // The stored semicolon is shown as a comma and a space. As the first entry has a comma of its
  // own, the text looks like three choices although there are two.
  EXPECT_EQ(Build->text(), u"[Kombi, Kleinbus bis 9 Sitze, Koffer]");
  EXPECT_EQ(Build->toolTip(), Build->text()) << "the whole choice, which the field cuts";
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboAxes"_s)->currentText(), u"2");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboTWTo"_s)->currentText(), u"12 t");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboOfferor"_s)->currentIndex(), 1);
  EXPECT_TRUE(Child<QCheckBox>(*Form, u"pchkLiftgate"_s)->isChecked());
  // The crane was not set in the entry. This is the starting point for the change below, so that a
  // ticked crane in the saved row can only come from the form.
  EXPECT_FALSE(Child<QCheckBox>(*Form, u"pchkCrane"_s)->isChecked());
  // Settles what the field text leaves open: exactly two entries are ticked, and the one with the
  // comma was not split.
  EXPECT_EQ(Checked(Child<QListWidget>(*Form, u"lbBuild"_s)),
            (QStringList{u"Kombi, Kleinbus bis 9 Sitze"_s, u"Koffer"_s}));

  // The only change made before saving; the other fields must come through the load and the save
  // as they were.
  Child<QCheckBox>(*Form, u"pchkCrane"_s)->setChecked(true);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  Settle();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto After = Host.Searches(seTruckBig);
  ASSERT_EQ(After.size(), 1u);
  // The same ID on a single row shows that the save replaced the old row and did not add a second
  // one.
  EXPECT_EQ(After[0]->ID, Before[0]->ID);
  const auto& Truck = dynamic_cast<const TTruckSearchCriteria&>(*After[0]);
  EXPECT_TRUE(Truck.HasCrane);
  EXPECT_EQ(Truck.Category, u"Kombi, Kleinbus bis 9 Sitze;Koffer");
  EXPECT_EQ(Truck.Country, u"Deutschland;Österreich");
  // The save must land in the table of its own type; the two truck types use the same kind of
  // fields, so a mix-up would show here.
  EXPECT_TRUE(Host.Searches(seTruckSmall).empty());
  Form.release();
  Settle();
}

// The main window opens a mask by its class name (New: the popup's Tag is
// the type; Edit: the list's type): the four classes are registered.
TEST_F(MaskFormVans, TheProgramRegistersTheFourClasses) {
  RegisterMaskForms();
  for (const TSearchEntryType Type : {seTruckSmall, seTruckBig}) {
    for (const char* Class : {TMaskFormAccess::NewMaskClass(Type), TMaskFormAccess::EditMaskClass(Type)}) {
      const TSheetFormClass* Found = TSheetForms::Find(QLatin1String(Class));
      // An EXPECT followed by a check for null, and not an ASSERT, so that one missing class does
      // not hide the result for the others.
      EXPECT_NE(Found, nullptr) << Class;
      if (Found) {
        // Both callbacks must be set: Create makes the sheet and Init is the second step. They are
        // only tested for presence, not called.
        EXPECT_TRUE(Found->Create && Found->Init) << Class;
      }
    }
  }
  // Compares the characters; a plain EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(TMaskFormAccess::NewMaskClass(seTruckBig), "TTruckBigNewMask");
  // Undoes the registration for every searchable type, not only the two checked above, so that the
  // tests stay independent of the order they run in.
  for (const TSearchEntryType Type : SearchableEntryTypes) {
    TSheetForms::Unregister(QLatin1String(TMaskFormAccess::NewMaskClass(Type)));
    TSheetForms::Unregister(QLatin1String(TMaskFormAccess::EditMaskClass(Type)));
  }
  TMaskFormAccess::SetDoInit({});
  TMaskFormAccess::SetAssignEntry({});
}

}  // namespace
