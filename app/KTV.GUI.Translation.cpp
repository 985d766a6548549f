/*
 * Looks up texts in the loaded language file and adapts them before handing them out. Load sets
 * the file and the language name together, at construction and at each reload. Messages and hints
 * pass through Apply, which makes line breaks and puts in the brand's names, whereas list captions
 * are taken from the file unchanged. TranslateForm walks the main window's lists, filling each
 * caption set before the list is told to refresh.
 */
#include "app/KTV.GUI.Translation.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.GUI.Utils.Branding.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Threads.Inbox.h"

#include <QFileInfo>

namespace {

const QString SectionMsg = QStringLiteral("msg");
const QString SectionHints = QStringLiteral("hints");
const QString SectionDataList = QStringLiteral("datalist");

}  // namespace

// The delegated constructor loads the file while no brand is set yet; that works because Load
// stores texts raw and Apply replaces names only at each lookup.
TTranslationHandling::TTranslationHandling(const QString& APath) : TTranslationHandling(APath, nullptr) {
  if (TBrandingUtils::BrandingAvailable()) FOwnBranding = std::make_unique<TBrandingUtils>();
  FBranding = FOwnBranding.get();
}

TTranslationHandling::TTranslationHandling(const QString& APath, const QString& ABrandingFolder)
    : TTranslationHandling(APath, nullptr) {
  if (TBrandingUtils::BrandingAvailable(ABrandingFolder)) FOwnBranding = std::make_unique<TBrandingUtils>(ABrandingFolder);
  FBranding = FOwnBranding.get();
}

TTranslationHandling::TTranslationHandling(const QString& APath, IBranding* ABranding) : FBranding(ABranding) {
  AssertMainThread();
  Load(APath);
}

TTranslationHandling::~TTranslationHandling() = default;

void TTranslationHandling::ReloadTranslation(const QString& APath) {
  AssertMainThread();
  Load(APath);
}

void TTranslationHandling::Load(const QString& APath) {
  // A missing file leaves an empty in-memory file: every text is "".
  if (!QFileInfo::exists(APath)) CodeSite.SendError(QStringLiteral("Error during load!"));
  FLanguageFile = std::make_unique<TKTVIniFile>(APath);
  const QString Name = QFileInfo(APath).fileName();
  // "Deutsch.lng" has 11 characters, so the first 7 remain. The clamp to 0 matters for names
  // shorter than four characters, since left() with a negative count returns the whole string.
  FCurrentLang = Name.left(qMax<qsizetype>(0, Name.size() - 4));
}

QString TTranslationHandling::Apply(QString AText) const {
  // Line breaks are converted before the brand's names go in, so a backslash and "n" inside a
  // brand name would stay as they are.
  AText.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
  if (FBranding != nullptr) {
    // An empty brand name is not a special case: the product's name is then replaced by nothing
    // and drops out of the text.
    const QString Short = FBranding->Str1();
    const QString Long = FBranding->Str2();
    AText.replace(QString::fromUtf16(ProductShortName), Short, Qt::CaseSensitive);
    AText.replace(QString::fromUtf16(ProductLongName), Long, Qt::CaseSensitive);
    AText.replace(QString::fromUtf16(ProductLongNameJoined), Long, Qt::CaseSensitive);
  }
  return AText;
}

QString TTranslationHandling::GetMSG(int ANumber) const {
  AssertMainThread();
  return Apply(FLanguageFile->ReadString(SectionMsg, QString::number(ANumber), QString()));
}

QString TTranslationHandling::GetHint(const QString& AName) const {
  AssertMainThread();
  if (AName.isEmpty()) return QString();
  return Apply(FLanguageFile->ReadString(SectionHints, AName, QString()));
}

void TTranslationHandling::TranslateDataList(TKTVDataListLanguage& ACaptions) const {
  for (const TKTVDataListLanguage::TCaption& C : TKTVDataListLanguage::Captions()) {
    // A caption without a key is left as it is; one with a key is overwritten, even with "" when
    // the file lacks it.
    if (C.Key == nullptr) continue;
    ACaptions.*C.Member = FLanguageFile->ReadString(SectionDataList, QString::fromLatin1(C.Key), QString());
  }
  ACaptions.Lang = FCurrentLang.contains(QStringLiteral("Deutsch"), Qt::CaseSensitive) ? QStringLiteral("Deutsch")
                                                                                        : QStringLiteral("English");
}

void TTranslationHandling::TranslateTarget(const TListCaptionTarget& ATarget, bool AUpdate) const {
  // The captions must be filled first, because UpdateTranslation copies them into the views.
  if (ATarget.Captions != nullptr) TranslateDataList(*ATarget.Captions);
  if (AUpdate && ATarget.UpdateTranslation) ATarget.UpdateTranslation();
}

void TTranslationHandling::TranslateForm(ITranslatableForm& AForm) const {
  AssertMainThread();
  // Leaving here also keeps CaptionTargets from being called on a form that has no such lists.
  if (AForm.Name() != QStringLiteral("Main")) return;
  const TMainCaptionTargets Targets = AForm.CaptionTargets();
  for (const TListCaptionTarget& T : Targets.VehicleLists) TranslateTarget(T, true);
  for (const TListCaptionTarget& T : Targets.ParkingLists) TranslateTarget(T, true);
  for (const TListCaptionTarget& T : Targets.SearchFilterLists) TranslateTarget(T, false);
  TranslateTarget(Targets.Flinkmarkt, true);
  TranslateTarget(Targets.RankedCars, true);
  TranslateTarget(Targets.TopOffers, true);
  TranslateTarget(Targets.ParallSearchData, true);
}

void TTranslationHandling::TranslateFrame(ITranslatableForm& /*AFrame*/) const {}
