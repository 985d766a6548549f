#include "tools/stream-probe/StreamProbe.h"

#include "storage/KTV.Data.CredentialStore.h"
#include "storage/KTV.Data.Properties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <variant>

using json = nlohmann::json;

namespace {

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// --- arguments

int ParseWhole(const QString& AOption, const QString& AValue, int AMin, int AMax) {
  bool Ok = false;
  const int Value = AValue.toInt(&Ok);
  if (!Ok || Value < AMin || Value > AMax)
    throw EProbeError(QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                          .arg(AOption)
                          .arg(AMin)
                          .arg(AMax)
                          .arg(AValue));
  return Value;
}

double ParseDegrees(const QString& AOption, const QString& AValue, double ALimit) {
  bool Ok = false;
  const double Value = AValue.toDouble(&Ok);  // C locale: "." as decimal separator
  if (!Ok || !std::isfinite(Value) || std::fabs(Value) > ALimit)
    throw EProbeError(QStringLiteral("%1 takes degrees from -%2 to %2 (\".\" as decimal point), not \"%3\"")
                          .arg(AOption)
                          .arg(ALimit)
                          .arg(AValue));
  return Value;
}

// --- searches file

// The shared properties of every search class.
struct TBaseProperty {
  const char* Name;
  std::function<void(TSearchEntry&, const json&, const QString&)> Set;
};

QString TextValue(const json& AValue, const QString& AKey) {
  if (AValue.is_string()) return Q(AValue.get<std::string>());
  throw EProbeError(QStringLiteral("\"%1\" must be a text").arg(AKey));
}

bool BoolValue(const json& AValue, const QString& AKey) {
  if (AValue.is_boolean()) return AValue.get<bool>();
  if (AValue.is_number_integer() && (AValue.get<int64_t>() == 0 || AValue.get<int64_t>() == 1))
    return AValue.get<int64_t>() == 1;
  throw EProbeError(QStringLiteral("\"%1\" must be true or false").arg(AKey));
}

int64_t WholeValue(const json& AValue, const QString& AKey, int64_t AMin, int64_t AMax) {
  if (AValue.is_number_integer()) {
    const int64_t V = AValue.is_number_unsigned() && AValue.get<uint64_t>() > uint64_t(INT64_MAX)
                          ? AMax + 1
                          : AValue.get<int64_t>();
    if (V >= AMin && V <= AMax) return V;
  }
  throw EProbeError(QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(AKey).arg(AMin).arg(AMax));
}

double NumberValue(const json& AValue, const QString& AKey) {
  if (AValue.is_number()) return AValue.get<double>();
  throw EProbeError(QStringLiteral("\"%1\" must be a number").arg(AKey));
}

// A text criterion; a JSON rule set may be given as an object.
QString TextOrRuleValue(const json& AValue, const QString& AKey) {
  if (AValue.is_object()) return Q(AValue.dump());
  return TextValue(AValue, AKey);
}

#define KTV_TEXT(F) \
  TBaseProperty { #F, [](TSearchEntry& E, const json& V, const QString& K) { E.F = TextValue(V, K); } }
#define KTV_BOOL(F) \
  TBaseProperty { #F, [](TSearchEntry& E, const json& V, const QString& K) { E.F = BoolValue(V, K); } }

const std::vector<TBaseProperty>& BaseProperties() {
  static const std::vector<TBaseProperty> Table = {
      {"ID", [](TSearchEntry& E, const json& V, const QString& K) { E.ID = int32_t(WholeValue(V, K, INT32_MIN, INT32_MAX)); }},
      {"Name", [](TSearchEntry& E, const json& V, const QString& K) { E.SetName(TextValue(V, K)); }},
      KTV_TEXT(CarLabel),
      KTV_TEXT(Model),
      KTV_TEXT(CostsFrom),
      KTV_TEXT(CostsTo),
      KTV_TEXT(ConstructionYearFrom),
      KTV_TEXT(ConstructionYearTo),
      KTV_TEXT(KilometerFrom),
      KTV_TEXT(KilometerTo),
      KTV_TEXT(PostalRadius),
      KTV_TEXT(PostalCode),
      {"Lat", [](TSearchEntry& E, const json& V, const QString& K) { E.Lat = NumberValue(V, K); }},
      {"Lon", [](TSearchEntry& E, const json& V, const QString& K) { E.Lon = NumberValue(V, K); }},
      KTV_BOOL(IsActive),
      {"TextSearch", [](TSearchEntry& E, const json& V, const QString& K) { E.TextSearch = TextOrRuleValue(V, K); }},
      KTV_BOOL(HighlightVehicles),
      {"HighlightColor",
       [](TSearchEntry& E, const json& V, const QString& K) { E.HighlightColor = quint32(WholeValue(V, K, 0, UINT32_MAX)); }},
      KTV_BOOL(DoEmailNotify),
      KTV_BOOL(DoAppNotify),
      KTV_BOOL(DoDirectCall),
  };
  return Table;
}

#undef KTV_TEXT
#undef KTV_BOOL

template <typename TEnum>
TEnum EnumValue(const json& AValue, const QString& AKey, std::initializer_list<const char*> ANames) {
  if (AValue.is_string()) {
    const std::string Text = AValue.get<std::string>();
    int Index = 0;
    for (const char* Name : ANames) {
      if (Text == Name) return TEnum(Index);
      ++Index;
    }
  } else if (AValue.is_number_integer()) {
    const int64_t V = AValue.get<int64_t>();
    if (V >= 0 && V < int64_t(ANames.size())) return TEnum(V);
  }
  QStringList Names;
  for (const char* Name : ANames) Names << QString::fromLatin1(Name);
  throw EProbeError(QStringLiteral("\"%1\" must be one of %2").arg(AKey, Names.join(QStringLiteral(", "))));
}

// Sets one property of a search by its name; throws for an unknown name or a
// value of the wrong kind. AWhere names the search in messages.
void SetProperty(TSearchEntry& AEntry, const QString& AName, const json& AValue, const QString& AWhere) {
  const QString Key = AWhere + QLatin1Char('.') + AName;
  for (const TBaseProperty& P : BaseProperties())
    if (AName == QLatin1String(P.Name)) {
      P.Set(AEntry, AValue, Key);
      return;
    }
  const TSearchFieldDesc* Desc = nullptr;
  for (const TSearchFieldDesc& D : AEntry.FieldDescs())
    if (AName == QLatin1String(D.Name)) Desc = &D;
  if (Desc == nullptr) throw EProbeError(QStringLiteral("unknown property \"%1\"").arg(Key));
  std::visit(
      [&](auto Member) {
        using TValue = std::remove_reference_t<decltype(AEntry.*Member)>;
        if constexpr (std::is_same_v<TValue, QString>)
          AEntry.*Member = TextValue(AValue, Key);
        else if constexpr (std::is_same_v<TValue, bool>)
          AEntry.*Member = BoolValue(AValue, Key);
        else if constexpr (std::is_same_v<TValue, TOfferors>)
          AEntry.*Member = EnumValue<TOfferors>(AValue, Key, {"ofAll", "ofPrivate", "ofDealer"});
        else
          AEntry.*Member = EnumValue<TCrashCars>(AValue, Key, {"ccShow", "ccDontShow", "ccOnlyShow"});
      },
      Desc->Member);
}

void AddSearch(TSearchLists& ALists, TSearchEntryType AType, const json& AObject, const QString& AWhere,
               bool ASkipType) {
  if (!AObject.is_object()) throw EProbeError(QStringLiteral("%1 must be an object").arg(AWhere));
  TSearchEntry& Search = ALists.Add(AType);
  Search.IsActive = true;
  for (auto It = AObject.begin(); It != AObject.end(); ++It) {
    if (ASkipType && It.key() == "type") continue;
    SetProperty(Search, Q(It.key()), It.value(), AWhere);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

QString ProbeUsage() {
  return QStringLiteral(
      "usage: stream-probe --server <address> (--searches <file.json> | --db <folder> [--geo <geo.db>])\n"
      "                    [--seconds N] [--view N] [--lat X --lon Y] [--marketplaces 0,1,...] [--verbose]\n");
}

TProbeOptions ParseProbeArguments(const QStringList& AArguments) {
  TProbeOptions O;
  bool HaveLat = false, HaveLon = false;
  for (int I = 0; I < AArguments.size(); ++I) {
    const QString Arg = AArguments[I];
    if (Arg == QLatin1String("--help") || Arg == QLatin1String("-h")) {
      O.Help = true;
      return O;
    }
    if (Arg == QLatin1String("--verbose")) {
      O.Verbose = true;
      continue;
    }
    static const QStringList WithValue = {"--server", "--searches", "--db", "--geo", "--seconds",
                                          "--view", "--lat", "--lon", "--marketplaces"};
    if (!WithValue.contains(Arg)) throw EProbeError(QStringLiteral("unknown option \"%1\"").arg(Arg));
    if (I + 1 >= AArguments.size()) throw EProbeError(QStringLiteral("%1 needs a value").arg(Arg));
    const QString Value = AArguments[++I];
    if (Arg == QLatin1String("--server")) O.Server = Value;
    else if (Arg == QLatin1String("--searches")) O.SearchesFile = Value;
    else if (Arg == QLatin1String("--db")) O.DBFolder = Value;
    else if (Arg == QLatin1String("--geo")) O.GeoFile = Value;
    else if (Arg == QLatin1String("--seconds")) O.Seconds = ParseWhole(Arg, Value, 0, 86400);
    else if (Arg == QLatin1String("--view")) O.View = ParseWhole(Arg, Value, 0, 3);
    else if (Arg == QLatin1String("--lat")) O.Lat = ParseDegrees(Arg, Value, 90), HaveLat = true;
    else if (Arg == QLatin1String("--lon")) O.Lon = ParseDegrees(Arg, Value, 180), HaveLon = true;
    else if (Arg == QLatin1String("--marketplaces")) {
      O.Marketplaces.clear();
      if (!Value.isEmpty())
        for (const QString& Part : Value.split(QLatin1Char(','))) {
          const int Position = ParseWhole(Arg, Part.trimmed(), 0, UsedMarketplaceCount - 1);
          if (!O.Marketplaces.contains(Position)) O.Marketplaces << Position;
        }
    }
  }
  if (O.Server.isEmpty()) throw EProbeError(QStringLiteral("--server is required"));
  if (O.SearchesFile.isEmpty() == O.DBFolder.isEmpty())
    throw EProbeError(QStringLiteral("give either --searches or --db"));
  if (!O.GeoFile.isEmpty() && O.DBFolder.isEmpty())
    throw EProbeError(QStringLiteral("--geo goes with --db; a searches file brings its own postal codes"));
  if (HaveLat != HaveLon) throw EProbeError(QStringLiteral("--lat and --lon go together"));
  return O;
}

std::optional<TSearchEntryType> ProbeTypeFromName(const QString& AName) {
  for (const TVehicleTypeInfo& Info : VehicleTypeInfos)
    if (AName == QLatin1String(Info.EnumName) || AName == QLatin1String(Info.Name)) return Info.Type;
  return std::nullopt;
}

QString ProbeTypeName(TSearchEntryType AType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType);
  return Info ? QString::fromLatin1(Info->EnumName) : QStringLiteral("seFlinkmarkt");
}

QString ProbeEndReasonName(TThreadEndReason AReason) {
  switch (AReason) {
    case teNone: return QStringLiteral("teNone");
    case teStopped: return QStringLiteral("teStopped");
    case te403Limit: return QStringLiteral("te403Limit");
    case teError: return QStringLiteral("teError");
    case teAddressRefused: return QStringLiteral("teAddressRefused");
  }
  return QString::number(int(AReason));
}

// ---------------------------------------------------------------------------
// TProbeSearches

int TProbeSearches::Count() const {
  return Lists.Count();
}

void TProbeSearches::LoadFromFile(const QString& AFileName) {
  QFile File(AFileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EProbeError(QStringLiteral("cannot read the searches file %1: %2").arg(AFileName, File.errorString()));
  LoadFromText(File.readAll());
}

void TProbeSearches::LoadFromText(const QByteArray& AText) {
  json Root;
  try {
    Root = json::parse(AText.constData(), AText.constData() + AText.size());
  } catch (const json::exception& E) {
    throw EProbeError(QStringLiteral("the searches file is no JSON: %1").arg(QString::fromUtf8(E.what())));
  }
  if (!Root.is_object()) throw EProbeError(QStringLiteral("the searches file must hold a JSON object"));

  auto Add = [&](TSearchEntryType AType, const json& AObject, const QString& AWhere, bool ASkipType) {
    AddSearch(Lists, AType, AObject, AWhere, ASkipType);
  };

  for (auto It = Root.begin(); It != Root.end(); ++It) {
    const QString Key = Q(It.key());
    const json& Value = It.value();
    if (Key == QLatin1String("searches")) {
      if (!Value.is_array()) throw EProbeError(QStringLiteral("\"searches\" must be an array"));
      for (size_t I = 0; I < Value.size(); ++I) {
        const QString Where = QStringLiteral("searches[%1]").arg(I);
        const json& Item = Value[I];
        if (!Item.is_object()) throw EProbeError(QStringLiteral("%1 must be an object").arg(Where));
        if (!Item.contains("type") || !Item["type"].is_string())
          throw EProbeError(QStringLiteral("%1.type is missing (sePKW … seBike)").arg(Where));
        const QString TypeName = Q(Item["type"].get<std::string>());
        const std::optional<TSearchEntryType> Type = ProbeTypeFromName(TypeName);
        if (!Type) throw EProbeError(QStringLiteral("%1.type \"%2\" is no vehicle type").arg(Where, TypeName));
        Add(*Type, Item, Where, true);
      }
    } else if (Key == QLatin1String("postalcodes")) {
      if (!Value.is_object()) throw EProbeError(QStringLiteral("\"postalcodes\" must be an object"));
      for (auto P = Value.begin(); P != Value.end(); ++P) {
        const QString Where = QStringLiteral("postalcodes.%1").arg(Q(P.key()));
        const json& Pair = P.value();
        if (!Pair.is_array() || Pair.size() != 2 || !Pair[0].is_number() || !Pair[1].is_number())
          throw EProbeError(QStringLiteral("%1 must be [latitude, longitude]").arg(Where));
        PostalCodes.insert(Q(P.key()), {Pair[0].get<double>(), Pair[1].get<double>()});
      }
    } else if (const std::optional<TSearchEntryType> Type = ProbeTypeFromName(Key)) {
      if (!Value.is_array()) throw EProbeError(QStringLiteral("\"%1\" must be an array").arg(Key));
      for (size_t I = 0; I < Value.size(); ++I) Add(*Type, Value[I], QStringLiteral("%1[%2]").arg(Key).arg(I), false);
    } else {
      throw EProbeError(QStringLiteral("unknown key \"%1\" in the searches file").arg(Key));
    }
  }
}

// ---------------------------------------------------------------------------
// TProbeContext

namespace {

// The probe keeps no password: nothing is read from or written to a keyring.
class TNoCredentialStore : public ICredentialStore {
public:
  bool IsAvailable() override { return false; }
  std::optional<QString> Read(const QString&) override { return std::nullopt; }
  bool Write(const QString&, const QString&) override { return false; }
  bool Remove(const QString&) override { return false; }
};

}  // namespace

TProbeContext::TProbeContext(const TProbeOptions& AOptions)
    : FOptions(AOptions), FProperties(std::make_unique<TProperties>()) {
  SetCredentialStore(std::make_shared<TNoCredentialStore>());
  {
    // The probe runs in a home of its own: this reads the defaults.
    TPropertiesHandling Handling;
    Handling.GetProperties(*FProperties, true);
  }
  FProperties->EnableIPv6 = false;
  FProperties->CarViewAge = AOptions.View;
  FProperties->UsedMarketplaces.Clear();
  for (int Position = 0; Position < UsedMarketplaceCount; ++Position)
    FProperties->UsedMarketplaces.Add(new TUsedMarketplace(Position, AOptions.Marketplaces.contains(Position)));
  if (AOptions.Lat) FProperties->UserLat = *AOptions.Lat;
  if (AOptions.Lon) FProperties->UserLon = *AOptions.Lon;

  if (!AOptions.SearchesFile.isEmpty()) {
    FSearches.LoadFromFile(AOptions.SearchesFile);
    SearchLists() = std::move(FSearches.Lists);
    return;
  }
  const QString DBFile = QDir(AOptions.DBFolder).filePath(QStringLiteral("varnok.pdb"));
  if (!QFileInfo(DBFile).isFile()) throw EProbeError(QStringLiteral("no main database at %1").arg(DBFile));
  FDB = std::make_unique<TDBHandling>(DBFile, false, TLiteDBOptions{});
  if (!FDB->Connected()) throw EProbeError(QStringLiteral("cannot open the main database %1").arg(DBFile));
  const QString GeoFile = AOptions.GeoFile.isEmpty() ? TGeoHandling::DefaultFileName() : AOptions.GeoFile;
  if (!QFileInfo(GeoFile).isFile()) throw EProbeError(QStringLiteral("no geodata at %1").arg(GeoFile));
  try {
    FGeo = std::make_unique<TGeoHandling>(TGeoHandling::TFile{GeoFile});
  } catch (const std::exception& E) {
    throw EProbeError(QStringLiteral("cannot open the geodata %1: %2").arg(GeoFile, QString::fromUtf8(E.what())));
  }
}

TProbeContext::~TProbeContext() { SetCredentialStore(nullptr); }

void TProbeContext::GetServerData(TServerData& AData) const {
  AData.Server = FOptions.Server;
  AData.Alternative = FOptions.Server;
}

bool TProbeContext::GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) {
  if (!FDB) return TListStreamContext::GetSearchEntriesOf(AType, Entries, OnlyActive);
  // Exactly as the program reads them; a database that cannot give them is
  // an error, never an empty run.
  if (!FDB->GetSearchEntriesOf(AType, Entries, OnlyActive))
    throw EProbeError(
        QStringLiteral("cannot read the saved searches (%1) from %2").arg(ProbeTypeName(AType), FDB->DBPath()));
  return true;
}

bool TProbeContext::GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) {
  if (FGeo) return FGeo->GetLatLonFromPLZ(APostalcode, Lat, Lon);
  const auto It = FSearches.PostalCodes.constFind(APostalcode);
  if (It == FSearches.PostalCodes.constEnd()) return false;
  Lat = It->first;
  Lon = It->second;
  return true;
}

// ---------------------------------------------------------------------------
// TPrintingReceiver

void TPrintingReceiver::Line(const QString& AText) {
  const QByteArray Bytes = AText.toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), FOut);
  std::fputc('\n', FOut);
  std::fflush(FOut);
}

void TPrintingReceiver::UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) {
  if (!CountNotify) return;
  Line(QStringLiteral("COUNT %1 %2 %3")
           .arg(ProbeTypeName(CountNotify->VehicleType))
           .arg(CountNotify->Count)
           .arg(CountNotify->Filtered));
}

void TPrintingReceiver::UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) {
  if (ADataList.Count() == 0) return;
  Line(QStringLiteral("BATCH %1 %2").arg(ProbeTypeName(ADataList[0]->NotifyData.VehicleType)).arg(ADataList.Count()));
  if (!FVerbose) return;
  for (const auto& Item : ADataList) {
    const TDataThreadNotify& N = Item->NotifyData;
    const TDataEntry* Ad = Item->DataItem.get();
    Line(QStringLiteral("AD %1 %2 se=%3 call=%4 mail=%5 app=%6")
             .arg(ProbeTypeName(N.VehicleType), Ad ? Ad->IntID : QString())
             .arg(Ad ? Ad->SEID : 0)
             .arg(int(N.TempDoCall))
             .arg(int(N.DoMailNotify))
             .arg(int(N.DoAppNotify)));
  }
}

void TPrintingReceiver::UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> /*DataEntry*/) {
  // The stream of the sale service is not run by the probe.
}

void TPrintingReceiver::UMTHREAD_ENDED(TSearchEntryType AVehicleType, TThreadEndReason AReason) {
  Line(QStringLiteral("ENDED %1 %2").arg(ProbeTypeName(AVehicleType), ProbeEndReasonName(AReason)));
}
