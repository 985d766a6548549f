// The caption set of the list controls: its 78 captions in declaration
// order, the forms' defaults, and Assign, which copies every caption.

#include "components/base/KTV.DataList.Language.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using L = TKTVDataListLanguage;

const QStringList DeclarationOrder = {
    "EZ", "KM", "Color", "KW", "Build", "Fuel", "Gear", "sPrivate", "sDealer", "Tel", "Klima", "Navi", "Leather",
    "Xenon", "ParkAssistance", "Sunroof", "AluWheels", "AllWheel", "CrashCar", "EFH", "ESP", "ABS", "cDeleted",
    "cUpdate", "Manual", "Automatic", "Power", "Price", "Offeror", "ZIP", "Radius", "cTo", "VAT", "VB", "Lang",
    "Axes", "TW", "Cargo", "CA", "EBS", "Crane", "Liftgate", "Suspension", "DiscBrake", "SlidingDoor", "Divider",
    "Compressor", "AuxiliaryHeating", "Hydraulics", "Intarder", "Retarder", "FullCasing", "Tempomat",
    "ParticleFilter", "TV", "Catalyzer", "Kickstarter", "Electrostarter", "Hint1", "Hint2", "Hint3", "Hint4", "s1",
    "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12", "s13", "s14", "s15", "s16"};

TEST(DataListLanguage, TableDescribesAll78CaptionsInDeclarationOrderEachOnItsOwnMember) {
  const auto Captions = L::Captions();
  ASSERT_EQ(int(Captions.size()), 78);
  ASSERT_EQ(L::CaptionCount, 78);
  QStringList Names;
  for (const auto& C : Captions) Names << QString::fromLatin1(C.Name);
  EXPECT_EQ(Names, DeclarationOrder);

  // Every entry writes a member of its own: a caption that two entries share
  // would leave another one out of construction and Assign.
  L Probe;
  for (const auto& C : Captions) Probe.*C.Member = QString::fromLatin1(C.Name);
  for (const auto& C : Captions) EXPECT_EQ(Probe.*C.Member, QString::fromLatin1(C.Name)) << C.Name;
  // The members the table names are the members the code uses.
  EXPECT_EQ(Probe.EZ, "EZ");
  EXPECT_EQ(Probe.Lang, "Lang");
  EXPECT_EQ(Probe.Hint1, "Hint1");
  EXPECT_EQ(Probe.s16, "s16");
  EXPECT_EQ(Probe.Electrostarter, "Electrostarter");
}

TEST(DataListLanguage, ConstructorSetsTheFormDefaults) {
  const L D;
  struct TCase {
    QString L::*Member;
    const char16_t* Expected;
  };
  const TCase Cases[] = {
      {&L::EZ, u"EZ"},           {&L::Manual, u"Manuel"},         {&L::Axes, u"Axen"},
      {&L::ParkAssistance, u"EPH"}, {&L::cTo, u""},               {&L::Lang, u""},
      {&L::Color, u"Farbe"},     {&L::sDealer, u"Händler"},       {&L::Power, u"kW"},
      {&L::VAT, u"MwSt."},       {&L::Electrostarter, u"Elektrostarter"}, {&L::AuxiliaryHeating, u"Standheizung"},
      {&L::Liftgate, u""},       {&L::Hint1, u""},                {&L::s16, u""},
      {&L::cDeleted, u""},       {&L::DiscBrake, u"Scheibenbremse"}, {&L::Sunroof, u"Schiebedach"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(D.*C.Member, QString::fromUtf16(C.Expected));

  // The table's defaults are the ones the constructor set; 42 captions
  // have a form default, the other 36 start empty.
  int WithDefault = 0;
  for (const auto& C : L::Captions()) {
    EXPECT_EQ(D.*C.Member, QString::fromUtf16(C.FormDefault)) << C.Name;
    if (!(D.*C.Member).isEmpty()) ++WithDefault;
  }
  EXPECT_EQ(WithDefault, 42);
}

TEST(DataListLanguage, AssignAndCopyTakeAll78Captions) {
  L Source;
  for (const auto& C : L::Captions()) Source.*C.Member = QString::fromLatin1(C.Name);

  L Assigned;
  Assigned.Assign(&Source);
  const L Copied(Source);
  L CopyAssigned;
  CopyAssigned = Source;
  for (const auto& C : L::Captions()) {
    const QString Name = QString::fromLatin1(C.Name);
    EXPECT_EQ(Assigned.*C.Member, Name);
    EXPECT_EQ(Copied.*C.Member, Name);
    EXPECT_EQ(CopyAssigned.*C.Member, Name);
  }
}

class TOtherPersistent : public TPersistent {
public:
  QString ClassName() const override { return QStringLiteral("TOtherPersistent"); }
};

TEST(DataListLanguage, AssignFromAnyOtherSourceThrowsAndChangesNothing) {
  L Target;
  Target.EZ = QStringLiteral("bleibt");
  TOtherPersistent Other;
  EXPECT_THROW(Target.Assign(&Other), EConvertError);
  EXPECT_THROW(Target.Assign(nullptr), EConvertError);
  EXPECT_EQ(Target.EZ, "bleibt");
  EXPECT_EQ(Target.Color, "Farbe");
}

}  // namespace
