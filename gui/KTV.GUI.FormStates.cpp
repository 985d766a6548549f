#include "gui/KTV.GUI.FormStates.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QDir>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

const QString GeometryKey = QStringLiteral("geometry");

// Writes the frame of the window it watches when that window closes.
class TFrameKeeper final : public QObject {
public:
  explicit TFrameKeeper(QWidget& AForm) : QObject(&AForm) {
    AForm.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // The close event comes before the window is hidden: its frame is
    // still the one the dealer sees.
    if (AEvent->type() == QEvent::Close && AWatched == parent()) TFormStates::Store(*static_cast<QWidget*>(AWatched));
    return false;
  }
};

}  // namespace

void TFormStates::SetMinSize(QWidget& AForm, int AWidth, int AHeight) {
  AForm.setMinimumSize(AWidth, AHeight);
}

void TFormStates::SetMaxSize(QWidget& AForm, int AWidth, int AHeight) {
  AForm.setMaximumSize(AWidth, AHeight);
}

QString TFormStates::FileName() {
  return KTV::Files::GetKTVDir() + QStringLiteral("formstates.ini");
}

QString TFormStates::KeyOf(const QWidget& AForm) {
  return QString::fromLatin1(AForm.metaObject()->className());
}

bool TFormStates::Store(const QWidget& AForm) {
  TKTVIniFile Ini(FileName());
  Ini.WriteString(KeyOf(AForm), GeometryKey, QString::fromLatin1(AForm.saveGeometry().toBase64()));
  if (Ini.UpdateFile()) return true;
  CodeSite.SendError(QStringLiteral("FormStates: cannot write %1").arg(FileName()));
  return false;
}

bool TFormStates::Restore(QWidget& AForm) {
  const TKTVIniFile Ini(FileName());
  const QString Text = Ini.ReadString(KeyOf(AForm), GeometryKey, QString());
  if (Text.isEmpty()) return false;
  const auto Decoded = QByteArray::fromBase64Encoding(Text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!Decoded || !AForm.restoreGeometry(*Decoded)) {
    CodeSite.SendError(QStringLiteral("FormStates: the frame of %1 cannot be read").arg(KeyOf(AForm)));
    return false;
  }
  return true;
}

int TFormStates::ReadNumber(const QWidget& AForm, const QString& AKey, int ADefault) {
  const TKTVIniFile Ini(FileName());
  return Ini.ReadInteger(KeyOf(AForm), AKey, ADefault);
}

bool TFormStates::WriteNumber(const QWidget& AForm, const QString& AKey, int AValue) {
  TKTVIniFile Ini(FileName());
  if (AValue == 0) Ini.DeleteKey(KeyOf(AForm), AKey);
  else Ini.WriteInteger(KeyOf(AForm), AKey, AValue);
  if (Ini.UpdateFile()) return true;
  CodeSite.SendError(QStringLiteral("FormStates: cannot write %1").arg(FileName()));
  return false;
}

void TFormStates::SaveFormStates(QWidget& AForm) {
  Restore(AForm);
  // One keeper per window, however often this is called.
  if (AForm.property("FrameKept").toBool()) return;
  AForm.setProperty("FrameKept", true);
  new TFrameKeeper(AForm);
}
