/*
 * Builds the about box in code and opens its links through KTV::Process::OpenURL. Show keeps the
 * open box in GFormAbout, which Current returns and the finished handler clears; a box constructed
 * directly is not registered there. Colours are picked from the dark setting while the box is
 * built, so a change of appearance shows only in the next box.
 */
#include "gui/KTV.OSX.GUI.Forms.AboutVnk.h"

#include "app/KTV.App.Contacts.h"
#include "app/KTV.App.WindowContext.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "components/KTV.GUI.Utils.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A QPointer, because the parent may delete the box without finished having run; the pointer then
// turns null by itself and Show can build a new box.
QPointer<TFormAbout> GFormAbout;

const QString GeoNamesURL = QStringLiteral("https://www.geonames.org");
const QString LicenceURL = QStringLiteral("https://creativecommons.org/licenses/by/4.0/");

bool DarkAppearance() {
  IWindowContext* Context = WindowContext();
  return Context && Context->IsDarkMode();
}

// The links' colour, readable on the box's light or dark fill.
QColor LinkColor() {
  return DarkAppearance() ? QColor(0x8A, 0xB4, 0xF8) : QColor(0x1A, 0x5F, 0xB4);
}

QPixmap ProgramIcon(int ASize) {
  const QIcon Icon(KTV::Files::GetResourcesDir(QStringLiteral("desktop")) + QStringLiteral("varnok-zuro.svg"));
  const QPixmap Picture = Icon.pixmap(ASize, ASize);
  // The pixmap is null when the file is missing or no icon engine can draw it; the application's
  // window icon stands in then.
  return Picture.isNull() ? QApplication::windowIcon().pixmap(ASize, ASize) : Picture;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("Über Varnok Zuro"));
  setFixedSize(355, 367);
  setWindowModality(Qt::WindowModal);

  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("pMain"));
  Panel->setProperty("styleLookup", QStringLiteral("pMainStyle1"));
  // The program's dark style colours the dialog, not the labels in it.
  Panel->setStyleSheet(DarkAppearance() ? QStringLiteral("QLabel { color: #E6E6E6; }") : QString());
  Outer->addWidget(Panel);

  auto* Column = new QVBoxLayout(Panel);
  Column->setContentsMargins(18, 16, 18, 14);
  Column->setSpacing(2);

  // Icon beside name, version and the two links.
  auto* Head = new QHBoxLayout;
  Head->setSpacing(14);
  auto* Logo = new QLabel(Panel);
  Logo->setObjectName(QStringLiteral("imgLogo"));
  Logo->setPixmap(ProgramIcon(80));
  Logo->setFixedSize(80, 80);
  Head->addWidget(Logo, 0, Qt::AlignTop);
  auto* Facts = new QVBoxLayout;
  Facts->setSpacing(3);
  auto* Title = new QLabel(QStringLiteral("Varnok Zuro - Autosuchmaschine"), Panel);
  Title->setObjectName(QStringLiteral("Label1"));
  Title->setFont(TKTVFonts::Font(13, true));
  Title->setWordWrap(true);
  Facts->addWidget(Title);
  FVersion = new QLabel(QStringLiteral("Version: ") + KTV::Process::GetLocalVersion(false), Panel);
  FVersion->setObjectName(QStringLiteral("lblVersion"));
  Facts->addWidget(FVersion);
  Facts->addSpacing(6);
  // The link starts as a child of the dialog and moves into Panel once Head joins the column.
  // Panel's dark label colour does not override it, since a widget's own style sheet wins over an
  // ancestor's.
  FURL = MakeLink(QStringLiteral("lblURL"), TContacts::WebAddress(), [this] { lblURLClick(); });
  Facts->addWidget(FURL);
  FMail = MakeLink(QStringLiteral("lblMail"), TContacts::SupportMail(), [this] { lblMailClick(); });
  Facts->addWidget(FMail);
  Facts->addStretch(1);
  Head->addLayout(Facts, 1);
  Column->addLayout(Head);
  Column->addStretch(1);

  auto* Publisher = new QLabel(QStringLiteral("Herausgeber:"), Panel);
  Publisher->setObjectName(QStringLiteral("Label2"));
  Publisher->setFont(TKTVFonts::Font(12, true));
  Column->addWidget(Publisher);
  auto* Block = new QLabel(TContacts::PublisherBlock().join(QLatin1Char('\n')), Panel);
  Block->setObjectName(QStringLiteral("lblPublisher"));
  Column->addWidget(Block);
  Column->addStretch(1);

  auto* Separator = new QFrame(Panel);
  Separator->setObjectName(QStringLiteral("Rectangle1"));
  Separator->setFixedHeight(1);
  Separator->setAutoFillBackground(true);
  QPalette Fill = Separator->palette();
  Fill.setColor(QPalette::Window, QColor::fromRgba(SeparatorColor));
  Separator->setPalette(Fill);
  // name() drops the alpha byte: 0xFFA8A6A6 becomes "#a8a6a6". A style sheet on the frame takes
  // over the painting of its background, so a new colour has to reach this line as well as the
  // palette.
  Separator->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(SeparatorColor).name()));
  Column->addSpacing(8);
  Column->addWidget(Separator);
  Column->addSpacing(6);

  FCredits = new QLabel(Panel);
  FCredits->setObjectName(QStringLiteral("TMSFMXHTMLText1"));
  FCredits->setTextFormat(Qt::RichText);
  FCredits->setWordWrap(true);
  FCredits->setFont(TKTVFonts::Font(11));
  FCredits->setText(QStringLiteral("Icons: eigene Gestaltung des Projekts<br>"
                                   "Postleitzahlen: <a href=\"%1\" style=\"color: %3\">GeoNames</a>, "
                                   "<a href=\"%2\" style=\"color: %3\">CC BY 4.0</a>")
                        .arg(GeoNamesURL, LicenceURL, LinkColor().name()));
  // With this on, QLabel would open the address itself and not emit linkActivated, and the handler
  // connected below would not run.
  FCredits->setOpenExternalLinks(false);
  FCredits->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(FCredits, &QLabel::linkActivated, this, [this](const QString& AHref) { TMSFMXHTMLText1AnchorClick(AHref); });
  Column->addWidget(FCredits);
}

TFormAbout::~TFormAbout() = default;

// The text is a plain underlined label without an anchor, so linkActivated plays no part here: the
// click comes from MakeGlowLink, which takes over AOnClick. The callers' lambdas hold the dialog's
// this, and the label is the dialog's descendant, so it does not outlive it.
QLabel* TFormAbout::MakeLink(const QString& AName, const QString& AText, std::function<void()> AOnClick) {
  auto* Link = new QLabel(AText, this);
  Link->setObjectName(AName);
  QFont Font = Link->font();
  Font.setUnderline(true);
  Link->setFont(Font);
  Link->setStyleSheet(QStringLiteral("color: %1;").arg(LinkColor().name()));
  TGUIUtils::MakeGlowLink(Link, TGUIUtils::LinkGlowColor, std::move(AOnClick));
  return Link;
}

// While a box is open, AParent is ignored and the box stays with its first parent.
TFormAbout* TFormAbout::Show(QWidget* AParent) {
  if (GFormAbout) {
    GFormAbout->raise();
    GFormAbout->activateWindow();
    return GFormAbout;
  }
  auto* Form = new TFormAbout(AParent);
  GFormAbout = Form;
  // Connected before open() so that no finish is missed. The pointer is cleared at once but the
  // form is freed later, since this runs inside the form's own signal; in between, Current already
  // answers null and Show may build a second form. The comparison keeps an older form from
  // clearing the entry of a newer one.
  connect(Form, &QDialog::finished, Form, [Form] {
    if (GFormAbout == Form) GFormAbout = nullptr;
    Form->deleteLater();
  });
  Form->open();
  return Form;
}

TFormAbout* TFormAbout::Current() {
  return GFormAbout;
}

void TFormAbout::lblURLClick() {
  KTV::Process::OpenURL(TContacts::WebAddress());
}

void TFormAbout::lblMailClick() {
  KTV::Process::OpenURL(QStringLiteral("mailto:") + TContacts::SupportMail());
}

void TFormAbout::TMSFMXHTMLText1AnchorClick(const QString& AHref) {
  if (!AHref.isEmpty()) KTV::Process::OpenURL(AHref);
}
