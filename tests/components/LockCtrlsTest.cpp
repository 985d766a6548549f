// The control lock of forms and masks: it disables and enables the controls
// below a base at every depth, skips those tagged with the tag to ignore and
// never switches the containers themselves; -1 changes nothing.

#include "components/KTV.GUI.Utils.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// container QWidget → QFrame → line edit, button (Tag 1), group box with a
// check box.
struct TTree {
  TTree() {
    Frame = new QFrame(&Base);
    Edit = new QLineEdit(Frame);
    Button = new QPushButton(QStringLiteral("Tag 1"), Frame);
    TGUIUtils::SetTag(Button, 1);
    Group = new QGroupBox(QStringLiteral("Gruppe"), Frame);
    Check = new QCheckBox(QStringLiteral("Kasten"), Group);
  }
  // Whether each widget of the tree is enabled, in a fixed order.
  QList<bool> Enabled() const {
    return {Base.isEnabled(), Frame->isEnabled(), Edit->isEnabled(), Button->isEnabled(), Group->isEnabled(),
            Check->isEnabled()};
  }
  // Whether each widget itself was switched off (ignoring its parents).
  QList<bool> ForcedOff() const {
    QList<bool> Result;
    for (const QWidget* W : std::initializer_list<const QWidget*>{&Base, Frame, Edit, Button, Group, Check})
      Result << W->testAttribute(Qt::WA_ForceDisabled);
    return Result;
  }
  QWidget Base;
  QFrame* Frame;
  QLineEdit* Edit;
  QPushButton* Button;
  QGroupBox* Group;
  QCheckBox* Check;
};

TEST(LockCtrls, LockSkipsTheTagAndTheContainersAndUnlockUndoesIt) {
  TTree T;
  const QList<bool> AllOn{true, true, true, true, true, true};
  TGUIUtils::LockCtrls(&T.Base, true, 1);
  //                          Base  Frame Edit   Button Group  Check
  EXPECT_EQ(T.Enabled(), (QList<bool>{true, true, false, true, false, false}));
  EXPECT_EQ(T.ForcedOff(), (QList<bool>{false, false, true, false, true, true})) << "the check box itself too";
  TGUIUtils::LockCtrls(&T.Base, false, 1);
  EXPECT_EQ(T.Enabled(), AllOn);
  EXPECT_EQ(T.ForcedOff(), (QList<bool>{false, false, false, false, false, false}));
}

TEST(LockCtrls, MinusOneChangesNothingAtAnyDepth) {
  for (const bool Lock : {true, false}) {
    TTree T;
    T.Check->setEnabled(!Lock);  // a state the call would change
    const QList<bool> Before = T.ForcedOff();
    TGUIUtils::LockCtrls(&T.Base, Lock, -1);
    EXPECT_EQ(T.ForcedOff(), Before) << Lock;
  }
}

TEST(LockCtrls, TagsAndContainers) {
  QWidget Plain;
  EXPECT_EQ(TGUIUtils::Tag(&Plain), 0) << "unset";
  TGUIUtils::SetTag(&Plain, 7);
  EXPECT_EQ(TGUIUtils::Tag(&Plain), 7);
  EXPECT_EQ(TGUIUtils::Tag(nullptr), 0);
  // Another tag to ignore: the tag-1 button is locked, a tag-2 edit is not.
  TTree T;
  TGUIUtils::SetTag(T.Edit, 2);
  TGUIUtils::LockCtrls(&T.Base, true, 2);
  EXPECT_FALSE(T.Button->isEnabled());
  EXPECT_TRUE(T.Edit->isEnabled());
  // Exactly QWidget and QFrame and windows are containers; a group box, a
  // subclass of QFrame (QLabel) and a button are not.
  QWidget Host;
  auto* Child = new QWidget(&Host);
  EXPECT_TRUE(TGUIUtils::IsContainer(&Host)) << "a window";
  EXPECT_TRUE(TGUIUtils::IsContainer(Child));
  EXPECT_TRUE(TGUIUtils::IsContainer(new QFrame(&Host)));
  EXPECT_FALSE(TGUIUtils::IsContainer(new QGroupBox(&Host)));
  EXPECT_FALSE(TGUIUtils::IsContainer(new QLabel(&Host)));
  EXPECT_FALSE(TGUIUtils::IsContainer(new QPushButton(&Host)));
  TGUIUtils::LockCtrls(nullptr, true, 1);
}

}  // namespace
