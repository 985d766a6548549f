/*
 * Serves fixed HTML pages and reads back what a browser did with them. The constructor registers a
 * reply for each method and path, and the setters register a changed page under the same path.
 * Nothing on the pages depends on the request, so a test learns what was filled in from the
 * server's request log: TargetsOf yields the targets, FormFields splits a query taken from one,
 * and LastRecord parses the report that the valuation frame posts.
 */
#include "FakeWebToolPages.h"

#include "core/KTV.ServiceConfig.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace {

const QByteArray Html = "text/html; charset=utf-8";

TFakeReply Page(const QByteArray& ABody, int ADelayMs = 0) {
  TFakeReply R;
  R.ContentType = Html;
  R.Body = ABody;
  R.DelayMs = ADelayMs;
  return R;
}

// The query form; the result page shows it again above the results, as
// such sites do, so that a second fill would submit again.
const QByteArray RailForm = R"(<form name="formular" action="/bin/query.exe/result" method="get" accept-charset="utf-8">
<label>Von <input id="locS0" name="locS0" type="text"></label>
<label>Nach <input id="locZ0" name="locZ0" type="text"></label>
<input type="submit" value="Suchen"></form>)";

// Both arguments go into the markup as they are, without escaping, so AResult can carry tags. The
// form sits between them on the query page and the result page alike.
QByteArray RailPage(const QByteArray& AHeading, const QByteArray& AResult) {
  return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Verbindungen</title>
<style>body{font-family:sans-serif;margin:24px;background:#f4f6f8}form{background:#fff;padding:16px;border:1px solid #ccd}
label{display:block;margin:8px 0}input{width:260px}</style></head>
<body><h2>)" + AHeading + "</h2>" + RailForm + AResult + "</body></html>";
}

// The frame's id contains a dot: getElementById finds it as written, but in a CSS selector the dot
// has to be escaped, or it starts a class name.
QByteArray ValuationPage(bool AWithFrame) {
  return QByteArray(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Bewertung</title></head>
<body style="font-family:sans-serif;margin:16px;background:#eef2f5"><h2>Fahrzeugbewertung</h2>)") +
         (AWithFrame ? QByteArray(R"(<iframe id="sphinx.iFrame" src="/sdvalue/frame.html" width="720" height="300"
 style="border:1px solid #99a;background:#fff"></iframe>)")
                     : QByteArray("<p>Die Bewertung ist gerade nicht erreichbar.</p>")) +
         QByteArray("</body></html>");
}

// The inputs have no event handlers, so filling them records nothing; a call is noted only when a
// script invokes the modelPanelGroup function itself. The report reads the fields when its timer
// fires, not when the type changes: a date set before onChangeVehicleType arrives as "", one set
// again within the 500 ms arrives with its value. The calls list is never emptied, so a second
// report repeats the calls of the first.
const QByteArray ValuationFrame = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="font-family:sans-serif">
<p><label>Erstzulassung <input id="dpRegistrationDate" type="text"></label></p>
<p><label>Kilometerstand <input id="txtMileage" type="text"></label></p>
<p><label>Fahrzeugart <select id="cboVehicleType"><option value="">-</option><option value="1">PKW</option>
<option value="2">Transporter</option></select></label></p>
<script>
var calls = [];
function fields() {
  return {dpRegistrationDate: document.getElementById('dpRegistrationDate').value,
          txtMileage: document.getElementById('txtMileage').value,
          cboVehicleType: document.getElementById('cboVehicleType').value};
}
var modelPanelGroup = {_internal: {
  resetChapterVehicleData: function() { calls.push('resetChapterVehicleData'); },
  resetChapterSearchTree: function() { calls.push('resetChapterSearchTree'); },
  onChangeRegistrationDate: function(e) { calls.push('onChangeRegistrationDate'); },
  onChangeVehicleType: function(e) {
    calls.push('onChangeVehicleType');
    document.getElementById('dpRegistrationDate').value = '';
    document.getElementById('txtMileage').value = '';
    setTimeout(function() {
      fetch('/record', {method: 'POST', headers: {'Content-Type': 'application/json'},
                        body: JSON.stringify({calls: calls, fields: fields()})});
    }, 500);
  }
}};
</script></body></html>)";

}  // namespace

TFakeWebToolPages::TFakeWebToolPages() {
  FServer.SetReply("GET", "/bin/query.exe/dn", Page(RailPage("Verbindung suchen", {})));
  FServer.SetReply("GET", "/bin/query.exe/result",
                  Page(RailPage("Verbindungen", "<p id=\"result\">Ihre Verbindungen</p>")));
  FServer.SetReply("GET", "/sdvalue/pkwwertclean.php", Page(ValuationPage(true)));
  FServer.SetReply("GET", "/sdvalue/frame.html", Page(ValuationFrame));
  // The frame ignores the answer, so a status without a body is enough; the posted data stays in
  // the request log for LastRecord.
  TFakeReply Recorded;
  Recorded.Status = 204;
  FServer.SetReply("POST", "/record", Recorded);
}

// All three services get the same origin, so only the paths keep their pages apart.
void TFakeWebToolPages::ConfigureServices() const {
  TServiceConfig::Configure({{QStringLiteral("maps"), Origin()},
                             {QStringLiteral("railquery"), Origin()},
                             {QStringLiteral("valuation"), Origin()}},
                            {});
}

// Only the query page is delayed; the result page keeps answering without a delay. A later call
// with 0 takes the delay away again.
void TFakeWebToolPages::SetRailPageDelayMs(int ADelayMs) {
  FServer.SetReply("GET", "/bin/query.exe/dn", Page(RailPage("Verbindung suchen", {}), ADelayMs));
}

void TFakeWebToolPages::SetValuationWithoutFrame() {
  FServer.SetReply("GET", "/sdvalue/pkwwertclean.php", Page(ValuationPage(false)));
}

// ATitle appears in the bar at the top of the page, while the document's own title stays "Karte".
// It is escaped before it is inserted, so "A & B" is shown as written and tags in it stay text.
void TFakeWebToolPages::ServeMapPage(const QString& APath, const QString& ATitle) {
  const QString Body =
      QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Karte</title></head>"
                     "<body style=\"margin:0;font-family:sans-serif;background:#dfe9d8\">"
                     "<div style=\"padding:12px;background:#fff;border-bottom:1px solid #aab\">%1</div>"
                     "<div style=\"margin:60px auto;width:24px;height:24px;border-radius:12px;background:#c8463d\">"
                     "</div></body></html>")
          .arg(ATitle.toHtmlEscaped());
  FServer.SetReply("GET", APath.toUtf8(), Page(Body.toUtf8()));
}

QList<QByteArray> TFakeWebToolPages::TargetsOf(const QByteArray& APath) const {
  QList<QByteArray> Targets;
  for (const TFakeRequest& R : FServer.Requests())
    if (R.Path == APath) Targets << R.Target;
  return Targets;
}

QMap<QString, QString> TFakeWebToolPages::FormFields(const QByteArray& AQuery) {
  QMap<QString, QString> Fields;
  for (const QByteArray& Pair : AQuery.split('&')) {
    if (Pair.isEmpty()) continue;
    const qsizetype Eq = Pair.indexOf('=');
    // The plus signs are replaced before the percent decoding, so that an encoded plus survives:
    // "1%2B1+x" becomes "1+1 x". The other way round it would turn into a blank too.
    auto Decode = [](QByteArray AText) { return QUrl::fromPercentEncoding(AText.replace('+', ' ')); };
    // Only the first "=" separates, so "a=b=c" gives "a" the value "b=c". A name without "=" is
    // kept with an empty value, and of a repeated name the last value wins.
    Fields.insert(Decode(Eq < 0 ? Pair : Pair.left(Eq)), Eq < 0 ? QString() : Decode(Pair.mid(Eq + 1)));
  }
  return Fields;
}

bool TFakeWebToolPages::LastRecord(QStringList& ACalls, QMap<QString, QString>& AFields) const {
  QByteArray Body;
  bool Found = false;
  // Runs through all requests without stopping at a match, so Body ends up with the latest report.
  for (const TFakeRequest& R : FServer.Requests())
    if (R.Method == "POST" && R.Path == "/record") {
      Body = R.Body;
      Found = true;
    }
  if (!Found) return false;
  // With exceptions turned off, malformed text gives a discarded value, which is no object. The
  // method then returns false before it touches ACalls or AFields.
  const nlohmann::json Record = nlohmann::json::parse(Body.toStdString(), nullptr, false);
  if (!Record.is_object()) return false;
  ACalls.clear();
  AFields.clear();
  // A missing list, or an entry that is not a string, is skipped without failing, so true does not
  // promise that ACalls or AFields holds anything.
  if (const auto Calls = Record.find("calls"); Calls != Record.end() && Calls->is_array())
    for (const auto& Call : *Calls)
      if (Call.is_string()) ACalls << QString::fromStdString(Call.get<std::string>());
  if (const auto Fields = Record.find("fields"); Fields != Record.end() && Fields->is_object())
    for (auto It = Fields->begin(); It != Fields->end(); ++It)
      if (It->is_string()) AFields.insert(QString::fromStdString(It.key()), QString::fromStdString(It->get<std::string>()));
  return true;
}
