#pragma once

// The advanced free-text condition of a search as the dealer builds it: rules
// on the ad's title, description or either, combined by AND or OR, and its
// text form, which a search stores in TextSearch and every filter reads
// (engine/KTV.Data.TextMatch). The text is a file and peer format: keys in
// the order "count", "type", "cases" and per rule "field", "type", "value",
// written compactly.
//
// The numbers are positions in the editor's lists: "field" in the property
// list (Bezeichnung, Beschreibung, Egal), "type" in the test list (enthält,
// enthält nicht, exakt, phonetisch), the combination in (UND, ODER).

#include <QString>
#include <QStringList>

#include <vector>

struct TMaskTextRule {
  int Field = 0;  // 0 title, 1 description (the item's "address"), 2 either
  int Test = 0;   // 0 contains, 1 does not contain, 2 exactly, 3 sounds like
  QString Value;

  friend bool operator==(const TMaskTextRule&, const TMaskTextRule&) = default;
};

class TMaskTextCondition {
public:
  int Combine = 0;  // 0 all rules hold ("UND"), 1 at least one ("ODER")
  std::vector<TMaskTextRule> Rules;

  friend bool operator==(const TMaskTextCondition&, const TMaskTextCondition&) = default;

  // The compact JSON text; "" without rules. Non-ASCII characters are written
  // as UTF-8 characters, never as \u escapes.
  QString ToJson() const;

  // Reads any text without raising: anything but a JSON object gives no
  // rules; keys in any order; "count" and "type" are integers (else 0);
  // "cases" an array (else none); the rows are min("count", cases); a
  // case's "field" or "type" outside its list, or no integer, reads 0, a
  // "value" that is no string reads "".
  static TMaskTextCondition FromText(const QString& AText);

  // The condition in words: per rule property, test and term, between two
  // rules the combination ("Bezeichnung enthält Leder UND Egal exakt Xenon").
  QString Describe() const;

  // Whether a TextSearch is a condition rather than a plain search text: it
  // holds "{" anywhere.
  static bool IsCondition(const QString& AText);

  // The labels of the editor's lists, in position order.
  static const QStringList& PropertyLabels();
  static const QStringList& TestLabels();
  static const QStringList& CombineLabels();
};
