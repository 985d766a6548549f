#pragma once

// TKTVDataListLanguage: the caption set of a list control. The row models'
// check entries and the card painter take every caption they show from it
// ("EZ", "Klima", "Ladebordwand", …); the language file's section "datalist"
// fills it (TTranslationHandling::TranslateDataList). Each list control owns
// one, and its views hold copies.
//
// The 78 captions are public members. One table (Captions()) describes them
// in declaration order with the default text the forms give and the key of
// the language file; everything that walks all captions (construction,
// Assign, the language file) goes through that table. The file's key order
// is not the declaration order: the hints are keys "23" to "26" but are
// declared near the end, and Lang has no key at all.
//
// An ordinary copyable value; main thread.

#include "core/KTV.Classes.h"

#include <QString>

#include <span>

class TKTVDataListLanguage : public TPersistent {
public:
  // Every caption takes the form's default (empty where the form has none).
  TKTVDataListLanguage();

  // Copies all 78 captions from another caption set; any other source goes
  // to the base class, which throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TKTVDataListLanguage"); }

  QString EZ, KM, Color, KW, Build, Fuel, Gear;
  QString sPrivate, sDealer, Tel;
  QString Klima, Navi, Leather, Xenon, ParkAssistance, Sunroof;
  QString AluWheels, AllWheel, CrashCar;
  QString EFH, ESP, ABS;
  QString cDeleted, cUpdate;
  QString Manual, Automatic, Power, Price, Offeror, ZIP, Radius, cTo, VAT, VB;
  // "Deutsch" or "English": set by the translation from the language's name,
  // never read from the file.
  QString Lang;
  QString Axes, TW, Cargo, CA;
  QString EBS, Crane, Liftgate, Suspension, DiscBrake, SlidingDoor, Divider, Compressor;
  QString AuxiliaryHeating, Hydraulics, Intarder, Retarder, FullCasing, Tempomat, ParticleFilter, TV,
      Catalyzer, Kickstarter, Electrostarter;
  QString Hint1, Hint2, Hint3, Hint4;
  QString s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15, s16;

  // One caption of the set.
  struct TCaption {
    const char* Name;                       // the property name ("EZ")
    QString TKTVDataListLanguage::*Member;  // where it lives
    const char16_t* FormDefault;            // the form's text; u"" when it has none
    const char* Key;                        // key in section "datalist"; nullptr for Lang
  };
  static constexpr int CaptionCount = 78;
  // All captions in declaration order.
  static std::span<const TCaption> Captions();
};
