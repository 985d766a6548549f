/*
 * Polls the top-offers server and turns its items into car ads for the table. MakePoll takes the
 * time stamp, filters and position on the main thread; the job then fetches, lets
 * ReadTopOffersReply check the frame and ParseTopOfferItem build and filter each ad on the pool
 * thread. Accepted ads go back in chunks to HandOver, which has the last word on marketplace and
 * duplicates. FLastRequest links the polls: a readable reply sets it, and the next request starts
 * from it.
 */
#include "services/offers/KTV.Data.TOPOffers.h"

#include "core/CodeSiteLogging.h"
#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Parser.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Context.h"
#include "engine/KTV.Threads.Data.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A reply of the top-offers server holds at most a few hundred items.
constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

// Seconds the ad's date is moved back.
constexpr double DateShiftDays = 6.0 / 86400.0;

constexpr double EarthRadiusKm = 6380.0;

// Upper bounds of bands 1..9; band 10 is "above" the last one.
constexpr double BandLimits[] = {1500, 3000, 5000, 8000, 12000, 15000, 20000, 25000, 30000};

// The marketplaces the server names as they are; everything else is 1.
TMarketPlaces TopOfferMarketplace(const QString& AText) {
  // The codes 3, 7, 8 and 9 end up as marketplace 1, just like a text that is no number.
  int Code = 0;
  if (!TryStrToWhole(AText, Code)) return mpMobile;
  switch (Code) {
    case 1: case 2: case 4: case 5: case 6:
    case 10: case 11: case 12: case 13: case 14:
      return TMarketPlaces(Code);
    default:
      return mpMobile;
  }
}

// A price-like member: a JSON number by its value, a text in the user's
// number format, 0 when it is neither.
double ItemNumber(const nlohmann::json& AItem, const char* AKey) {
  // A missing member counts as 0, so an item without a price is rejected as soon as a price band
  // from 1 to 10 is set.
  const auto It = AItem.find(AKey);
  if (It == AItem.end()) return 0;
  if (It->is_number()) return It->get<double>();
  double Value = 0;
  return TryStrToFloat(TItemReader::ValueText(*It, AKey), Value, DefaultFormatSettings()) ? Value : 0;
}

// The flags of an item, in the order of the reply's keys.
struct TFlagKey {
  const char* Key;
  bool TKFZDataEntry::*Member;
};
// Each row ties a key of the reply to the member it fills, so the parser needs one loop for all
// flags and a further flag needs only a row here.
const TFlagKey FlagKeys[] = {
    {"isvat", &TKFZDataEntry::IsMwSt},
    {"hasabs", &TKFZDataEntry::HasABS},
    {"hasesp", &TKFZDataEntry::HasESP},
    {"hasnavigation", &TKFZDataEntry::HasNavigation},
    {"haselectricwindowlift", &TKFZDataEntry::HasElectricWindowLift},
    {"hasaircondition", &TKFZDataEntry::HasAirCondition},
    {"hasaluminiumwheels", &TKFZDataEntry::HasAluminiumWheels},
    {"hassunroof", &TKFZDataEntry::HasSunroof},
    {"hasxenon", &TKFZDataEntry::HasXenon},
    {"hasleather", &TKFZDataEntry::HasLeather},
    {"hasallwheel", &TKFZDataEntry::HasAllWheel},
    {"hasepc", &TKFZDataEntry::HasEPC},
    {"hassportpackage", &TKFZDataEntry::HasSportPackage},
};

const TIConvertHandling& Labels() {
  // Built on first use and then shared by later polls; the language makes the first construction
  // safe across threads, and the object is const afterwards.
  static const TIConvertHandling Instance;
  return Instance;
}

double Radians(double ADegrees) {
  return ADegrees * M_PI / 180.0;
}

}  // namespace

bool PriceInBand(double APrice, int ABand) {
  if (ABand < 1 || ABand > 10) return true;
  // Tested before the bounds, since 0 would otherwise pass every "up to" band.
  if (APrice == 0) return false;
  if (ABand == 10) return APrice > BandLimits[8];
  // Band 3 reads BandLimits[2], so 5000 passes and 5001 does not. There is no lower bound: 1200
  // passes band 3 as well.
  return APrice <= BandLimits[ABand - 1];
}

double TopOfferCosineSum(double ALat1, double ALon1, double ALat2, double ALon2) {
  const double P1 = Radians(ALat1), P2 = Radians(ALat2);
  return std::sin(P1) * std::sin(P2) + std::cos(P1) * std::cos(P2) * std::cos(Radians(ALon2) - Radians(ALon1));
}

int TopOfferDistance(double AUserLat, double AUserLon, double ALat, double ALon) {
  // Rounding can push the sum just past 1, where acos has no result; without the clamp an ad at
  // the dealer's own position could raise the error below.
  const double Sum = std::clamp(TopOfferCosineSum(AUserLat, AUserLon, ALat, ALon), -1.0, 1.0);
  // The angle in radians times the radius: one degree along a meridian is 0.0174533 * 6380 =
  // 111.35 km, returned as 111.
  const double Km = std::acos(Sum) * EarthRadiusKm;
  // No number (a position that is none) has no whole-number form.
  if (!std::isfinite(Km)) throw EConvertError(QStringLiteral("Distance is no number"));
  return int(Round(Km));
}

// Fills the ad step by step and leaves at the first filter it fails; the unique_ptr then frees the
// half-filled ad. Helpers that throw on malformed text end in the catch below, so the caller sees
// null either way.
std::unique_ptr<TKFZDataEntry> ParseTopOfferItem(const nlohmann::json& AItem, const TTopOfferFilters& AFilters,
                                                 double AUserLat, double AUserLon) {
  if (!AItem.is_object()) return nullptr;
  try {
    const TItemReader R(AItem);
    auto Ad = std::make_unique<TKFZDataEntry>();

    int ID = 0;
    if (!TryStrToWhole(R.Text("id"), ID)) return nullptr;
    Ad->ID = ID;
    Ad->IntID = R.Text("intid");
    Ad->Marketplace = TopOfferMarketplace(R.Text("platform"));
    Ad->Date = ParseItemDate(R.Text("date")) - DateShiftDays;
    Ad->SetURL(R.Text("url"));
    Ad->PicURL = R.Text("picurl");
    Ad->Description = R.Text("address");
    Ad->Address.clear();
    Ad->Postalcode = R.Text("postalcode");
    Ad->City = R.Text("city");
    // Empty numbers are left out, so an index in Telephone need not match the number in the key.
    for (const char* Key : {"telephone1", "telephone2", "telephone3"}) {
      const QString Number = R.Text(Key);
      if (!Number.isEmpty()) Ad->Telephone.append(QString(Number).remove(QStringLiteral("+49")));
    }
    // Marketplace 13 sends its numbers without the country code.
    if (Ad->Marketplace == TMarketPlaces(13) && !Ad->Telephone.isEmpty()) {
      // Puts 49 in front and folds a doubled one: "30123" becomes "4930123", while "4930123"
      // becomes "494930123" and then "4930123" again. Only the first number is treated.
      QString First = QStringLiteral("49") + Ad->Telephone.at(0);
      Ad->Telephone[0] = First.replace(QStringLiteral("4949"), QStringLiteral("49"));
    }
    Ad->Fax = R.Text("fax");
    Ad->Costs = ItemNumber(AItem, "price");

    // Checked as soon as the price is known, which spares rejected items the conversions that
    // follow.
    const int Band = AFilters.PriceRangeType;
    if (!PriceInBand(Ad->Costs, Band)) return nullptr;

    Ad->SetRankedCosts(ItemNumber(AItem, "avgp"));
    Ad->CarLabel = R.Text("carlabel");
    const TIConvertHandling& L = Labels();
    Ad->Fuel = L.ConvertFuel(R.Text("fuel"));
    Ad->Build = L.ConvertBodyType(R.Text("build"), false);
    // Only the exact text "1" means private; a missing or different value makes the ad a dealer's.
    Ad->Offeror = R.Text("offeror") == QLatin1String("1") ? ofPrivate : ofDealer;
    if (AFilters.OfferorType != ofAll && Ad->Offeror != AFilters.OfferorType) return nullptr;

    Ad->Kilometer = FormatKilometer(R.Text("kilometer")) + QStringLiteral(" km");
    Ad->ConstructionYear = R.Text("constructionyear");
    const QString Power = R.Text("power");
    Ad->Power = Power + QStringLiteral(" (") + PowerToPS(Power) + QStringLiteral(" PS)");
    Ad->Color = L.ConvertBodyColor(R.Text("color"));
    Ad->Gear = L.ConvertGearingType(R.Text("gear"));
    Ad->IsCrashCar = R.Text("usagestate") == QLatin1String("3");
    Ad->Doors = StrToWholeDef(R.Text("doors"), 0);
    Ad->CubicCapacity = ItemNumber(AItem, "cubiccapacity");
    Ad->GeneralInspection = R.Text("generalinspection");
    Ad->EmissionClass = StrToWholeDef(R.Text("emissionclass"), 0);
    Ad->PreviousOwners = StrToWholeDef(R.Text("previousowners"), 0);
    // A unique_ptr has no ->* operator, hence the raw pointer from get().
    for (const TFlagKey& Flag : FlagKeys) Ad.get()->*Flag.Member = StrNotZero(R.Text(Flag.Key));
    // Coordinates use a point whatever the user's number format is, unlike prices sent as text.
    Ad->Lat = StrToFloatSep(R.Text("lat"), QLatin1Char('.'));
    Ad->Lon = StrToFloatSep(R.Text("lon"), QLatin1Char('.'));

    // An ad without coordinates passes any distance.
    Ad->Distance = Ad->Lat == 0 && Ad->Lon == 0 ? 0 : TopOfferDistance(AUserLat, AUserLon, Ad->Lat, Ad->Lon);
    // Compares the rounded distance and includes the limit: with a limit of 100, an ad 100.4 km
    // away counts as 100 and stays.
    if (Ad->Distance > AFilters.Distance) return nullptr;

    Ad->HasChanged = StrNotZero(R.Text("haschanged"));
    Ad->SEID = -1;
    Ad->HighlightVehicle = false;
    Ad->HighlightColor = 0;
    Ad->IsRankedArea = true;
    return Ad;
  } catch (const std::exception&) {
    // A malformed item costs that item alone.
    return nullptr;
  }
}

bool ReadTopOffersReply(const QByteArray& ABody, qint64& ATs, nlohmann::json& AItems) {
  nlohmann::json Reply = nlohmann::json::parse(ABody.constBegin(), ABody.constEnd(), nullptr, false);
  if (Reply.is_discarded() || !Reply.is_object()) return false;
  const auto Ts = Reply.find("ts");
  const auto Items = Reply.find("items");
  // An empty list counts as no reply, so the caller keeps its old time stamp and asks for the same
  // span again.
  if (Ts == Reply.end() || Items == Reply.end() || !Items->is_array() || Items->empty()) return false;
  // 64 bits, never through double.
  qint64 Value = 0;
  // A number with a fraction is neither an integer nor a string and fails the reply; a string must
  // hold a whole number.
  if (Ts->is_number_integer()) Value = Ts->get<qint64>();
  else if (!Ts->is_string() || !TryStrToWhole64(QString::fromStdString(Ts->get<std::string>()), Value)) return false;
  // The outputs are written only after the last check, which keeps them untouched on every false
  // return.
  ATs = Value;
  AItems = std::move(*Items);
  return true;
}

TKTVTOPOffers::TKTVTOPOffers(TServiceJobs& AJobs, ITopOffersSink& ASink, TClock AClock)
    : TServicePoller(AJobs, 10, std::move(AClock)), FSink(ASink) {
  SetInterval(10000);
  FLastRequest = DateTimeToUnix(CurrentTime(), false) - 10;
}

// Owns the offer from here on, so each early return frees it.
void TKTVTOPOffers::HandOver(std::unique_ptr<TKFZDataEntry> AEntry) {
  if (!AEntry) return;
  // Read at delivery, not when the poll was made, so a switch of NoMobile also affects a poll
  // already running.
  if (NoMobile() && AEntry->Marketplace == mpMobile) return;
  // Asked for each offer after the previous one was added, so a listing that occurs twice in one
  // reply gets one row.
  if (FSink.TopOffersContains(AEntry->IntID)) return;
  FSink.AddTopOffersEntry(std::move(AEntry));
}

TServicePoller::TPoll TKTVTOPOffers::MakePoll() {
  const QString URL = ServiceURL(QStringLiteral("topoffers"), QStringLiteral("/data/?ts=") + QString::number(FLastRequest));
  const QString UserAgent = QStringLiteral("Varnok Zuro ") + FVersion;
  TKTVProxySetting Proxy;
  if (IStreamContext* Context = TServiceContext::Get()) Proxy = GetProxySettings(*Context);
  // A copy: filters or a position changed while the poll runs count from the next poll on.
  const TTopOfferFilters Filters = FFilters;
  const double Lat = FUserLat, Lon = FUserLon;
  const QPointer<QObject> Self(this);
  TServiceJobs* const JobsPtr = &Jobs();

  return [=](const TJobToken& AToken) {
    TKTVHTTP HTTP;
    HTTP.SetUserAgent(UserAgent);
    HTTP.SetUseGZIP(true);
    HTTP.SetMaxBodyBytes(MaxReplyBytes);
    HTTP.SetAbortCheck(AToken.AbortCheck());
    ApplyProxySettings(Proxy, HTTP);
    if (!HTTP.HTTPMethod(QStringLiteral("GET"), URL, true)) {
      CodeSite.SendErrorThrottled(QStringLiteral("Top offers: request failed: %1").arg(HTTP.LastErrorText()));
      return;
    }
    if (HTTP.ResultCode() != 200) {
      CodeSite.SendError(QStringLiteral("Top offers: status %1").arg(HTTP.ResultCode()));
      return;
    }
    qint64 Ts = 0;
    nlohmann::json Items;
    // A plain return is enough on failure, because the job wrapper in Run switches the timer on
    // again.
    if (!ReadTopOffersReply(HTTP.ResponseBytes(), Ts, Items)) return;

    // The stamp moves on once the reply is readable, even if no item passes the filters. It is
    // written on the main thread, where MakePoll reads it.
    JobsPtr->RunOnMain(Self, [Self, Ts] { static_cast<TKTVTOPOffers*>(Self.data())->FLastRequest = Ts; });
    // Freed with the last call that holds them when the poller has gone.
    auto Ads = std::make_shared<std::vector<std::unique_ptr<TKFZDataEntry>>>();
    for (const nlohmann::json& Item : Items) {
      if (AToken.IsCancelled()) return;
      if (std::unique_ptr<TKFZDataEntry> Ad = ParseTopOfferItem(Item, Filters, Lat, Lon)) Ads->push_back(std::move(Ad));
    }
    // A few main-thread calls per reply instead of one per offer.
    for (size_t First = 0; First < Ads->size(); First += HandOverChunk) {
      if (AToken.IsCancelled()) return;
      // 300 ads make two calls, for 0 to 255 and 256 to 299.
      const size_t Last = std::min(Ads->size(), First + HandOverChunk);
      JobsPtr->RunOnMain(Self, [Self, Ads, First, Last] {
        auto* Poller = static_cast<TKTVTOPOffers*>(Self.data());
        // The move leaves a null slot behind; the ranges do not overlap, so each ad is handed over
        // once.
        for (size_t I = First; I < Last; ++I) Poller->HandOver(std::move((*Ads)[I]));
      });
    }
  };
}
