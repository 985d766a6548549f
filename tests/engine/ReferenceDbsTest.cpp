// The reference databases that the build writes into the resources folder
// (found through VARNOK_RESOURCES, which the test run points at the build
// tree's copy), checked against the built-in label tables.

#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace {

// Holds both sides of each comparison: Data and Conv are read-only connections to the stored
// databases, Labels gives the tables built into the program. A test reads rows from the first two
// and looks them up in the third.
class ReferenceDbs : public ::testing::Test {
protected:
  // The existence checks are fatal, so with a file missing the connections stay null and the test
  // body does not run; the message names the folder that was searched.
  void SetUp() override {
    const QString Dir = GetResourcesDirPath();
    ASSERT_TRUE(QFileInfo::exists(Dir + QStringLiteral("ktvdata.db"))) << Dir.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Dir + QStringLiteral("ktvc.db"))) << Dir.toStdString();
    Data = std::make_unique<TLiteDB>(Dir + QStringLiteral("ktvdata.db"), QStringLiteral("ReadOnly"));
    Conv = std::make_unique<TLiteDB>(Dir + QStringLiteral("ktvc.db"), QStringLiteral("ReadOnly"));
  }

  // A failed query is recorded as a test failure with its SQL and the database's error, but the
  // test goes on with whatever the list then holds.
  QStringList Column(TLiteDB& ADB, const QString& ASql) {
    QStringList R;
    EXPECT_TRUE(ADB.GetResultsAsStrings(ASql, R)) << ASql.toStdString() << ": " << ADB.LastError().toStdString();
    return R;
  }
  // Sorting by ID gives the stored order, which callers rely on when they expect "Alle" or
  // "beliebig" first. The table name is pasted into the SQL, so pass plain table names.
  QStringList Names(const QString& ATable) {
    return Column(*Data, QStringLiteral("SELECT name FROM ") + ATable + QStringLiteral(" ORDER BY ID;"));
  }
  // Takes the left-hand side of each row and keeps the order of Rows(), so the result can be
  // compared position by position with what Names returns.
  static QStringList Keys(const TLabelDictionary& D) {
    QStringList R;
    for (const auto& Row : D.Rows()) R << Row.first;
    return R;
  }

  std::unique_ptr<TLiteDB> Data, Conv;
  TISearchesHandling Labels;
};

}  // namespace

TEST_F(ReferenceDbs, BothFilesAreUtf16) {
  // SQLite fixes a database's encoding when it is created, so this checks how the files were made,
  // not how they are opened here.
  EXPECT_EQ(Column(*Data, QStringLiteral("PRAGMA encoding;")), QStringList{QStringLiteral("UTF-16le")});
  EXPECT_EQ(Column(*Conv, QStringLiteral("PRAGMA encoding;")), QStringList{QStringLiteral("UTF-16le")});
}

TEST_F(ReferenceDbs, ConversionFileHasTheTenTables) {
  // The query has no ORDER BY, so both lists are sorted before they are compared. The match is
  // exact: an extra table fails it too, including the sqlite_sequence table that SQLite adds for
  // AUTOINCREMENT columns.
  QStringList Tables = Column(*Conv, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"));
  Tables.sort();
  QStringList Expected = TConvertHandling::TableNames();
  Expected.sort();
  EXPECT_EQ(Tables, Expected);
  for (const QString& T : TConvertHandling::TableNames()) {
    TResultSet R;
    // Naming both columns makes the query itself fail for a table that lacks either one; the
    // assertion then stops the test with that table's name.
    ASSERT_TRUE(Conv->GetResult(QStringLiteral("SELECT name, value FROM ") + T + QStringLiteral(";"), R)) << T.toStdString();
    EXPECT_EQ(R.FieldCount(), 2);
  }
}

TEST_F(ReferenceDbs, CarModelsAreKeysOfTheBuiltInTable) {
  const TLabelDictionary& Models = Labels.Table(TLabelTable::ModelsPKW);
  TResultSet R;
  ASSERT_TRUE(Data->GetResult(QStringLiteral("SELECT manufacturer, name, value, custval1 FROM pkw_models;"), R));
  // An exact count, which works out at 2045 rows. Adding or dropping a model in the stored table
  // means changing this line as well.
  EXPECT_EQ(R.RowCount(), 2051 - 1 - 2 - 3);
  QSet<QString> Makes;
  for (R.First(); !R.Eof(); R.Next()) {
    // The built-in table joins make and model with an underscore: manufacturer "Kia" and name
    // "Rio" would be looked up as "Kia_Rio". The value column has to repeat the name.
    const QString Key = R.FieldAsString(0) + u'_' + R.FieldAsString(1);
    EXPECT_TRUE(Models.ContainsKey(Key)) << Key.toStdString();
    EXPECT_EQ(R.FieldAsString(2), R.FieldAsString(1));
    // Null is tested apart from the text, so custval1 must really be stored and must read as "0".
    EXPECT_FALSE(R.FieldIsNull(3));
    EXPECT_EQ(R.FieldAsString(3), u"0");
    Makes.insert(R.FieldAsString(0));
  }
  const QStringList Listed = Names(QStringLiteral("pkw_manufacturers"));
  ASSERT_FALSE(Listed.isEmpty());
  EXPECT_EQ(Listed.first(), u"Alle");
  // The iterator skips the leading "Alle", which is no make. Equality of the sets works both ways:
  // each listed make has at least one model, and no model belongs to a make missing from the list.
  EXPECT_EQ(QSet<QString>(Listed.begin() + 1, Listed.end()), Makes);
  // These spellings may appear neither in the list of makes nor as the manufacturer of a model.
  for (const char16_t* Dead : {u"v", u"Szuzuki", u"Infinity"}) {
    EXPECT_FALSE(Listed.contains(QString::fromUtf16(Dead))) << QString::fromUtf16(Dead).toStdString();
    EXPECT_FALSE(Makes.contains(QString::fromUtf16(Dead)));
  }
  // Both spellings of Rolls-Royce must stay. As the list was just matched against the makes of the
  // models, a name found here has models too.
  for (const char16_t* Kept : {u"DS", u"Rolls-Royce", u"Rolls Royce", u"Infiniti", u"Suzuki"})
    EXPECT_TRUE(Listed.contains(QString::fromUtf16(Kept))) << QString::fromUtf16(Kept).toStdString();
}

TEST_F(ReferenceDbs, MaskLabelsAreKeysOfTheBuiltInTables) {
  const struct {
    const char* Table;
    TLabelTable BuiltIn;
  } Cases[] = {
      {"color", TLabelTable::Colors},
      {"fuel", TLabelTable::Fuels},
      {"countries", TLabelTable::Countries},
      {"climatisationtypes", TLabelTable::CTypes},
      {"pkw_extras_build", TLabelTable::BuildsPKW},
      {"tumbril_extras_categories", TLabelTable::BuildsTumbril},
      {"trucksmall_extras_categories", TLabelTable::BuildsTruckSmall},
      {"truckbig_extras_categories", TLabelTable::BuildsTruckBig},
      {"trailer_extras_categories", TLabelTable::BuildsTrailer},
      {"tractor_extras_categories", TLabelTable::BuildsTractor},
      {"camper_extras_categories", TLabelTable::BuildsCamper},
      {"bike_extras_categories", TLabelTable::BuildsBike},
  };
  // The two lists are compared in order as well as content, so a label added in the middle of a
  // built-in table needs the same place by ID in the stored one.
  for (const auto& C : Cases) {
    const TLabelDictionary& D = Labels.Table(C.BuiltIn);
    const QStringList Stored = Names(QString::fromLatin1(C.Table));
    EXPECT_EQ(Stored, Keys(D)) << C.Table;
    TResultSet R;
    // This second query can do without an ORDER BY, because each row is checked through its own
    // name: the stored value must equal what the dictionary gives for that key.
    ASSERT_TRUE(Data->GetResult(QStringLiteral("SELECT name, value FROM ") + QString::fromLatin1(C.Table), R));
    for (R.First(); !R.Eof(); R.Next())
      EXPECT_EQ(R.FieldAsString(1), D.Value(R.FieldAsString(0))) << C.Table;
  }
}

// Goes through the program's own database lookup, TDBSearchesHandling, instead of the fixture's
// connections.
TEST_F(ReferenceDbs, EveryTypeHasMakesBeginningWithAlle) {
  TDBSearchesHandling H;
  for (TSearchEntryType T : SearchableEntryTypes) {
    QStringList ById, ByName;
    // The last argument switches from ID order to name order. "Alle" has to lead in both, even
    // though a name such as "Abarth" would sort ahead of it.
    H.ReadCarlabels(ById, T, false);
    H.ReadCarlabels(ByName, T, true);
    // Fatal, because the checks below read the first two entries; the minimum is "Alle" and two
    // makes.
    ASSERT_GE(ById.size(), 3) << int(T);
    EXPECT_EQ(ById.first(), u"Alle") << int(T);
    EXPECT_EQ(ByName.first(), u"Alle") << int(T);
    EXPECT_EQ(ById.count(QStringLiteral("Alle")), 1) << int(T);
    // "Alle" stands for no restriction and so gives an empty id, while a real make's id is its own
    // label.
    EXPECT_EQ(H.CarlabelToID(QStringLiteral("Alle"), T), QString()) << int(T);
    EXPECT_EQ(H.CarlabelToID(ById[1], T), ById[1]) << int(T);
  }
  QStringList Models;
  H.ReadModelsFromLabel(QStringLiteral("Kia"), Models, sePKW, false, true);
  // The 37 entries include "Alle". The name checked last contains an acute accent (U+00B4), not an
  // apostrophe, and an underscore of its own.
  ASSERT_EQ(Models.size(), 37);
  EXPECT_EQ(Models.first(), u"Alle");
  EXPECT_TRUE(Models.contains(QStringLiteral("pro_cee\u00B4d")));
}

TEST_F(ReferenceDbs, StepLabelsReadAsTheFiltersReadThem) {
  // Digits only: "5000" passes, while "5.000" or "5000 km" would not. Apart from "beliebig", the
  // steps of these three tables must be bare numbers.
  static const QRegularExpression WholeNumber(QStringLiteral("^[0-9]+$"));
  for (const char* T : {"price", "kilometer", "cubic_capacity"}) {
    const QStringList L = Names(QString::fromLatin1(T));
    EXPECT_GE(L.size(), 5) << T;
    EXPECT_EQ(L.first(), u"beliebig") << T;
    for (const QString& S : L) EXPECT_TRUE(S == u"beliebig" || WholeNumber.match(S).hasMatch()) << T << " " << S.toStdString();
  }

  const QStringList Power = Names(QStringLiteral("power"));
  ASSERT_GE(Power.size(), 5);
  // Captures the figure in the closing bracket: a label ending in "(101 PS)" yields "101".
  static const QRegularExpression PS(QStringLiteral("\\((\\d+) PS\\)$"));
  for (const QString& S : Power) {
    if (S == u"beliebig") continue;
    // The id of a power step is its kW figure, so it can be converted back: GetPSFromKW of that
    // number must give the very PS text captured from the label. A step whose kW and PS do not
    // agree under the program's rounding fails here.
    const QString KW = Labels.PowerFromToID(S, sePKW);
    EXPECT_NE(KW, u"0") << S.toStdString();
    const auto M = PS.match(S);
    // Fatal, since captured(1) has a meaning only after a match.
    ASSERT_TRUE(M.hasMatch()) << S.toStdString();
    EXPECT_EQ(M.captured(1), KTV::Text::GetPSFromKW(KW.toInt())) << S.toStdString();
  }

  const QStringList Radius = Names(QStringLiteral("radius"));
  ASSERT_GE(Radius.size(), 3);
  // Entry 0 is the masks' "any" radius, which has no id; every other row is a distance.
  EXPECT_EQ(Radius.first(), u"beliebig");
  for (const QString& S : Radius) {
    if (S == u"beliebig") continue;
    EXPECT_TRUE(S.endsWith(u" km")) << S.toStdString();
    // A distance row must turn into a usable id, so both an empty text and "0" count as failure.
    const QString Id = Labels.ZipRadiusToID(S, sePKW);
    EXPECT_FALSE(Id.isEmpty() || Id == u"0") << S.toStdString();
  }

  const QStringList Weights = Names(QStringLiteral("totalweight"));
  ASSERT_GE(Weights.size(), 3);
  TDBSearchesHandling H;
  for (const QString& S : Weights) {
    if (S == u"beliebig") continue;
    // Checked before the comparison below, which would also hold if both lookups answered "0".
    // Together they demand a real id on which the database and the built-in table agree.
    EXPECT_NE(Labels.TWToId(S, seTumbril), u"0") << S.toStdString();
    EXPECT_EQ(H.TWFromToID(S, seTumbril), Labels.TWToId(S, seTumbril)) << S.toStdString();
  }

  for (const QString& S : Names(QStringLiteral("emissionclass"))) {
    if (S == u"beliebig") continue;
    // The blank after "Euro" is part of the label. The conversion rows for emissionclass are
    // checked against this same column, so "Euro6" in a mask would upset that test too.
    EXPECT_TRUE(S.startsWith(u"Euro ")) << S.toStdString();
    EXPECT_FALSE(Labels.EmissionClassToID(S, seTruckBig).isEmpty()) << S.toStdString();
    EXPECT_EQ(H.EmissionClassToID(S, seTruckBig), Labels.EmissionClassToID(S, seTruckBig));
  }

  const QStringList Axes = Names(QStringLiteral("axes"));
  // Five entries are required, but only the first four are compared by text; the wording of the
  // last is left open.
  ASSERT_EQ(Axes.size(), 5);
  EXPECT_EQ(Axes.mid(0, 4), (QStringList{u"beliebig"_qs, u"1"_qs, u"2"_qs, u"3"_qs}));

  const QStringList Gears = Names(QStringLiteral("gear"));
  EXPECT_EQ(Gears, (QStringList{u"beliebig"_qs, u"Automatik"_qs, u"Schaltgetriebe"_qs}));
  // The database lookup and the built-in table must give the same id for each gear label.
  EXPECT_EQ(H.GearToID(QStringLiteral("Automatik"), sePKW), Labels.GearToID(QStringLiteral("Automatik"), sePKW));
  EXPECT_EQ(H.GearToID(QStringLiteral("Schaltgetriebe"), sePKW), Labels.GearToID(QStringLiteral("Schaltgetriebe"), sePKW));

  EXPECT_EQ(Names(QStringLiteral("offeror")).size(), 3);
  EXPECT_EQ(Names(QStringLiteral("crashcars")).size(), 3);
}

// The rows of ktvc.db turn a marketplace's wording into a label that the
// program itself uses for that kind of value.
TEST_F(ReferenceDbs, ConversionRowsGiveTheProgramsLabels) {
  TIConvertHandling Ids;
  // Collects the texts a stored conversion may produce: the results of the built-in conversion
  // table plus, when a second dictionary is given, the label keys of the search masks. A value is
  // allowed if it occurs in either.
  auto LabelSet = [](const TLabelDictionary& AValuesOf, const TLabelDictionary* AKeysOf) {
    QSet<QString> R;
    for (const auto& Row : AValuesOf.Rows()) R.insert(Row.second);
    if (AKeysOf)
      for (const auto& Row : AKeysOf->Rows()) R.insert(Row.first);
    return R;
  };
  auto FromMasks = [this](const char* ATable) {
    const QStringList L = Names(QString::fromLatin1(ATable));
    return QSet<QString>(L.begin(), L.end());
  };
  // One entry per conversion table, keyed by its name. The empty set for usagestate means that
  // this table may hold no rows at all: any row would have a value outside the set.
  const std::map<QString, QSet<QString>> Allowed = {
      {u"fuel"_qs, LabelSet(Ids.Table(TConvertTable::Fuels), &this->Labels.Table(TLabelTable::Fuels))},
      {u"bodycolor"_qs, LabelSet(Ids.Table(TConvertTable::Colors), &this->Labels.Table(TLabelTable::Colors))},
      {u"bodytype"_qs, LabelSet(Ids.Table(TConvertTable::BodyTypePKW), &this->Labels.Table(TLabelTable::BuildsPKW))},
      {u"build_trucksmall"_qs,
       LabelSet(Ids.Table(TConvertTable::BodyTypeTruckSmall), &this->Labels.Table(TLabelTable::BuildsTruckSmall))},
      {u"build_truckbig"_qs,
       LabelSet(Ids.Table(TConvertTable::BodyTypeTruckBig), &this->Labels.Table(TLabelTable::BuildsTruckBig))},
      {u"build_tractor"_qs,
       LabelSet(Ids.Table(TConvertTable::BodyTypeTractor), &this->Labels.Table(TLabelTable::BuildsTractor))},
      {u"gearingtype"_qs, FromMasks("gear") + QSet<QString>{Ids.ConvertGearingType(u"1"_qs), Ids.ConvertGearingType(u"2"_qs)}},
      {u"drivingcab"_qs, {Ids.ConvertDrivingCab(u"1"_qs), Ids.ConvertDrivingCab(u"2"_qs)}},
      {u"emissionclass"_qs, FromMasks("emissionclass")},
      {u"usagestate"_qs, {}},
  };
  qint64 Total = 0;
  for (const QString& T : TConvertHandling::TableNames()) {
    SCOPED_TRACE(T.toStdString());
    // Fatal, so that the at() below cannot throw. A table added to TableNames() needs an entry in
    // the map first.
    ASSERT_EQ(Allowed.count(T), 1u);
    QSet<QString> Usable = Allowed.at(T);
    // Mask lists begin with a placeholder such as "beliebig", which is a valid choice in a mask
    // but not a valid result of a conversion. It is taken out of a copy, as the map is constant.
    for (const char16_t* Placeholder : {u"-", u"beliebig", u"Beliebig"}) Usable.remove(QString::fromUtf16(Placeholder));
    TResultSet R;
    ASSERT_TRUE(Conv->GetResult(QStringLiteral("SELECT name, value FROM ") + T + QStringLiteral(";"), R));
    // Hides the fixture's Names method inside this loop. The set compares exactly, so "Petrol" and
    // "petrol" count as two names, just as they do in the lookup.
    QSet<QString> Names;
    for (R.First(); !R.Eof(); R.Next()) {
      EXPECT_TRUE(Usable.contains(R.FieldAsString(1))) << R.FieldAsString(0).toStdString() << " -> "
                                                       << R.FieldAsString(1).toStdString();
      EXPECT_FALSE(Names.contains(R.FieldAsString(0))) << "twice: " << R.FieldAsString(0).toStdString();
      Names.insert(R.FieldAsString(0));
    }
    Total += R.RowCount();
  }
  // A floor for all ten tables together; it catches files whose tables exist but were hardly
  // filled, which the row checks above would pass.
  EXPECT_GE(Total, 150);
}

TEST_F(ReferenceDbs, ConversionLookupsOfTheShippedRows) {
  // Built without the fixture's Conv, so it has to find and open the conversion file by itself;
  // without a connection the table below would prove nothing.
  TConvertHandling C;
  ASSERT_TRUE(C.IsConnected());
  using TOp = QString (*)(TConvertHandling&, const QString&);
  // A lambda without captures converts to a plain function pointer, which lets each row of the
  // table below name the conversion it goes through.
  const TOp Fuel = [](TConvertHandling& H, const QString& S) { return H.ConvertFuel(S); };
  const TOp Gear = [](TConvertHandling& H, const QString& S) { return H.ConvertGearingType(S); };
  const TOp Emission = [](TConvertHandling& H, const QString& S) { return H.ConvertEmissionClass(S); };
  const TOp Color = [](TConvertHandling& H, const QString& S) { return H.ConvertBodyColor(S); };
  const TOp Usage = [](TConvertHandling& H, const QString& S) { return H.ConvertUsageState(S); };
  // Texts without a matching row must come back unchanged. "Unfall" is such a text, as the
  // usagestate table is held empty by the test above, and so are "Euro 7" and the empty colour.
  const struct {
    TOp Op;
    const char16_t* In;
    const char16_t* Out;
  } Cases[] = {
      {Fuel, u"Petrol", u"Benzin"},
      {Fuel, u"Super", u"Benzin"},
      {Fuel, u"Benzin", u"Benzin"},
      {Fuel, u"LPG", u"Gas"},
      {Fuel, u"CNG", u"Gas"},
      {Fuel, u"Autogas", u"Gas"},
      {Fuel, u"Kerosin", u"Kerosin"},  // not in the table: unchanged
      {Fuel, u"pEtRoL", u"pEtRoL"},    // exact, case-sensitive
      {Gear, u"Manual", u"Schaltgetriebe"},
      {Gear, u"Schaltgetriebe manuell", u"Schaltgetriebe"},
      {Gear, u"Automatic", u"Automatik"},
      {Emission, u"Euro6", u"Euro 6"},
      {Emission, u"EURO 6", u"Euro 6"},
      {Emission, u"Euro 6d-TEMP", u"Euro 6"},
      {Emission, u"Euro 7", u"Euro 7"},
      {Color, u"White", u"Weiß"},
      {Color, u"", u""},
      {Usage, u"Unfall", u"Unfall"},
  };
  for (const auto& K : Cases)
    EXPECT_EQ(K.Op(C, QString::fromUtf16(K.In)), QString::fromUtf16(K.Out)) << QString::fromUtf16(K.In).toStdString();
}
