#pragma once

// What the tests of the mask forms on screen share: no delays, a small
// vocabulary, a fake host on a temporary main database and answered dialogs;
// forms opened and filled as the window opens them, their children by name,
// choices made as the dealer makes them, and the rows a type's table holds.

#include "FakeDialogs.h"
#include "FakeMaskHost.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "MaskTyping.h"
#include "MaskVocabularyFolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class TMaskFormFixture : public ::testing::Test {
protected:
  void SetUp() override { TMaskTimings::None(); }
  void TearDown() override { TMaskTimings::Designed(); }

  // Serves the queued work and the deferred deletes of the forms.
  static void Settle() {
    for (int I = 0; I < 3; ++I) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  template <class F>
  std::unique_ptr<F> Open(const TSearchEntry* AEntry = nullptr, TFakeMaskHost* AHost = nullptr) {
    auto Form = std::make_unique<F>(AHost ? *AHost : Host, Dialogs);
    if (AEntry) Form->AssignEntry(*AEntry);
    Form->show();
    Form->DoInit();
    Settle();
    return Form;
  }

  template <class W>
  static W* Child(QWidget& AForm, const QString& AName) {
    W* Found = AForm.findChild<W*>(AName);
    EXPECT_NE(Found, nullptr) << AName.toStdString();
    return Found;
  }

  // Typing into a field of a form: what it shows afterwards.
  struct TTypedCase {
    const char* Field;  // an edit field or an editable combo box
    QString Typed;
    QString Shown;
  };
  // Types each case's text into its empty field as the dealer does and leaves
  // the field (a power bound normalises itself then).
  static void ExpectTyped(QWidget& AForm, const std::vector<TTypedCase>& ACases) {
    for (const TTypedCase& C : ACases) {
      QWidget* W = AForm.findChild<QWidget*>(QLatin1String(C.Field));
      auto* Combo = qobject_cast<QComboBox*>(W);
      QLineEdit* Edit = Combo ? Combo->lineEdit() : qobject_cast<QLineEdit*>(W);
      ASSERT_NE(Edit, nullptr) << C.Field;
      Edit->clear();
      TypeChars(Edit, C.Typed);
      emit Edit->editingFinished();
      EXPECT_EQ(Combo ? Combo->currentText() : Edit->text(), C.Shown) << C.Field;
    }
  }

  // Selects the entry AText as a click of the dealer does.
  static void Choose(QComboBox* ACombo, const QString& AText) {
    const int I = ACombo->findText(AText);
    ASSERT_GE(I, 0) << AText.toStdString();
    ACombo->setCurrentIndex(I);
    emit ACombo->activated(I);
  }

  TMaskVocabularyFolder Vocabulary;
  TFakeMaskHost Host;
  TFakeDialogs Dialogs;
};
