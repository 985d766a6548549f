/*
 * Turns a word into a string of digits by the Cologne phonetic rules, so that words that sound
 * alike in German get the same code. It first gathers the letters, then codes each one by its
 * neighbours, and finally drops repeats and inner zeros.
 */
#include "engine/KTV.Utils.StrPhonetic.h"

#include <vector>

namespace {

// Letters are a-z and the lower-case German specials.
bool IsPhoneticLetter(char16_t C) {
  return (C >= u'a' && C <= u'z') || C == u'ß' || C == u'ä' || C == u'ö' || C == u'ü';
}

bool IsOneOf(char16_t C, const char16_t* ASet) {
  for (const char16_t* P = ASet; *P; ++P)
    if (*P == C) return true;
  return false;
}

}  // namespace

QString ColognePhonetic(const QString& s) {
  // Collect the letters first: neighbours are taken across skipped characters.
  std::vector<char16_t> Letters;
  Letters.reserve(size_t(s.size()));
  for (const QChar Ch : s) {
    char16_t C = Ch.unicode();
    // Folds A-Z to lower case by offset, as the rules below know lower-case letters only.
    if (C >= u'A' && C <= u'Z') C = char16_t(C - u'A' + u'a');
    if (IsPhoneticLetter(C)) Letters.push_back(C);
  }
  if (Letters.empty()) return QString();

  QString Raw;
  // Twice the letter count is the upper limit, because x can yield two digits.
  Raw.reserve(qsizetype(Letters.size()) * 2);
  const size_t N = Letters.size();
  for (size_t I = 0; I < N; ++I) {
    const char16_t C = Letters[I];
    const char16_t Prev = I > 0 ? Letters[I - 1] : 0;
    const char16_t Next = I + 1 < N ? Letters[I + 1] : 0;
    switch (C) {
      case u'a': case u'e': case u'i': case u'j': case u'o': case u'u': case u'y':
      case u'ä': case u'ö': case u'ü':
        Raw += QLatin1Char('0');
        break;
      case u'h':
        // h gives no digit but stays in the letter list, so a p or c before it still sees it as
        // its neighbour.
        break;
      case u'b':
        Raw += QLatin1Char('1');
        break;
      case u'p':
        Raw += QLatin1Char(Next == u'h' ? '3' : '1');
        break;
      case u'd': case u't':
        Raw += QLatin1Char(Next != 0 && IsOneOf(Next, u"csz\u00DF") ? '8' : '2');
        break;
      case u'f': case u'v': case u'w':
        Raw += QLatin1Char('3');
        break;
      case u'g': case u'k': case u'q':
        Raw += QLatin1Char('4');
        break;
      case u'c':
        // At the start of a word, c also gives 4 before l or r; later in the word it gives 8
        // there.
        if (I == 0)
          Raw += QLatin1Char(Next != 0 && IsOneOf(Next, u"ahkloqrux") ? '4' : '8');
        else if (IsOneOf(Prev, u"sz\u00DF"))
          Raw += QLatin1Char('8');
        else
          Raw += QLatin1Char(Next != 0 && IsOneOf(Next, u"ahkoqux") ? '4' : '8');
        break;
      case u'x':
        if (Prev != 0 && IsOneOf(Prev, u"ckq"))
          Raw += QLatin1Char('8');
        else
          Raw += QLatin1String("48");
        break;
      case u'l':
        Raw += QLatin1Char('5');
        break;
      case u'm': case u'n':
        Raw += QLatin1Char('6');
        break;
      case u'r':
        Raw += QLatin1Char('7');
        break;
      default:  // s, z, ß
        Raw += QLatin1Char('8');
        break;
    }
  }
  // Input made of h alone has letters but no digits, and Raw.at(0) below needs at least one.
  if (Raw.isEmpty()) return QString();

  // The first digit is kept even when it is 0, so a leading vowel stays visible. "Müller" has the
  // raw code 605507 and ends as 657; "Auer" goes from 0007 to 07.
  QString Result(Raw.at(0));
  for (qsizetype I = 1; I < Raw.size(); ++I) {
    const QChar C = Raw.at(I);
    if (C != QLatin1Char('0') && C != Result.back()) Result += C;
  }
  return Result;
}
