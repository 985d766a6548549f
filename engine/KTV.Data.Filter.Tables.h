#pragma once

// Check tables of the vehicle types and their filter entry points.

#include "engine/KTV.Data.Filter.h"
#include "core/KTV.ObjectList.h"

class TKFZSearchEntry;
class TISearchesHandling;

// The car's 37 checks in their order (cheap numeric checks first, text,
// distance and pattern checks after the marketplace set).
TFilterTable FilterTablePKW();

// Car filter: the parallel form over the car searches; the search with the
// lowest list index wins.
bool ValidWithFilterPKW(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const ISearchesLookup& ASearchesHnd,
                        TFilterOutputs& AOutputs);
// The same with the parser's label-to-id tables.
bool ValidWithFilterPKW(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const TISearchesHandling& ASearchesHnd,
                        TFilterOutputs& AOutputs);
bool ValidWithFilterPKW(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const ISearchesLookup& ASearchesHnd,
                        TFilterOutputs& AOutputs);
