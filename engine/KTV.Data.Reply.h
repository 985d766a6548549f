#pragma once

// A server reply read straight from its bytes: no text conversion of the body
// and no JSON tree, only a compact index of the document and, per item, the
// positions of its keys. The item values are converted to text only when a
// check or the ad reads them.
//
// The reader is strict: it declines what it does not read exactly as the full
// parse would (ParseJsonBytesOrDiscarded on the decoded body), and the caller
// then takes that parse. What it accepts reads value for value as the tree
// form of the same reply.

#include "engine/KTV.Data.Parser.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class TReplyDocument {
public:
  TReplyDocument();
  ~TReplyDocument();
  TReplyDocument(const TReplyDocument&) = delete;
  TReplyDocument& operator=(const TReplyDocument&) = delete;

  // Nesting beyond this is declined (the full parse decides about it).
  static constexpr size_t CMaxDepth = 128;

  // Reads the body of a reply as it came (AContentType: the reply's
  // Content-Type). False when the reader declines: a single-byte charset,
  // bytes that are not UTF-8, a byte-order mark, anything that is not JSON by
  // the strict rules, a whole number beyond 64 bits, deep nesting. A
  // document read before is dropped in any case.
  bool Parse(const QByteArray& ABytes, const QString& AContentType);

  bool IsObject() const;
  // The reply cursor "lid": 0 when missing, none when it is an object or an
  // array, else its text as a whole number (0 when it is none).
  std::optional<qint64> Cursor() const;
  // The elements of "items" when it is a non-empty array, else nullptr.
  // Valid while the document is neither parsed again nor destroyed.
  std::unique_ptr<TReplyItems> Items() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};
