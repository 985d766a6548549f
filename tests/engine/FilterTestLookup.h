#pragma once

// A small label-to-id lookup for the filter tests: the rows the tests use,
// with the rules of the built-in tables (digit runs, "beliebig", gear).

#include "KTV.Data.Filter.h"

#include <QHash>
#include <QRegularExpression>

class TFilterTestLookup : public ISearchesLookup {
public:
  TFilterTestLookup() {
    FCountries = {{QStringLiteral("Deutschland"), QStringLiteral("DE")},
                  {QString::fromUtf8("Österreich"), QStringLiteral("AT")},
                  {QStringLiteral("Schweiz"), QStringLiteral("CH")}};
    FBuilds = {{QStringLiteral("beliebig"), QStringLiteral("0")}, {QStringLiteral("Kombi"), QStringLiteral("5")},
               {QStringLiteral("Limousine"), QStringLiteral("6")}};
    FColors = {{QStringLiteral("Schwarz"), QStringLiteral("9")}, {QStringLiteral("Weiss"), QStringLiteral("12")}};
    FFuels = {{QStringLiteral("Benzin"), QStringLiteral("1")}, {QStringLiteral("Diesel"), QStringLiteral("2")}};
    FCTypes = {{QStringLiteral("Klimaanlage oder Automatik"), QStringLiteral("1")},
               {QStringLiteral("Klimaanlage"), QStringLiteral("2")},
               {QStringLiteral("Klimaautomatik"), QStringLiteral("3")}};
    FModels = {
        {QStringLiteral("VW_Golf"), QStringLiteral("Golf")},
        {QStringLiteral("VW_Multivan"), QStringLiteral("$Multivan")},
        {QStringLiteral("Mercedes-Benz_A 160"), QStringLiteral("A 160")},
        {QStringLiteral("Mercedes-Benz_A-Klasse ( alle)"), QStringLiteral("REGEXP('Mercedes-Benz.*\\sA\\s?\\d{2,}')")},
        {QStringLiteral("BMW_3er Reihe (alle)"),
         QStringLiteral("PREGEXP('((3[\\d]{2}[\\s|id]{1})\\s?)(?!ps|kw|t?km)')")},
        {QStringLiteral("BMW_Kaputt"), QStringLiteral("REGEXP('BMW (3er')")},
    };
  }

  static QString FirstDigits(const QString& S) {
    static const QRegularExpression Re(QStringLiteral("[0-9]+"));
    const auto M = Re.match(S);
    return M.hasMatch() ? M.captured(0) : QString();
  }

  QString ToID(TSearchConversion AOperation, const QString& S, TSearchEntryType) const override {
    const bool Any = S.toLower() == QLatin1String("beliebig");
    switch (AOperation) {
      case scCountry: return Any ? QString() : FCountries.value(S);
      case scBuild: return FBuilds.value(S);
      case scColor: return FColors.value(S);
      case scFuel: return FFuels.value(S);
      case scClimatisation: return FCTypes.value(S);
      case scGear:
        if (S == QLatin1String("beliebig")) return QStringLiteral("0");
        return S == QLatin1String("Schaltgetriebe") ? QStringLiteral("2") : QStringLiteral("1");
      case scPowerFrom:
      case scPowerTo: {
        const QString D = FirstDigits(S);
        return D.isEmpty() ? QStringLiteral("0") : D;
      }
      case scZipRadius: {
        if (Any) return QString();
        const QString D = FirstDigits(S);
        return D.isEmpty() ? QStringLiteral("0") : D;
      }
      case scEmissionClass: return S.isEmpty() || Any ? QString() : FirstDigits(S);
      default: return S;
    }
  }
  QString ModelToID(const QString& ACarlabel, const QString& S, TSearchEntryType AType) const override {
    if (AType != sePKW) return S;
    return FModels.value(ACarlabel + QLatin1Char('_') + S);
  }

private:
  QHash<QString, QString> FCountries, FBuilds, FColors, FFuels, FCTypes, FModels;
};
