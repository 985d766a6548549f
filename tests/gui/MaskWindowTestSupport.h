#pragma once

// The main window with the real mask forms on a small vocabulary. The
// masks open at once, or (AShortFade) with a fade of their content that
// really runs: 250 ms, right after the sheet shows.

#include "gui/KTV.App.MaskForms.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "MainWindowTestSupport.h"
#include "MaskVocabularyFolder.h"

class TMaskWindowTest : public TMainWindowTest {
protected:
  explicit TMaskWindowTest(bool AShortFade = false) : FShortFade(AShortFade) {}

  void SetUp() override {
    TMainWindowTest::SetUp();
    WriteMaskVocabulary(ResourcesDir() + QStringLiteral("/ktvdata.db"));
    TMaskTimings::None();
    if (FShortFade) TMaskTimings::FadeMs = 250;
    RegisterMaskForms();
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    UnregisterMaskForms();
    TMaskTimings::Designed();
  }

private:
  bool FShortFade;
};
