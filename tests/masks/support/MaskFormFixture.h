#pragma once

// What the tests of the mask forms on screen share: no delays, a small
// vocabulary, a fake host on a temporary main database and answered dialogs;
// forms opened and filled as the window opens them, their children by name,
// choices made as the dealer makes them, and the rows a type's table holds.

#include "FakeDialogs.h"
#include "FakeMaskHost.h"
#include "KTV.OSX.GUI.Forms.Masks.h"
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

  // Types AText into the combo box's edit as the dealer does and leaves the
  // field; what the box then shows.
  static QString TypeAndLeave(QComboBox* ACombo, const QString& AText) {
    ACombo->lineEdit()->clear();
    TypeChars(ACombo->lineEdit(), AText);
    emit ACombo->lineEdit()->editingFinished();
    return ACombo->currentText();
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
