/*
 * Moves settings between a TProperties value and the controls of a settings page, driven by a
 * table of bindings instead of code for each control. A page first builds its controls and binds
 * its rows; Load and Save then walk FBindings, convert each value by its TBindingKind and finish
 * with LoadOwn and SaveOwn. Pick opens the file dialog on behalf of a page, and the
 * PropertiesControls functions build the controls and layouts.
 */
#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"

#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "gui/KTV.GUI.OpenFileDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// The page is a child of the host's window from the start, so Qt deletes it with that window. The
// host is kept by reference and must outlive the page.
TPropertiesPage::TPropertiesPage(IPropertiesPageHost& AHost, const char* AName)
    : QWidget(&AHost.PageWindow()), FHost(AHost) {
  setObjectName(QLatin1String(AName));
}

TPropertiesPage::~TPropertiesPage() = default;

// Call it after the controls are built, since each row looks its control up by name. The asserts
// catch a misspelt control or property in debug builds only. Rows are appended, so binding the
// same ones twice would load and store them twice.
void TPropertiesPage::BindRows(std::span<const TPropertyBindingRow> ARows) {
  for (const TPropertyBindingRow& Row : ARows) {
    QWidget* Control = Ctl<QWidget>(Row.Control);
    Q_ASSERT_X(Control, "TPropertiesPage", Row.Control);
    Q_ASSERT_X(TProperties::FindDescriptor(QLatin1String(Row.Property)), "TPropertiesPage", Row.Property);
    FBindings.push_back({Control, Row.Kind, Row.Property});
  }
}

void TPropertiesPage::Load(const TProperties& AProperties) {
  for (const TPropertyBinding& B : FBindings) LoadBinding(B, AProperties);
  // Runs after the bound rows, so the page's own part finds their controls already set.
  LoadOwn(AProperties);
}

void TPropertiesPage::Save(TProperties& AProperties) const {
  for (const TPropertyBinding& B : FBindings) StoreBinding(B, AProperties);
  SaveOwn(AProperties);
}

// The kind must match the control's class, because the casts are unchecked. A property without a
// descriptor is skipped and leaves its control as it is.
void TPropertiesPage::LoadBinding(const TPropertyBinding& ABinding, const TProperties& AProperties) {
  const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(ABinding.Property));
  if (!D) return;
  const QVariant Value = D->Get(AProperties);
  switch (ABinding.Kind) {
    case TBindingKind::CheckBox: static_cast<QAbstractButton*>(ABinding.Control)->setChecked(Value.toBool()); break;
    case TBindingKind::Radio: {
      // An exclusive group would keep a checked button checked.
      auto* Radio = static_cast<QAbstractButton*>(ABinding.Control);
      QButtonGroup* G = Radio->group();
      if (G) G->setExclusive(false);
      Radio->setChecked(Value.toBool());
      if (G) G->setExclusive(true);
      break;
    }
    case TBindingKind::Text: static_cast<QLineEdit*>(ABinding.Control)->setText(Value.toString()); break;
    case TBindingKind::IntegerText:
      static_cast<QLineEdit*>(ABinding.Control)->setText(QString::number(Value.toInt()));
      break;
    case TBindingKind::ComboIndex: static_cast<QComboBox*>(ABinding.Control)->setCurrentIndex(Value.toInt()); break;
    // The box limits the value to its range: with a range of 1 to 100, a stored 500 shows as 100
    // and the next Save writes 100.
    case TBindingKind::Spin: static_cast<QSpinBox*>(ABinding.Control)->setValue(Value.toInt()); break;
    // A bool shown as a choice of two: true selects entry 0, false entry 1. StoreBinding turns it
    // back, and no selection (-1) counts as false.
    case TBindingKind::Country:
      static_cast<QComboBox*>(ABinding.Control)->setCurrentIndex(Value.toBool() ? 0 : 1);
      break;
  }
}

void TPropertiesPage::StoreBinding(const TPropertyBinding& ABinding, TProperties& AProperties) {
  const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(ABinding.Property));
  if (!D) return;
  QVariant Value;
  switch (ABinding.Kind) {
    case TBindingKind::CheckBox:
    case TBindingKind::Radio: Value = static_cast<QAbstractButton*>(ABinding.Control)->isChecked(); break;
    case TBindingKind::Text: Value = static_cast<QLineEdit*>(ABinding.Control)->text(); break;
    // " 12 " gives 12; an empty text or one such as "12a" gives 0, because toInt returns 0 when it
    // fails.
    case TBindingKind::IntegerText:
      Value = static_cast<QLineEdit*>(ABinding.Control)->text().trimmed().toInt();
      break;
    case TBindingKind::ComboIndex: Value = static_cast<QComboBox*>(ABinding.Control)->currentIndex(); break;
    case TBindingKind::Spin: Value = static_cast<QSpinBox*>(ABinding.Control)->value(); break;
    case TBindingKind::Country: Value = static_cast<QComboBox*>(ABinding.Control)->currentIndex() == 0; break;
  }
  // The row's setter: the clamping one where the property has one.
  D->Set(AProperties, Value);
}

// The result comes through a callback, by which time the page may be gone; the QPointer notices
// that, so AOnPicked may use the page. It is called only with a path that exists, which may also
// be a folder; an empty path is dropped.
void TPropertiesPage::Pick(const QString& ACaption, const QString& AFolder, const QString& AFilter,
                           std::function<void(const QString&)> AOnPicked) {
  const QPointer<TPropertiesPage> Page(this);
  IOpenFileDialog::Current().Open(&FHost.PageWindow(), ACaption, AFolder, AFilter,
                                  [Page, OnPicked = std::move(AOnPicked)](const QString& APath) {
                                    if (!Page || APath.isEmpty() || !QFileInfo::exists(APath)) return;
                                    OnPicked(APath);
                                  });
}

// ---------------------------------------------------------------------------
// Building blocks

namespace PropertiesControls {

// AName has to equal the Control text of the binding row that is to use the box.
QCheckBox* Check(const char* AName, const QString& AText, QWidget* AParent) {
  return Named(new QCheckBox(AText, AParent), AName);
}

QLineEdit* Edit(const char* AName, QWidget* AParent, const QString& APrompt) {
  auto* E = Named(new QLineEdit(AParent), AName);
  E->setPlaceholderText(APrompt);
  return E;
}

QComboBox* Combo(const char* AName, const QStringList& AItems, QWidget* AParent) {
  auto* C = Named(new QComboBox(AParent), AName);
  C->addItems(AItems);
  return C;
}

QSpinBox* Spin(const char* AName, int AMin, int AMax, int AValue, QWidget* AParent) {
  auto* S = Named(new QSpinBox(AParent), AName);
  // The range comes before the value: a new QSpinBox allows 0 to 99, so a value of 250 set first
  // would be cut to 99.
  S->setRange(AMin, AMax);
  S->setValue(AValue);
  S->setMinimumWidth(80);
  return S;
}

// Without a name the label keeps an empty object name, which is enough for a caption that nothing
// looks up.
QLabel* Label(const QString& AText, QWidget* AParent, const char* AName) {
  auto* L = new QLabel(AText, AParent);
  if (AName) L->setObjectName(QLatin1String(AName));
  return L;
}

QToolButton* Button(const char* AName, const QString& AText, QWidget* AParent, const QString& AHint) {
  auto* B = Named(new QToolButton(AParent), AName);
  B->setText(AText);
  B->setToolTip(AHint);
  return B;
}

QGroupBox* Group(const QString& ATitle, QWidget* AParent, const char* AName) {
  auto* G = new QGroupBox(ATitle, AParent);
  if (AName) G->setObjectName(QLatin1String(AName));
  return G;
}

// Passing the page to the constructor installs the layout, so the page must not have one yet; Qt
// refuses a second. The same holds for GroupGrid and GroupColumn, of which a group takes one.
QVBoxLayout* PageLayout(QWidget* APage) {
  auto* L = new QVBoxLayout(APage);
  L->setContentsMargins(14, 8, 14, 8);
  L->setSpacing(6);
  return L;
}

QGridLayout* GroupGrid(QGroupBox* AGroup) {
  auto* G = new QGridLayout(AGroup);
  G->setContentsMargins(10, 6, 10, 6);
  G->setHorizontalSpacing(10);
  G->setVerticalSpacing(4);
  return G;
}

QVBoxLayout* GroupColumn(QGroupBox* AGroup) {
  auto* V = new QVBoxLayout(AGroup);
  V->setContentsMargins(10, 6, 10, 6);
  V->setSpacing(4);
  return V;
}

// Word wrap lets a long note break into lines instead of widening the page.
QLabel* Note(const QString& AText, QWidget* AParent, const char* AName) {
  QLabel* L = Label(AText, AParent, AName);
  L->setWordWrap(true);
  L->setFont(TKTVFonts::Font(11, false, true));
  return L;
}

}  // namespace PropertiesControls
