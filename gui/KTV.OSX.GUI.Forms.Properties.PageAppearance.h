#pragma once

// TPropertiesPageAppearance: the settings dialog's "Darstellung" page: the
// program's language (one per .lng file of the resources' lang folder), the
// lists' default views, the notification sound (standard or a chosen MP3 and
// when it plays), and the list and browser switches.

#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

class QButtonGroup;

class TPropertiesPageAppearance final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageAppearance(IPropertiesPageHost& AHost);

  // Fills the language list from the lang folder, sorted by name (the
  // dialog does it on every load, with or without a settings store).
  void ListLanguages();
  // The language file to load after saving: the chosen language's, or empty
  // when none is chosen.
  QString ChosenLanguageFile() const;

  void RunRules() override;
  void pchkUserSoundChange();
  void cmdUserSoundFileClick();

  QComboBox* pcboLanguage() const { return FLanguage; }

protected:
  // The language: an exact match, without one the first language, with none
  // no selection. Saved only while one is chosen.
  void LoadOwn(const TProperties& AProperties) override;
  void SaveOwn(TProperties& AProperties) const override;

private:
  static QStringList LanguageNames();

  QComboBox* FLanguage = nullptr;
  QButtonGroup* FSounds = nullptr;
};
