/*
 * Loads Qt's translation catalogues for the program's language and registers them with the
 * application. Install replaces whatever was installed before, and the destructor goes through
 * Remove, so FTranslators holds exactly the catalogues registered by this object.
 */
#include "app/KTV.App.QtTranslations.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Threads.Inbox.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

TQtTranslations::TQtTranslations(QObject* AParent) : QObject(AParent) {}

TQtTranslations::~TQtTranslations() {
  Remove();
}

QString TQtTranslations::QtLanguageOf(const QString& ALanguage) {
  return ALanguage.contains(QLatin1String("Deutsch")) ? QStringLiteral("de") : QString();
}

QString TQtTranslations::DefaultFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QStringList TQtTranslations::Catalogues() {
  // "qt" is Qt's collection of its modules' catalogues (qtbase: dialogs and
  // buttons; qtmultimedia); the browser's menus come from qtwebengine.
  return {QStringLiteral("qt"), QStringLiteral("qtwebengine")};
}

int TQtTranslations::Install(const QString& ALanguage, const QString& AFolder) {
  AssertMainThread();
  // This comes before the language check, so a change to a language without catalogues also drops
  // the old ones.
  Remove();
  const QString Language = QtLanguageOf(ALanguage);
  if (Language.isEmpty() || !QCoreApplication::instance()) return 0;
  const QString Folder = AFolder.isEmpty() ? DefaultFolder() : AFolder;
  for (const QString& Catalogue : Catalogues()) {
    auto Translator = std::make_unique<QTranslator>();
    const QString Name = Catalogue + QLatin1Char('_') + Language;
    if (!Translator->load(Name, Folder)) {
      CodeSite.SendError(QStringLiteral("QtTranslations: %1.qm not found in %2; Qt's dialogs stay English")
                             .arg(Name, Folder));
      // One missing catalogue does not keep the next from being installed.
      continue;
    }
    // The application does not take ownership; FTranslators must keep the translator alive while
    // it is installed.
    QCoreApplication::installTranslator(Translator.get());
    FTranslators.push_back(std::move(Translator));
  }
  return Installed();
}

void TQtTranslations::Remove() {
  // Once the application object is gone there is nothing to deregister from, and the translators
  // are only freed.
  if (QCoreApplication::instance())
    for (const auto& Translator : FTranslators) QCoreApplication::removeTranslator(Translator.get());
  FTranslators.clear();
}
