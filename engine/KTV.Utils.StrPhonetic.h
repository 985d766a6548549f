#pragma once

// Phonetic code of a text, a variant of the Cologne phonetics ("Kölner
// Phonetik") used by the similar-sound test of the text conditions.
//
// How it differs from the published rules:
//  - only "A".."Z" are lower-cased; capital umlauts are not letters here and
//    are skipped like any other non-letter;
//  - the whole text is one word: skipped characters (blanks, digits,
//    punctuation) do not separate their neighbours, and only the very first
//    letter counts as the start;
//  - after the first code, a code is kept when it is not "0" and differs from
//    the last kept one, even when vowels or "h" stood between them
//    ("Anhänger" gives "0647").

#include <QString>

// Digits "0".."8"; the empty text when s holds no letter.
QString ColognePhonetic(const QString& s);
