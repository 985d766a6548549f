/*
 * Produces random ads and searches for filter tests, repeatable for a given seed, options and
 * sequence of calls. Item builds one ad as JSON, Reply and ReplyBody wrap several into a server
 * reply, and Search builds a search entry that draws on the same tables and word lists, so that
 * some ads can match. All of them advance the one generator FRandom. An added, removed or
 * reordered draw therefore changes everything generated after it.
 */
#include "SyntheticStream.h"

#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.Helper.h"

#include <stdexcept>

using enum TFilterCheckKind;

namespace {

struct TMakeModel {
  QString Make;
  QString Label;  // model label of the search
  QString Value;  // value of the built-in table
};

// The keys of the built-in car table, split into plain and pattern values.
struct TCarModels {
  // Values without "REGEXP", which Item can write into an ad's label as they are.
  std::vector<TMakeModel> Plain;
  // Values containing "REGEXP". They are search expressions, so Item uses the Label of these rows
  // instead.
  std::vector<TMakeModel> Pattern;
  std::vector<QString> Makes;
};

// The table is read once, on the first call. Later calls return the same object, so references to
// its rows stay valid until the program ends.
const TCarModels& CarModels() {
  static const TCarModels M = [] {
    TCarModels R;
    const TISearchesHandling Hnd;
    for (const auto& [Key, Value] : Hnd.Table(TLabelTable::ModelsPKW).Rows()) {
      // Only the first underscore separates: a key "VW_Golf_Plus" gives the make "VW" and the
      // label "Golf_Plus". Keys without an underscore, or starting with one, are skipped.
      const qsizetype Sep = Key.indexOf(QLatin1Char('_'));
      if (Sep <= 0) continue;
      TMakeModel MM{Key.left(Sep), Key.mid(Sep + 1), Value};
      if (!R.Makes.empty() && R.Makes.back() != MM.Make) R.Makes.push_back(MM.Make);
      if (R.Makes.empty()) R.Makes.push_back(MM.Make);
      if (Value.contains(QLatin1String("REGEXP")))
        R.Pattern.push_back(MM);
      else
        R.Plain.push_back(MM);
    }
    return R;
  }();
  return M;
}

std::vector<QString> Keys(const TLabelDictionary& ADict) {
  std::vector<QString> R;
  for (const auto& Row : ADict.Rows()) R.push_back(Row.first);
  return R;
}

std::vector<QString> Values(const TLabelDictionary& ADict) {
  std::vector<QString> R;
  for (const auto& Row : ADict.Rows()) R.push_back(Row.second);
  return R;
}

const std::vector<QString> COtherMakes = {QStringLiteral("Krone"), QStringLiteral("Schmitz Cargobull"), QStringLiteral("MAN"), QStringLiteral("Mercedes-Benz"),
                                          QStringLiteral("Hymer"), QStringLiteral("Honda"),           QStringLiteral("Iveco"), QStringLiteral("Humbaur")};
const std::vector<QString> COtherModels = {QStringLiteral("Profi Liner"), QStringLiteral("Tandem 2000"), QStringLiteral("TGX 18.440"), QStringLiteral("Sprinter 316"),
                                           QStringLiteral("B-Klasse 544"), QStringLiteral("CB 500"),      QStringLiteral("Daily 35"),  QStringLiteral("Kipper 3000")};
const std::vector<QString> CWords = {QStringLiteral("golf"), QStringLiteral("tsi"),    QStringLiteral("kombi"), QStringLiteral("koffer"), QStringLiteral("klima"),
                                     QStringLiteral("navi"), QStringLiteral("leder"),  QStringLiteral("tandem"), QStringLiteral("kipper"), QStringLiteral("unfall")};
const std::vector<QString> CSoundWords = {QStringLiteral("Kombi"), QStringLiteral("Cabrio"), QStringLiteral("Transporter"), QStringLiteral("Kipper"), QStringLiteral("Anhänger")};

struct TCity {
  const char* Name;
  const char* Zip;
  double Lat;
  double Lon;
};
const TCity CCities[] = {{"München", "80331", 48.137154, 11.576124}, {"Berlin", "10115", 52.520008, 13.404954},
                         {"Hamburg", "20095", 53.551086, 9.993682},   {"Köln", "50667", 50.937531, 6.960279},
                         {"Leipzig", "04109", 51.339695, 12.373075},  {"Stuttgart", "70173", 48.775845, 9.182932}};

// Does nothing when the entry has no such property or when its member is not a QString, so callers
// can name a property that only some search classes have. M points to a member pointer, hence the
// double dereference.
void SetText(TSearchEntry& E, const char* AProperty, const QString& AValue) {
  const TSearchFieldDesc* D = FindSearchField(E, QString::fromLatin1(AProperty));
  if (!D) return;
  if (const auto M = std::get_if<QString TSearchEntry::*>(&D->Member)) E.**M = AValue;
}

void SetFlag(TSearchEntry& E, const char* AProperty, bool AValue) {
  const TSearchFieldDesc* D = FindSearchField(E, QString::fromLatin1(AProperty));
  if (!D) return;
  if (const auto M = std::get_if<bool TSearchEntry::*>(&D->Member)) E.**M = AValue;
}

// Base properties by name, then the class's own.
QString* BaseText(TSearchEntry& E, const char* AProperty) {
  const QString N = QString::fromLatin1(AProperty);
  if (N == QLatin1String("CarLabel")) return &E.CarLabel;
  if (N == QLatin1String("Model")) return &E.Model;
  if (N == QLatin1String("CostsFrom")) return &E.CostsFrom;
  if (N == QLatin1String("CostsTo")) return &E.CostsTo;
  if (N == QLatin1String("ConstructionYearFrom")) return &E.ConstructionYearFrom;
  if (N == QLatin1String("ConstructionYearTo")) return &E.ConstructionYearTo;
  if (N == QLatin1String("KilometerFrom")) return &E.KilometerFrom;
  if (N == QLatin1String("KilometerTo")) return &E.KilometerTo;
  if (N == QLatin1String("TextSearch")) return &E.TextSearch;
  // Null tells SetProperty to look the name up among the field descriptors instead.
  return nullptr;
}

void SetProperty(TSearchEntry& E, const char* AProperty, const QString& AValue) {
  if (QString* P = BaseText(E, AProperty))
    *P = AValue;
  else
    SetText(E, AProperty, AValue);
}

}  // namespace

TSyntheticStream::TSyntheticStream(uint32_t ASeed, TSyntheticOptions AOptions)
    : FRandom(ASeed), FOptions(AOptions), FSeed(ASeed) {}

// Both ends are included: Int(5, 10) has a span of 6, so a draw of 17 gives 5 + 17 % 6 = 10. AHi
// must not be below ALo, as AHi = ALo - 1 would make the divisor zero. Int(3, 3) still uses up one
// draw.
int TSyntheticStream::Int(int ALo, int AHi) {
  return ALo + int(FRandom() % uint32_t(AHi - ALo + 1));
}

// The same field comes now as a JSON number, now as text, so that a reader of the items meets both
// forms.
nlohmann::json TSyntheticStream::MaybeNumber(int AValue) {
  if (Chance(10)) return AValue;
  return std::to_string(AValue);
}

nlohmann::json TSyntheticStream::Item(TSearchEntryType AType) {
  const TISearchesHandling& Hnd = [] () -> const TISearchesHandling& {
    static const TISearchesHandling H;
    return H;
  }();
  nlohmann::json I = nlohmann::json::object();
  // Repeats are weights: platform 1 fills three of the eleven places, platform 2 two, the others
  // one each.
  static const int CPlatforms[] = {1, 1, 1, 2, 2, 4, 5, 6, 10, 13, 3};
  I["platform"] = MaybeNumber(CPlatforms[Int(0, int(std::size(CPlatforms)) - 1)]);
  QString Make, Label;
  if (AType == sePKW) {
    const TCarModels& M = CarModels();
    const bool Plain = Chance(80);
    const TMakeModel& MM = Plain ? Pick(M.Plain) : Pick(M.Pattern);
    Make = MM.Make;
    QString L = Plain ? MM.Value : MM.Label;
    // Turns the table's notation into running text: "Golf_(VII)" becomes "Golf VII". simplified()
    // below removes the doubled blanks this can leave.
    L.replace(QLatin1Char('('), QString()).replace(QLatin1Char(')'), QString()).replace(QLatin1Char('_'), QLatin1Char(' '));
    Label = Make + (Chance(15) && Make == QLatin1String("Mercedes-Benz") ? QStringLiteral(" A-Klasse ") : QStringLiteral(" ")) +
            L.simplified() + (Chance(50) ? QStringLiteral(" 1.4 TSI") : QStringLiteral(" Kombi"));
  } else {
    Make = Pick(COtherMakes);
    Label = Make + QLatin1Char(' ') + Pick(COtherModels);
  }
  I["manufacturer"] = Make.toStdString();
  I["carlabel"] = Label.toStdString();
  const TCity& City = CCities[Int(0, int(std::size(CCities)) - 1)];
  if (Chance(85)) I["address"] = std::string(City.Zip) + " " + City.Name;
  // Moves the ad up to half a degree from the city each way: for München the latitude lies between
  // 47.637154 and 48.637154. Both offsets are drawn before the test below, so an ad without
  // coordinates uses them up as well.
  const double Lat = City.Lat + Int(-500, 500) / 1000.0, Lon = City.Lon + Int(-500, 500) / 1000.0;
  if (Chance(95)) {
    I["lat"] = QString::number(Lat, 'f', 6).toStdString();
    I["lon"] = Chance(10) ? nlohmann::json(Lon) : nlohmann::json(QString::number(Lon, 'f', 6).toStdString());
  }
  I["price"] = MaybeNumber(Int(5, 600) * 100);
  I["kilometer"] = MaybeNumber(Int(0, 300) * 1000);
  I["power"] = MaybeNumber(Int(40, 300));
  // The month is padded to two digits, as in "03/2007".
  I["constructionyear"] = QStringLiteral("%1/%2").arg(Int(1, 12), 2, 10, QLatin1Char('0')).arg(Int(1995, 2024)).toStdString();
  I["countrycode"] = Chance(80) ? "D" : Chance(50) ? "A" : "NL";
  I["offeror"] = Chance(50) ? "1" : "2";
  I["usagestate"] = Chance(90) ? "1" : "3";
  I["ctype"] = std::to_string(Int(0, 3));
  I["axes"] = std::to_string(Int(1, 4));
  // Ads carry the values of the colour and fuel tables, while Search writes the keys of the same
  // tables. Mixing the two up would leave a filter nothing to translate.
  const std::vector<QString> Colors = Values(Hnd.Table(TLabelTable::Colors));
  const std::vector<QString> Fuels = Values(Hnd.Table(TLabelTable::Fuels));
  if (!Colors.empty()) I["color"] = Pick(Colors).toStdString();
  if (!Fuels.empty()) I["fuel"] = Pick(Fuels).toStdString();
  // A type may have no build table or an empty one. The field is then left out, since Pick needs
  // at least one element.
  if (const TLabelDictionary* Builds = Hnd.BuildTable(AType); Builds && Builds->Count() > 0)
    I["build"] = Pick(Values(*Builds)).toStdString();
  I["gear"] = std::to_string(Int(1, 3));
  I["emissionclass"] = std::to_string(Int(1, 6));
  // Every flag key of the type's checks: mostly set, sometimes "0", sometimes absent.
  for (const TFilterCheckDesc& D : FilterTableOf(AType)) {
    if (D.Kind != ckFlag || !D.ItemKey) continue;
    // Drawn only for flag checks that have an item key. 0 to 5 set "1", 6 to 8 set "0", and 9
    // leaves the key out.
    const int R = Int(0, 9);
    if (R < 6) I[D.ItemKey] = "1";
    else if (R < 9) I[D.ItemKey] = "0";
  }
  // Identity: numbered per stream, the seed in the platform's own id, so
  // that two items of one stream never share either.
  ++FItemNo;
  I["id"] = std::to_string(FItemNo);
  // The third item of a stream with seed 7 gets the id "3" and the intid "syn7-3". Streams with
  // different seeds repeat the id but not the intid.
  I["intid"] = "syn" + std::to_string(FSeed) + "-" + std::to_string(FItemNo);
  FRandom.discard(1);  // the fields drawn after the id keep their values for every seed
  I["url"] = "https://example.invalid/ad/" + std::to_string(Int(1, 1 << 30));
  I["date"] = "2026-12-14 07:00:00";
  return I;
}

// Each reply takes the next lid, even when ACount is zero or less and the item list is empty.
nlohmann::json TSyntheticStream::Reply(TSearchEntryType AType, int ACount) {
  nlohmann::json Items = nlohmann::json::array();
  for (int N = 0; N < ACount; ++N) Items.push_back(Item(AType));
  return nlohmann::json{{"lid", ++FLid}, {"items", std::move(Items)}};
}

// Generates new items on each call. To compare the text with the JSON of the same items, dump the
// result of one Reply instead of calling both.
std::string TSyntheticStream::ReplyBody(TSearchEntryType AType, int ACount) {
  return Reply(AType, ACount).dump();
}

// Works in layers, each free to overwrite the one before: all criteria open, one main criterion,
// the Selective bounds, extra wishes and finally a broken expression. The caller owns the result.
// An unknown type throws before anything is drawn, so the stream's state is unchanged.
std::unique_ptr<TSearchEntry> TSyntheticStream::Search(TSearchEntryType AType, int32_t AID) {
  static const TISearchesHandling Hnd;
  std::unique_ptr<TSearchEntry> E(NewSearchEntry(AType));
  if (!E) throw std::invalid_argument("no search class for the vehicle type");
  E->ID = AID;
  E->IsActive = true;
  E->DoDirectCall = Chance(30);
  E->DoEmailNotify = Chance(50);
  E->DoAppNotify = Chance(50);
  E->HighlightVehicles = Chance(50);
  E->HighlightColor = quint32(FRandom());
  const TFilterTable Table = FilterTableOf(AType);
  // Everything open first.
  for (const TFilterCheckDesc& D : Table) {
    switch (D.Kind) {
      case ckMake: E->CarLabel = QStringLiteral("Alle"); break;
      case ckModel: E->Model = QStringLiteral("Alle"); break;
      case ckRange: case ckRegistration: case ckToIDList: case ckGear: case ckClimatisation: case ckAxes:
        SetProperty(*E, D.Property, QStringLiteral("beliebig"));
        break;
      // Flags, the offeror and the other kinds keep what NewSearchEntry gave them.
      default: break;
    }
  }
  const TCarModels& CM = CarModels();
  const bool Car = AType == sePKW;
  // Picks the main criterion: 0 to 49 make and model, 50 to 69 plain text, 70 to 79 JSON text
  // conditions, 80 to 99 a radius. Within the first group, 40 to 49 use pattern models.
  const int Kind = Int(0, 99);
  if (Kind < 50) {  // make with models
    if (Car) {
      const bool Pattern = Kind >= 40;
      const TMakeModel& First = Pattern ? Pick(CM.Pattern) : Pick(CM.Plain);
      E->CarLabel = First.Make;
      QStringList Labels{First.Label};
      // Adds at most two more labels of the same make from the same list, so Model holds one to
      // three labels joined by ";", for example "Golf;Passat;Polo".
      for (const TMakeModel& MM : Pattern ? CM.Pattern : CM.Plain)
        if (MM.Make == First.Make && MM.Label != First.Label && Labels.size() < 3 && Chance(20)) Labels.append(MM.Label);
      E->Model = Labels.join(QLatin1Char(';'));
    } else {
      E->CarLabel = Pick(COtherMakes);
      // Gives either an expression such as "REGEXP('(kipper|koffer|tandem) 2')" or the first word
      // of a model, "TGX" from "TGX 18.440". The model is drawn independently of the make, so the
      // pair need not belong together.
      E->Model = Kind >= 40 ? QStringLiteral("REGEXP('(kipper|koffer|tandem) %1')").arg(Int(2, 3))
                            : Pick(COtherModels).section(QLatin1Char(' '), 0, 0);
    }
  } else if (Kind < 70) {
    // One word, or two joined by "%" as in "golf%navi".
    E->TextSearch = Pick(CWords) + (Chance(30) ? QStringLiteral("%") + Pick(CWords) : QString());
  } else if (Kind < 80) {
    nlohmann::json Cases = nlohmann::json::array();
    const int N = Int(1, 3);
    for (int C = 0; C < N; ++C) {
      const int Type = Int(0, 3);
      // Type 3 draws from a word list of its own, the other types from the general one.
      const QString V = Type == 3 ? Pick(CSoundWords) : Pick(CWords);
      Cases.push_back({{"field", Int(0, 2)}, {"type", Type}, {"value", V.toStdString()}});
    }
    // count has to equal the number of cases. The Broken step below breaks just this rule on
    // purpose.
    E->TextSearch = QString::fromStdString(nlohmann::json{{"type", Int(0, 1)}, {"count", N}, {"cases", Cases}}.dump());
  } else {
    const TCity& City = CCities[Int(0, int(std::size(CCities)) - 1)];
    static const char* CRadii[] = {"10 km", "25 km", "50 km", "100 km", "150 km"};
    E->PostalRadius = QString::fromLatin1(CRadii[Int(0, 4)]);
    // Postal code and coordinates come from the same city and must stay in step.
    E->PostalCode = QString::fromLatin1(City.Zip);
    E->Lat = City.Lat;
    E->Lon = City.Lon;
    SetText(*E, "Country", Chance(50) ? QString() : QStringLiteral("Deutschland"));
  }
  if (FOptions.Selective) {
    if (E->CarLabel == QLatin1String("Alle")) E->CarLabel = Car ? Pick(CM.Plain).Make : Pick(COtherMakes);
    // The window is 3000 wide: a draw of 120 gives 12000 to 15000. The highest one, 57000 to
    // 60000, ends at the top price Item produces, so no window lies beyond the ads' prices.
    const int Price = Int(0, 570) * 100;
    E->CostsFrom = QString::number(Price);
    E->CostsTo = QString::number(Price + 3000);
    E->KilometerTo = QString::number(Int(5, 30) * 10000);
    E->ConstructionYearFrom = QStringLiteral("%1/%2").arg(Int(1, 12), 2, 10, QLatin1Char('0')).arg(Int(1995, 2024));
    if (const TSearchFieldDesc* F = FindSearchField(*E, QStringLiteral("Offeror")))
      if (const auto M = std::get_if<TOfferors TSearchEntry::*>(&F->Member)) (*E).**M = Chance(50) ? ofPrivate : ofDealer;
  }
  // A few further wishes.
  const int Extra = Int(0, FOptions.ExtraBounds);
  for (int X = 0; X < Extra; ++X) {
    const TFilterCheckDesc& D = Table[size_t(Int(0, int(Table.size()) - 1))];
    switch (D.Kind) {
      case ckRange:
        // Lower bounds run from 0 to 5000 and upper ones from 5000 to 60000, so two bounds both
        // drawn here cannot cross.
        SetProperty(*E, D.Property, QString::number(D.Bound == bsLower ? Int(0, 50) * 100 : Int(50, 600) * 100));
        break;
      case ckRegistration:
        // A lower bound has month and year, such as "04/2003", an upper one the bare year, so both
        // notations occur.
        SetProperty(*E, D.Property, D.Bound == bsLower ? QStringLiteral("%1/%2").arg(Int(1, 12), 2, 10, QLatin1Char('0')).arg(Int(1995, 2015))
                                                       : QString::number(Int(2010, 2024)));
        break;
      case ckToIDList:
        // Only colour and fuel get a list here; other properties of this kind keep their value.
        // The two colours may turn out to be the same.
        if (QString(D.Property) == QLatin1String("Color")) {
          const std::vector<QString> K = Keys(Hnd.Table(TLabelTable::Colors));
          SetProperty(*E, D.Property, Pick(K) + QLatin1Char(';') + Pick(K));
        } else if (QString(D.Property) == QLatin1String("Fuel")) {
          SetProperty(*E, D.Property, Pick(Keys(Hnd.Table(TLabelTable::Fuels))));
        }
        break;
      case ckFlag: SetFlag(*E, D.Property, true); break;
      case ckOfferor:
        if (const TSearchFieldDesc* F = FindSearchField(*E, QString::fromLatin1(D.Property)))
          if (const auto M = std::get_if<TOfferors TSearchEntry::*>(&F->Member)) (*E).**M = Chance(50) ? ofPrivate : ofDealer;
        break;
      default: break;
    }
  }
  // Comes last so that no later step overwrites the damage. The cases are an unclosed parenthesis
  // in the text, a count of 3 with a single case, text that is not valid JSON, and an unclosed
  // parenthesis in the make, where "Honda" becomes "Honda (".
  if (FOptions.Broken && Chance(8)) {
    switch (Int(0, 3)) {
      case 0: E->TextSearch = QStringLiteral("golf ("); break;
      case 1: E->TextSearch = QStringLiteral("{\"type\":0,\"count\":3,\"cases\":[{\"field\":0,\"type\":0,\"value\":\"a\"}]}"); break;
      case 2: E->TextSearch = Chance(50) ? QStringLiteral("[1,{2}]") : QStringLiteral("{kein json"); break;
      default: E->CarLabel = E->CarLabel == QLatin1String("Alle") ? QStringLiteral("BMW (") : E->CarLabel + QStringLiteral(" ("); break;
    }
  }
  return E;
}
