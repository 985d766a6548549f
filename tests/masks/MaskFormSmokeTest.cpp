// Every mask class opens, fills (New) or loads a full search (Edit), shows its
// content and leaves a picture <objectName>.png, light and dark. Each vehicle
// type adds its classes as an instantiation of its own.

#include "FakeDialogs.h"
#include "FakeMaskHost.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "MaskVocabularyFolder.h"
#include "DarkPalette.h"
#include "Screenshot.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the parameter table that drives the single smoke test. Name is compared with the
// class name the form reports and also becomes the test's suffix. Make builds the form. Search
// tells the two kinds of form apart: a New row leaves it empty and an Edit row hands over a
// function that builds a complete entry. The struct does not own Name, so it must point to text
// that outlives the tests, as the string literals below do.
struct TMaskFormClass {
  const char* Name;
  // Returns the base class so that one test body can drive every form. Host and dialogs go in by
  // reference and belong to the fixture, which outlives the form made in the test body.
  std::function<std::unique_ptr<TKTVMaskForm>(IMaskHost&, IDialogs&)> Make;
  // Edit: the full search it loads.
  std::function<std::unique_ptr<TSearchEntry>()> Search;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TMaskFormClass. Without it a failing row would be printed as raw bytes instead of its class
// name.
void PrintTo(const TMaskFormClass& AClass, std::ostream* AOut) { *AOut << AClass.Name; }

// GoogleTest makes a new fixture for each row, so no host or dialog state passes from one form to
// the next. The members are built in the order written and destroyed in reverse, so Vocabulary is
// there before Host and Dialogs and goes after them.
class MaskFormSmoke : public ::testing::TestWithParam<TMaskFormClass> {
protected:
  // The timings are changed through a static call and belong to no form or fixture, hence the
  // counterpart in TearDown, which GoogleTest also runs when an ASSERT has left the test body
  // early.
  void SetUp() override { TMaskTimings::None(); }
  void TearDown() override { TMaskTimings::Designed(); }
  TMaskVocabularyFolder Vocabulary;
  TFakeMaskHost Host;
  TFakeDialogs Dialogs;
};

// Runs twice per row, first light and then dark, with a fresh form each time. A failing ASSERT in
// the light round ends the test, so the dark picture is then not written; a failing EXPECT lets
// both rounds go on.
TEST_P(MaskFormSmoke, OpensFilledAndLeavesAPicture) {
  for (const bool Dark : {false, true}) {
    auto Form = GetParam().Make(Host, Dialogs);
    // The name comes from Qt's meta object. It catches a row whose text does not match its
    // template argument, and a form class without Q_OBJECT, which would report the name of its
    // nearest base.
    ASSERT_EQ(QLatin1String(Form->metaObject()->className()), QLatin1String(GetParam().Name));
    // Set on the form and not on the application, so the darkness ends with this form. Its child
    // widgets inherit the palette.
    if (Dark) Form->setPalette(DarkPalette());
    // An empty function counts as false, so New rows skip the load. The entry is a temporary that
    // dies at the end of this statement: AssignEntry has to take what it needs before it returns.
    // The load comes before show and DoInit.
    if (GetParam().Search) Form->AssignEntry(*GetParam().Search());
    Form->show();
    Form->DoInit();
    // Handling one event can queue another, such as a layout request or a timer, so a few passes
    // are made before the content is checked.
    for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
    // An ASSERT, because the next lines dereference the pointer. isVisible also needs each parent
    // to be visible, so the form has to be shown before this check can succeed.
    auto* Main = Form->findChild<QWidget*>(u"lMain"_s);
    ASSERT_NE(Main, nullptr);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Form->findChild<QProgressBar*>(u"aiLoading"_s)->isVisible());
    // Every popup list shows its choice ("txtFuel", "txtCountries", …).
    int Lists = 0;
    // The lists are found by the prefix of their names, so a new popup list joins the check
    // without a change here.
    for (const QLineEdit* Edit : Form->findChildren<QLineEdit*>())
      if (Edit->objectName().startsWith(u"txt"_s)) {
        ++Lists;
        EXPECT_FALSE(Edit->text().isEmpty()) << Edit->objectName().toStdString();
      }
    // Keeps the loop from passing because it found nothing. Two is the smallest number a form has:
    // a trailer form has txtBuild and txtCountries but no txtFuel.
    EXPECT_GE(Lists, 2);
    // No drop-down cuts its entry, and the general data end at their last row.
    for (QComboBox* Combo : Form->findChildren<QComboBox*>()) {
      // A hidden drop-down may not have been laid out yet, and an editable one shows its text in a
      // line edit of its own, so neither can be measured this way.
      if (!Combo->isVisible() || Combo->isEditable()) continue;
      QStyleOptionComboBox Option;
      // Copies the widget's current rectangle, font metrics and state into the option. Without it
      // the style would compute the text area for an empty rectangle.
      Option.initFrom(Combo);
      // Asks the style for the part of the box left for the text once frame and arrow are taken
      // off; the full width of the combo box would hide a cut entry.
      const QRect Text = Combo->style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, Combo);
      EXPECT_GE(Text.width(), Combo->fontMetrics().horizontalAdvance(Combo->currentText()))
          << Combo->objectName().toStdString() << ": " << Combo->currentText().toStdString();
    }
    auto* General = Form->findChild<QWidget*>(u"pgGeneralData"_s);
    ASSERT_NE(General, nullptr);
    // Equality rules out both faults: a taller page would leave an empty strip below the last row,
    // a lower one would squeeze the rows.
    EXPECT_EQ(General->height(), General->sizeHint().height());
    // The suffix keeps the second round from overwriting the first picture: an object name of
    // TruckSmallNewMask gives TruckSmallNewMask.png and TruckSmallNewMask.dark.png.
    const QString File = TScreenshot::Save(*Form, Form->objectName() + (Dark ? u".dark"_s : QString()));
    EXPECT_TRUE(File.endsWith(Form->objectName() + (Dark ? u".dark.png"_s : u".png"_s))) << File.toStdString();
  }
}

// Builds a new entry at each call, so the light and the dark round do not share one.
std::unique_ptr<TSearchEntry> FullCarSearch() {
  auto S = std::make_unique<TKFZSearchEntry>();
  S->SetName(u"Kombi bis 5000"_s);
  S->CarLabel = u"Audi"_s;
  S->Model = u"A4;A6"_s;
  S->Fuel = u"Diesel"_s;
  S->CostsFrom = u"1000"_s;
  S->CostsTo = u"5000"_s;
  S->ConstructionYearFrom = u"03/2015"_s;
  S->ConstructionYearTo = u"05/2018"_s;
  // Power is written in both units, with the PS figure rounded: 75 kW times 1.36 is 102 PS, 150 kW
  // gives 204 PS.
  S->PowerFrom = u"75 kW (102 PS)"_s;
  S->PowerTo = u"150 kW (204 PS)"_s;
  S->KilometerFrom = u"10.000"_s;
  S->KilometerTo = u"150.000"_s;
  S->Gear = u"Halbautomatik-Sonder"_s;
  S->HasXenon = S->HasNavigation = S->HasSportPackage = true;
  S->TextSearch = u"Anhängerkupplung"_s;
  S->PostalRadius = u"beliebig"_s;
  S->DoEmailNotify = S->HighlightVehicles = true;
  S->HighlightColor = 0xFF123456;
  return S;
}

// Gives readable names such as Car/MaskFormSmoke.OpensFilledAndLeavesAPicture/TKFZNewMask in place
// of a running number. GoogleTest accepts only letters, digits and underscores here and wants each
// name once per instantiation, which plain class names satisfy.
std::string ParamName(const ::testing::TestParamInfo<TMaskFormClass>& AInfo) { return AInfo.param.Name; }

// Turns a form class into a table row. F must derive from TKTVMaskForm and be constructible from a
// host and a dialogs reference. The name is passed as text beside the type, and the test checks
// that the two agree.
template <class F>
TMaskFormClass FormClass(const char* AName, std::function<std::unique_ptr<TSearchEntry>()> ASearch = {}) {
  return TMaskFormClass{AName,
                        [](IMaskHost& H, IDialogs& D) -> std::unique_ptr<TKTVMaskForm> {
                          return std::make_unique<F>(H, D);
                        },
                        std::move(ASearch)};
}

INSTANTIATE_TEST_SUITE_P(Car, MaskFormSmoke,
                         ::testing::Values(FormClass<TKFZNewMask>("TKFZNewMask"),
                                           FormClass<TKFZEditMask>("TKFZEditMask", FullCarSearch)),
                         ParamName);

// A search of class C with the fields every trailer, semi-trailer and
// semi-tractor mask shows, some of them beyond the lists' entries.
template <class C>
std::unique_ptr<C> FullTrailerSearch() {
  auto S = std::make_unique<C>();
  S->SetName(u"Kipper Nord"_s);
  S->CarLabel = u"MAN"_s;
  S->Model = u"Profi Liner 2000"_s;
  S->Category = u"Kipper;Koffer"_s;
  S->TotalWeightFrom = u"3.5 t"_s;
  S->TotalWeightTo = u"40 t"_s;
  S->CostsFrom = u"1000"_s;
  S->CostsTo = u"25.000"_s;
  S->ConstructionYearFrom = u"2010"_s;
  S->ConstructionYearTo = u"beliebig"_s;
  S->IsMwSt = true;
  S->Offeror = ofDealer;
  S->HasABS = true;
  // This free text is a JSON record with one case, while the other searches here use plain words,
  // so the smoke rows load both notations.
  S->TextSearch = u"{\"count\":1,\"type\":0,\"cases\":[{\"text\":\"Plane\"}]}"_s;
  S->PostalRadius = u"50 km"_s;
  S->PostalCode = u"20095"_s;
  S->Country = u"Deutschland;Österreich"_s;
  S->DoAppNotify = S->HighlightVehicles = true;
  S->HighlightColor = 0xAA018901;
  // The line is compiled only if C has the member, which lets one template serve types with
  // different fields. When a field is renamed, its check must be renamed too: a name that is not
  // found drops the line without an error.
  if constexpr (requires { S->Axes; }) S->Axes = u"2"_s;
  if constexpr (requires { S->HasCrane; }) S->HasCrane = true;
  // Gear stands for the whole group. A type that has it must also have the emission class, the
  // kilometre and power ranges and both switches, or the template does not compile.
  if constexpr (requires { S->Gear; }) {
    S->Gear = u"Automatik"_s;
    S->EmissionClass = u"Euro 6"_s;
    S->KilometerFrom = u"beliebig"_s;
    S->KilometerTo = u"500.000"_s;
    S->PowerFrom = u"300 kW (408 PS)"_s;
    S->PowerTo = u"beliebig"_s;
    S->HasHydraulic = S->HasCompressor = true;
  }
  return S;
}

// The functions return a pointer to the concrete entry type. It converts to the base pointer that
// Search promises, so no wrapper is needed.
INSTANTIATE_TEST_SUITE_P(
    Trailers, MaskFormSmoke,
    ::testing::Values(FormClass<TTumbrilNewMask>("TTumbrilNewMask"),
                      FormClass<TTumbrilEditMask>("TTumbrilEditMask", FullTrailerSearch<TTumbrilSearchEntry>),
                      FormClass<TTrailerNewMask>("TTrailerNewMask"),
                      FormClass<TTrailerEditMask>("TTrailerEditMask", FullTrailerSearch<TTrailerSearchEntry>),
                      FormClass<TTractorNewMask>("TTractorNewMask"),
                      FormClass<TTractorEditMask>("TTractorEditMask", FullTrailerSearch<TTractorSearchEntry>)),
    ParamName);

// A full search of the caravan's rows, for caravan and motorcycle.
template <class E>
std::unique_ptr<E> FullCaravanRows() {
  // The concrete type is returned, not the base, so that the two callers below can still set
  // fields of their own before the pointer is converted.
  auto S = std::make_unique<E>();
  S->SetName(u"Familie mit Vorzelt"_s);
  S->CarLabel = u"MAN"_s;
  S->Model = u"Knaus Südwind"_s;
  S->Category = u"Kipper;Koffer"_s;
  S->Fuel = u"Diesel"_s;
  S->Color = u"Blau;Rot"_s;
  S->CostsFrom = u"5000"_s;
  S->CostsTo = u"20000"_s;
  S->ConstructionYearFrom = u"03/2015"_s;
  S->ConstructionYearTo = u"05/2018"_s;
  // "beliebig" leaves one end of a range open. The kilometres are open at the bottom and the power
  // at the top, so the forms load both half-open cases.
  S->KilometerFrom = u"beliebig"_s;
  S->KilometerTo = u"100000"_s;
  S->PowerFrom = u"50 kW (68 PS)"_s;
  S->PowerTo = u"beliebig"_s;
  S->Offeror = ofPrivate;
  S->CrashCars = ccDontShow;
  S->IsVB = true;
  S->TextSearch = u"Markise"_s;
  S->PostalRadius = u"50 km"_s;
  S->PostalCode = u"10115"_s;
  S->Country = u"Deutschland;Österreich"_s;
  S->DoAppNotify = S->HighlightVehicles = true;
  S->HighlightColor = 0xAA018901;
  return S;
}

std::unique_ptr<TSearchEntry> FullCaravanSearch() {
  auto S = FullCaravanRows<TCamperSearchEntry>();
  S->HasHitch = S->HasSeatHeating = true;
  return S;
}

std::unique_ptr<TSearchEntry> FullBikeSearch() {
  auto S = FullCaravanRows<TBikeSearchEntry>();
  S->CapacityFrom = u"500"_s;
  S->CapacityTo = u"1000"_s;
  S->Gear = u"Sequentiell"_s;  // no longer offered: italic
  S->HasABS = S->HasElectroStarter = true;
  return S;
}

INSTANTIATE_TEST_SUITE_P(Caravans, MaskFormSmoke,
                         ::testing::Values(FormClass<TCamperNewMask>("TCamperNewMask"),
                                           FormClass<TCamperEditMask>("TCamperEditMask", FullCaravanSearch),
                                           FormClass<TBikeNewMask>("TBikeNewMask"),
                                           FormClass<TBikeEditMask>("TBikeEditMask", FullBikeSearch)),
                         ParamName);

// A van or truck search with every field the form shows set.
template <class C>
std::unique_ptr<C> FullTruckSearch() {
  // Unlike the trailer template this one has no member checks: both truck types must have each
  // field named here, and removing one from either type breaks the build.
  auto S = std::make_unique<C>();
  S->SetName(u"Koffer mit Ladebordwand"_s);
  S->CarLabel = u"MAN"_s;
  S->Model = u"TGL 8.180"_s;
  // The semicolon separates the entries and the comma belongs to the first one, so this is two
  // categories: "Kombi, Kleinbus bis 9 Sitze" and "Koffer".
  S->Category = u"Kombi, Kleinbus bis 9 Sitze;Koffer"_s;
  S->Fuel = u"Diesel"_s;
  S->ConstructionYearFrom = u"03/2015"_s;
  S->ConstructionYearTo = u"05/2018"_s;
  S->KilometerFrom = u"10.000"_s;
  S->KilometerTo = u"150.000"_s;
  S->TotalWeightFrom = u"3.5 t"_s;
  S->TotalWeightTo = u"12 t"_s;
  S->Axes = u"2"_s;
  S->PowerFrom = u"75 kW (102 PS)"_s;
  S->PowerTo = u"150 kW (204 PS)"_s;
  S->EmissionClass = u"Euro 6"_s;
  S->Gear = u"Automatik"_s;
  S->CostsFrom = u"1000"_s;
  S->CostsTo = u"25000"_s;
  S->IsMwSt = true;
  S->Offeror = ofDealer;
  S->HasLiftgate = S->HasABS = S->HasHitch = true;
  S->TextSearch = u"Kühlkoffer"_s;
  S->Country = u"Deutschland;Österreich"_s;
  S->PostalRadius = u"25 km"_s;
  S->PostalCode = u"80331"_s;
  S->DoEmailNotify = S->HighlightVehicles = true;
  S->HighlightColor = 0xAA018901;
  return S;
}

INSTANTIATE_TEST_SUITE_P(
    Vans, MaskFormSmoke,
    ::testing::Values(FormClass<TTruckSmallNewMask>("TTruckSmallNewMask"),
                      FormClass<TTruckSmallEditMask>("TTruckSmallEditMask", FullTruckSearch<TTruckSmallSearchEntry>),
                      FormClass<TTruckBigNewMask>("TTruckBigNewMask"),
                      FormClass<TTruckBigEditMask>("TTruckBigEditMask", FullTruckSearch<TTruckBigSearchEntry>)),
    ParamName);

}  // namespace
