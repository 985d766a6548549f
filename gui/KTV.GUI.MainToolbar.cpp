/*
 * Makes the window's commands as named actions and places the same objects in the toolbar and the
 * menu bar. BuildActions has to run first, because the other methods fetch each action by its name
 * and use the result unchecked. The order in which BuildToolbar adds its items fixes the indexes
 * that SetToolbarIcon and SetToolbarTip count by. Pictures come by name from the container handed
 * in, and UpdateSwitchIcons picks those of the four switches from the session's flags.
 */
#include "gui/KTV.GUI.MainToolbar.h"
#include "app/KTV.App.SessionState.h"

#include "components/base/KTV.GUI.BitmapContainer.h"
#include "gui/KTV.GUI.MainWidgets.h"
#include "app/KTV.App.WindowContext.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

using MainWidgets::NamedLabel;
using MainWidgets::ResourceFile;

namespace {

// A name the container does not hold gives a null pixmap, so the action ends up without a picture
// instead of failing.
QPixmap Pixmap(const TBitmapContainer& AContainer, const QString& AName) {
  const QImage* Picture = AContainer.Find(AName);
  return Picture ? QPixmap::fromImage(*Picture) : QPixmap();
}

QAction* NamedAction(QObject* AParent, const char* AName, const QString& AText) {
  auto* A = new QAction(AText, AParent);
  A->setObjectName(QLatin1String(AName));
  return A;
}

}  // namespace

// The container is kept by reference and read again on later icon changes, so it must outlive the
// toolbar object.
TMainToolbar::TMainToolbar(QMainWindow& AWindow, const TBitmapContainer& APictures)
    : FWindow(AWindow), FMainVnk(APictures) {}

template <class T>
T* TMainToolbar::Named(const char* AName) const {
  // findChild searches the window's whole object tree by objectName and gives null when nothing of
  // type T has that name. A renamed action therefore has to be renamed in each lookup too.
  return FWindow.findChild<T*>(QLatin1String(AName));
}

void TMainToolbar::BuildActions() {
  QMainWindow* const Window = &FWindow;
  NamedAction(Window, "acShowProperties", QStringLiteral("Einstellungen"));
  NamedAction(Window, "acShowSystemStatus", QStringLiteral("Systemstatus"));
  NamedAction(Window, "acDirectCall", QStringLiteral("Direktanruf"));
  NamedAction(Window, "acSounds", QStringLiteral("Sounds"));
  NamedAction(Window, "acKTVNotify", QStringLiteral("App Benachrichtigung"));
  NamedAction(Window, "acEMailNotify", QStringLiteral("E-Mail Benachrichtigung"));
  NamedAction(Window, "acShowHelp", QStringLiteral("Hilfe"));
  // The menu shows the whole text, the toolbar the short one.
  QAction* About = NamedAction(Window, "acShowAbout", QStringLiteral("Über Varnok Zuro"));
  About->setIconText(QStringLiteral("Über"));
  // On macOS Qt moves actions into the application menu by their role. Setting it here spares Qt
  // from guessing by the text, which is German.
  About->setMenuRole(QAction::AboutRole);
  NamedAction(Window, "acShowRemoteTool", QStringLiteral("Fernwartung"));
  QAction* Quit = NamedAction(Window, "acQuit", QStringLiteral("Beenden"));
  Quit->setMenuRole(QAction::QuitRole);
  // close() sends the window a close event, so whatever the window does on closing, including a
  // refusal, applies to Quit as well.
  QObject::connect(Quit, &QAction::triggered, Window, [Window] { Window->close(); });
  // These actions get no text and join neither the toolbar nor the menus built here; they can be
  // reached by name.
  for (const char* Name : {"acVehiclesSendConfirmation", "acVehiclesDAT", "acParkingPlaceSendConfirmation",
                           "acParkingPlaceDAT", "acPSSendConfirmation", "acPSDAT", "acMasksSearchInAssetSearch"})
    NamedAction(Window, Name, QString());
}

void TMainToolbar::BuildToolbar() {
  FToolBar = new QToolBar(&FWindow);
  FToolBar->setObjectName(QStringLiteral("ntMain"));
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FToolBar->setMovable(false);
  FToolBar->setFloatable(false);
  FToolBar->setIconSize(QSize(32, 32));
  // The toolbar's own show/hide entry is made invisible and the window's context menu is switched
  // off, so the user cannot hide the toolbar by a right click.
  FToolBar->toggleViewAction()->setVisible(false);
  FWindow.setContextMenuPolicy(Qt::NoContextMenu);
  FWindow.addToolBar(Qt::TopToolBarArea, FToolBar);

  auto* Logo = NamedLabel(FToolBar, "nsivLogo", QString());
  QPixmap LogoPicture(ResourceFile(QStringLiteral("logo_x2.png")));
  // At a ratio of 2 a picture 200 pixels wide takes 100 logical units and stays sharp on dense
  // screens. It must be set before setPixmap, since the label keeps a copy.
  LogoPicture.setDevicePixelRatio(2);
  Logo->setPixmap(LogoPicture);
  Logo->setContentsMargins(8, 0, 16, 0);
  // A positive width makes a fixed gap. Zero makes a widget that takes the spare width and pushes
  // the items after it to the right edge.
  auto Space = [this](int AWidth) {
    auto* S = new QWidget(FToolBar);
    if (AWidth > 0) S->setFixedWidth(AWidth);
    else S->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FToolBar->addWidget(S);
  };
  // addWidget also creates an action, so the logo and the gaps count as items. Inserting or moving
  // a line here shifts the indexes used by callers of SetToolbarIcon and SetToolbarTip.
  FToolBar->addWidget(Logo);                                   // 0
  FToolBar->addAction(Named<QAction>("acShowProperties"));     // 1
  FToolBar->addAction(Named<QAction>("acShowSystemStatus"));   // 2
  Space(24);                                                   // 3
  FToolBar->addAction(Named<QAction>("acDirectCall"));         // 4
  FToolBar->addAction(Named<QAction>("acSounds"));             // 5
  Space(24);                                                   // 6
  FToolBar->addAction(Named<QAction>("acKTVNotify"));          // 7
  FToolBar->addAction(Named<QAction>("acEMailNotify"));        // 8
  Space(0);                                                    // 9
  FToolBar->addAction(Named<QAction>("acShowHelp"));           // 10
  FToolBar->addAction(Named<QAction>("acShowAbout"));          // 11
  Named<QAction>("acShowProperties")->setIcon(Pixmap(FMainVnk, QStringLiteral("settings")));
  Named<QAction>("acShowSystemStatus")->setIcon(Pixmap(FMainVnk, QStringLiteral("system")));
  Named<QAction>("acShowHelp")->setIcon(Pixmap(FMainVnk, QStringLiteral("help")));
  Named<QAction>("acShowAbout")->setIcon(Pixmap(FMainVnk, QStringLiteral("about")));
}

// Each row names an action, its current flag and the picture for "on"; the "off" picture is the
// next number. With sounds on, picture "4" is shown, with sounds off "5". The window context must
// exist, as it is used unchecked.
void TMainToolbar::UpdateSwitchIcons() {
  IWindowContext* Context = WindowContext();
  const struct {
    const char* Action;
    bool On;
    int IconOn;
  } Switches[] = {{"acEMailNotify", Context->Session().EnableMails(), 0},
                  {"acDirectCall", Context->Session().DirectCallStatus(), 2},
                  {"acSounds", Context->Session().EnableSounds(), 4},
                  {"acKTVNotify", Context->Session().EnableAppNotify(), 6}};
  for (const auto& S : Switches)
    Named<QAction>(S.Action)->setIcon(Pixmap(FMainVnk, QString::number(S.On ? S.IconOn : S.IconOn + 1)));
}

void TMainToolbar::BuildMenuBar() {
  QMenu* App = FWindow.menuBar()->addMenu(QStringLiteral("Varnok Zuro"));
  App->addAction(Named<QAction>("acShowAbout"));
  App->addSeparator();
  App->addAction(Named<QAction>("acShowProperties"));
  App->addSeparator();
  App->addAction(Named<QAction>("acQuit"));
  QMenu* Help = FWindow.menuBar()->addMenu(QStringLiteral("Hilfe"));
  Help->addAction(Named<QAction>("acShowSystemStatus"));
  Help->addAction(Named<QAction>("acShowRemoteTool"));
}

// The picture belongs to the action, so a change to item 1 also reaches its menu entry. For a
// switch it lasts until the next UpdateSwitchIcons. The toolbar must have been built before.
void TMainToolbar::SetToolbarIcon(int AItem, int AIndex) {
  const QList<QAction*> Items = FToolBar->actions();
  if (AItem < 0 || AItem >= Items.size()) return;
  Items.at(AItem)->setIcon(Pixmap(FMainVnk, QString::number(AIndex)));
}

// An empty tip brings the action's text back as the tip.
void TMainToolbar::SetToolbarTip(int AItem, const QString& ATip) {
  const QList<QAction*> Items = FToolBar->actions();
  if (AItem < 0 || AItem >= Items.size()) return;
  // An action without a tip of its own shows its text as the tip.
  Items.at(AItem)->setToolTip(ATip);
}
