/*
 * Puts a valuation page above a one-card car list and fills the page's form by script. DoInit
 * loads the page and copies fEntry into the card; each finished load then passes through
 * BrowserLoadEnd and the timer to FillValuationForm, which builds its scripts from fEntry itself.
 * So fEntry must hold the car before DoInit: a later change reaches the next fill but not the
 * card.
 */
#include "web/KTV.OSX.GUI.Forms.DAT.h"

#include "app/KTV.App.WebToolsText.h"
#include "app/KTV.App.WindowContext.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "app/KTV.GUI.Translation.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "components/ktvdatalist_fmx.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// The list shows one card.
constexpr int OneCardListHeight = 140;

// A marketplace or provider click on the card's row opens the ad outside.
void OpenRowURL(const TRowSender& ASender) {
  if (ASender.Kind != rskRowModel || !ASender.Row || !ASender.Row->CarsData()) return;
  KTV::Process::OpenURL(ASender.Row->CarsData()->URL());
}

}  // namespace

TDAT::TDAT(QWidget* AParent)
    : TWebToolForm(QStringLiteral("Varnok - DAT Gebrachtfahrzeugwertung"), QSize(814, 671), false, AParent),
      fEntry(std::make_unique<TKFZDataEntry>()) {
  setObjectName(QStringLiteral("DAT"));

  // lMain holds the browser and, under it, the card.
  lMain = new QWidget(this);
  lMain->setObjectName(QStringLiteral("lMain"));
  auto* Column = new QVBoxLayout(lMain);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  // The base constructor already put pBrowser into the form's layout; it must leave there before
  // it can share a column with the list.
  FormLayout()->removeWidget(pBrowser);
  pBrowser->setParent(lMain);
  Column->addWidget(pBrowser, 1);
  FormLayout()->addWidget(lMain, 1);

  pdlData = new TKTVDataList(lMain);
  pdlData->setObjectName(QStringLiteral("pdlData"));
  pdlData->setFixedHeight(OneCardListHeight);
  pdlData->SetOwnerForm(this);
  pdlData->SetDataType(sePKW);
  pdlData->SetDataMode(dmCars);
  pdlData->SetShowDate(true);
  pdlData->Model().ShowParking = false;
  pdlData->Model().ShowDelete = false;
  pdlData->Model().ShowTelephone = false;
  pdlData->Model().ShowComment = false;
  pdlData->Model().ShowPrint = false;
  pdlData->Model().ShowCheck = false;
  pdlData->SetViewMode(vmKTV);
  Column->addWidget(pdlData);
  connect(pdlData, &TKTVDataList::OnShowMarketplaceClick, this, [](TRowSender ASender) { OpenRowURL(ASender); });
  connect(pdlData, &TKTVDataList::OnProviderClick, this, [](TRowSender ASender, int) { OpenRowURL(ASender); });
  if (IWindowContext* Context = WindowContext(); Context && Context->TranslationHandling()) {
    // Captions is a local copy, so the translated texts take effect only once they are set back.
    TKTVDataListLanguage Captions = pdlData->Translation();
    Context->TranslationHandling()->TranslateDataList(Captions);
    pdlData->SetTranslation(Captions);
    pdlData->UpdateTranslation();
  }

  tmrDoDAT = new QTimer(this);
  tmrDoDAT->setObjectName(QStringLiteral("tmrDoDAT"));
  tmrDoDAT->setSingleShot(true);
  tmrDoDAT->setInterval(FillDelayMs);
  connect(tmrDoDAT, &QTimer::timeout, this, &TDAT::tmrDoDATTimer);
  connect(Browser(), &QWebEngineView::loadFinished, this, &TDAT::BrowserLoadEnd);
}

TDAT::~TDAT() = default;

void TDAT::DoInit() {
  Navigate(ValuationURL());
  pdlData->SetTheme(WebToolsDarkMode() ? pdtDark : pdtLight);
  // Without this, a second DoInit would add another card beside the first.
  pdlData->ClearAll();
  auto Card = std::make_unique<TKFZDataEntry>();
  Card->Assign(fEntry.get());
  pdlData->AddDataEntry(std::move(Card), dmCars, true);
}

void TDAT::Closing() {
  // Runs before the base retires the page, so a fill still waiting does not start in a closing
  // sheet.
  tmrDoDAT->stop();
}

void TDAT::BrowserLoadEnd(bool /*AOk*/) {
  // Starting a running timer begins its wait again: loads ending at 0 and 2000 ms give one fill,
  // at 5500 ms. A failed load starts it too.
  tmrDoDAT->start();
}

void TDAT::tmrDoDATTimer() {
  tmrDoDAT->stop();
  FillValuationForm();
}

void TDAT::FillValuationForm() {
  for (const QString& Script : ValuationScripts(*fEntry)) RunScript(Script);
}

QWidget* CreateDAT(QWidget* AParent) {
  return new TDAT(AParent);
}
