#include "KTV.Defines.Searches.Tumbril.h"

namespace {

const TSearchFieldDesc TumbrilFields[] = {
    SearchField("Category", &TTumbrilSearchEntry::Category),
    SearchField("Axes", &TTumbrilSearchEntry::Axes),
    SearchField("IsMwSt", &TTumbrilSearchEntry::IsMwSt),
    SearchField("IsVB", &TTumbrilSearchEntry::IsVB),
    SearchField("TotalWeightFrom", &TTumbrilSearchEntry::TotalWeightFrom),
    SearchField("TotalWeightTo", &TTumbrilSearchEntry::TotalWeightTo),
    SearchField("Offeror", &TTumbrilSearchEntry::Offeror),
    SearchField("CrashCars", &TTumbrilSearchEntry::CrashCars),
    SearchField("HasABS", &TTumbrilSearchEntry::HasABS),
    SearchField("HasCrane", &TTumbrilSearchEntry::HasCrane),
    SearchField("HasLiftgate", &TTumbrilSearchEntry::HasLiftgate),
    SearchField("DaysOld", &TTumbrilSearchEntry::DaysOld),
    SearchField("Country", &TTumbrilSearchEntry::Country),
};

}  // namespace

void TTumbrilSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TTumbrilSearchEntry>(Source, /*ACopyMileage=*/false);
}

std::span<const TSearchFieldDesc> TTumbrilSearchEntry::FieldDescs() const {
  return TumbrilFields;
}
