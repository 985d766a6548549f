// The web tools' texts without a browser: the map addresses built from an
// ad (encoding, coordinates in any locale, the route's joins), the rail and
// valuation pages, the script literals that no outside text can leave, and
// the valuation page's scripts in their order.

#include "app/KTV.App.WebToolsText.h"

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Compares whole strings from the functions that build addresses and scripts for the web tools.
// The fixture points three services at loopback origins, and the address functions have to build
// on them. String escaping is tested alone, then inside single field scripts, and last in the list
// that ValuationScripts makes from a car entry. Service configuration and the default number
// format are shared by all tests here, so the fixture resets them.
const QString Maps = QStringLiteral("http://127.0.0.1:18080");

class WebToolsText : public ::testing::Test {
protected:
  // The reset comes first so that Configure starts from the defaults, whatever ran before.
  void SetUp() override {
    TServiceConfig::ResetToDefaults();
    TServiceConfig::Configure({{QStringLiteral("maps"), Maps},
                               {QStringLiteral("railquery"), QStringLiteral("http://127.0.0.1:18081")},
                               {QStringLiteral("valuation"), QStringLiteral("http://localhost:18082")}},
                              {});
  }
  // The address tests switch the number format to German and don't switch it back, so it has to be
  // undone here for the tests that follow.
  void TearDown() override {
    TServiceConfig::ResetToDefaults();
    ResetDefaultFormatSettings();
  }
};

// Fills in a street every time, so an address that included it would no longer match its expected
// path.
TLocationEntry Location(const QString& APLZ, const QString& ACity, double ALat, double ALon) {
  TLocationEntry L;
  L.PLZ = APLZ;
  L.City = ACity;
  L.Street = QStringLiteral("Hauptstraße 1");
  L.Lat = ALat;
  L.Lon = ALon;
  return L;
}

TEST_F(WebToolsText, PlaceURL) {
  // The postal code decides the form. If there is one, the path is code, encoded space and city,
  // even when the city is empty ("10115%20"). Without one the coordinates are used, even when a
  // city is known, as in the second row.
  const struct {
    const char* PLZ;
    const char* City;
    double Lat, Lon;
    bool German;  // the user's number format is German
    const char* Path;
  } Cases[] = {
      {"12345", "Köln", 50.9, 6.9, false, "/maps/place/12345%20K%C3%B6ln"},
      {"", "Köln", 50.5, 7.25, false, "/maps/place/50.5,%207.25"},
      {"", "", 48.1374, 11.5755, true, "/maps/place/48.1374,%2011.5755"},
      // general format: up to 15 significant digits, not six
      {"", "", 52.520008123, 13.404954, true, "/maps/place/52.520008123,%2013.404954"},
      {"", "X", -33.5, -70.25, true, "/maps/place/-33.5,%20-70.25"},
      // the street is never part of the place
      {"10115", "", 0, 0, false, "/maps/place/10115%20"},
  };
  for (const auto& C : Cases) {
    // German format writes a decimal comma, but the path needs a point, because the comma already
    // separates latitude from longitude.
    if (C.German) SetDefaultFormatSettings(GermanFormatSettings);
    else ResetDefaultFormatSettings();
    EXPECT_EQ(PlaceURL(Location(QString::fromUtf8(C.PLZ), QString::fromUtf8(C.City), C.Lat, C.Lon)),
              Maps + QLatin1String(C.Path))
        << C.Path;
  }
}

TEST_F(WebToolsText, RouteURL) {
  // Start and destination are joined differently: a plus sign between code and city at the start,
  // an encoded space at the destination. Only a start without a postal code falls back to
  // coordinates in these rows; a destination with neither code nor city becomes a lone "%20".
  const struct {
    const char* PLZFrom;
    const char* CityFrom;
    double LatFrom, LonFrom;
    const char* PLZTo;
    const char* CityTo;
    const char* Path;
  } Cases[] = {
      {"80331", "München", 0, 0, "10115", "Berlin", "/maps/dir/80331+M%C3%BCnchen/10115%20Berlin/"},
      // "=+" goes wherever it stands, also in the destination
      {"80331", "A=+B", 0, 0, "10115", "C=+D", "/maps/dir/80331+AB/10115%20CD/"},
      // empty cities are sent empty
      {"80331", "", 0, 0, "", "", "/maps/dir/80331+/%20/"},
      {"", "München", 52.52, 13.405, "10115", "Berlin", "/maps/dir/52.52,%2013.405/10115%20Berlin/"},
  };
  // German format applies to all rows, so the row with 52.52 also proves the decimal point in
  // routes.
  SetDefaultFormatSettings(GermanFormatSettings);
  for (const auto& C : Cases) {
    TRouteEntry R;
    // Both streets are set although no expected path contains them, so a street that slipped in
    // would fail the comparison.
    R.StreetFrom = QStringLiteral("Ladenstraße 5");
    R.StreetTo = QStringLiteral("Verkäuferweg 9");
    R.PLZFrom = QString::fromUtf8(C.PLZFrom);
    R.CityFrom = QString::fromUtf8(C.CityFrom);
    R.LatFrom = C.LatFrom;
    R.LonFrom = C.LonFrom;
    R.PLZTo = QString::fromUtf8(C.PLZTo);
    R.CityTo = QString::fromUtf8(C.CityTo);
    EXPECT_EQ(RouteURL(R), Maps + QLatin1String(C.Path)) << C.Path;
  }
}

TEST_F(WebToolsText, RailAndValuationPagesLieOnTheirServices) {
  EXPECT_EQ(RailQueryURL(), QStringLiteral("http://127.0.0.1:18081/bin/query.exe/dn"));
  EXPECT_EQ(ValuationURL(), QStringLiteral("http://localhost:18082/sdvalue/pkwwertclean.php"));
}

// Plain http to an outside host is refused: the pages stay on the built-in
// https origins, which lead nowhere, instead of going out unencrypted.
TEST_F(WebToolsText, PlainHttpToAnOutsideHostIsRefused) {
  TServiceConfig::Configure({{QStringLiteral("maps"), QStringLiteral("http://maps.example.com")},
                             {QStringLiteral("railquery"), QStringLiteral("http://192.168.1.20")},
                             {QStringLiteral("valuation"), QStringLiteral("http://valuation.example.com:8080")}},
                            {});
  // The refused address gives way to the built-in origin, not to the loopback origin that SetUp
  // had configured before.
  EXPECT_EQ(PlaceURL(Location(QStringLiteral("12345"), QStringLiteral("Bonn"), 0, 0)),
            QStringLiteral("https://maps.varnok.invalid/maps/place/12345%20Bonn"));
  // An empty route is enough here, since only the origin and the start of the path matter.
  EXPECT_TRUE(RouteURL(TRouteEntry{}).startsWith(QStringLiteral("https://maps.varnok.invalid/maps/dir/")));
  EXPECT_EQ(RailQueryURL(), QStringLiteral("https://railquery.varnok.invalid/bin/query.exe/dn"));
  EXPECT_EQ(ValuationURL(), QStringLiteral("https://valuation.varnok.invalid/sdvalue/pkwwertclean.php"));

  // The same kind of outside host is accepted once it uses https.
  TServiceConfig::Configure({{QStringLiteral("maps"), QStringLiteral("https://maps.example.com")}}, {});
  EXPECT_EQ(PlaceURL(Location(QStringLiteral("12345"), QStringLiteral("Bonn"), 0, 0)),
            QStringLiteral("https://maps.example.com/maps/place/12345%20Bonn"));
}

TEST_F(WebToolsText, JSStringLiteral) {
  const struct {
    QString Text;
    const char* Literal;
  } Cases[] = {
      {QStringLiteral("Bad \"Ems\""), R"("Bad \"Ems\"")"},
      {QStringLiteral("a\\b"), R"("a\\b")"},
      {QStringLiteral("a\r\nb") + QChar(0x2028) + QChar(0x2029) + QStringLiteral("c"),
       R"("a\r\nb\u2028\u2029c")"},
      {QStringLiteral("Köln"), "\"Köln\""},
      {QStringLiteral("x\tz") + QChar(0x01) + QChar(0x1F), R"("x\tz\u0001\u001f")"},
      {QStringLiteral("');alert(1);//"), R"("');alert(1);//")"},
      {QString(), R"("")"},
  };
  for (const auto& C : Cases) EXPECT_EQ(JSStringLiteral(C.Text), QString::fromUtf8(C.Literal)) << C.Literal;
}

// Whatever the text, the literal is one string that reads back as the text:
// nothing after it runs, no raw line break or separator stands in it.
TEST_F(WebToolsText, NoTextLeavesItsLiteral) {
  QString Every;
  // Covers all of ASCII from 0 to 127. The leading NUL doesn't cut the text short, because QString
  // keeps its own length.
  for (ushort C = 0; C < 0x80; ++C) Every += QChar(C);
  const QString Texts[] = {
      Every,
      QStringLiteral("\"+alert(1)+\""),
      QStringLiteral("\\\"; document.formular.submit(); \""),
      QStringLiteral("Ende") + QChar(0x2028) + QStringLiteral("alert(1)") + QChar(0x2029),
      QStringLiteral("</script><script>alert(1)</script>"),
      QStringLiteral("Zürich ") + QChar(0xD83D) + QChar(0xDE97),  // a car emoji (surrogate pair)
  };
  for (const QString& Text : Texts) {
    const QString Literal = JSStringLiteral(Text);
    ASSERT_TRUE(Literal.startsWith(QLatin1Char('"')) && Literal.endsWith(QLatin1Char('"')));
    // JSON allows U+2028 and U+2029 unescaped in strings, so the parser below would not notice
    // them; this loop has to.
    for (const QChar C : Literal) {
      EXPECT_FALSE(C.unicode() < 0x20 || C.unicode() == 0x2028 || C.unicode() == 0x2029)
          << "raw character " << int(C.unicode()) << " in " << Literal.toStdString();
    }
    // The parser accepts exactly one value and throws on trailing text, so a quote that ended the
    // literal early would fail here.
    const nlohmann::json Back = nlohmann::json::parse(Literal.toStdString());
    ASSERT_TRUE(Back.is_string());
    // Reading back the same text shows that nothing was dropped or changed by escaping, including
    // the surrogate pair.
    EXPECT_EQ(QString::fromStdString(Back.get<std::string>()), Text);
  }
}

TEST_F(WebToolsText, FieldScripts) {
  EXPECT_EQ(SetFieldValueScript(QStringLiteral("locS0"), QStringLiteral("Bad \"Ems\"")),
            QStringLiteral(R"(document.getElementById('locS0').value="Bad \"Ems\"";)"));
  // The frame variant differs only in reaching the field through the iframe's own document; the
  // value is escaped the same way.
  EXPECT_EQ(SetFrameFieldValueScript(QStringLiteral("txtMileage"), QStringLiteral("1\n2")),
            QStringLiteral("document.getElementById('sphinx.iFrame').contentWindow.document."
                           R"(getElementById('txtMileage').value="1\n2";)"));
}

TEST_F(WebToolsText, RegistrationDateAndMileage) {
  // "01." is put in front and only the first slash becomes a point, so "12/2019/x" keeps its
  // second one. Text without a slash, even empty text, still gets the prefix.
  const struct {
    const char* Year;
    const char* Date;
  } Years[] = {{"05/2012", "01.05.2012"}, {"12/2019/x", "01.12.2019/x"}, {"2015", "01.2015"}, {"", "01."}};
  for (const auto& Y : Years) EXPECT_EQ(RegistrationDate(QString::fromUtf8(Y.Year)), QString::fromUtf8(Y.Date)) << Y.Year;

  // Every point and every " km" is removed, not just the first: "12.500 km km" becomes "12500".
  const struct {
    const char* Kilometer;
    const char* Mileage;
  } Mileages[] = {{"125.000 km", "125000"}, {"1.234.567 km", "1234567"}, {"5 km", "5"}, {"80000", "80000"},
                  {"12.500 km km", "12500"}, {"", ""}};
  for (const auto& M : Mileages)
    EXPECT_EQ(CleanMileage(QString::fromUtf8(M.Kilometer)), QString::fromUtf8(M.Mileage)) << M.Kilometer;
}

TEST_F(WebToolsText, ValuationScriptsInTheirOrder) {
  TKFZDataEntry Car;
  Car.ConstructionYear = QStringLiteral("05/2012");
  Car.Kilometer = QStringLiteral("125.000 km");
  const QString Frame = QStringLiteral("document.getElementById('sphinx.iFrame').contentWindow.document.");
  const QString Panel = QStringLiteral("window.frames[0].modelPanelGroup._internal.");
  // The order matters: a field's value is set before its change handler runs, since the handler is
  // passed that field. Date and mileage are written again at the end, so they stand after the
  // vehicle type's handler has run.
  const QStringList Expected = {
      Panel + "resetChapterVehicleData();",
      Panel + "resetChapterSearchTree();",
      Frame + R"(getElementById('dpRegistrationDate').value="01.05.2012";)",
      Panel + "onChangeRegistrationDate(window.frames[0].document.getElementById('dpRegistrationDate'));",
      Frame + R"(getElementById('txtMileage').value="125000";)",
      Frame + R"(getElementById('cboVehicleType').value="1";)",
      Panel + "onChangeVehicleType(window.frames[0].document.getElementById('cboVehicleType'));",
      Frame + R"(getElementById('dpRegistrationDate').value="01.05.2012";)",
      Frame + R"(getElementById('txtMileage').value="125000";)",
  };
  EXPECT_EQ(ValuationScripts(Car), Expected);

  // Texts of the ad stay inside their literals.
  Car.ConstructionYear = QStringLiteral("05/\"2012");
  // The text is 1, a backslash, a line feed and " km". Once " km" is removed, the backslash and
  // line feed remain and must each appear escaped.
  Car.Kilometer = QStringLiteral("1\\\n km");
  const QStringList Scripts = ValuationScripts(Car);
  // Stops the test if the count differs, so the indexes below stay in range.
  ASSERT_EQ(Scripts.size(), Expected.size());
  // Index 2 is the first write of the date and index 4 that of the mileage, matching the order in
  // Expected.
  EXPECT_EQ(Scripts[2], Frame + R"(getElementById('dpRegistrationDate').value="01.05.\"2012";)");
  EXPECT_EQ(Scripts[4], Frame + R"(getElementById('txtMileage').value="1\\\n";)");
}

}  // namespace
