#pragma once

// TPropertiesPage: one page of the settings dialog (TfrProperties). A page
// builds its controls, lists which control edits which setting (its binding
// rows, read by both directions), and carries the logic of its own page: its
// enabling rules, the settings it handles on its own, its buttons.
//
// A page is made by the dialog, which lays the pages out, loads them from one
// settings snapshot and saves them into one (Load, Save), and runs their
// rules again after loading (RunRules). A page reaches the dialog only
// through IPropertiesPageHost, so it can be made and driven on its own.
//
// Main thread only.

#include <QWidget>

#include <functional>
#include <span>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class TProperties;
class TPropertiesHandling;
class TTranslationHandling;

// How a control shows its setting.
enum class TBindingKind : uint8_t {
  CheckBox,    // QCheckBox: a Boolean
  Radio,       // QAbstractButton of a radio group: a Boolean
  Text,        // QLineEdit: the text as typed
  IntegerText, // QLineEdit: an integer shown as decimal text (0 when not a number)
  ComboIndex,  // QComboBox: the item index
  Spin,        // QSpinBox: an integer, stored through the property's setter
  Country,     // QComboBox: index 0 is True (Germany), index 1 False
};

// One row of the dialog's control table: the control and the TProperties
// property it edits, by the name of its row in TProperties::Descriptor()
// (whose setter clamps where the property has one).
struct TPropertyBinding {
  QWidget* Control;
  TBindingKind Kind;
  const char* Property;
};

// A binding row by control name, as a page lists it before its controls exist.
struct TPropertyBindingRow {
  const char* Control;
  TBindingKind Kind;
  const char* Property;
};

// What a page needs of the dialog that holds it.
class IPropertiesPageHost {
public:
  virtual ~IPropertiesPageHost() = default;
  // The window the page's popups, callouts, lightboxes and pickers open over
  // (their parent); it outlives the page's controls.
  virtual QWidget& PageWindow() = 0;
  // The services the dialog was opened with; null until they are handed over
  // (after the dialog was made) and where it has none.
  virtual TTranslationHandling* PageTranslation() const = 0;
  virtual TPropertiesHandling* PageSettingsStore() const = 0;
};

class TPropertiesPage : public QWidget {
  Q_OBJECT

public:
  ~TPropertiesPage() override;

  // The page's binding rows, in the order it lists them.
  const std::vector<TPropertyBinding>& Bindings() const { return FBindings; }

  // The binding rows from AProperties, then the page's own settings.
  void Load(const TProperties& AProperties);
  // The binding rows into AProperties, then the page's own settings.
  void Save(TProperties& AProperties) const;
  // The page's enabling rules, all of them (after loading set the controls
  // without the user).
  virtual void RunRules() {}

  // A control of the page by its name.
  template <typename T>
  T* Ctl(const char* AName) const {
    return findChild<T*>(QLatin1String(AName));
  }

  static void LoadBinding(const TPropertyBinding& ABinding, const TProperties& AProperties);
  static void StoreBinding(const TPropertyBinding& ABinding, TProperties& AProperties);

protected:
  // AName: the page's object name ("tiGeneral", …).
  TPropertiesPage(IPropertiesPageHost& AHost, const char* AName);

  // Resolves the rows to the page's controls, once they exist.
  void BindRows(std::span<const TPropertyBindingRow> ARows);
  virtual void LoadOwn(const TProperties&) {}
  virtual void SaveOwn(TProperties&) const {}

  // Opens the file picker over the dialog; AOnPicked gets a path that exists,
  // and only while the page does.
  void Pick(const QString& ACaption, const QString& AFolder, const QString& AFilter,
            std::function<void(const QString&)> AOnPicked);

  IPropertiesPageHost& FHost;

private:
  std::vector<TPropertyBinding> FBindings;
};

// The building blocks of the pages' controls: named, with the dialog's
// spacing.
namespace PropertiesControls {

template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QLatin1String(AName));
  return AWidget;
}
QCheckBox* Check(const char* AName, const QString& AText, QWidget* AParent);
QLineEdit* Edit(const char* AName, QWidget* AParent, const QString& APrompt = {});
QComboBox* Combo(const char* AName, const QStringList& AItems, QWidget* AParent);
QSpinBox* Spin(const char* AName, int AMin, int AMax, int AValue, QWidget* AParent);
QLabel* Label(const QString& AText, QWidget* AParent, const char* AName = nullptr);
QToolButton* Button(const char* AName, const QString& AText, QWidget* AParent, const QString& AHint = {});
QGroupBox* Group(const QString& ATitle, QWidget* AParent, const char* AName = nullptr);
// A page: a vertical stack of groups with a stretch below.
QVBoxLayout* PageLayout(QWidget* APage);
QGridLayout* GroupGrid(QGroupBox* AGroup);
QVBoxLayout* GroupColumn(QGroupBox* AGroup);
// A note in small italics.
QLabel* Note(const QString& AText, QWidget* AParent, const char* AName);

}  // namespace PropertiesControls
