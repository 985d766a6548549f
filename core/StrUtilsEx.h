#pragma once

// Fast substring search and replace for the hot paths (reply parsing, HTML
// cleaning, address normalisation). Results equal the standard search and
// replace; positions are 1-based and count UTF-16 units.

#include <QString>

enum TReplaceFlag : unsigned { rfReplaceAll = 1u, rfIgnoreCase = 2u };
using TReplaceFlags = unsigned;

// 1-based position of the first ASubStr in AText at or after AOffset; 0 when
// there is none, when either text is empty, when AOffset <= 0 or when the
// rest of the text is shorter than ASubStr.
int FastPosEx(const QString& ASubStr, const QString& AText, int AOffset = 1);

// AText with AOldPattern replaced by ANewPattern (first match only without
// rfReplaceAll). Matches never overlap. An empty AOldPattern changes nothing.
// rfIgnoreCase upper-cases character by character, so every position stays
// where it was (a character whose upper case is longer is compared as is).
QString FastStringReplace(const QString& AText, const QString& AOldPattern, const QString& ANewPattern,
                          TReplaceFlags AFlags = 0);

// Upper case of every UTF-16 unit on its own (length never changes).
QString UpperCaseSameLength(const QString& AText);
