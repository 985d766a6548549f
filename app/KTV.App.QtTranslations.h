#pragma once

// TQtTranslations: Qt's own texts in the program's language. What Qt draws
// itself (the print dialog, the file dialog, the standard buttons of message
// boxes and button boxes, the text fields' context menus, the built-in
// browser's menus) takes its words from Qt's catalogues, not from the
// program's language file: without them a German program shows "Print" and
// "Cancel". The catalogues of the language ("qt_de.qm", which brings
// "qtbase_de.qm", and "qtwebengine_de.qm") lie in Qt's translations folder
// (QLibraryInfo::TranslationsPath; Debian's qt6-translations-l10n).
//
// The data module installs them with the program's language at start; this
// object is its child, and the catalogues go with it. A language whose Qt
// texts are Qt's own English, or a catalogue that is missing, leaves Qt's
// English (a missing catalogue is logged). Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

class TQtTranslations final : public QObject {
public:
  explicit TQtTranslations(QObject* AParent = nullptr);
  ~TQtTranslations() override;
  TQtTranslations(const TQtTranslations&) = delete;
  TQtTranslations& operator=(const TQtTranslations&) = delete;

  // Qt's name of the program's language ALanguage (the name of its file in
  // resources/lang, "Deutsch"): "de" when the name contains "Deutsch", as the
  // list captions decide; "" (Qt's English) otherwise.
  static QString QtLanguageOf(const QString& ALanguage);
  // Qt's translations folder.
  static QString DefaultFolder();
  // The catalogues installed for a language, without their suffix.
  static QStringList Catalogues();

  // Installs the catalogues of ALanguage from AFolder (Qt's own when empty)
  // in place of those this object installed before; the number installed.
  int Install(const QString& ALanguage, const QString& AFolder = QString());
  // Removes the catalogues this object installed.
  void Remove();
  int Installed() const { return int(FTranslators.size()); }

private:
  std::vector<std::unique_ptr<QTranslator>> FTranslators;
};
