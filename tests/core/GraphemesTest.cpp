// A text's graphemes as the standard segments them: Qt's finder pairs the
// regional indicators of a flag wrongly after an emoji or a symbol; the
// runs of indicators are paired from their start, everything else is
// Qt's.

#include "core/KTV.Utils.Graphemes.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// The graphemes of AText, as texts.
QStringList Split(const QString& AText) {
  QStringList Parts;
  int From = 0;
  for (const int End : KTV::Graphemes::Ends(AText)) {
    Parts << AText.mid(From, End - From);
    From = End;
  }
  return Parts;
}

TEST(Graphemes, FlagsArePairedFromTheStartOfTheirRun) {
  const struct {
    QString Text;
    QStringList Graphemes;
  } Rows[] = {
      // After an emoji or a symbol (Qt: 🇩 and 🇪 apart, 🇪🇺 from two flags).
      {u"🚗🇩🇪"_s, {u"🚗"_s, u"🇩🇪"_s}},
      {u"🚗🇩🇪🇺🇦"_s, {u"🚗"_s, u"🇩🇪"_s, u"🇺🇦"_s}},
      {u"✅🇩🇪"_s, {u"✅"_s, u"🇩🇪"_s}},
      {u"©🇩🇪"_s, {u"©"_s, u"🇩🇪"_s}},
      {u"🔥🇩🇪x"_s, {u"🔥"_s, u"🇩🇪"_s, u"x"_s}},
      {u"🏳️‍🌈🇩🇪"_s, {u"🏳️‍🌈"_s, u"🇩🇪"_s}},
      // What Qt gets right stays.
      {u"x🇩🇪"_s, {u"x"_s, u"🇩🇪"_s}},
      {u"🚗 🇩🇪"_s, {u"🚗"_s, u" "_s, u"🇩🇪"_s}},
      {u"⭐️🇩🇪"_s, {u"⭐️"_s, u"🇩🇪"_s}},
      // Odd runs: the last indicator alone, with the marks after it.
      {u"🇩🇪🇺🇦🇫"_s, {u"🇩🇪"_s, u"🇺🇦"_s, u"🇫"_s}},
      {u"🚗🇩🇪🇫\u0301"_s, {u"🚗"_s, u"🇩🇪"_s, u"🇫\u0301"_s}},
      {u"🚗🇩"_s, {u"🚗"_s, u"🇩"_s}},
      // A mark or a joiner between two indicators ends the run.
      {u"🇩\u0301🇪"_s, {u"🇩\u0301"_s, u"🇪"_s}},
      {u"🚗\u200d🇩🇪"_s, {u"🚗\u200d"_s, u"🇩🇪"_s}},
      {u"🇩🇪🚗🇺🇦"_s, {u"🇩🇪"_s, u"🚗"_s, u"🇺🇦"_s}},
      // The other sequences the tables cut at.
      {u"🚗👍🏽👨‍👩‍👧1️⃣🏴󠁧󠁢󠁥󠁮󠁧󠁿"_s, {u"🚗"_s, u"👍🏽"_s, u"👨‍👩‍👧"_s, u"1️⃣"_s, u"🏴󠁧󠁢󠁥󠁮󠁧󠁿"_s}},
      {u"Café"_s, {u"C"_s, u"a"_s, u"f"_s, u"é"_s}},
      {u"e\u0301"_s, {u"e\u0301"_s}},
      {QString(), {}},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Text.toStdString());
    EXPECT_EQ(Split(R.Text), R.Graphemes);
  }
}

TEST(Graphemes, ARegionalIndicatorIsFoundOnlyWhole) {
  const QString Text = u"a🇩🇪"_s;
  EXPECT_FALSE(KTV::Graphemes::RegionalIndicatorAt(Text, 0));
  EXPECT_TRUE(KTV::Graphemes::RegionalIndicatorAt(Text, 1));
  EXPECT_FALSE(KTV::Graphemes::RegionalIndicatorAt(Text, 2)) << "the low half of a pair";
  EXPECT_TRUE(KTV::Graphemes::RegionalIndicatorAt(Text, 3));
  EXPECT_FALSE(KTV::Graphemes::RegionalIndicatorAt(Text, 4)) << "past the end";
  EXPECT_FALSE(KTV::Graphemes::RegionalIndicatorAt(u"🚗"_s, 0));
}

}  // namespace
