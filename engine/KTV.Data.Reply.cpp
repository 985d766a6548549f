/*
 * Reads a reply with simdjson and hands out its cursor and its items. Parse has to succeed first:
 * it fills Root, and Cursor and Items look their keys up there. Items wraps the array in a
 * TDocumentReplyItems, which walks it and indexes one object at a time into a single reusable
 * TDocumentItemReader. The elements and key texts are views into the parser's memory, so nothing
 * taken from a document outlives its next Parse or its destruction.
 */
#include "engine/KTV.Data.Reply.h"

#include "engine/KTV.Net.DataServer.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

using TElement = simdjson::dom::element;
using TType = simdjson::dom::element_type;

// The switch settles the type before each value_unsafe, which does not check it itself. A JSON
// null gives the same null text as a missing key; an object or array ends in ThrowNotText.
QString ElementText(const TElement& AValue, const char* AKey) {
  switch (AValue.type()) {
    case TType::STRING: {
      const std::string_view S = AValue.get_string().value_unsafe();
      return QString::fromUtf8(S.data(), qsizetype(S.size()));
    }
    case TType::INT64:
      return QString::number(AValue.get_int64().value_unsafe());
    case TType::UINT64:
      return QString::number(AValue.get_uint64().value_unsafe());
    case TType::DOUBLE:
      return TItemReader::FloatText(AValue.get_double().value_unsafe());
    case TType::BOOL:
      return AValue.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case TType::NULL_VALUE:
      return QString();
    default:
      TItemReader::ThrowNotText(AKey);
  }
}

// Numbers count as true when they are not zero. Of the strings only the exact "true" does, so "1"
// and "True" are false, as are null, objects and arrays.
bool ElementBool(const TElement& AValue) {
  switch (AValue.type()) {
    case TType::BOOL: return AValue.get_bool().value_unsafe();
    case TType::INT64: return AValue.get_int64().value_unsafe() != 0;
    case TType::UINT64: return AValue.get_uint64().value_unsafe() != 0;
    case TType::DOUBLE: return AValue.get_double().value_unsafe() != 0;
    case TType::STRING: return AValue.get_string().value_unsafe() == "true";
    default: return false;
  }
}

// The last field of that key: a key given twice reads its later value, as in
// the tree.
std::optional<TElement> LastField(const simdjson::dom::object& AObject, std::string_view AKey) {
  std::optional<TElement> Found;
  // No early exit: only the full pass finds the last of several equal keys. {"lid":1,"lid":2}
  // gives 2.
  for (const simdjson::dom::key_value_pair Field : AObject)
    if (Field.key == AKey) Found = Field.value;
  return Found;
}

// Unsigned arithmetic wraps, so overflow is harmless here. The cast to uint8_t gives bytes above
// 127 the same hash whether char is signed or not.
uint32_t KeyHash(std::string_view AKey) {
  uint32_t H = 2166136261u;
  for (const char C : AKey) H = (H ^ uint8_t(C)) * 16777619u;
  return H;
}

// One item: its keys indexed in one pass over the object.
class TDocumentItemReader : public TItemReader {
public:
  void Reset(const simdjson::dom::object& AObject) {
    // The capacity is a power of two, so the mask can replace a modulo, and at least twice the
    // field count, so a free slot always ends a probe. 8 fields stay at 16 slots, 9 need 32.
    size_t Capacity = 16;
    const size_t Fields = AObject.size();
    while (Capacity < 2 * Fields) Capacity *= 2;
    // Clears every slot, or keys of the item read before would still be found.
    FTable.assign(Capacity, TEntry{});
    FMask = Capacity - 1;
    for (const simdjson::dom::key_value_pair Field : AObject) {
      size_t I = KeyHash(Field.key) & FMask;
      while (FTable[I].Used && FTable[I].Key != Field.key) I = (I + 1) & FMask;
      FTable[I] = TEntry{true, Field.key, Field.value};  // a later equal key replaces the earlier
    }
  }

  QString Text(const char* AKey) const override {
    const TEntry* E = Find(AKey);
    return E ? ElementText(E->Value, AKey) : QString();
  }

  bool CTypeBool(const char* AKey) const override {
    const TEntry* E = Find(AKey);
    return E && ElementBool(E->Value);
  }

private:
  struct TEntry {
    bool Used = false;
    std::string_view Key;
    TElement Value;
  };
  std::vector<TEntry> FTable;
  size_t FMask = 0;

  // Probes in the same order as Reset and stops at the first free slot. Needs a Reset before it,
  // since an empty FTable has no slot to look at.
  const TEntry* Find(const char* AKey) const {
    const std::string_view Key(AKey);
    size_t I = KeyHash(Key) & FMask;
    while (FTable[I].Used) {
      if (FTable[I].Key == Key) return &FTable[I];
      I = (I + 1) & FMask;
    }
    return nullptr;
  }
};

class TDocumentReplyItems : public TReplyItems {
public:
  explicit TDocumentReplyItems(const simdjson::dom::array& AItems)
      : FItems(AItems), FCount(int(AItems.size())), FIt(AItems.begin()) {}

  int Count() const override { return FCount; }

  // The walk reads forward; a step back starts over.
  const TItemReader* At(int AIndex) override {
    // AIndex must be from 0 to Count() - 1; it is not checked. The result points to the one
    // FReader, so the next call overwrites it.
    if (AIndex < FPos) {
      FIt = FItems.begin();
      FPos = 0;
    }
    while (FPos < AIndex) {
      ++FIt;
      ++FPos;
    }
    const TElement Item = *FIt;
    // An element that is no object gives nullptr but keeps its index, so Count still includes it.
    if (Item.type() != TType::OBJECT) return nullptr;
    FReader.Reset(Item.get_object().value_unsafe());
    return &FReader;
  }

private:
  simdjson::dom::array FItems;
  int FCount;
  simdjson::dom::array::iterator FIt;
  int FPos = 0;
  TDocumentItemReader FReader;
};

}  // namespace

// Root refers to memory owned by Parser, so the two belong together.
struct TReplyDocument::TImpl {
  simdjson::dom::parser Parser;
  TElement Root;
  bool Parsed = false;
};

TReplyDocument::TReplyDocument() : F(std::make_unique<TImpl>()) {}
TReplyDocument::~TReplyDocument() = default;

bool TReplyDocument::Parse(const QByteArray& ABytes, const QString& AContentType) {
  // Reset first, so that every early return leaves no document behind.
  F->Parsed = false;
  // A single-byte charset is decoded byte by byte, not as UTF-8.
  if (IsSingleByteCharset(ContentTypeCharset(AContentType))) return false;
  const size_t Size = size_t(ABytes.size());
  // The parser is kept between replies and allocated again only for a larger body or when the
  // depth limit is not set yet.
  if (F->Parser.capacity() < Size || F->Parser.max_depth() != CMaxDepth)
    if (F->Parser.allocate(std::max<size_t>(Size, 4096), CMaxDepth) != simdjson::SUCCESS) return false;
  // The parser validates the whole input as UTF-8: accepted bytes decode to
  // the same text that the full parse reads.
  if (F->Parser.parse(ABytes.constData(), Size).get(F->Root) != simdjson::SUCCESS) return false;
  F->Parsed = true;
  return true;
}

bool TReplyDocument::IsObject() const {
  return F->Parsed && F->Root.type() == TType::OBJECT;
}

std::optional<qint64> TReplyDocument::Cursor() const {
  if (!IsObject()) return 0;
  const std::optional<TElement> Lid = LastField(F->Root.get_object().value_unsafe(), "lid");
  if (!Lid) return 0;
  // Checked before ElementText, which would end in ThrowNotText for these two types.
  if (Lid->type() == TType::OBJECT || Lid->type() == TType::ARRAY) return std::nullopt;
  return StrToWhole64Def(ElementText(*Lid, "lid"), 0);
}

std::unique_ptr<TReplyItems> TReplyDocument::Items() const {
  if (!IsObject()) return nullptr;
  const std::optional<TElement> Items = LastField(F->Root.get_object().value_unsafe(), "items");
  if (!Items || Items->type() != TType::ARRAY) return nullptr;
  const simdjson::dom::array Array = Items->get_array().value_unsafe();
  // TDocumentReplyItems::At dereferences its iterator without a check, so an empty array must not
  // get that far.
  if (Array.begin() == Array.end()) return nullptr;
  return std::make_unique<TDocumentReplyItems>(Array);
}
