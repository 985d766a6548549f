#pragma once

// IBranding: a partner brand that replaces the product's names in the
// message texts. The branding utilities build on it; the data module hands
// one to the translation only when a brand is present, and without one no
// text is touched.

#include <QString>

class IBranding {
public:
  virtual ~IBranding() = default;
  // The brand's short name, put in place of "KTV".
  virtual QString Str1() const = 0;
  // The brand's long name, put in place of the product's long name in both
  // of its written forms (ProductLongNames).
  virtual QString Str2() const = 0;
};

// The product's short name as the message texts write it.
inline constexpr char16_t ProductShortName[] = u"KTV";
// The product's long name as the message texts write it: with its inner
// blank and run together. The one place these two forms are spelled.
inline constexpr char16_t ProductLongName[] = u"Varnok Zuro";
inline constexpr char16_t ProductLongNameJoined[] = u"VarnokZuro";
