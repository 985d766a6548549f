// TIConvertHandling: data-server ids to German labels.

#include "engine/KTV.Data.Convert.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
// ConvertBodyType takes a flag, so it appears here twice, once for each value; that way a case
// needs nothing but an operation and an id.
enum class TConv { Fuel, Color, BodyMobile, BodyOther, TruckSmall, TruckBig, Tractor, Gear, Cab };

QString Convert(const TIConvertHandling& C, TConv AOp, const QString& V) {
  switch (AOp) {
    case TConv::Fuel: return C.ConvertFuel(V);
    case TConv::Color: return C.ConvertBodyColor(V);
    case TConv::BodyMobile: return C.ConvertBodyType(V, true);
    case TConv::BodyOther: return C.ConvertBodyType(V, false);
    case TConv::TruckSmall: return C.ConvertBodyTypeTruckSmall(V);
    case TConv::TruckBig: return C.ConvertBodyTypeTruckBig(V);
    case TConv::Tractor: return C.ConvertBodyTypeTractor(V);
    case TConv::Gear: return C.ConvertGearingType(V);
    case TConv::Cab: return C.ConvertDrivingCab(V);
  }
  // Reached only by a value outside the enumeration. No case expects "?", so it would show as a
  // failure.
  return QStringLiteral("?");
}
}  // namespace

TEST(LabelConvert, IdsToLabels) {
  // Many cases sit on the edges of a table: color "13" is still known, while "14" gives an empty
  // text. Fuel, color and body type answer an unknown id with an empty text and "0" with "-". Gear
  // and cab differ: an empty id gives "-" there. Fuel " 1" shows that ids are not trimmed.
  const struct {
    TConv Op;
    const char16_t* Id;
    const char16_t* Expected;
  } Cases[] = {
      {TConv::Fuel, u"1", u"Benzin"},
      {TConv::Fuel, u"0", u"-"},
      {TConv::Fuel, u"9", u""},
      {TConv::Fuel, u"", u""},
      {TConv::Fuel, u"4", u"Ethanol"},
      {TConv::Fuel, u"8", u"Andere"},
      {TConv::Fuel, u" 1", u""},
      {TConv::Color, u"12", u"Weiß"},
      {TConv::Color, u"7", u"Grün"},
      {TConv::Color, u"13", u"Orange"},
      {TConv::Color, u"14", u""},
      {TConv::Color, u"0", u"-"},
      {TConv::BodyMobile, u"7", u"Van/Kleinbus"},
      {TConv::BodyOther, u"7", u"Van/Kleinbus"},
      {TConv::BodyMobile, u"3", u"Sportwagen/Coupé"},
      {TConv::BodyOther, u"1", u"2/3 Türer"},
      {TConv::BodyOther, u"9", u""},
      {TConv::BodyOther, u"0", u"-"},
      {TConv::TruckSmall, u"4", u"Andere Transporter/Lkw bis 7,5t"},
      {TConv::TruckSmall, u"31", u"Wechselfahrgestell"},
      {TConv::TruckSmall, u"32", u""},
      {TConv::TruckBig, u"4", u"Andere Lkw über 7,5t"},
      {TConv::TruckBig, u"29", u"Wechselfahrgestell"},
      {TConv::TruckBig, u"30", u""},
      {TConv::Tractor, u"1", u"Andere Sattelzugmaschinen"},
      {TConv::Tractor, u"5", u"Volumen-SZM"},
      {TConv::Tractor, u"6", u""},
      {TConv::Tractor, u"0", u"-"},
      {TConv::Gear, u"0", u"-"},
      {TConv::Gear, u"3", u"-"},
      {TConv::Gear, u"", u"-"},
      {TConv::Gear, u"1", u"Automatik"},
      {TConv::Gear, u"2", u"Schaltgetriebe"},
      {TConv::Cab, u"1", u"Fernverkehr"},
      {TConv::Cab, u"2", u"Nahverkehr"},
      {TConv::Cab, u"0", u"-"},
      {TConv::Cab, u"", u"-"},
  };
  TIConvertHandling C;
  // The operation is printed as its number in the enumeration, counted from 0, so "op 7" is Gear.
  // The marks around the id make an empty or blank one visible.
  for (const auto& K : Cases)
    EXPECT_EQ(Convert(C, K.Op, QString::fromUtf16(K.Id)), QString::fromUtf16(K.Expected))
        << "op " << int(K.Op) << " id «" << QString::fromUtf16(K.Id).toStdString() << "»";
}

TEST(LabelConvert, TableOrderIsTheGivenOrder) {
  TIConvertHandling C;
  const auto& Fuels = C.Table(TConvertTable::Fuels).Rows();
  // Nine rows are the ids "1" to "8" and the "0" row, which stands last and not first. The check
  // has to stop the test, because front() and back() need a row to exist.
  ASSERT_EQ(Fuels.size(), 9u);
  EXPECT_EQ(Fuels.front().first, u"1");
  EXPECT_EQ(Fuels.back().first, u"0");
  const auto& Small = C.Table(TConvertTable::BodyTypeTruckSmall).Rows();
  // Row 0 must hold "1", row 1 "2" and so on; the last row is left out of the numbering. Writing I
  // + 1 < size() instead of size() - 1 avoids an unsigned wrap if the table is empty.
  for (size_t I = 0; I + 1 < Small.size(); ++I) EXPECT_EQ(Small[I].first, QString::number(I + 1));
}
