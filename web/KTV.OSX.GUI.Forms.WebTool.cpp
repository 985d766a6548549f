#include "web/KTV.OSX.GUI.Forms.WebTool.h"

#include "web/KTV.GUI.WebPage.h"

#include "app/KTV.App.WindowContext.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.ToolButtonStyles.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

constexpr quint32 DarkToolbarFill = 0xFF494747;
constexpr quint32 LightToolbarFill = 0xFFC4C2C2;

QAction* NamedAction(QObject* AParent, const char* AName, const QString& AText) {
  auto* A = new QAction(AText, AParent);
  A->setObjectName(QLatin1String(AName));
  return A;
}

}  // namespace

bool WebToolsDarkMode() {
  IWindowContext* Context = WindowContext();
  return Context && Context->IsDarkMode();
}

TWebToolForm::TWebToolForm(const QString& ACaption, const QSize& AClientSize, bool ANavigation, QWidget* AParent)
    : QWidget(AParent), FClientSize(AClientSize) {
  setWindowTitle(ACaption);
  resize(AClientSize);
  FFormLayout = new QVBoxLayout(this);
  FFormLayout->setContentsMargins(0, 0, 0, 0);
  FFormLayout->setSpacing(0);

  acMainClose = NamedAction(this, "acMainClose", QStringLiteral("Schließen"));
  connect(acMainClose, &QAction::triggered, this, &TWebToolForm::acMainCloseExecute);
  if (ANavigation) {
    acMainBack = NamedAction(this, "acMainBack", QStringLiteral("Zurück"));
    acMainNext = NamedAction(this, "acMainNext", QStringLiteral("Vor"));
    acMainRefresh = NamedAction(this, "acMainRefresh", QStringLiteral("Aktualisieren"));
    connect(acMainBack, &QAction::triggered, this, &TWebToolForm::acMainBackExecute);
    connect(acMainNext, &QAction::triggered, this, &TWebToolForm::acMainNextExecute);
    connect(acMainRefresh, &QAction::triggered, this, &TWebToolForm::acMainRefreshExecute);
  }

  // Toolbar: colours and button looks after the appearance.
  const bool Dark = WebToolsDarkMode();
  tbTop = new QToolBar(this);
  tbTop->setObjectName(QStringLiteral("tbTop"));
  tbTop->setMovable(false);
  tbTop->setFloatable(false);
  tbTop->setIconSize(QSize(20, 20));
  const QString Fill = QColor::fromRgba(Dark ? DarkToolbarFill : LightToolbarFill).name();
  tbTop->setStyleSheet(QStringLiteral("QToolBar#tbTop { background-color: %1; border: 1px solid %1; "
                                      "spacing: 6px; padding: 4px; }\n"
                                      "QToolBar#tbTop::separator { background-color: %2; width: 1px; margin: 6px 4px; }")
                           .arg(Fill, Dark ? QStringLiteral("#6e6b6b") : QStringLiteral("#9a9898")));
  auto Button = [&](const char* AName, QAction* AAction, const char* APicture) {
    auto* B = new QToolButton(tbTop);
    B->setObjectName(QLatin1String(AName));
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Reached by Tab, not taken by a click: a click leaves the keyboard
    // in the page.
    B->setFocusPolicy(Qt::TabFocus);
    // The picture goes on the action: a button takes it from there on every
    // change of its action (enabling included).
    if (AAction && APicture) AAction->setIcon(QIcon(KTV::Files::GetResourcesDir() + QLatin1String(APicture)));
    if (AAction) B->setDefaultAction(AAction);
    if (Dark) SetToolButtonDarkStyle(*B);
    else SetToolButtonLightStyle(*B);
    // Back and next without history must look unavailable.
    B->setStyleSheet(B->styleSheet() + QStringLiteral("QToolButton:disabled { color: %1; }\n")
                                           .arg(Dark ? QStringLiteral("#a9a7a7") : QStringLiteral("#8c8a8a")));
    tbTop->addWidget(B);
    return B;
  };
  tbbPreview = Button("tbbPreview", nullptr, nullptr);
  tbbPreview->setText(QStringLiteral("Vorschau"));
  // Hidden through its toolbar action: a toolbar shows its widgets by them.
  tbTop->actions().constLast()->setVisible(false);
  if (ANavigation) {
    tbbPrevious = Button("tbbPrevious", acMainBack, "vnkback.png");
    tbbNext = Button("tbbNext", acMainNext, "vnknext.png");
    tbTop->addSeparator();
    tbbRefresh = Button("tbbRefresh", acMainRefresh, "vnkrefresh.png");
  }
  tbTop->addSeparator();
  tbbClose = Button("tbbClose", acMainClose, "vnkclose.png");
  FFormLayout->addWidget(tbTop);

  pBrowser = new QWidget(this);
  pBrowser->setObjectName(QStringLiteral("pBrowser"));
  auto* BrowserLayout = new QVBoxLayout(pBrowser);
  BrowserLayout->setContentsMargins(0, 0, 0, 0);
  FFormLayout->addWidget(pBrowser, 1);

  // A profile without a storage name is off the record.
  FProfile = new QWebEngineProfile();
  FProfile->setHttpCacheType(QWebEngineProfile::NoCache);
  PreparePageProfile(*FProfile);
  FBrowser = new QWebEngineView(pBrowser);
  FBrowser->setObjectName(QStringLiteral("Browser"));
  // The program's page, with the browser's rules for links, windows and
  // boxes. The sheets show no page of the program's own: the restore link
  // does nothing here. The form owns the page (not the view): it may have
  // to outlive the view, see the destructor.
  FPage = new TUrlSchemePage(FProfile, {}, this);
  FPage->setObjectName(QStringLiteral("SheetPage"));
  FBrowser->setPage(FPage);
  // The keyboard is in the sheet (on its toolbar, until the page takes
  // it): a box of the page takes it from anywhere in the sheet.
  FPage->SetScriptBoxScope(this);
  // A box of the page goes (answered "Abbrechen") when the view leaves the
  // screen: the sheet is hidden or closed.
  FBrowser->installEventFilter(this);
  BrowserLayout->addWidget(FBrowser);
  if (ANavigation) {
    connect(FBrowser, &QWebEngineView::urlChanged, this, &TWebToolForm::UpdateActions);
    connect(FBrowser, &QWebEngineView::loadFinished, this, &TWebToolForm::UpdateActions);
  }
  UpdateActions();
}

TWebToolForm::~TWebToolForm() {
  // The page lets nothing leave any more, and its box (if any) is answered.
  FPage->Retire();
  if (FPage->InEngineCall()) {
    // The engine's call that asked for the box is still on the stack (the
    // sheet was closed from inside its wait: the close button, the next
    // web tool, the window's close): the page, with its profile, goes once
    // that call has returned; the form and the view go now.
    disconnect(FPage, nullptr, this, nullptr);
    FPage->setParent(nullptr);
    // A profile goes after its pages: as the page's child it is deleted
    // once the page itself is gone.
    FProfile->setParent(FPage);
    FPage->DeleteWhenFree();
    FPage = nullptr;
    FProfile = nullptr;
  }
  // The view lets go of its page; the page goes before its profile.
  delete FBrowser;
  FBrowser = nullptr;
  delete FPage;
  FPage = nullptr;
  delete FProfile;
  FProfile = nullptr;
}

bool TWebToolForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FBrowser && AEvent->type() == QEvent::Hide && !AEvent->spontaneous() && FPage)
    FPage->CancelScriptBox();
  return QWidget::eventFilter(AWatched, AEvent);
}

void TWebToolForm::Navigate(const QString& AEncodedURL) {
  // Strict: the request carries the text as it was encoded, no re-encoding.
  FBrowser->setUrl(QUrl::fromEncoded(AEncodedURL.toUtf8(), QUrl::StrictMode));
}

void TWebToolForm::RunScript(const QString& AScript) {
  FPage->runJavaScript(AScript);
}

void TWebToolForm::WhenPageFree(std::function<void()> AWork) {
  if (FPage->InEngineCall()) {
    // A box of the page waits: it goes first, the step follows once the
    // engine's call has returned.
    FPage->CancelScriptBox();
    FPage->WhenFree(this, std::move(AWork));
    return;
  }
  AWork();
}

void TWebToolForm::UpdateActions() {
  if (!FBrowser || !acMainBack) return;
  acMainBack->setEnabled(FBrowser->history()->canGoBack());
  acMainNext->setEnabled(FBrowser->history()->canGoForward());
  acMainRefresh->setEnabled(true);
}

void TWebToolForm::acMainBackExecute() {
  WhenPageFree([this] {
    if (FBrowser && FBrowser->history()->canGoBack()) {
      FPage->ExpectDealerLeave();
      FBrowser->back();
    }
  });
}

void TWebToolForm::acMainNextExecute() {
  WhenPageFree([this] {
    if (FBrowser && FBrowser->history()->canGoForward()) {
      FPage->ExpectDealerLeave();
      FBrowser->forward();
    }
  });
}

void TWebToolForm::acMainRefreshExecute() {
  WhenPageFree([this] {
    if (!FBrowser) return;
    FPage->ExpectDealerLeave();
    FBrowser->reload();
  });
}

void TWebToolForm::acMainCloseExecute() {
  Closing();
  // Nothing of the page leaves or asks any more; its box is answered.
  FPage->Retire();
  if (TStandEntry* Entry = FI) {
    FI = nullptr;
    Entry->Hide();
    Entry->Close();
  }
  close();
  deleteLater();
}
