#pragma once

// TPurchaseConfirmationDocument: the one-page purchase confirmation
// ("Kaufbestätigung"), painted on any paged device: a PDF file, a printer,
// the print preview. All of them get the same page from the same code.
//
// The page is A4 portrait with 10 mm margins; every object of the template
// lies at its box in millimetres from the top-left corner of the printable
// area, converted with the device's own resolution. Texts come from a value
// function by field name (ReportFieldValue of KTV.App.ReportData); texts of
// several lines are laid out in their box's width and cut after the last
// whole line that fits, so a long description never runs over the notice
// below it. Every value is plain text: a seller's text with markup shows
// its characters as they are.
//
// Main thread, or any thread that owns its device (fonts and pictures are
// read while painting).

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

class TPurchaseConfirmationDocument {
public:
  // The text of a field by its name.
  using TValues = std::function<QString(const QString& AName)>;

  explicit TPurchaseConfirmationDocument(TValues AValues);

  // The dealer's logo and signature: picture files drawn into their boxes
  // (scaled to fit, proportions kept). Empty, or a file that cannot be
  // read: the box stays empty.
  void SetLogoFile(const QString& AFile) { FLogoFile = AFile; }
  void SetSignFile(const QString& AFile) { FSignFile = AFile; }
  QString LogoFile() const { return FLogoFile; }
  QString SignFile() const { return FSignFile; }

  // A4 portrait, margins 10 mm.
  static QPageLayout PageLayout();

  // Gives ADevice the page layout and paints the page on it; false when the
  // device cannot be painted on.
  bool Paint(QPagedPaintDevice& ADevice) const;
  // Paints the page's printable area with APainter, whose origin is that
  // area's top-left corner, in its device's resolution: the preview records
  // the page this way without a printer.
  void PaintPrintableArea(QPainter& APainter) const;
  // Writes the page into a PDF file (A4, 300 dpi); false when it cannot be
  // written.
  bool SaveAsPdf(const QString& APath) const;

  // The fixed notice printed below the vehicle, word for word.
  static QString NoticeText();

  // One object of the template and where it lies (millimetres from the
  // printable area's top-left corner), for tests and tools.
  // Label: a fixed line; Field: a value on one line (cut with "…" when it
  // is too long); Memo: a value of several lines; Notice: the fixed notice,
  // at the largest size up to Small's that fits its box.
  enum class TKind { Label, Field, Memo, Notice, Frame, Line, Logo, Sign };
  enum class TStyle { Normal, Bold, Heading, Small };
  struct TObject {
    TKind Kind;
    QRectF Box;           // mm; a line's height is 0
    QString Text;         // the label's text or the field's name
    TStyle Style = TStyle::Normal;
    int Align = 0;        // Qt::Alignment; 0: left and top
    QString Suffix;       // put behind a field's value
  };
  static const std::vector<TObject>& Template();

private:
  void PaintObject(QPainter& APainter, const TObject& AObject, double AXPerMM, double AYPerMM) const;
  QString TextOf(const TObject& AObject) const;

  TValues FValues;
  QString FLogoFile;
  QString FSignFile;
};
