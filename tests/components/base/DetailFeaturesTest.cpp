// The detail page's equipment list: everything the ad has, also what the
// features text of the companion app and the push form leaves out (a car's
// four-wheel drive, which the card ticks as "Allrad").

#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "components/base/KTV.DataList.Items.h"

#include "core/KTV.Defines.Data.Helper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

constexpr TSearchEntryType VehicleClasses[] = {sePKW,     seTumbril, seTruckSmall, seTruckBig,
                                               seTrailer, seTractor, seCamper,     seBike};

QStringList PageFeatures(const TDataEntry& AEntry) {
  TDataEntryNamespace Ns(CopyDataEntry(AEntry));
  const TTemplateValue V = Ns.GetVariable(0, QStringLiteral("Features"));
  EXPECT_EQ(V.Kind(), TTemplateValue::tvList);
  return V.ListValue();
}

// The check entries the card of AEntry ticks.
QStringList CardTicks(TDataEntry& AEntry) {
  TKTVDataEntry Row;
  Row.ShowCarsData(&AEntry);
  Row.InitCheckEntries(dmCars);
  QStringList Ticked;
  for (const auto& E : Row.CheckEntries())
    if (E->Checked) Ticked << E->Text;
  Row.ClearData();
  return Ticked;
}

class DetailFeatures : public TTempHomeTest {};

TEST_F(DetailFeatures, AFourWheelDriveCarListsAllradBesideItsOtherEquipment) {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->HasESP = Car->HasAirCondition = Car->HasXenon = Car->HasAllWheel = true;
  EXPECT_TRUE(CardTicks(*Car).contains(QStringLiteral("Allrad")));
  EXPECT_EQ(PageFeatures(*Car), (QStringList{"ESP", "Klima", "Xenon", "Allrad"}));
  // The features text of the companion app keeps its words.
  EXPECT_FALSE(Car->GetFeaturesAsString(true, false).contains(QStringLiteral("Allrad")));

  // The shipped page shows it in its equipment list.
  const QString Page = RenderDataEntryHTML(*Car, false, false);
  const qsizetype List = Page.indexOf(QStringLiteral("<h2>Ausstattung</h2>"));
  ASSERT_GE(List, 0) << Page.toStdString();
  EXPECT_GT(Page.indexOf(QStringLiteral("<li>Allrad</li>"), List), List) << Page.toStdString();
}

TEST_F(DetailFeatures, TheWordsTheFeaturesTextLeavesOut) {
  const struct {
    TSearchEntryType Type;
    const char* Flag;
    const char16_t* Word;
  } Cases[] = {
      {sePKW, "HasAllWheel", u"Allrad"},
      {sePKW, "HasSunroof", u"Schiebedach"},
      {sePKW, "HasElectricWindowLift", u"el. Fensterheber"},
      {seTumbril, "HasLiftgate", u"Ladebordwand"},
      {seTumbril, "HasSuspension", u"Luftfederung"},
      {seTruckSmall, "HasAllWheel", u"Allrad"},
      {seTruckSmall, "HasCentralLocking", u"Zentralverriegelung"},
      {seTruckBig, "HasAllWheel", u"Allrad"},
      {seTruckBig, "HasHydraulics", u"Hydraulik"},
      {seTruckBig, "HasLiftgate", u"Ladebordwand"},
      {seTrailer, "HasSuspension", u"Luftfederung"},
      {seTractor, "HasAllWheel", u"Allrad"},
      {seTractor, "HasHydraulics", u"Hydraulik"},
      {seTractor, "HasFullCasing", u"Vollverkleidung"},
      {seCamper, "HasAllWheel", u"Allrad"},
      {seCamper, "HasTempomat", u"Tempomat"},
      {seCamper, "HasCentralLock", u"Zentralverriegelung"},
      {seCamper, "HasSeatHeating", u"Sitzheizung"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Type) << " " << C.Flag);
    std::unique_ptr<TDataEntry> E = NewDataEntry(C.Type);
    const TDataFieldDesc* Field = FindDataField(*E, QLatin1String(C.Flag));
    ASSERT_NE(Field, nullptr);
    (*E).*std::get<bool TDataEntry::*>(Field->Member) = true;
    EXPECT_EQ(PageFeatures(*E), QStringList{QString::fromUtf16(C.Word)});
  }
}

// Every equipment flag the card ticks shows on the page: one flag set at a
// time, in every vehicle class. The crash flag is no equipment (the page
// shows it as the usage state).
TEST_F(DetailFeatures, EveryFlagTheCardTicksIsOnThePage) {
  for (const TSearchEntryType T : VehicleClasses) {
    std::unique_ptr<TDataEntry> Probe = NewDataEntry(T);
    int Checked = 0;
    for (const TDataFieldDesc& D : Probe->FieldDescs()) {
      const auto* Flag = std::get_if<bool TDataEntry::*>(&D.Member);
      if (!Flag || QLatin1String(D.Name) == QLatin1String("IsCrashCar")) continue;
      std::unique_ptr<TDataEntry> E = NewDataEntry(T);
      (*E).*(*Flag) = true;
      if (CardTicks(*E).isEmpty()) continue;
      ++Checked;
      EXPECT_EQ(PageFeatures(*E).size(), 1) << int(T) << " " << D.Name;
    }
    EXPECT_GE(Checked, 4) << int(T);
  }
}

}  // namespace
