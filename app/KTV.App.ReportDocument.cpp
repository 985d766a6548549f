#include "app/KTV.App.ReportDocument.h"

#include "core/CodeSiteLogging.h"
#include "components/base/KTV.GUI.Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

namespace {

using TKind = TPurchaseConfirmationDocument::TKind;
using TStyle = TPurchaseConfirmationDocument::TStyle;
using TObject = TPurchaseConfirmationDocument::TObject;

// Point sizes: the page is printed, so its fonts are sized in points.
constexpr double NormalPoints = 10;
constexpr double HeadingPoints = 14;
constexpr double SmallPoints = 8;
// The smallest size the notice shrinks to before it is cut.
constexpr double NoticeMinPoints = 5;
// Frames and signature lines.
constexpr double LineWidthMM = 0.3;

QFont FontOf(TStyle AStyle, double APoints = 0) {
  // The program's family; the size is set in points after it (the family's
  // font comes with a pixel size, which a 300 dpi page would shrink).
  QFont F = TKTVFonts::Font(12, AStyle == TStyle::Bold || AStyle == TStyle::Heading);
  switch (AStyle) {
    case TStyle::Heading: F.setPointSizeF(HeadingPoints); break;
    case TStyle::Small: F.setPointSizeF(SmallPoints); break;
    default: F.setPointSizeF(NormalPoints); break;
  }
  if (APoints > 0) F.setPointSizeF(APoints);
  return F;
}

TObject Label(double AX, double AY, double AW, double AH, const char* AText, TStyle AStyle = TStyle::Normal,
              int AAlign = 0) {
  return TObject{TKind::Label, QRectF(AX, AY, AW, AH), QString::fromUtf8(AText), AStyle, AAlign, {}};
}
TObject Field(double AX, double AY, double AW, double AH, const char* AName, TStyle AStyle = TStyle::Normal,
              int AAlign = 0, const char* ASuffix = "") {
  return TObject{TKind::Field, QRectF(AX, AY, AW, AH), QString::fromLatin1(AName), AStyle, AAlign,
                 QString::fromUtf8(ASuffix)};
}
TObject Memo(double AX, double AY, double AW, double AH, const char* AName) {
  return TObject{TKind::Memo, QRectF(AX, AY, AW, AH), QString::fromLatin1(AName), TStyle::Normal, 0, {}};
}
TObject Box(TKind AKind, double AX, double AY, double AW, double AH) {
  return TObject{AKind, QRectF(AX, AY, AW, AH), {}, TStyle::Normal, 0, {}};
}

// A plain-text document of AText in AFont, laid out for ADevice in AWidth
// device units. Its paragraphs keep the glyphs they were shaped with:
// finding the lines that fit and drawing them shapes nothing again (an
// ad's description full of colour emoji, whose glyphs the font engine reads
// from the font file each time, would otherwise be shaped thrice).
std::unique_ptr<QTextDocument> LayOut(QPaintDevice* ADevice, const QString& AText, const QFont& AFont, double AWidth) {
  auto Doc = std::make_unique<QTextDocument>();
  // Device and font first: the layout measures with them.
  Doc->documentLayout()->setPaintDevice(ADevice);
  Doc->setDefaultFont(AFont);
  Doc->setDocumentMargin(0);
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Doc->setDefaultTextOption(Option);
  // A document tells its new paragraphs before it lays them out.
  QTextDocument* Text = Doc.get();
  QObject::connect(Text, &QTextDocument::contentsChange, Text, [Text](int APosition, int, int AAdded) {
    const QTextBlock Last = Text->findBlock(APosition + AAdded);
    for (QTextBlock B = Text->findBlock(APosition); B.isValid(); B = B.next()) {
      B.layout()->setCacheEnabled(true);
      if (B == Last) break;
    }
  });
  Doc->setTextWidth(AWidth);
  Doc->setPlainText(AText);
  return Doc;
}

// Draws the whole lines of AText that fit into ABox (device units), in
// black whatever the desktop's palette says: the page is paper. The lines
// below are left out of the page altogether, not only hidden: a PDF keeps
// hidden text, and a reader would find it.
void DrawText(QPainter& APainter, QPaintDevice* ADevice, const QString& AText, const QFont& AFont, const QRectF& ABox) {
  auto Doc = LayOut(ADevice, AText, AFont, ABox.width());
  APainter.save();
  APainter.translate(ABox.topLeft());
  APainter.setClipRect(QRectF(0, 0, ABox.width(), ABox.height()), Qt::IntersectClip);
  APainter.setPen(Qt::black);
  for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next()) {
    const QRectF Block = Doc->documentLayout()->blockBoundingRect(B);
    const QTextLayout* Layout = B.layout();
    for (int I = 0; Layout && I < Layout->lineCount(); ++I) {
      const QTextLine Line = Layout->lineAt(I);
      if (Block.top() + Line.y() + Line.height() > ABox.height() + 0.5) {
        APainter.restore();
        return;
      }
      Line.draw(&APainter, Layout->position());
    }
  }
  APainter.restore();
}

}  // namespace

TPurchaseConfirmationDocument::TPurchaseConfirmationDocument(TValues AValues) : FValues(std::move(AValues)) {}

QPageLayout TPurchaseConfirmationDocument::PageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                     QPageLayout::Millimeter);
}

QString TPurchaseConfirmationDocument::NoticeText() {
  return QStringLiteral(
      "Der Verkäufer wird darauf hingewiesen, dass mit der Bestätigung ein wirksamer Kaufvertrag abgeschlossen wird. "
      "Insoweit ist die entsprechende Bestätigung des Verkäufers durch Übersendung an den Käufer per Fax oder als "
      "Email ausreichend. Das bedeutet, dass der Verkäufer verpflichtet ist, das beschriebene Fahrzeug gegen Zahlung "
      "des Kaufpreises dem Käufer, zu den vorbenannten Bedigungen, zu übertragen. Sollte der Verkäufer nicht in der "
      "Lage sein, das Fahrzeug dem Käufer zu übereignen, so werden hierdurch Schadensersatzansprüche ausgelöst "
      "(§§433, 434 f., 439, 440 BGB).");
}

const std::vector<TObject>& TPurchaseConfirmationDocument::Template() {
  static const std::vector<TObject> Objects = {
      // Letterhead: the dealer's logo and his data in two columns.
      Box(TKind::Logo, 0, 0, 80, 50),
      Field(80, 0, 58, 5, "BuyerCompany", TStyle::Bold),
      Field(80, 5, 58, 5, "BuyerName"),
      Field(80, 17, 58, 5, "BuyerTaxNUmber"),
      Field(80, 22, 58, 5, "BuyerUStID"),
      Field(140, 0, 50, 5, "BuyerAddress"),
      Field(140, 5, 50, 5, "BuyerPostalCodeCity"),
      Field(140, 17, 50, 5, "BuyerTelephone"),
      Field(140, 22, 50, 5, "BuyerFax"),
      Field(140, 27, 50, 5, "BuyerMobile"),
      Field(140, 32, 50, 5, "BuyerEMail"),
      // The seller.
      Box(TKind::Frame, 0, 55, 190, 40),
      Label(2, 56, 60, 5, "Verkäufer", TStyle::Bold),
      Memo(2, 62, 98, 23, "SellerAddress"),
      Field(2, 86, 98, 5, "SellerPostalCodeCity"),
      Label(110, 62, 20, 5, "Tel.:"),
      Field(130, 62, 58, 5, "SellerTelephone"),
      Label(110, 68, 20, 5, "Fax:"),
      Field(130, 68, 58, 5, "SellerFax"),
      // Heading and date.
      Label(0, 103, 120, 8, "Kaufbestätigung", TStyle::Heading),
      Field(165, 104, 25, 5, "ReportDate", TStyle::Normal, Qt::AlignRight | Qt::AlignTop),
      // The vehicle.
      Box(TKind::Frame, 0, 113, 190, 110),
      Label(2, 115, 28, 5, "Fahrzeug:"),
      Memo(30, 115, 78, 11, "SellerCarLabel"),
      Label(2, 126, 28, 5, "Aufbau:"),
      Field(30, 126, 78, 5, "SellerBuild"),
      Label(2, 137, 28, 5, "Preis:"),
      Field(30, 137, 78, 5, "SellerCosts", TStyle::Bold, 0, " EURO"),
      Field(110, 137, 78, 5, "SellerIsMwSt"),
      Field(2, 145, 186, 5, "SellerCarType", TStyle::Bold),
      Label(110, 115, 32, 5, "Erstzulassung:"),
      Field(142, 115, 46, 5, "SellerConstructionYear"),
      Label(110, 121, 32, 5, "KM-Stand:"),
      Field(142, 121, 46, 5, "SellerKM"),
      Label(110, 127, 32, 5, "Kraftstoff:"),
      Field(142, 127, 46, 5, "SellerFuel"),
      Label(2, 153, 100, 5, "Beschreibung", TStyle::Bold),
      Memo(2, 159, 186, 29, "SellerDescription"),
      Label(2, 191, 100, 5, "Zusatzvereinbarungen", TStyle::Bold),
      Memo(2, 197, 186, 24, "SellerElse"),
      // The notice.
      TObject{TKind::Notice, QRectF(0, 227, 190, 17), {}, TStyle::Small, 0, {}},
      // Signatures: the seller's above his line, the date above the first.
      Box(TKind::Sign, 40, 244, 50, 18),
      Field(1, 256, 34, 5, "ReportDate", TStyle::Normal, Qt::AlignRight | Qt::AlignTop),
      Box(TKind::Line, 0, 263, 35, 0),
      Box(TKind::Line, 40, 263, 50, 0),
      Box(TKind::Line, 100, 263, 35, 0),
      Box(TKind::Line, 140, 263, 50, 0),
      Label(0, 265, 35, 4, "Datum", TStyle::Small),
      Label(40, 265, 50, 4, "Unterschrift Verkäufer", TStyle::Small),
      Label(100, 265, 35, 4, "Datum", TStyle::Small),
      Label(140, 265, 50, 4, "Unterschrift Käufer", TStyle::Small),
  };
  return Objects;
}

QString TPurchaseConfirmationDocument::TextOf(const TObject& AObject) const {
  switch (AObject.Kind) {
    case TKind::Label: return AObject.Text;
    case TKind::Notice: return NoticeText();
    case TKind::Field:
    case TKind::Memo: return (FValues ? FValues(AObject.Text) : QString()) + AObject.Suffix;
    default: return QString();
  }
}

void TPurchaseConfirmationDocument::PaintObject(QPainter& APainter, const TObject& AObject, double AXPerMM,
                                                double AYPerMM) const {
  QPaintDevice* Device = APainter.device();
  const QRectF Box(AObject.Box.x() * AXPerMM, AObject.Box.y() * AYPerMM, AObject.Box.width() * AXPerMM,
                   AObject.Box.height() * AYPerMM);
  switch (AObject.Kind) {
    case TKind::Frame:
    case TKind::Line: {
      APainter.setPen(QPen(Qt::black, LineWidthMM * AYPerMM));
      APainter.setBrush(Qt::NoBrush);
      if (AObject.Kind == TKind::Frame) APainter.drawRect(Box);
      else APainter.drawLine(Box.topLeft(), Box.topRight());
      return;
    }
    case TKind::Logo:
    case TKind::Sign: {
      const QString File = AObject.Kind == TKind::Logo ? FLogoFile : FSignFile;
      if (File.isEmpty()) return;
      const QImage Picture(File);
      if (Picture.isNull()) {
        CodeSite.SendError(QStringLiteral("Report: picture cannot be read: %1").arg(File));
        return;
      }
      const QSizeF Size = QSizeF(Picture.size()).scaled(Box.size(), Qt::KeepAspectRatio);
      // The logo stands in the corner, the signature on the seller's line.
      const QPointF At = AObject.Kind == TKind::Logo ? Box.topLeft()
                                                     : QPointF(Box.left(), Box.bottom() - Size.height());
      APainter.drawImage(QRectF(At, Size), Picture);
      return;
    }
    case TKind::Label:
    case TKind::Field: {
      const QString Text = TextOf(AObject);
      if (Text.isEmpty()) return;
      const QFont Font = FontOf(AObject.Style);
      APainter.setFont(Font);
      APainter.setPen(Qt::black);
      // One line: what does not fit ends in "…" instead of running into
      // the next object.
      const QString Shown = QFontMetricsF(Font, Device).elidedText(Text, Qt::ElideRight, Box.width());
      const int Align = AObject.Align ? AObject.Align : int(Qt::AlignLeft | Qt::AlignTop);
      APainter.drawText(Box, Align | Qt::TextSingleLine, Shown);
      return;
    }
    case TKind::Memo: {
      const QString Text = TextOf(AObject);
      if (Text.isEmpty()) return;
      DrawText(APainter, Device, Text, FontOf(AObject.Style), Box);
      return;
    }
    case TKind::Notice: {
      // The notice is the contract's legal part: it shrinks until it fits
      // whole rather than lose its last sentence.
      double Points = SmallPoints;
      auto Doc = LayOut(Device, TextOf(AObject), FontOf(AObject.Style, Points), Box.width());
      while (Doc->size().height() > Box.height() && Points > NoticeMinPoints) {
        Points -= 0.25;
        Doc = LayOut(Device, TextOf(AObject), FontOf(AObject.Style, Points), Box.width());
      }
      DrawText(APainter, Device, TextOf(AObject), FontOf(AObject.Style, Points), Box);
      return;
    }
  }
}

bool TPurchaseConfirmationDocument::Paint(QPagedPaintDevice& ADevice) const {
  if (!ADevice.setPageLayout(PageLayout()))
    CodeSite.SendError(QStringLiteral("Report: the device refused the page layout"));
  QPainter Painter;
  if (!Painter.begin(&ADevice)) {
    CodeSite.SendError(QStringLiteral("Report: cannot paint on the device"));
    return false;
  }
  // The painter's origin is the printable area's top-left corner.
  PaintPrintableArea(Painter);
  return Painter.end();
}

void TPurchaseConfirmationDocument::PaintPrintableArea(QPainter& APainter) const {
  APainter.setRenderHint(QPainter::Antialiasing);
  APainter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPaintDevice* Device = APainter.device();
  const double XPerMM = Device->logicalDpiX() / 25.4;
  const double YPerMM = Device->logicalDpiY() / 25.4;
  for (const TObject& O : Template()) PaintObject(APainter, O, XPerMM, YPerMM);
}

bool TPurchaseConfirmationDocument::SaveAsPdf(const QString& APath) const {
  QPdfWriter Writer(APath);
  Writer.setResolution(300);
  Writer.setTitle(QStringLiteral("Kaufbestätigung"));
  Writer.setCreator(QStringLiteral("Varnok Zuro"));
  return Paint(Writer);
}
