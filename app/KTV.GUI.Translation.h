#pragma once

// TTranslationHandling: the message texts and the list captions of the
// selected language. The data module creates the one instance with the file
// of the selected language (resources/lang/<language>.lng); windows and
// services ask it for texts by number (KTV.App.Messages). Main thread
// only.
//
// Language file: an INI file read whole through TKTVIniFile (never QSettings,
// which would split values at "," and interpret backslashes and "%"), never
// written. Section "msg" holds the messages by number, "hints" hint texts by
// name, "datalist" the captions of the list controls by the keys of
// TKTVDataListLanguage::Captions(). A missing file, section or key gives
// empty texts, never an error.
//
// Texts: the two characters backslash and "n" become CR LF; with a brand,
// "KTV" becomes the brand's short name and the product's long name (both
// forms, KTV.App.Branding) the brand's long name.

#include "app/KTV.App.Branding.h"
#include "storage/KTV.Database.Base.h"
#include "components/base/KTV.DataList.Language.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TKTVIniFile;

// One list control of a form as the translation sees it: its caption set
// and its UpdateTranslation, which copies the captions into the list's views.
struct TListCaptionTarget {
  TKTVDataListLanguage* Captions = nullptr;  // not owned; null: skipped
  std::function<void()> UpdateTranslation;  // may be empty
};

// The list controls of the main window, in the order they are translated.
// The eight-list groups follow the vehicle-type order (cars … motorcycles).
struct TMainCaptionTargets {
  std::array<TListCaptionTarget, 8> VehicleLists;
  std::array<TListCaptionTarget, 8> ParkingLists;
  // Captions only: their UpdateTranslation is not called (search rows show
  // no caption of the set).
  std::array<TListCaptionTarget, 8> SearchFilterLists;
  TListCaptionTarget Flinkmarkt;        // the sale-service list
  TListCaptionTarget RankedCars;        // the price-ranking list
  TListCaptionTarget TopOffers;
  TListCaptionTarget ParallSearchData;  // the parallel-search list
};

// A form or frame handed to TranslateForm / TranslateFrame. The main window
// implements it; other forms keep the texts of their design.
class ITranslatableForm {
public:
  virtual ~ITranslatableForm() = default;
  // The form's component name; only "Main" is translated.
  virtual QString Name() const = 0;
  // Asked only of the form named "Main".
  virtual TMainCaptionTargets CaptionTargets() = 0;
};

class TTranslationHandling final : public IMessageTexts {
public:
  // Reads the language file APath. A brand is present when its file lies
  // in the program's folder (TBrandingUtils::BrandingAvailable); this object
  // then makes and owns a TBrandingUtils, else no text is replaced.
  explicit TTranslationHandling(const QString& APath);
  // The same with the brand's file looked for in ABrandingFolder.
  TTranslationHandling(const QString& APath, const QString& ABrandingFolder);
  // ABranding (not owned; must outlive this object) is the brand, or null:
  // no replacement.
  TTranslationHandling(const QString& APath, IBranding* ABranding);
  ~TTranslationHandling() override;
  TTranslationHandling(const TTranslationHandling&) = delete;
  TTranslationHandling& operator=(const TTranslationHandling&) = delete;

  // Reads another language file in place of the current one; the brand stays.
  // Texts already shown keep their language until they are set again.
  void ReloadTranslation(const QString& APath);

  // The language's name: the file name without its folder and without its
  // last four characters ("…/Deutsch.lng" → "Deutsch"), case as written.
  QString CurrentLang() const { return FCurrentLang; }

  // Message ANumber (a KTVMsg constant); "" when the file has none.
  QString GetMSG(int ANumber) const override;
  // Hint AName of section "hints"; "" for an empty or missing name.
  QString GetHint(const QString& AName) const;

  // Every caption from section "datalist" by its key; a missing key gives
  // "" (not the form's default). Lang: "Deutsch" when the language's name
  // contains "Deutsch" (case-sensitive), otherwise "English".
  void TranslateDataList(TKTVDataListLanguage& ACaptions) const;

  // For the form named "Main": the caption sets of its lists in the order of
  // TMainCaptionTargets, each followed by its UpdateTranslation (not for the
  // search-filter lists). Any other form: nothing.
  void TranslateForm(ITranslatableForm& AForm) const;
  // Frames keep the texts of their design: nothing.
  void TranslateFrame(ITranslatableForm& AFrame) const;

private:
  void Load(const QString& APath);
  QString Apply(QString AText) const;
  void TranslateTarget(const TListCaptionTarget& ATarget, bool AUpdate) const;

  std::unique_ptr<TKTVIniFile> FLanguageFile;
  QString FCurrentLang;
  std::unique_ptr<IBranding> FOwnBranding;
  IBranding* FBranding = nullptr;
};
