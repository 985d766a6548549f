// The trailer, semi-trailer and semi-tractor search masks on screen
// (offscreen, no delays): the controls each form has under its component
// names, the key rules of their fields, the axle count from the New form
// through the table to the Edit form, and their registration as sheets of
// the main window.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "MaskFormFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds nothing to the shared fixture; the class exists so that these tests form a suite under
// their own name.
class MaskFormTrailers : public TMaskFormFixture {};

// The three name lists serve as a matrix. Each form is checked for the controls it must have and
// for those of the other types it must not have, so a control added to the wrong type fails here
// as well.
TEST_F(MaskFormTrailers, EachFormHasTheControlsOfItsType) {
  const QStringList Common{u"peName"_s,         u"pecboCarlabel"_s,  u"pcboModel"_s,      u"txtBuild"_s,
                           u"pecboTWFrom"_s,    u"pecboTWTo"_s,      u"pecboCostsFrom"_s, u"pecboCostsTo"_s,
                           u"pchkMwSt"_s,       u"pchkVB"_s,         u"pecboOfferor"_s,   u"pecboShowCrashCars"_s,
                           u"pchkABS"_s,        u"peTextSearch"_s,   u"pecboPostalRadius"_s, u"pePostalcode"_s,
                           u"txtCountries"_s,   u"pchkDoAppNotify"_s, u"pcsVehicleColor"_s};
  const QStringList Tractor{u"pecboKilometerFrom"_s, u"pecboKilometerTo"_s, u"pecboPowerFrom"_s, u"pecboPowerTo"_s,
                            u"pcboGear"_s,           u"pecboEmissionClass"_s, u"pchkCompressor"_s, u"pchkAllWheel"_s,
                            u"pchkHydraulics"_s,     u"pchkAirCondition"_s};
  const QStringList Trailer{u"pecboAxes"_s, u"pchkLiftgate"_s, u"pchkCrane"_s};
  // Searches the whole tree below the form and asks for QWidget, so the answer depends on the name
  // and not on the kind of control.
  auto Has = [](QWidget& AForm, const QString& AName) { return AForm.findChild<QWidget*>(AName) != nullptr; };

  auto Tumbril = Open<TTumbrilNewMask>();
  auto Semi = Open<TTrailerEditMask>();
  auto Szm = Open<TTractorNewMask>();
  EXPECT_EQ(Tumbril->windowTitle(), u"KTV - Neue Suchmaske (Anhänger)");
  EXPECT_EQ(Semi->windowTitle(), u"KTV - Suchmaske bearbeiten (Auflieger)");
  EXPECT_EQ(Szm->windowTitle(), u"KTV - Neue Suchmaske (SZM)");
  for (const QString& N : Common) {
    EXPECT_TRUE(Has(*Tumbril, N)) << N.toStdString();
    EXPECT_TRUE(Has(*Semi, N)) << N.toStdString();
    EXPECT_TRUE(Has(*Szm, N)) << N.toStdString();
  }
  for (const QString& N : Trailer) {
    EXPECT_TRUE(Has(*Tumbril, N)) << N.toStdString();
    EXPECT_FALSE(Has(*Semi, N)) << N.toStdString();
    // The axle count is the one trailer control that the semi-tractor shares. The expected value
    // is therefore computed per name: true for pecboAxes, false for pchkLiftgate and pchkCrane.
    EXPECT_EQ(Has(*Szm, N), N == u"pecboAxes") << N.toStdString();
  }
  for (const QString& N : Tractor) {
    EXPECT_FALSE(Has(*Tumbril, N)) << N.toStdString();
    EXPECT_FALSE(Has(*Semi, N)) << N.toStdString();
    EXPECT_TRUE(Has(*Szm, N)) << N.toStdString();
  }
  for (QWidget* Form : {static_cast<QWidget*>(Tumbril.get()), static_cast<QWidget*>(Semi.get()),
                        static_cast<QWidget*>(Szm.get())})
    EXPECT_FALSE(Has(*Form, u"txtFuel"_s)) << "no fuel choice";
  EXPECT_EQ(Child<QLineEdit>(*Tumbril, u"txtBuild"_s)->text(), u"[Beliebig]");
  // A New form starts with Germany chosen. The Edit form checked next was opened without a search,
  // so it has no stored countries to show and falls back to any.
  EXPECT_EQ(Child<QLineEdit>(*Tumbril, u"txtCountries"_s)->text(), u"[Deutschland]");
  EXPECT_EQ(Child<QLineEdit>(*Semi, u"txtCountries"_s)->text(), u"[Beliebig]") << "the Edit fallback";
  EXPECT_EQ(Child<QCheckBox>(*Tumbril, u"pchkLiftgate"_s)->text(), u"Ladebordwand");
  EXPECT_EQ(Child<QCheckBox>(*Szm, u"pchkHydraulics"_s)->text(), u"Hydraulik");
}

// Each row gives the object name, the keys typed and the text that must remain. In "2a0-095" the
// letter and the hyphen are refused, which leaves 20095.
TEST_F(MaskFormTrailers, TypedTextFollowsEachFieldsKeyRule) {
  auto Form = Open<TTumbrilNewMask>();
  // The model takes every key, the name refuses quotes and angle brackets,
  // the free text braces too, the numbers only digits.
  ExpectTyped(*Form, {
                         {"pcboModel", u"Tandem 'S' <3> {x}"_s, u"Tandem 'S' <3> {x}"_s},
                         {"peName", u"Kipper 'Nord' <1>"_s, u"Kipper Nord 1"_s},
                         {"peTextSearch", u"Plane {x}"_s, u"Plane x"_s},
                         {"pePostalcode", u"2a0-095"_s, u"20095"_s},
                     });
  // Looks behind the control: the engine must hold the same text as the field.
  EXPECT_EQ(Form->Engine().Text(mfModel), u"Tandem 'S' <3> {x}");
  // Choosing a make leaves the typed model alone.
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"MAN"_s);
  EXPECT_EQ(Child<QLineEdit>(*Form, u"pcboModel"_s)->text(), u"Tandem 'S' <3> {x}");

  auto Szm = Open<TTractorNewMask>();
  // The number fields drop refused keys, so "12a5" leaves 125 and the dot in "150.000" is lost. A
  // power is completed to both units, 100 kW being 136 PS, and "abc" leaves no digits, so the
  // field ends at "beliebig".
  ExpectTyped(*Szm, {
                        {"pecboCostsFrom", u"12a5"_s, u"125"_s},
                        {"pecboKilometerTo", u"150.000"_s, u"150000"_s},
                        {"pecboPowerFrom", u"100"_s, u"100 kW (136 PS)"_s},
                        {"pecboPowerTo", u"abc"_s, u"beliebig"_s},
                    });
  EXPECT_EQ(Szm->Engine().Text(mfPowerFrom), u"100 kW (136 PS)");
}

TEST_F(MaskFormTrailers, TheAxleCountGoesFromTheNewFormToTheEditFormAndStays) {
  auto Form = Open<TTumbrilNewMask>();
  // A QPointer turns null when its object is destroyed. It is taken while the form is still owned,
  // because it is the only handle left after the release below.
  QPointer<TTumbrilNewMask> Alive(Form.get());
  Choose(Child<QComboBox>(*Form, u"pecboAxes"_s), u"2"_s);
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  Child<QCheckBox>(*Form, u"pchkDoAppNotify"_s)->setChecked(true);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  // A form that has stored its search deletes itself. Ownership has to be given up before Settle
  // lets that happen, or the smart pointer would delete the form a second time.
  Form.release();
  Settle();
  EXPECT_TRUE(Alive.isNull()) << "a stored search closes the form";
  auto Stored = Host.Searches(seTumbril);
  ASSERT_EQ(Stored.size(), 1u);
  // The cast to a reference throws if the stored entry is of another type, which fails the test.
  EXPECT_EQ(dynamic_cast<TTumbrilSearchEntry&>(*Stored[0]).Axes, u"2");
  // Comparing the whole vector also proves that the reload was requested exactly once.
  EXPECT_EQ(Host.Reloads, std::vector<int>{int(seTumbril)});

  // Stored keeps ownership of the entry; the form gets a plain pointer. The entry is needed again
  // below as the measure for the second save.
  auto Edit = Open<TTumbrilEditMask>(Stored[0].get());
  EXPECT_EQ(Child<QComboBox>(*Edit, u"pecboAxes"_s)->currentText(), u"2");
  EXPECT_TRUE(Child<QCheckBox>(*Edit, u"pchkDoAppNotify"_s)->isChecked());
  // Saves without touching a field. One row with the same ID shows that the row was rewritten and
  // not added, and FieldsEqual shows that loading and saving lose nothing.
  Child<QPushButton>(*Edit, u"pcmdSave"_s)->click();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto After = Host.Searches(seTumbril);
  ASSERT_EQ(After.size(), 1u);
  EXPECT_EQ(After[0]->ID, Stored[0]->ID);
  EXPECT_TRUE(After[0]->FieldsEqual(*Stored[0]));
  Edit.release();
  Settle();
}

// Two ranges are reversed at once, costs 10.000 to 5.000 and kilometres 150.000 to 100.000, yet
// one message is expected: the first range refused ends the save.
TEST_F(MaskFormTrailers, TheSemiTractorRefusesItsRangesInOrder) {
  auto Form = Open<TTractorNewMask>();
  Child<QComboBox>(*Form, u"pecboCostsFrom"_s)->setEditText(u"10.000"_s);
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5.000"_s);
  Child<QComboBox>(*Form, u"pecboKilometerFrom"_s)->setEditText(u"150.000"_s);
  Child<QComboBox>(*Form, u"pecboKilometerTo"_s)->setEditText(u"100.000"_s);
  // Queued before the click, because the message comes up while the save is running and needs its
  // answer then.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  Settle();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, u"Fehler in 'MSG73'");
  // A refused save stores nothing and leaves the form open. The form has not deleted itself, so
  // the smart pointer keeps it and there is no release here.
  EXPECT_TRUE(Host.Searches(seTractor).empty());
  EXPECT_TRUE(Form->isVisible());
}

// Registration is reached through static calls and outlasts the fixture, which is why the test
// ends by taking it back.
TEST_F(MaskFormTrailers, TheWindowReachesTheSixFormsByTheirClassNames) {
  RegisterMaskForms();
  for (const TSearchEntryType T : {seTumbril, seTrailer, seTractor}) {
    for (const char* Class : {TMaskFormAccess::NewMaskClass(T), TMaskFormAccess::EditMaskClass(T)}) {
      // Both lookups report a miss with a null pointer, so each is asserted before the result is
      // used.
      ASSERT_NE(Class, nullptr);
      const TSheetFormClass* Registered = TSheetForms::Find(QLatin1String(Class));
      ASSERT_NE(Registered, nullptr) << Class;
      // Without a main window there is nothing to make it on.
      EXPECT_EQ(Registered->Create(nullptr), nullptr) << Class;
    }
  }
  // The loop above would also pass with two names swapped, as long as both are registered; these
  // literals pin the names themselves.
  EXPECT_EQ(QLatin1String(TMaskFormAccess::NewMaskClass(seTumbril)), QLatin1String("TTumbrilNewMask"));
  EXPECT_EQ(QLatin1String(TMaskFormAccess::EditMaskClass(seTractor)), QLatin1String("TTractorEditMask"));
  // DoInit reaches the form through the access the window calls.
  auto Form = std::make_unique<TTrailerNewMask>(Host, Dialogs);
  // The form is built by hand and shown first, so that the one DoInit it gets is the call through
  // TMaskFormAccess. The filled country field then proves that the call arrived.
  Form->show();
  TMaskFormAccess::DoInit(Form.get());
  Settle();
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtCountries"_s)->text(), u"[Deutschland]");
  // Goes over every searchable type and not just the three tested here, since RegisterMaskForms is
  // not limited to trailers.
  for (const TSearchEntryType T : SearchableEntryTypes) {
    TSheetForms::Unregister(QLatin1String(TMaskFormAccess::NewMaskClass(T)));
    TSheetForms::Unregister(QLatin1String(TMaskFormAccess::EditMaskClass(T)));
  }
  // Empty values remove the two hooks, so that later tests in the same process do not reach the
  // forms through them.
  TMaskFormAccess::SetDoInit({});
  TMaskFormAccess::SetAssignEntry({});
}

}  // namespace
