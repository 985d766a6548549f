/*
 * Turns a stored number into one to show or to dial. Both public functions go through
 * InternationalBody, which cuts off notes, settles the country code and drops a trunk zero;
 * ShownTelephone puts "+" before that body, DialledTelephone reduces it to digits and picks the
 * lead. An empty body means no number: the first then returns the trimmed text, the second "".
 */
#include "core/KTV.Utils.Telephone.h"

#include "core/KTV.Classes.h"

#include <algorithm>

namespace {

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar C) {
  return C >= u'0' && C <= u'9';
}

bool HasDigit(const QString& AText) {
  return std::any_of(AText.cbegin(), AText.cend(), IsDigit);
}

constexpr char16_t GermanCode[] = u"49";

bool IsNumberCharacter(QChar C) {
  return IsDigit(C) || C == u' ' || C == u'/' || C == u'-' || C == u'(' || C == u')' || C == u'.';
}

// The number with its country code first, as the source wrote the rest
// ("49 171/1432667"); "" when ANumber is no number.
QString InternationalBody(const QString& ANumber, int AMarketplace) {
  // The number is the run of number characters at the start; a note behind
  // it ("0171 1234567 ab 18 Uhr") is no part of it.
  const QString Text = ANumber.simplified();
  qsizetype End = Text.startsWith(u'+') ? 1 : 0;
  while (End < Text.size() && IsNumberCharacter(Text.at(End))) ++End;
  QString S = Text.left(End);
  const qsizetype TrunkZero = S.indexOf(QLatin1String("(0)"));
  // Must run before the brackets go, or the zero would stay as a digit: "49 (0)30 1234" ends as
  // "49 30 1234".
  if (TrunkZero >= 0) S.replace(TrunkZero, 3, QLatin1Char(' '));
  S.remove(u'(');
  S.remove(u')');
  S = S.simplified();
  while (!S.isEmpty() && !IsDigit(S.at(0)) && S.at(0) != u'+') S.remove(0, 1);

  QString Body;
  if (S.startsWith(u'+')) {
    Body = S.mid(1);
  } else if (S.startsWith(QLatin1String("00"))) {
    Body = S.mid(2);
  } else if (ANumber.startsWith(QStringView(GermanCode))) {
    // The test reads ANumber, not S: the blank the reply parser leaves in front keeps " 4921 123"
    // out of this branch, and it becomes "49 4921 123".
    Body = S;
  } else {
    // A national number, or one whose "+49" the reply parser took off.
    const bool National = S.startsWith(u'0');
    const QString Rest = National ? S.mid(1) : S;
    // Tested before the country code is added, whose own digits would satisfy the later check.
    if (!HasDigit(Rest)) return QString();
    Body = (National ? TelephoneCountryCode(AMarketplace) : QString::fromUtf16(GermanCode)) + u' ' + Rest;
  }
  Body = Body.trimmed();
  if (!HasDigit(Body)) return QString();
  if (Body.startsWith(QStringView(GermanCode))) {
    qsizetype At = 2;
    while (At < Body.size() && Body.at(At) == u' ') ++At;
    if (At < Body.size() && Body.at(At) == u'0') {
      Body.remove(At, 1);
      // Keeps the code apart from the rest: "49012 345" becomes "4912 345", then "49 12 345".
      if (At == 2) Body.insert(2, u' ');
    }
  }
  return Body;
}

QString Digits(const QString& AText) {
  QString Result;
  Result.reserve(AText.size());
  for (const QChar C : AText)
    if (IsDigit(C)) Result += C;
  return Result;
}

}  // namespace

QString TelephoneCountryCode(int AMarketplace) {
  return AMarketplace == mpWillhaben || AMarketplace == mpGebrauchtwagen ? QStringLiteral("43")
                                                                          : QString::fromUtf16(GermanCode);
}

QString ShownTelephone(const QString& ANumber, int AMarketplace) {
  const QString Body = InternationalBody(ANumber, AMarketplace);
  if (Body.isEmpty()) return Trim(ANumber);
  return u'+' + Body;
}

QString DialledTelephone(const QString& ANumber, TDialForm AForm, int AMarketplace) {
  const QString Number = Digits(InternationalBody(ANumber, AMarketplace));
  if (Number.isEmpty()) return QString();
  switch (AForm) {
    case TDialForm::dfLandCode: return QStringLiteral("00") + Number;
    case TDialForm::dfNational:
      // "491711432667" becomes "01711432667"; a number starting with "43" keeps its code and gets
      // "+" below.
      if (Number.startsWith(QStringView(GermanCode))) return u'0' + Number.mid(2);
      return u'+' + Number;
    case TDialForm::dfInternational: break;
  }
  return u'+' + Number;
}
