#include "web/KTV.GUI.PageScrollBars.h"

#include "app/KTV.App.WindowContext.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// The world our scripts run in, apart from the page's own and from the
// scripts the browser runs to read a page.
constexpr quint32 ScrollBarsWorld = QWebEngineScript::UserWorld + 2;

const QString ScriptName = QStringLiteral("varnok-dark-scrollbars");

// The window's dark scroll bars: a #9AA0A6 thumb on a #1E1E1E track, 5.6 : 1
// (lighter under the mouse).
const char* const DarkScrollBarsCss =
    "::-webkit-scrollbar { width: 14px; height: 14px; background-color: #1e1e1e; }"
    "::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background-color: #1e1e1e; }"
    "::-webkit-scrollbar-thumb { background-color: #9aa0a6; border: 3px solid #1e1e1e; border-radius: 7px;"
    " min-height: 24px; min-width: 24px; }"
    "::-webkit-scrollbar-thumb:hover, ::-webkit-scrollbar-thumb:active { background-color: #b5bbc1; }"
    "::-webkit-scrollbar-button { display: none; width: 0; height: 0; }";

std::function<bool()>& DarkSource() {
  static std::function<bool()> Source;
  return Source;
}

bool LookIsDark() {
  if (DarkSource()) return DarkSource()();
  const IWindowContext* Context = WindowContext();
  return Context && Context->IsDarkMode();
}

// The script that puts the style sheet into a document (ADark) or takes it
// out again; either may run more than once.
QString SheetScript(bool ADark) {
  const QString Id = QStringLiteral("'") + ScriptName + QStringLiteral("'");
  if (!ADark)
    return QStringLiteral("(function(){var s=document.getElementById(%1);if(s)s.remove();})();").arg(Id);
  return QStringLiteral(
             "(function(){if(document.getElementById(%1))return;var s=document.createElement('style');s.id=%1;"
             "s.textContent='%2';(document.head||document.documentElement).appendChild(s);})();")
      .arg(Id, QLatin1String(DarkScrollBarsCss));
}

// The page's scripts hold ours while the look is dark, so that every
// document and frame loaded from now on gets the bars when it is ready.
void KeepScript(QWebEnginePage& APage, bool ADark) {
  QWebEngineScriptCollection& Scripts = APage.scripts();
  const QList<QWebEngineScript> Found = Scripts.find(ScriptName);
  if (ADark == !Found.isEmpty()) return;
  if (!ADark) {
    for (const QWebEngineScript& S : Found) Scripts.remove(S);
    return;
  }
  QWebEngineScript Script;
  Script.setName(ScriptName);
  Script.setWorldId(ScrollBarsWorld);
  Script.setInjectionPoint(QWebEngineScript::DocumentReady);
  Script.setRunsOnSubFrames(true);
  Script.setSourceCode(SheetScript(true));
  Scripts.insert(Script);
}

}  // namespace

void SetPageScrollBarsDarkSource(std::function<bool()> ASource) {
  DarkSource() = std::move(ASource);
}

void FollowLookInPageScrollBars(QWebEnginePage& APage) {
  KeepScript(APage, LookIsDark());
  QObject::connect(&APage, &QWebEnginePage::loadStarted, &APage, [Page = &APage] { KeepScript(*Page, LookIsDark()); });
  // A document that was under way while the script changed gets the sheet
  // (or loses it) once it has loaded.
  QObject::connect(&APage, &QWebEnginePage::loadFinished, &APage, [Page = &APage](bool) {
    const bool Dark = LookIsDark();
    KeepScript(*Page, Dark);
    Page->runJavaScript(SheetScript(Dark), ScrollBarsWorld);
  });
}

bool PagesLookDark() {
  return LookIsDark();
}
