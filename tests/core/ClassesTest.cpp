/*
 * Pins down the base classes and text helpers: assignment between classes, exceptions, an
 * in-memory stream, trimming, line splitting and joining, and an owning object list. Each test
 * builds its own objects, so no test depends on another having run. The line splitter is first
 * held to a table, then its QStringView form is compared with its QString form on random text.
 * Ownership in the list shows in a counter that items raise when built and lower when destroyed.
 */
#include "core/KTV.Classes.h"
#include "core/KTV.ObjectList.h"
#include "TestSupport.h"

#include <QRandomGenerator>

namespace {

class TThing : public TPersistent {
public:
  QString ClassName() const override { return QStringLiteral("TThing"); }
};
class TOther : public TPersistent {
public:
  QString ClassName() const override { return QStringLiteral("TOther"); }
};

TEST(Classes, AssignOfUnknownClassThrowsConvertError) {
  TThing A;
  TOther B;
  try {
    // TThing adds no assignment of its own, so the call ends in the base class, which throws with
    // the source named first and the target second; a null source reads as "nil".
    A.Assign(&B);
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TOther to a TThing"));
  }
  try {
    A.Assign(nullptr);
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a nil to a TThing"));
  }
}

TEST(Classes, ExceptionFamily) {
  try {
    throw EJSONError(QStringLiteral("kaputt ä"));
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("kaputt ä"));
    EXPECT_STREQ(E.what(), "kaputt \xc3\xa4");
  }
}

TEST(Classes, MemoryStream) {
  TMemoryStream S;
  EXPECT_EQ(S.Size(), 0);
  S.Write(QByteArray("hello"));
  EXPECT_EQ(S.Position(), 5);
  S.SetPosition(1);
  S.Write(QByteArray("EL"));
  EXPECT_EQ(S.Bytes(), QByteArray("hELlo"));
  S.SetPosition(3);
  // Zeroed so that the two bytes read are followed by a terminator and compare as a C string.
  char Buf[10] = {};
  EXPECT_EQ(S.Read(Buf, 10), 2);
  EXPECT_STREQ(Buf, "lo");
  EXPECT_EQ(S.Read(Buf, 10), 0);
  S.SetPosition(7);  // past the end: writing fills the gap
  S.Write("!", 1);
  // Five bytes, the gap at 5 and 6, and "!" at 7 make eight.
  EXPECT_EQ(S.Size(), 8);
  TMemoryStream C;
  C.CopyFrom(S);
  EXPECT_EQ(C.Bytes(), S.Bytes());
  EXPECT_EQ(C.Position(), 0);
  S.Clear();
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Position(), 0);
}

TEST(Classes, TrimAndLines) {
  EXPECT_EQ(Trim(QStringLiteral(" \t\r\n ab c \x01")), QStringLiteral("ab c"));
  EXPECT_EQ(Trim(QStringLiteral("  ")), QString());
  // Control characters go along with spaces, but the no-break space U+00A0 is text and stays.
  EXPECT_EQ(Trim(QString(QChar(0xA0)) + QStringLiteral("x")), QString(QChar(0xA0)) + QStringLiteral("x"));
  EXPECT_EQ(GetLinesText({}), QString());
  EXPECT_EQ(GetLinesText({QStringLiteral("a"), QString()}), QStringLiteral("a\n\n"));
  const struct {
    const char* Text;
    QStringList Lines;
  } Cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const auto& C : Cases) EXPECT_EQ(SetLinesText(QString::fromUtf8(C.Text)), C.Lines) << C.Text;
}

// Lines cut from a passing view equal those of the text, piece for piece
// (empty lines included), and own their characters.
TEST(Classes, LinesOfAViewAreThoseOfTheText) {
  QStringList Texts = {QString(), QStringLiteral("a"), QStringLiteral("\r\n"), QStringLiteral("\r\r\n\n"),
                       QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a\n\nb\r")};
  QRandomGenerator Random(11);
  const QString Alphabet = QStringLiteral("ab\r\n\r\n ");
  for (int I = 0; I < 5000; ++I) {
    QString T;
    const int Length = int(Random.bounded(12));
    for (int K = 0; K < Length; ++K) T += Alphabet.at(int(Random.bounded(Alphabet.size())));
    Texts << T;
  }
  for (const QString& T : Texts) {
    QString Copy(T.constData(), T.size());  // unshared: the view's characters, overwritten afterwards
    const QStringList Lines = SetLinesText(QStringView(Copy));
    const QStringList Expected = SetLinesText(T);
    // Lines that still pointed into the buffer would now read as "#".
    Copy.fill(QLatin1Char('#'));
    ASSERT_EQ(Lines, Expected) << T.toStdString();
    // QString's == takes null and empty as equal, so nullness needs a check of its own.
    for (qsizetype K = 0; K < Lines.size(); ++K) ASSERT_EQ(Lines[K].isNull(), Expected[K].isNull()) << T.toStdString();
  }
}

struct TItem {
  explicit TItem(int AValue, int* ALive = nullptr) : Value(AValue), Live(ALive) {
    if (Live) ++*Live;
  }
  ~TItem() {
    if (Live) --*Live;
  }
  int Value;
  int* Live;
};

TEST(Classes, ObjectListOwnsItems) {
  int Live = 0;
  {
    _TObjectlist<TItem> L;
    for (int I : {3, 1, 2}) L.Add(new TItem(I, &Live));
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(Live, 3);
    L.Sort([](const TItem* A, const TItem* B) { return A->Value - B->Value; });
    EXPECT_EQ(L.Items(0)->Value, 1);
    EXPECT_EQ(L.Items(2)->Value, 3);
    // From 1 2 3 the exchange makes 3 2 1, then the move takes the front item to the end: 2 1 3.
    L.Exchange(0, 2);
    EXPECT_EQ(L[0]->Value, 3);
    L.Move(0, 2);
    EXPECT_EQ(L[2]->Value, 3);
    EXPECT_EQ(L[0]->Value, 2);
    EXPECT_EQ(L.Remove(L[1]), 1);
    EXPECT_EQ(Live, 2);
    EXPECT_EQ(L.Remove(nullptr), -1);
    EXPECT_THROW(L.Items(2), EListError);
    EXPECT_THROW(L.Items(-1), EListError);
    // Extract hands the item over undeleted, so Live stays at 2 while the count falls to 1; Remove
    // above deleted its item.
    std::unique_ptr<TItem> Taken(L.Extract(0));
    EXPECT_EQ(Live, 2);
    EXPECT_EQ(L.Count(), 1);
  }
  EXPECT_EQ(Live, 0);
  _TObjectlist<TItem> L;
  L.Add(new TItem(1, &Live));
  L.Clear();
  EXPECT_EQ(Live, 0);
}

}  // namespace
