#pragma once

// The detail page of an ad: the namespace "data" through which the page
// templates read the ad, and the rendering of the page from the template
// files of the resources folder ("templates": "0" or "1" for the trailer
// classes, "p" for the parking place, "_dark" for the dark appearance,
// ".html").
//
// Each rendering works on a copy of the ad that its namespace owns, so two
// renderings at once never share a record, and the worker that renders never
// touches the record of a list row.

#include "core/KTV.Defines.Data.Base.h"
#include "components/base/KTV.GUI.Template.h"

#include <QString>
#include <QStringList>

#include <memory>

// The template variables of an ad. Variables that a class does not have
// read as "" (ClimateType as 0); URL and PicURL pass only http and https
// addresses; the six notes are trusted HTML, every other value is escaped
// in the page. Telephone is the first number in the form the card shows
// and the telephone dials (ShownTelephone); Features is the equipment text
// as a list followed by the equipment that text leaves out (a car's
// "Allrad", "Schiebedach"), so that the page lists all the ad has.
class TDataEntryNamespace final : public ITemplateNamespace {
public:
  // Without an ad: every name, known or not, reads "".
  TDataEntryNamespace() = default;
  // Takes the ad over (the copy this rendering works on).
  explicit TDataEntryNamespace(std::unique_ptr<TDataEntry> AEntry);
  ~TDataEntryNamespace() override;

  QString GetName() const override { return QStringLiteral("data"); }
  bool IsIndexSupported() const override { return false; }
  bool UseCache() const override { return true; }
  void GetIndexProperties(int& AMin, int& AMax) const override {
    AMin = 0;
    AMax = 0;
  }
  // The value of AVarName (ASCII letters in any case); AIndex is not used.
  // Null for a name outside the table.
  TTemplateValue GetVariable(int AIndex, const QString& AVarName) override;

  TDataEntry* Entry() const { return FEntry.get(); }

  // The variable names, in table order (28).
  static QStringList VariableNames();

private:
  std::unique_ptr<TDataEntry> FEntry;
  int FClassSlot = -1;  // the record's class: 0-7 the vehicle types, 8 the sale service, -1 none of them
};

// A price as the page shows it: "0" for 0; otherwise rounded to a whole
// number (half to even) and grouped with DefaultFormatSettings()'s thousands
// separator ("12.346"); "0" for values that cannot be written (not finite,
// out of the integer range).
QString FormatDetailPrice(double ACosts);

// The features text of an ad as a list: cut at every ",", each part trimmed
// of characters up to U+0020; a "," at the end gives no empty last part and
// an empty text no part.
QStringList DetailFeatureList(const QString& AFeatures);

// True for the two trailer classes (trailers and semi-trailers).
bool UsesTrailerTemplate(const TDataEntry& AEntry);
// The file name of the template for AEntry ("1p_dark.html").
QString DetailTemplateFileName(const TDataEntry& AEntry, bool AParked, bool ADark);

// A new record of AEntry's own class with AEntry's data (Assign). Assign
// reads the source's URL() and Picture(), which normalise its stored address
// and create its empty picture stream: call it on the thread that owns AEntry.
std::unique_ptr<TDataEntry> CopyDataEntry(const TDataEntry& AEntry);

// The detail page of an ad, rendered from its template on the calling
// thread. A template that does not compile gives "Error: " followed by its
// error lines, each ended by CR LF. A template file that cannot be read
// throws EFOpenError (everything of the rendering is freed first).
// The first form works on a copy of AEntry (see CopyDataEntry: the caller's
// thread must own AEntry); the second takes its copy over.
QString RenderDataEntryHTML(const TDataEntry& AEntry, bool AParked, bool ADark);
QString RenderDataEntryHTML(std::unique_ptr<TDataEntry> AEntry, bool AParked, bool ADark);
