#pragma once

// What a search mask needs of the program around it, without a widget: the
// main thread's database handler, the message texts, the model sort setting,
// the reload of the saved-search lists after a save and the appearance of the
// condition editor. The application implements it over its data module and
// main window; the mask tests use a fake.

#include <QString>

class QToolButton;
class TDBHandling;

class IMaskHost {
public:
  virtual ~IMaskHost() = default;

  // The main thread's shared handler of the main database; a mask stores its
  // search through it (it may have no connection: the store then fails).
  virtual TDBHandling& MainDB() = 0;
  // The message text of that number from the language file.
  virtual QString GetMSG(int ANumber) = 0;
  // The setting "car models in alphabetical order" (the model list's reader).
  virtual bool AlphabeticalModelSort() = 0;
  // After a stored search: reload the saved searches of that vehicle type
  // (TSearchEntryType ordinal) and hand them to that type's result thread.
  virtual void ReloadMasks(int AReloadType) = 0;
  // The program shows its dark appearance.
  virtual bool IsDarkMode() = 0;
  // Gives a tool button of the condition editor the program's style for the
  // current appearance.
  virtual void StyleToolButton(QToolButton& AButton) = 0;
};
