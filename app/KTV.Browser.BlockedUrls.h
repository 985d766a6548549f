#pragma once

// TKTVBlockedUrls: addresses of ad, tracking and measurement scripts that
// the built-in browser could refuse to load. Nothing in the program asks it:
// the browser loads what a page asks for.
//
// A pattern is a text in which "*" stands for any run of characters; it is
// matched case-sensitively anywhere in the address after every scheme prefix
// ("…://") has been cut out. The other characters are regular-expression
// syntax as they stand: "." matches any character.

#include <QString>

#include <span>

class TKTVBlockedUrls {
public:
  TKTVBlockedUrls() = delete;

  // True when one of the patterns matches AUrl.
  static bool IsBlockedUrl(const QString& AUrl);

  // The patterns in the order they are tried: two script names, then the
  // hosts and domains.
  static std::span<const char16_t* const> Patterns();
};
