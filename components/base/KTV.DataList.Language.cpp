/*
 * Holds the fixed table of captions that ties each name to a data member, a default text and a
 * language file key, and the three operations that work from it. The constructor and Assign reach
 * the strings through the table's member pointers, so neither names a caption itself. Captions()
 * hands the same table out read-only, for code that has to match keys to members. The table is a
 * compile-time constant shared by all caption sets; only the strings belong to an object.
 */
#include "components/base/KTV.DataList.Language.h"

#include <array>

namespace {

using L = TKTVDataListLanguage;

// Declaration order; the keys run "1" … "61" in the language file's own
// order, then "s1" … "s16".
constexpr std::array<L::TCaption, L::CaptionCount> CaptionTable{{
    {"EZ", &L::EZ, u"EZ", "1"},
    {"KM", &L::KM, u"KM", "2"},
    {"Color", &L::Color, u"Farbe", "3"},
    {"KW", &L::KW, u"KW", "4"},
    {"Build", &L::Build, u"Aufbau", "5"},
    {"Fuel", &L::Fuel, u"Kraftstoff", "6"},
    {"Gear", &L::Gear, u"Getriebe", "7"},
    {"sPrivate", &L::sPrivate, u"Privat", "8"},
    {"sDealer", &L::sDealer, u"Händler", "9"},
    {"Tel", &L::Tel, u"Tel", "10"},
    {"Klima", &L::Klima, u"Klima", "11"},
    {"Navi", &L::Navi, u"Navi", "12"},
    {"Leather", &L::Leather, u"Leder", "13"},
    {"Xenon", &L::Xenon, u"Xenon", "14"},
    {"ParkAssistance", &L::ParkAssistance, u"EPH", "15"},
    {"Sunroof", &L::Sunroof, u"Schiebedach", "16"},
    {"AluWheels", &L::AluWheels, u"Alufelgen", "17"},
    {"AllWheel", &L::AllWheel, u"Allrad", "18"},
    {"CrashCar", &L::CrashCar, u"Unfallwagen", "19"},
    {"EFH", &L::EFH, u"EFH", "20"},
    {"ESP", &L::ESP, u"ESP", "21"},
    {"ABS", &L::ABS, u"ABS", "22"},
    {"cDeleted", &L::cDeleted, u"", "27"},
    {"cUpdate", &L::cUpdate, u"", "28"},
    {"Manual", &L::Manual, u"Manuel", "29"},
    {"Automatic", &L::Automatic, u"Automatik", "30"},
    {"Power", &L::Power, u"kW", "31"},
    {"Price", &L::Price, u"Preis", "32"},
    {"Offeror", &L::Offeror, u"Anbieter", "33"},
    {"ZIP", &L::ZIP, u"PLZ", "34"},
    {"Radius", &L::Radius, u"Umkreis", "35"},
    {"cTo", &L::cTo, u"", "36"},
    {"VAT", &L::VAT, u"MwSt.", "37"},
    {"VB", &L::VB, u"VB", "38"},
    {"Lang", &L::Lang, u"", nullptr},
    {"Axes", &L::Axes, u"Axen", "39"},
    {"TW", &L::TW, u"", "40"},
    {"Cargo", &L::Cargo, u"", "41"},
    {"CA", &L::CA, u"", "42"},
    {"EBS", &L::EBS, u"EBS", "43"},
    {"Crane", &L::Crane, u"Kran", "44"},
    {"Liftgate", &L::Liftgate, u"", "45"},
    {"Suspension", &L::Suspension, u"", "46"},
    {"DiscBrake", &L::DiscBrake, u"Scheibenbremse", "47"},
    {"SlidingDoor", &L::SlidingDoor, u"", "48"},
    {"Divider", &L::Divider, u"", "49"},
    {"Compressor", &L::Compressor, u"Kompressor", "50"},
    {"AuxiliaryHeating", &L::AuxiliaryHeating, u"Standheizung", "51"},
    {"Hydraulics", &L::Hydraulics, u"", "52"},
    {"Intarder", &L::Intarder, u"", "53"},
    {"Retarder", &L::Retarder, u"", "54"},
    {"FullCasing", &L::FullCasing, u"", "55"},
    {"Tempomat", &L::Tempomat, u"Tempomat", "56"},
    {"ParticleFilter", &L::ParticleFilter, u"Partikelfilter", "57"},
    {"TV", &L::TV, u"TV", "58"},
    {"Catalyzer", &L::Catalyzer, u"", "59"},
    {"Kickstarter", &L::Kickstarter, u"Kickstarter", "60"},
    {"Electrostarter", &L::Electrostarter, u"Elektrostarter", "61"},
    {"Hint1", &L::Hint1, u"", "23"},
    {"Hint2", &L::Hint2, u"", "24"},
    {"Hint3", &L::Hint3, u"", "25"},
    {"Hint4", &L::Hint4, u"", "26"},
    {"s1", &L::s1, u"", "s1"},
    {"s2", &L::s2, u"", "s2"},
    {"s3", &L::s3, u"", "s3"},
    {"s4", &L::s4, u"", "s4"},
    {"s5", &L::s5, u"", "s5"},
    {"s6", &L::s6, u"", "s6"},
    {"s7", &L::s7, u"", "s7"},
    {"s8", &L::s8, u"", "s8"},
    {"s9", &L::s9, u"", "s9"},
    {"s10", &L::s10, u"", "s10"},
    {"s11", &L::s11, u"", "s11"},
    {"s12", &L::s12, u"", "s12"},
    {"s13", &L::s13, u"", "s13"},
    {"s14", &L::s14, u"", "s14"},
    {"s15", &L::s15, u"", "s15"},
    {"s16", &L::s16, u"", "s16"},
}};

}  // namespace

// A new caption needs its member, its table row and a higher CaptionCount together. A surplus row
// does not compile, but a missing one does: the last element is then zero-filled, and this loop
// would go through a null member pointer.
TKTVDataListLanguage::TKTVDataListLanguage() {
  // fromUtf16 gets no length and reads up to the terminating zero, so FormDefault must be a
  // terminated string. The sDealer row sets "Händler"; the Lang row sets an empty text, its null
  // Key playing no part here.
  for (const TCaption& C : CaptionTable) this->*C.Member = QString::fromUtf16(C.FormDefault);
}

// Copies by table row, so a member without a row would be skipped here, although plain = between
// two sets copies it.
void TKTVDataListLanguage::Assign(TPersistent* Source) {
  // The cast also yields null for a null Source, which therefore takes the base class path too.
  if (const auto* From = dynamic_cast<const TKTVDataListLanguage*>(Source)) {
    for (const TCaption& C : CaptionTable) this->*C.Member = From->*C.Member;
    return;
  }
  // Reached only when nothing has been copied, so this set still has its old captions if the base
  // class throws.
  TPersistent::Assign(Source);
}

// The span stays valid for the whole run, as the table has static storage. Match rows by Key, not
// by position: index 22 is cDeleted with key "27". Check Key for null before using it as text.
std::span<const TKTVDataListLanguage::TCaption> TKTVDataListLanguage::Captions() {
  return CaptionTable;
}
