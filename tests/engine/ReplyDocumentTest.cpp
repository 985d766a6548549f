// The reply reader that works on the body's bytes against the full parse of
// the decoded body: whatever the reader accepts must read value for value as
// the tree (cursor, items, every key as text and as a flag, every error);
// what it declines goes to the full parse, which then decides as before.

#include "SyntheticStream.h"

#include "engine/KTV.Data.Reply.h"
#include "core/KTV.Defines.Data.Json.h"
#include "engine/KTV.Net.DataServer.h"
#include "engine/KTV.Threads.Data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const QString CUtf8 = QStringLiteral("application/json; charset=utf-8");

// Folds a read into one string whose prefix tells a value from an error. Two readers then agree
// only if both return the same text or both throw the same message, and a text that happens to
// equal an error message is not mistaken for one.
std::string TextOrError(const std::function<QString()>& ARead) {
  try {
    return "text:" + ARead().toStdString();
  } catch (const Exception& E) {
    return "error:" + E.Message().toStdString();
  }
}

// Compares the reader's view of ABytes with the tree's; true when the reader
// accepted the bytes.
bool ReadsAsTheTree(const QByteArray& ABytes, const QString& AContentType) {
  // The reader gets the raw bytes and the header. If it declines, there is nothing to compare and
  // no tree is built.
  TReplyDocument Doc;
  const bool Accepted = Doc.Parse(ABytes, AContentType);
  if (!Accepted) return false;
  // The reference side: the body is decoded by its charset, turned into UTF-8 again and parsed in
  // full.
  const QByteArray Utf8 = DecodeReplyBody(ABytes, AContentType).toUtf8();
  const nlohmann::json Tree = ParseJsonBytesOrDiscarded(Utf8.constData(), size_t(Utf8.size()));
  const std::string Where = ABytes.left(200).toStdString();
  EXPECT_FALSE(Tree.is_discarded()) << "accepted what the full parse refuses: " << Where;
  // From here on the return value says only that the bytes were accepted; differences are reported
  // through the expectations. A caller must look at both.
  if (Tree.is_discarded()) return true;
  EXPECT_EQ(Doc.IsObject(), Tree.is_object()) << Where;
  if (!Tree.is_object()) return true;
  EXPECT_EQ(Doc.Cursor(), ReadReplyCursor(Tree)) << Where;

  const std::unique_ptr<TReplyItems> Items = Doc.Items();
  const auto ItemsIt = Tree.find("items");
  // A missing "items", one that is not an array and an empty array all count as no items, for
  // which the reader returns null.
  const bool TreeHasItems = ItemsIt != Tree.end() && ItemsIt->is_array() && !ItemsIt->empty();
  EXPECT_EQ(Items != nullptr, TreeHasItems) << Where;
  if (!Items || !TreeHasItems) return true;
  EXPECT_EQ(Items->Count(), int(ItemsIt->size())) << Where;
  // Bounded by both counts, so a mismatch reported above does not lead to reading past the shorter
  // list.
  for (int I = 0; I < Items->Count() && I < int(ItemsIt->size()); ++I) {
    const nlohmann::json& TreeItem = (*ItemsIt)[size_t(I)];
    const TItemReader* Reader = Items->At(I);
    // Items keep their positions: an entry that is no object, like the 7 in the values below,
    // still counts but has no reader.
    EXPECT_EQ(Reader != nullptr, TreeItem.is_object()) << Where << " item " << I;
    if (!Reader || !TreeItem.is_object()) continue;
    // The same class reading from the tree, so the two sides are asked through identical calls.
    const TItemReader TreeReader(TreeItem);
    // Besides the item's own keys, three that it normally lacks: an unknown one, the empty one,
    // and "lid", which belongs to the root and must not show through in an item.
    std::vector<std::string> Keys{"absent", "", "lid"};
    for (const auto& [Key, Value] : TreeItem.items()) Keys.push_back(Key);
    for (const std::string& Key : Keys) {
      EXPECT_EQ(TextOrError([&] { return Reader->Text(Key.c_str()); }),
                TextOrError([&] { return TreeReader.Text(Key.c_str()); }))
          << Where << " item " << I << " key " << Key;
      EXPECT_EQ(Reader->CTypeBool(Key.c_str()), TreeReader.CTypeBool(Key.c_str()))
          << Where << " item " << I << " key " << Key;
    }
  }
  return true;
}

// The array of items and the root object come on top of ADepth, so Nested(100) is 102 levels deep.
QByteArray Nested(int ADepth) {
  QByteArray B = "{\"items\":[";
  for (int I = 0; I < ADepth; ++I) B += "[";
  for (int I = 0; I < ADepth; ++I) B += "]";
  return B + "]}";
}

TEST(ReplyDocument, ReadsAsTheTreeOrDeclines) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString ContentType;
    bool Accepted;
  };
  // Packs the awkward values into one item: the largest unsigned 64-bit number, one just past the
  // signed range, a negative zero, an escaped surrogate pair, a NUL inside a text and a key given
  // twice, where the tree keeps the later value.
  const QByteArray Values =
      "{\"lid\":\"4711\",\"items\":[{\"s\":\"Köln \\u00e4\\ud83d\\ude97\",\"i\":-12,\"u\":18446744073709551615,"
      "\"big\":9223372036854775808,\"f\":12500.0,\"g\":48.137154,\"e\":1e2,\"z\":-0.0,\"t\":true,\"n\":null,"
      "\"o\":{\"a\":1},\"a\":[1],\"ctype\":\"true\",\"c2\":0,\"c3\":2.5,\"nul\":\"a\\u0000b\",\"dup\":1,\"dup\":\"2\"},"
      "7,{\"platform\":\"1\"}]}";
  // Accepted tells whether the reader takes the bytes, not whether they are good JSON. Nested(200)
  // and the ISO-8859-1 body are fine for the full parse and still declined. Whole numbers are
  // declined from one step beyond 64 bits, and 1e400 exceeds what a double can hold.
  const std::vector<Case> Cases = {
      {"values of every kind", Values, CUtf8, true},
      {"no charset", Values, QStringLiteral("application/json"), true},
      {"no content type", Values, QString(), true},
      {"lid as a number", "{\"lid\":123,\"items\":[{\"a\":\"b\"}]}", CUtf8, true},
      {"lid as a fraction", "{\"lid\":1.5,\"items\":[{\"a\":\"b\"}]}", CUtf8, true},
      {"lid as text that is no number", "{\"lid\":\"12x\",\"items\":[]}", CUtf8, true},
      {"lid as an object", "{\"lid\":{\"x\":1},\"items\":[{\"a\":1}]}", CUtf8, true},
      {"lid as an array", "{\"lid\":[1],\"items\":[{\"a\":1}]}", CUtf8, true},
      {"lid given twice", "{\"lid\":1,\"lid\":2,\"items\":[{\"a\":1}]}", CUtf8, true},
      {"items given twice", "{\"items\":[{\"a\":1}],\"items\":[{\"b\":2},{\"c\":3}]}", CUtf8, true},
      {"items not an array", "{\"items\":{\"a\":1}}", CUtf8, true},
      {"no items", "{\"lid\":5}", CUtf8, true},
      {"root is an array", "[{\"items\":[]}]", CUtf8, true},
      {"root is a string", "\"{\"", CUtf8, true},
      {"nesting the reader still takes", Nested(100), CUtf8, true},
      {"nesting beyond the reader's depth", Nested(200), CUtf8, false},
      {"nesting beyond the full parse's depth", Nested(400), CUtf8, false},
      {"single-byte charset", "{\"items\":[{\"s\":\"K\xf6ln\"}]}", QStringLiteral("text/html; charset=ISO-8859-1"), false},
      {"bytes that are no UTF-8", "{\"items\":[{\"s\":\"K\xf6ln\"}]}", CUtf8, false},
      {"an encoded surrogate", "{\"items\":[{\"s\":\"\xed\xa0\x80\"}]}", CUtf8, false},
      {"an overlong form", "{\"items\":[{\"s\":\"\xc0\xaf\"}]}", CUtf8, false},
      {"beyond U+10FFFF", "{\"items\":[{\"s\":\"\xf4\x90\x80\x80\"}]}", CUtf8, false},
      {"byte-order mark", "\xef\xbb\xbf{\"items\":[{\"a\":1}]}", CUtf8, false},
      {"lone high surrogate escape", "{\"items\":[{\"s\":\"\\ud800\"}]}", CUtf8, false},
      {"lone low surrogate escape", "{\"items\":[{\"s\":\"\\udc00\"}]}", CUtf8, false},
      {"whole number beyond 64 bits", "{\"items\":[{\"p\":18446744073709551616}]}", CUtf8, false},
      {"negative beyond 64 bits", "{\"items\":[{\"p\":-9223372036854775809}]}", CUtf8, false},
      {"number out of range", "{\"items\":[{\"p\":1e400}]}", CUtf8, false},
      {"control character in a text", "{\"items\":[{\"s\":\"a\x01\"}]}", CUtf8, false},
      {"trailing comma", "{\"items\":[{\"a\":1},]}", CUtf8, false},
      {"trailing text", "{\"items\":[]} x", CUtf8, false},
      {"cut off", "{\"items\":[{\"a\":1}", CUtf8, false},
      {"leading zero", "{\"items\":[{\"a\":01}]}", CUtf8, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Checks the decision to accept; the values of an accepted reply are compared inside the call.
    EXPECT_EQ(ReadsAsTheTree(C.Bytes, C.ContentType), C.Accepted);
  }
}

// The synthetic replies of every type read as their trees, key by key.
TEST(ReplyDocument, SyntheticRepliesReadAsTheirTrees) {
  for (const TSearchEntryType Type : {sePKW, seTumbril, seTruckSmall, seTruckBig, seTrailer, seTractor, seCamper,
                                      seBike}) {
    SCOPED_TRACE(int(Type));
    // Each type gets a seed of its own, so a failure can be repeated for that type alone.
    TSyntheticStream Stream(500 + uint32_t(Type), TSyntheticOptions{true, 2, false});
    const std::string Body = Stream.ReplyBody(Type, 60);
    // Declining is a failure here as well: replies of this shape must be taken by the reader
    // itself, not passed on to the full parse.
    EXPECT_TRUE(ReadsAsTheTree(QByteArray::fromStdString(Body), CUtf8));
  }
}

// Random damage to a small reply: whatever the reader still accepts, the
// full parse accepts too and reads the same.
TEST(ReplyDocument, DamagedRepliesNeverReadOtherwise) {
  const std::string Base =
      "{\"lid\":\"17\",\"items\":[{\"manufacturer\":\"BMW\",\"price\":\"12.500\",\"ctype\":1,\"lat\":48.1,"
      "\"s\":\"\\u00fc\\\"x\",\"n\":null,\"b\":false,\"o\":{\"k\":[1,2]}},{\"platform\":2}]}";
  // Mostly characters with a meaning in JSON, so that damage often hits the structure. The last
  // three bytes are the two halves of ä, which are invalid apart, and FF, which is never valid in
  // UTF-8.
  const char Alphabet[] = "{}[]\",:0123456789.eE+-\\u tfn\xc3\xa4\xff";
  // With a fixed seed this generator yields the same numbers on every platform, so a failing round
  // comes back on the next run. Adding or moving a draw changes all the replies after it.
  std::mt19937 Random(12345);
  int Accepted = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    std::string S = Base;
    const int Edits = 1 + int(Random() % 3);
    for (int E = 0; E < Edits; ++E) {
      // The text cannot run empty, which would make this a division by zero: at most three
      // characters are erased from a much longer base.
      const size_t At = Random() % S.size();
      // The array's size includes the closing NUL, and subtracting one keeps it from being drawn.
      const char C = Alphabet[Random() % (sizeof(Alphabet) - 1)];
      switch (Random() % 3) {
        case 0: S[At] = C; break;
        case 1: S.insert(At, 1, C); break;
        default: S.erase(At, 1); break;
      }
    }
    Accepted += ReadsAsTheTree(QByteArray::fromStdString(S), CUtf8);
    // The expectations inside the comparison do not stop the test, so the first bad round is
    // caught here and its whole reply printed, instead of repeating the failure for the remaining
    // rounds.
    if (HasFailure()) {
      ADD_FAILURE() << "damaged reply: " << S;
      return;
    }
  }
  // Without this floor, a reader that declined every reply would pass, since nothing would ever be
  // compared.
  EXPECT_GT(Accepted, 300);  // the damage leaves many replies readable
}

}  // namespace
