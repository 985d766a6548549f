// The purchase confirmation and a print service that takes connections and
// never answers (CUPS_SERVER names a socket of the test's own): the sheet
// opens from the vehicles pane's Extras popup, "Drucken" is pressed, the
// dealer is told that the print service does not answer, and the sheet
// closes - every click through the X server, while a probe measures how long
// the window thread goes without answering. Without any print service (the
// connection refused) the sheet and the platform's print dialog work as they
// always did.

#include "ListPaneDisplayTest.h"
#include "StandInPrintService.h"
#include "WindowThreadProbe.h"

#include "app/KTV.App.ReportData.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QToolButton>

#include <cstdio>
#include <optional>


using namespace Qt::Literals::StringLiterals;

namespace {

// The window thread's longest time without answering, in milliseconds.
constexpr long long MaxGapMs = 200;

class PrintServiceStalled : public TListPaneDisplayTest {
protected:
  void SetUp() override {
    TListPaneDisplayTest::SetUp();
    // Short: a Unix socket's path has room for about a hundred bytes.
    FSocketPath = u"/tmp/varnok-print-%1.sock"_s.arg(QCoreApplication::applicationPid());
    qputenv("CUPS_SERVER", FSocketPath.toLocal8Bit());
    TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TListPaneDisplayTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TReport::staticMetaObject.className()));
    qunsetenv("CUPS_SERVER");
  }

  // AControl clicked through the X server once it has stopped moving (a
  // sheet slides in); then the loop is served until AOutcome holds.
  template <class F>
  bool ClickUntil(const QWidget* AControl, F AOutcome, const char* AWhat, QPoint ALocal = QPoint(-1, -1)) {
    QPoint At, Before;
    testing::AssertionResult On = testing::AssertionFailure();
    const bool Still = ServeEventsUntil(
        [&] {
          On = XTestInput::PointOn(AControl, Before, ALocal);
          if (!On) return false;
          ServeEventsFor(60);
          On = XTestInput::PointOn(AControl, At, ALocal);
          return On && At == Before && !W().RelayoutPending();
        },
        SettleMs);
    EXPECT_TRUE(Still) << AWhat << ": " << On.message();
    if (!Still) return false;
    EXPECT_TRUE(XTestInput::ClickAt(At));
    const bool Done = ServeEventsUntil(AOutcome, SettleMs);
    EXPECT_TRUE(Done) << "after the click: " << AWhat;
    return Done;
  }

  // The purchase confirmation of the vehicles pane's first car, opened as a
  // dealer opens it: the card chosen, "Extras", "Kaufbestätigung senden".
  // The probe starts with the click on "Kaufbestätigung senden".
  TReport* OpenReport() {
    Start(Appearances[0]);
    Resize(1300, 860);
    ShowPane(PaneBars[0]);
    Fill(PaneBars[0], 2);
    TKTVDataList& CarList = Cars(lgVehicles);
    if (CarList.ViewMode() != vmKTV) Click(Named(PaneBars[0].Cards));
    EXPECT_EQ(CarList.ViewMode(), vmKTV);
    TKTVDataListView* Cards = CarList.CardView();
    const QRect Row = Cards->RowRect(0);
    QPoint Spot = Row.center();
    for (int Y = Row.top() + 4; Y < Row.bottom() - 4 && Spot == Row.center(); Y += 6)
      for (int X = Row.left() + 4; X < Row.right() - 4; X += 6)
        if (Cards->HitTest(0, QPointF(QPoint(X, Y) - Row.topLeft())) == u"General"_s) {
          Spot = QPoint(X, Y);
          break;
        }
    if (!ClickUntil(Cards->viewport(), [&] { return CarList.ItemIndex() == 0; }, "the first car is chosen", Spot))
      return nullptr;
    if (!ClickUntil(Named<QToolButton>("tbVehiclesExtras"), [] { return QApplication::activePopupWidget() != nullptr; },
                    "the Extras popup opens"))
      return nullptr;
    auto* Confirmation = QApplication::activePopupWidget()->findChild<QLabel*>(u"lblVehiclesSendConfirmation"_s);
    EXPECT_NE(Confirmation, nullptr) << "the Extras popup has no \"Kaufbestätigung senden\"";
    TReport* Form = nullptr;
    Probe.emplace();
    if (!Confirmation || !ClickUntil(Confirmation,
                                     [&] {
                                       TStandEntry* E = W().DefaultStand()->Find(TReport::staticMetaObject);
                                       Form = E ? qobject_cast<TReport*>(E->Widget()) : nullptr;
                                       return Form && Form->isVisible();
                                     },
                                     "the purchase confirmation shows"))
      return nullptr;
    EXPECT_GE(Form->PreviewRenders(), 1) << "the preview shows the page";
    return Form;
  }
  QToolButton* FormButton(TReport& AForm, const char* AName) {
    auto* B = AForm.findChild<QToolButton*>(QLatin1String(AName));
    EXPECT_NE(B, nullptr) << AName;
    return B;
  }
  void CloseByClick(TReport& AForm) {
    const QPointer<TReport> Gone(&AForm);
    ASSERT_TRUE(ClickUntil(FormButton(AForm, "tbbClose"), [&] { return Gone.isNull() || !Gone->isVisible(); },
                           "the sheet closes"));
    ASSERT_TRUE(ServeEventsUntil([&] { return W().DefaultStand()->Find(TReport::staticMetaObject) == nullptr; },
                                 SettleMs))
        << "the closed sheet stays in the stand";
  }

  QString FSocketPath;
  std::optional<TWindowThreadProbe> Probe;
};

TEST_F(PrintServiceStalled, TheDealerIsToldAndTheWindowKeepsAnswering) {
  TStandInPrintService Service(FSocketPath, TStandInPrintService::TMode::Silent);
  TReport* Form = OpenReport();
  ASSERT_NE(Form, nullptr);
  ServeEventsFor(200);
  EXPECT_EQ(Service.Accepted(), 0) << "the preview asked the print service";

  Dialogs.QueueAnswer(TDialogButton::Ok);
  QToolButton* Print = FormButton(*Form, "tbbPrint");
  ASSERT_TRUE(ClickUntil(Print, [&] { return Form->IsAskingPrintService(); }, "the print service is asked"));
  EXPECT_FALSE(Print->isEnabled()) << "\"Drucken\" stays enabled while the print service is asked";
  // The default bound, with room for a loaded machine.
  ASSERT_TRUE(ServeEventsUntil([&] { return !Dialogs.Shown().isEmpty(); }, 30000))
      << "the dealer was not told that the print service does not answer";
  EXPECT_GE(Service.Accepted(), 1) << "the print service was never asked";
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().first().Kind, TDialogKind::Warning);
  EXPECT_EQ(Dialogs.Shown().first().Text, ReportPrintServiceWarning());
  EXPECT_FALSE(Form->IsAskingPrintService());
  EXPECT_TRUE(Print->isEnabled()) << "\"Drucken\" can be pressed again";
  EXPECT_EQ(Form->findChild<QPrintDialog*>(), nullptr) << "a print dialog opened without the print service";
  ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.PendingAnswers() == 0; }, SettleMs));

  CloseByClick(*Form);
  Probe->Stop();
  std::printf("window thread's longest gap: %lld ms\n", Probe->LongestGapMs());
  EXPECT_GT(Probe->Answered(), 20);
  EXPECT_LT(Probe->LongestGapMs(), MaxGapMs) << "the window thread did not answer for that long: " << Probe->GapsOver(MaxGapMs / 2);
}

TEST_F(PrintServiceStalled, WithoutAPrintServiceThePrintDialogOpensAsBefore) {
  TStandInPrintService Service(FSocketPath, TStandInPrintService::TMode::Refused);
  TReport* Form = OpenReport();
  ASSERT_NE(Form, nullptr);
  QPrintDialog* Dialog = nullptr;
  ASSERT_TRUE(ClickUntil(
      FormButton(*Form, "tbbPrint"),
      [&] {
        Dialog = Form->findChild<QPrintDialog*>(u"dlgPrint"_s);
        return Dialog && Dialog->isVisible();
      },
      "the print dialog opens"));
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u"\n"_s).toStdString();
  // The dealer thinks better of it.
  const QPointer<QPrintDialog> Gone(Dialog);
  ASSERT_TRUE(ServeEventsUntil([&] { return Dialog->isActiveWindow(); }, SettleMs)) << "the print dialog has no focus";
  ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
  ASSERT_TRUE(ServeEventsUntil([&] { return Gone.isNull() || !Gone->isVisible(); }, SettleMs))
      << "Escape leaves the print dialog open";
  CloseByClick(*Form);
  Probe->Stop();
  std::printf("window thread's longest gap: %lld ms\n", Probe->LongestGapMs());
  EXPECT_LT(Probe->LongestGapMs(), MaxGapMs) << "the window thread did not answer for that long: " << Probe->GapsOver(MaxGapMs / 2);
}

}  // namespace
