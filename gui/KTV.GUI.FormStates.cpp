#include "gui/KTV.GUI.FormStates.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QDir>
#include <QEvent>
#include <QObject>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

const QString GeometryKey = QStringLiteral("geometry");

// The states of a frame that are put back only when the window is first
// shown (see Restore).
constexpr Qt::WindowStates StatesAtShow = Qt::WindowMaximized | Qt::WindowFullScreen;
const QString StateAtShowName = QStringLiteral("FrameStateAtShow");

// Puts the maximized or full-screen state of a restored frame on the window
// it watches as that window is first shown, then goes. The show event comes
// once the window's native side is made for good and before it is mapped:
// the window manager maps it in that state.
class TStateAtShow final : public QObject {
public:
  TStateAtShow(QWidget& AForm, Qt::WindowStates AStates) : QObject(&AForm), FStates(AStates) {
    setObjectName(StateAtShowName);
    AForm.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Show && AWatched == parent()) {
      auto* Form = static_cast<QWidget*>(AWatched);
      Form->removeEventFilter(this);
      Form->setWindowState(Form->windowState() | FStates);
      deleteLater();
    }
    return false;
  }

private:
  Qt::WindowStates FStates;
};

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
  const QSize Before = AForm.size();
  if (!Decoded || !AForm.restoreGeometry(*Decoded)) {
    CodeSite.SendError(QStringLiteral("FormStates: the frame of %1 cannot be read").arg(KeyOf(AForm)));
    return false;
  }
  // A hidden window may still get its native side made anew before it is
  // first shown: a child that draws through OpenGL (the built-in browser)
  // changes the kind of surface the window needs. The maximized state the
  // hidden window was given goes with the old native side, while the widget
  // still believes in it, and a window manager maps the window in its
  // normal frame. So the hidden window keeps its normal frame for now and
  // takes the state when it is first shown (a maximized window brought back
  // to normal returns to that frame).
  if (const Qt::WindowStates Later = AForm.windowState() & StatesAtShow; Later && !AForm.isVisible()) {
    QRect Normal = AForm.geometry();
    // When the window manager's new frame reached the window before its
    // maximized state did, the frame kept as the normal one is the
    // maximized one (as wide as the screen's free area, as high as it less
    // a title bar): brought back to normal, the window would stay as large.
    // It then gets the size it had before, in the middle of the screen.
    constexpr int TitleBarAllowance = 64;
    if (const QScreen* Screen = AForm.screen()) {
      const QRect Free = Screen->availableGeometry();
      if (Normal.width() >= Free.width() && Normal.height() >= Free.height() - TitleBarAllowance) {
        Normal = QRect(QPoint(), Before.boundedTo(Free.size()));
        Normal.moveCenter(Free.center());
      }
    }
    AForm.setWindowState(AForm.windowState() & ~StatesAtShow);
    AForm.setGeometry(Normal);
    // A frame restored again before the show replaces the earlier one.
    if (QObject* Earlier = AForm.findChild<QObject*>(StateAtShowName, Qt::FindDirectChildrenOnly)) {
      AForm.removeEventFilter(Earlier);
      delete Earlier;
    }
    new TStateAtShow(AForm, Later);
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
