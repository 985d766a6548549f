#pragma once

// Check tables and filter entry points of the seven vehicle types besides the
// car. They share the frame and the check kinds of KTV.Data.Filter and use
// the sequential loop: every search is checked, the last match in list order
// gives the outputs, and each search is checked inside its own guard.

#include "engine/KTV.Data.Filter.h"
#include "core/KTV.ObjectList.h"

class TISearchesHandling;
class TTumbrilSearchEntry;
class TTruckSmallSearchEntry;
class TTruckBigSearchEntry;
class TTrailerSearchEntry;
class TTractorSearchEntry;
class TCamperSearchEntry;
class TBikeSearchEntry;

TFilterTable FilterTableTumbril();     // trailer, 20 checks
TFilterTable FilterTableTruckSmall();  // van, 30 checks (with the axes wish)
TFilterTable FilterTableTruckBig();    // truck, 30 checks
TFilterTable FilterTableTrailer();     // semi-trailer, 17 checks
TFilterTable FilterTableTractor();     // semi-tractor, 28 checks
TFilterTable FilterTableCamper();      // caravan, 25 checks (with the metallic wish)
TFilterTable FilterTableBike();        // motorcycle, 28 checks (with the gear and metallic wishes)

#define KTV_DECLARE_TYPE_FILTER(AName, AClass)                                                                  \
  bool AName(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces, const _TObjectlist<AClass>& AEntries, \
             const ISearchesLookup& ASearchesHnd, TFilterOutputs& AOutputs);                                    \
  bool AName(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,                                  \
             const _TObjectlist<AClass>& AEntries, const ISearchesLookup& ASearchesHnd, TFilterOutputs& AOutputs); \
  bool AName(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,                                  \
             const _TObjectlist<AClass>& AEntries, const TISearchesHandling& ASearchesHnd, TFilterOutputs& AOutputs);

KTV_DECLARE_TYPE_FILTER(ValidWithFilterTumbril, TTumbrilSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterTruckSmall, TTruckSmallSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterTruckBig, TTruckBigSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterTrailer, TTrailerSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterTractor, TTractorSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterCamper, TCamperSearchEntry)
KTV_DECLARE_TYPE_FILTER(ValidWithFilterBike, TBikeSearchEntry)

#undef KTV_DECLARE_TYPE_FILTER
