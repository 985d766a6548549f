// The namespace "data" of the detail pages: every variable for every record
// class, the values it formats (price, marketplace, offeror, features), the
// addresses it lets through, the notes, names in any ASCII case, and a
// namespace without an ad.

#include "components/base/KTV.Defines.Data.Helper.Detail.h"

#include "core/KTV.Defines.Data.Helper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <variant>

// Readable values in failure messages (found by argument lookup).
static void PrintTo(const TTemplateValue& V, std::ostream* AOut) {
  *AOut << "kind " << int(V.Kind()) << (V.IsTrustedHtml() ? " trusted " : " ") << V.AsText().toStdString();
}

namespace {

// Wraps the expected texts below, which are compared as whole TTemplateValues rather than as bare
// strings.
TTemplateValue Text(const QString& A) {
  return TTemplateValue::Text(A);
}

// The eight vehicle classes and the sale service, seFlinkmarkt, which several loops below treat as
// the exception. A class missing here would drop out of the per-class tests without any failure.
constexpr TSearchEntryType AllClasses[] = {sePKW,   seTumbril, seTruckSmall, seTruckBig, seTrailer,
                                           seTractor, seCamper,  seBike,       seFlinkmarkt};

// A record of AType whose every text field holds "<field>/<type>"; the
// numbers and flags of the fields stay at their defaults.
std::unique_ptr<TDataEntry> FilledEntry(TSearchEntryType AType) {
  std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
  // Goes through the record's own field table, so a text field added to that table is filled
  // without a change here.
  for (const TDataFieldDesc& D : E->FieldDescs()) {
    // get_if answers null for a member of another type, which is how the numbers and flags are
    // passed over.
    if (const auto* M = std::get_if<QString TDataEntry::*>(&D.Member))
      (*E).*(*M) = QStringLiteral("%1/%2").arg(QString::fromLatin1(D.Name)).arg(int(AType));
  }
  // Set after the loop, so these two texts hold even if the field table lists the same members.
  // The tests of stored texts and of copying expect exactly these forms.
  E->CarLabel = QStringLiteral("label/%1").arg(int(AType));
  E->Description = QStringLiteral("description/%1").arg(int(AType));
  return E;
}

// Reads with index 0. The namespace does not support an index, and a test below shows that another
// index gives the same value.
TTemplateValue Read(TDataEntryNamespace& ANs, const QString& AName) {
  return ANs.GetVariable(0, AName);
}

class DetailNamespace : public TTempHomeTest {};

// Asks a namespace without an ad, so none of these answers may depend on a record.
TEST_F(DetailNamespace, ProviderPropertiesAndTheTwentyEightNames) {
  TDataEntryNamespace Ns;
  EXPECT_EQ(Ns.GetName(), "data");
  EXPECT_FALSE(Ns.IsIndexSupported());
  EXPECT_TRUE(Ns.UseCache());
  // Both start at -1, so the zeros expected below prove that the call wrote them.
  int Min = -1, Max = -1;
  Ns.GetIndexProperties(Min, Max);
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 0);
  // Lists compare in order, so a name that only moved fails here too.
  EXPECT_EQ(TDataEntryNamespace::VariableNames(),
            QStringList({"InfoNote", "InfoSubNote", "InfoText", "InfoNoteP", "InfoSubNoteP", "InfoTextP", "URL",
                         "PicURL", "CarLabel", "Marketplace", "Price", "Description", "ClimateType", "Power",
                         "Kilometer", "ConstructionYear", "Telephone", "Offeror", "UsageState", "Build", "Gear", "CCM",
                         "Fuel", "Color", "Doors", "Features", "TW", "Axes"}));
}

// The text variables that read a field of the record as stored, and the
// classes that have them; every other class reads "", also where its record
// has a field of that name (the trucks' axles and weight, the sale service's
// own texts).
TEST_F(DetailNamespace, StoredTextsPerClass) {
  // Motor is Vehicles without the two trailer classes, seTumbril and seTrailer.
  const std::set<TSearchEntryType> Motor = {sePKW, seTruckSmall, seTruckBig, seTractor, seCamper, seBike};
  const std::set<TSearchEntryType> Vehicles = {sePKW,     seTumbril, seTruckSmall, seTruckBig,
                                               seTrailer, seTractor, seCamper,     seBike};
  const std::set<TSearchEntryType> Trailers = {seTumbril, seTrailer};
  // Variable is the name a template uses, Field the record's member behind it. They differ only
  // for TW, which reads TotalWeight.
  const struct {
    const char* Variable;
    const char* Field;
    std::set<TSearchEntryType> Classes;
  } Rows[] = {
      {"Power", "Power", Motor},
      {"Kilometer", "Kilometer", Motor},
      {"ConstructionYear", "ConstructionYear", Vehicles},
      {"Build", "Build", {sePKW, seTruckSmall, seTruckBig, seTractor}},
      {"Gear", "Gear", Motor},
      {"Fuel", "Fuel", Motor},
      {"Color", "Color", Motor},
      {"TW", "TotalWeight", Trailers},
      {"Axes", "Axes", Trailers},
  };
  for (TSearchEntryType T : AllClasses) {
    // Each filled text names its field and its class, so a variable that reads the wrong field
    // gives a visibly wrong text instead of passing by chance.
    TDataEntryNamespace Ns(FilledEntry(T));
    for (const auto& R : Rows) {
      // A class outside the row's set expects a null QString, which Qt compares as equal to an
      // empty one.
      const QString Expected =
          R.Classes.count(T) ? QStringLiteral("%1/%2").arg(QString::fromLatin1(R.Field)).arg(int(T)) : QString();
      EXPECT_EQ(Read(Ns, R.Variable), Text(Expected)) << R.Variable << " of type " << int(T);
    }
    // Label and description are the base record's, for the sale service too.
    EXPECT_EQ(Read(Ns, "CarLabel"), Text(QStringLiteral("label/%1").arg(int(T))));
    EXPECT_EQ(Read(Ns, "Description"), Text(QStringLiteral("description/%1").arg(int(T))));
  }
  // The trucks and semi-tractors carry axles and a weight, and still read "".
  auto Truck = std::make_unique<TTruckBigDataEntry>();
  // Both fields hold a text, so the empty answers below show that the variables do not read them
  // for this class. They are set before the record moves into the namespace.
  Truck->Axes = "3";
  Truck->TotalWeight = "40000";
  TDataEntryNamespace TruckNs(std::move(Truck));
  EXPECT_EQ(Read(TruckNs, "TW"), Text(""));
  EXPECT_EQ(Read(TruckNs, "Axes"), Text(""));
}

TEST_F(DetailNamespace, DoorsClimateTypeAndCCMByClass) {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->Doors = 5;
  Car->ClimateType = 2;
  Car->CubicCapacity = 1598.5;
  TDataEntryNamespace CarNs(std::move(Car));
  EXPECT_EQ(Read(CarNs, "Doors"), TTemplateValue::Integer(5));
  EXPECT_EQ(Read(CarNs, "ClimateType"), TTemplateValue::Integer(2));
  // A car's engine size is a number value, and only AsText turns it into text with the decimal
  // comma.
  EXPECT_EQ(Read(CarNs, "CCM"), TTemplateValue::Float(1598.5));
  EXPECT_EQ(Read(CarNs, "CCM").AsText(), "1598,5");  // FloatToStr in the pinned German settings

  auto Bike = std::make_unique<TBikeDataEntry>();
  Bike->CA = "998";
  TDataEntryNamespace BikeNs(std::move(Bike));
  // For a bike the same variable gives the stored text, not a number, so a template must be ready
  // for both kinds.
  EXPECT_EQ(Read(BikeNs, "CCM"), Text("998"));

  for (TSearchEntryType T : AllClasses) {
    // The car has values of its own for all three variables and is checked above.
    if (T == sePKW) continue;
    TDataEntryNamespace Ns(FilledEntry(T));
    EXPECT_EQ(Read(Ns, "Doors"), Text("")) << int(T);  // the empty text, not 0
    // The fallbacks differ: without a climate type the answer is the number 0, while missing doors
    // give a text.
    EXPECT_EQ(Read(Ns, "ClimateType"), TTemplateValue::Integer(0)) << int(T);
    // FilledEntry gives the bike a text that CCM reads, so the empty text is expected of the other
    // classes only.
    if (T != seBike) {
      EXPECT_EQ(Read(Ns, "CCM"), Text("")) << int(T);
    }
  }
}

TEST_F(DetailNamespace, UsageStateFromTheCrashFlag) {
  for (TSearchEntryType T : AllClasses) {
    // Two records of each class, alike but for the crash flag, so a difference in the answer can
    // come only from that flag.
    std::unique_ptr<TDataEntry> E = NewDataEntry(T);
    std::unique_ptr<TDataEntry> Crashed = NewDataEntry(T);
    // For the sale service both records stay alike, and both must read as the empty text.
    if (T != seFlinkmarkt) {
      // Every vehicle class has the flag in its field table.
      const TDataFieldDesc* Flag = FindDataField(*Crashed, "IsCrashCar");
      // Has to be an ASSERT, because the next line dereferences Flag.
      ASSERT_NE(Flag, nullptr) << int(T);
      (*Crashed).*std::get<bool TDataEntry::*>(Flag->Member) = true;
    }
    TDataEntryNamespace Plain(std::move(E)), Crash(std::move(Crashed));
    EXPECT_EQ(Read(Plain, "UsageState"), Text(T == seFlinkmarkt ? "" : "Gebrauchtwagen")) << int(T);
    EXPECT_EQ(Read(Crash, "UsageState"), Text(T == seFlinkmarkt ? "" : "Unfallwagen")) << int(T);
  }
}

// A car whose features text is given, recording how it was asked for.
class TFeatureTextCar : public TKFZDataEntry {
public:
  QString Features;
  int Calls = 0;
  // Both start at the opposite of what the test expects (true and false), so a call that never
  // came cannot pass.
  bool All = false, Shrinked = true;
  // Hands back the given text unchanged, so the expected lists show only what the namespace itself
  // does with it.
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override {
    ++Calls;
    All = AAll;
    Shrinked = AShrinked;
    return Features;
  }
};

TEST_F(DetailNamespace, FeaturesAreTheFullEquipmentTextCutAtCommasAndTrimmed) {
  // A comma at the very end adds no entry, but an empty piece between two commas stays: "ABS,,ESP"
  // gives three entries, the middle one empty.
  const struct {
    const char16_t* Text;
    QStringList Expected;
  } Cases[] = {
      {u"ABS, ESP ,Klima,", {"ABS", "ESP", "Klima"}},
      {u"", {}},
      {u"ABS", {"ABS"}},
      {u"ABS,,ESP", {"ABS", "", "ESP"}},
      {u"\tABS\r\n, ESP", {"ABS", "ESP"}},
      // Only characters up to U+0020 are trimmed: a no-break space stays.
      {u"ABS,\u00A0ESP\u00A0", {"ABS", QString::fromUtf16(u"\u00A0ESP\u00A0")}},
  };
  for (const auto& C : Cases) {
    auto Car = std::make_unique<TFeatureTextCar>();
    Car->Features = QString::fromUtf16(C.Text);
    // Taken before the move, since Car is null afterwards. The namespace then owns the record, so
    // Raw may be used only while Ns lives.
    TFeatureTextCar* Raw = Car.get();
    TDataEntryNamespace Ns(std::move(Car));
    EXPECT_EQ(Read(Ns, "Features"), TTemplateValue::List(C.Expected)) << QString::fromUtf16(C.Text).toStdString();
    // One read asks the record once, for the full text (AAll true) in its long form (AShrinked
    // false).
    EXPECT_EQ(Raw->Calls, 1);
    EXPECT_TRUE(Raw->All);
    EXPECT_FALSE(Raw->Shrinked);
  }

  // A real record: its equipment words, not the full features text.
  auto Car = std::make_unique<TKFZDataEntry>();
  // The mileage and the VAT flag are set only to show that they stay out of the list. Of the five
  // values set here, the three equipment flags alone give words.
  Car->Kilometer = "150.000 km";
  Car->IsMwSt = true;
  Car->HasABS = true;
  Car->HasNavigation = true;
  Car->HasEPC = true;
  TDataEntryNamespace CarNs(std::move(Car));
  EXPECT_EQ(Read(CarNs, "Features"), TTemplateValue::List({"ABS", "Navi", "Einparkhilfe"}));

  // Every vehicle class gives a list; the sale service the empty text,
  // although its features text is its description.
  for (TSearchEntryType T : AllClasses) {
    TDataEntryNamespace Ns(FilledEntry(T));
    const TTemplateValue V = Read(Ns, "Features");
    if (T == seFlinkmarkt) {
      EXPECT_EQ(V, Text("")) << int(T);
    } else {
      // Only the kind is checked, because FilledEntry leaves the equipment flags at their
      // defaults.
      EXPECT_EQ(V.Kind(), TTemplateValue::tvList) << int(T);
    }
  }
}

TEST_F(DetailNamespace, PriceIsAWholeNumberGroupedByTheDefaultSettings) {
  // Rounding comes before grouping: 12345.6 becomes 12346 and then "12.346". Ties go to the even
  // neighbour, so 12344.5 goes down and 12345.5 goes up. NaN, infinity and 1e19, which is beyond a
  // signed 64-bit integer, give "0".
  const struct {
    double Costs;
    const char* German;
    const char* English;
  } Cases[] = {
      {0, "0", "0"},
      {12345.4, "12.345", "12,345"},
      {12345.6, "12.346", "12,346"},
      {1234567, "1.234.567", "1,234,567"},
      {999, "999", "999"},
      {1000, "1.000", "1,000"},
      {0.4, "0", "0"},
      {12344.5, "12.344", "12,344"},  // half to even
      {12345.5, "12.346", "12,346"},
      {-1234.6, "-1.235", "-1,235"},
      {std::numeric_limits<double>::quiet_NaN(), "0", "0"},
      {std::numeric_limits<double>::infinity(), "0", "0"},
      {1e19, "0", "0"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FormatDetailPrice(C.Costs), C.German) << C.Costs;
    auto Car = std::make_unique<TKFZDataEntry>();
    Car->Costs = C.Costs;
    // The same cases again through the variable, which must agree with the function.
    TDataEntryNamespace Ns(std::move(Car));
    EXPECT_EQ(Read(Ns, "Price"), Text(C.German)) << C.Costs;
  }
  // FormatDetailPrice takes no settings and follows the default ones, so the switch has to come
  // after the German loop, whose expectations would fail under it.
  SetDefaultFormatSettings(EnglishFormatSettings);
  for (const auto& C : Cases) EXPECT_EQ(FormatDetailPrice(C.Costs), C.English) << C.Costs;
}

TEST_F(DetailNamespace, MarketplaceOfferorAndTelephone) {
  for (TSearchEntryType T : AllClasses) {
    std::unique_ptr<TDataEntry> E = NewDataEntry(T);
    E->Marketplace = mpEbayKleinanzeigen;
    E->Offeror = ofPrivate;
    // Two numbers, of which only the first may show. Its leading 0 gives way to the country code:
    // "0171 1234567" becomes "+49 171 1234567".
    E->Telephone = QStringList({"0171 1234567", "030 999"});
    TDataEntryNamespace Ns(std::move(E));
    // Marketplace and offeror come as the number written as text, not as an integer value or a
    // name.
    EXPECT_EQ(Read(Ns, "Marketplace"), Text("12")) << int(T);
    EXPECT_EQ(Read(Ns, "Offeror"), Text("1")) << int(T);
    // The first number as the card shows it and the telephone dials it.
    EXPECT_EQ(Read(Ns, "Telephone"), Text("+49 171 1234567")) << int(T);
  }
  // A national number of an Austrian marketplace is Austrian.
  auto Austrian = std::make_unique<TKFZDataEntry>();
  Austrian->Marketplace = mpWillhaben;
  // Written in national form like the German number above, so only the marketplace can decide on
  // +43.
  Austrian->Telephone = QStringList({"01 234 5678"});
  TDataEntryNamespace AustrianNs(std::move(Austrian));
  EXPECT_EQ(Read(AustrianNs, "Telephone"), Text("+43 1 234 5678"));
  auto E = std::make_unique<TCamperDataEntry>();
  E->Marketplace = mpFlinkmarkt;
  E->Offeror = ofDealer;
  TDataEntryNamespace Ns(std::move(E));
  EXPECT_EQ(Read(Ns, "Marketplace"), Text("100"));
  EXPECT_EQ(Read(Ns, "Offeror"), Text("2"));
  // This record was given no telephone number, and reading the first one must still give the empty
  // text.
  EXPECT_EQ(Read(Ns, "Telephone"), Text(""));
}

TEST_F(DetailNamespace, OnlyWebAddressesPassAsURLAndPicURL) {
  const struct {
    const char* Stored;
    const char* Expected;
  } Cases[] = {
      {"https://www.example.de/inserat/1", "https://www.example.de/inserat/1"},
      {"http://www.example.de/a?b=1&c=2", "http://www.example.de/a?b=1&c=2"},
      {"HTTPS://WWW.EXAMPLE.DE/", "HTTPS://WWW.EXAMPLE.DE/"},
      {"javascript:alert(1)", ""},
      {"JavaScript:alert(1)", ""},
      {"data:text/html,<script>alert(1)</script>", ""},
      {" https://www.example.de/", ""},
      {"ftp://www.example.de/", ""},
      {"//www.example.de/", ""},
      {"", ""},
  };
  for (const auto& C : Cases) {
    auto E = std::make_unique<TTrailerDataEntry>();
    E->Marketplace = mpEbay;
    // The page address goes in through its setter and the picture address straight into its field,
    // yet both must pass the same check when read.
    E->SetURL(C.Stored);
    E->PicURL = C.Stored;
    TDataEntryNamespace Ns(std::move(E));
    EXPECT_EQ(Read(Ns, "URL"), Text(C.Expected)) << C.Stored;
    EXPECT_EQ(Read(Ns, "PicURL"), Text(C.Expected)) << C.Stored;
  }
  // URL reads the normalising getter.
  auto E = std::make_unique<TKFZDataEntry>();
  E->Marketplace = mpAutoScout24;
  // The "=" at the end is what the getter takes off: "id=123=" reads as "id=123".
  E->SetURL("https://www.example.de/angebote/x?id=123=");
  TDataEntryNamespace Ns(std::move(E));
  EXPECT_EQ(Read(Ns, "URL"), Text("https://www.example.de/angebote/x?id=123"));
}

TEST_F(DetailNamespace, TheSixNotesAreTrustedHtmlForEveryClass) {
  // The names ending in P repeat the note and the text of their partners. Only the sub note
  // differs: "noch nicht" against "u.U. nicht mehr".
  const struct {
    const char* Name;
    const char16_t* Html;
  } Notes[] = {
      {"InfoNote", u"Hinweis: Gecachte Ansicht"},
      {"InfoSubNote", u"Inseratsseite aktuell <u><b>noch nicht</b></u> verfügbar."},
      {"InfoText", u"Klicken Sie hier, um zur Anbieter Inseratsseite zu gelangen."},
      {"InfoNoteP", u"Hinweis: Gecachte Ansicht"},
      {"InfoSubNoteP", u"Inseratsseite u.U. <u><b>nicht mehr</b></u> verfügbar."},
      {"InfoTextP", u"Klicken Sie hier, um zur Anbieter Inseratsseite zu gelangen."},
  };
  for (TSearchEntryType T : AllClasses) {
    TDataEntryNamespace Ns(FilledEntry(T));
    for (const auto& N : Notes)
      EXPECT_EQ(Read(Ns, N.Name), TTemplateValue::TrustedHtml(QString::fromUtf16(N.Html))) << N.Name << int(T);
  }
  // Nothing else is trusted.
  TDataEntryNamespace Ns(FilledEntry(sePKW));
  // The six notes are the only names that begin with "Info", so this passes over exactly them.
  for (const QString& Name : TDataEntryNamespace::VariableNames())
    if (!Name.startsWith("Info")) {
      EXPECT_FALSE(Read(Ns, Name).IsTrustedHtml()) << Name.toStdString();
    }
}

TEST_F(DetailNamespace, NamesInAnyAsciiCaseUnknownNamesNullAndNoAdEmpty) {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->CarLabel = "BMW 320d";
  Car->Kilometer = "150.000";
  TDataEntryNamespace Ns(std::move(Car));
  for (const char* Name : {"CarLabel", "carlabel", "CARLABEL", "cArLaBeL"})
    EXPECT_EQ(Read(Ns, Name), Text("BMW 320d")) << Name;
  // With an ad in place, an unknown or empty name gives the default value. Without an ad the
  // answer is an empty text, as the end of this test shows.
  EXPECT_EQ(Read(Ns, "Foo"), TTemplateValue());
  EXPECT_EQ(Read(Ns, ""), TTemplateValue());
  // Only ASCII letters fold: the Kelvin sign (which Unicode lowers to "k")
  // is another name.
  EXPECT_EQ(Read(Ns, "KILOMETER"), Text("150.000"));
  EXPECT_EQ(Read(Ns, QString::fromUtf16(u"\u212Ailometer")), TTemplateValue());
  // The index has no effect.
  EXPECT_EQ(Ns.GetVariable(7, "carlabel"), Text("BMW 320d"));

  TDataEntryNamespace Empty;
  EXPECT_EQ(Empty.Entry(), nullptr);
  // Without an ad the name no longer matters: the fixed note, the list, the number and the unknown
  // "Foo" all give the empty text.
  for (const char* Name : {"CarLabel", "Foo", "InfoNote", "Features", "ClimateType"})
    EXPECT_EQ(Read(Empty, Name), Text("")) << Name;
}

TEST_F(DetailNamespace, TemplateFileNamesByClassParkingAndAppearance) {
  // The name is put together from three parts: "1" for the two trailer classes and "0" for the
  // others, "p" when parked, "_dark" for the dark look. A parked trailer in the dark look gives
  // "1p_dark.html".
  const struct {
    TSearchEntryType Type;
    bool Parked, Dark;
    const char* Name;
  } Cases[] = {
      {seTrailer, true, true, "1p_dark.html"}, {seCamper, false, false, "0.html"},
      {seFlinkmarkt, false, true, "0_dark.html"}, {seTumbril, true, false, "1p.html"},
      {seTumbril, false, false, "1.html"},      {seTrailer, false, true, "1_dark.html"},
      {sePKW, true, false, "0p.html"},          {seTruckBig, true, true, "0p_dark.html"},
      {seTractor, false, false, "0.html"},      {seTruckSmall, false, false, "0.html"},
      {seBike, false, false, "0.html"},
  };
  for (const auto& C : Cases) {
    std::unique_ptr<TDataEntry> E = NewDataEntry(C.Type);
    EXPECT_EQ(DetailTemplateFileName(*E, C.Parked, C.Dark), C.Name) << int(C.Type);
  }
}

TEST_F(DetailNamespace, CopyDataEntryMakesAnIndependentRecordOfTheSameClass) {
  for (TSearchEntryType T : AllClasses) {
    std::unique_ptr<TDataEntry> Source = FilledEntry(T);
    std::unique_ptr<TDataEntry> Copy = CopyDataEntry(*Source);
    // If both were the same object, the comparisons below would prove nothing, so the test stops
    // here.
    ASSERT_NE(Copy.get(), Source.get());
    EXPECT_EQ(Copy->ClassName(), Source->ClassName());
    EXPECT_EQ(Copy->CarLabel, Source->CarLabel);
    for (const TDataFieldDesc& D : Source->FieldDescs())
      EXPECT_EQ(DataFieldText(*Copy, D), DataFieldText(*Source, D)) << D.Name;
    // Changes the source after copying. A copy that shared the record would now read "changed"
    // instead of its own label.
    Source->CarLabel = "changed";
    EXPECT_EQ(Copy->CarLabel, QStringLiteral("label/%1").arg(int(T)));
  }
}

}  // namespace
