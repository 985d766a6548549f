#pragma once

// The built-in browser as the data module and the panes see it, without a
// widget: IBrowserView (the web view in web/ implements it, a plain
// placeholder in gui/ too), the rules for every navigation the browser
// is asked to make (ClassifyNavigation, ClassifyPageNavigation for what a
// page starts, HandleNavigation), and the few
// facts the browser's implementations share (the phone user agent, the base
// address of our own pages, the activity indicators of the panes).
//
// Main thread only.

#include "app/KTV.App.Shell.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// The browser's signals. A web view cannot be a second QObject, so every
// IBrowserView carries one of these and emits through it.
class TBrowserEvents final : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  // A page starts to load (also a sub-frame's page, as the engine reports it).
  void LoadStarted();
  // The load that started last is over, with or without success.
  void LoadFinished();
  // The page AUrl of the main frame could not be shown: no answer, a
  // refused connection, a name that does not resolve, an HTTP error status;
  // for an address the program asked for (Navigate), also an answer without
  // a page (no content, a download). A load that was stopped or replaced by
  // another one is no failure.
  void LoadFailed(const QUrl& AUrl);
  // Whether the browser can go back or forward may have changed.
  void HistoryChanged();
};

class IBrowserView {
public:
  virtual ~IBrowserView() = default;

  // The address of the page shown, or of the page asked for last while it
  // is on its way: "about:blank" for the blank page, the base address for a
  // page shown from text (our own pages: "file:///"), empty before anything
  // was shown; once the browser went elsewhere by itself (a link, Back), the
  // address it went to.
  virtual QString Url() const = 0;
  // Whether that page is one the program rendered itself (SetHtml,
  // ShowAboutBlank), from the request until the browser moves to another
  // address or starts a navigation of its own (a link, Back, Forward, a
  // redirect), also while that page still loads. The browser keeps this
  // itself: an address tells nothing (a page from text may be committed
  // under a "data:" address, and a site may name any address it likes).
  virtual bool ShowsOwnPage() const = 0;
  // Loads the address (the program's own navigation: it passes the same
  // checks as a link would).
  virtual void Navigate(const QString& AUrl) = 0;
  // Shows AHtml as a page whose address is ABaseUrl.
  virtual void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) = 0;
  // The blank page: dark, the text of "blank_dark.html" of the resources
  // folder "templates" with the base address "file:///" (when that file
  // cannot be read the browser stays as it is); light, "about:blank".
  virtual void ShowAboutBlank(bool ADark) = 0;
  // Stops the load in progress.
  virtual void Stop() = 0;
  virtual bool IsShown() const = 0;
  virtual void SetShown(bool AShown) = 0;
  // Whether pages are kept in the browser's HTTP cache. On when the browser
  // is made; the first placement in a pane turns it off for good.
  virtual void SetCacheEnabled(bool AEnabled) = 0;
  virtual bool CacheEnabled() const = 0;
  // JavaScript for the pages loaded from now on.
  virtual void SetJavaScriptEnabled(bool AEnabled) = 0;
  // The browser's own history of this view; GoBack and GoForward do nothing
  // when they cannot. HistoryChanged follows every change of the answers.
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Reload() = 0;

  // Sender of LoadStarted, LoadFinished and LoadFailed.
  TBrowserEvents* Events() { return &FEvents; }

protected:
  void EmitLoadStarted() { emit FEvents.LoadStarted(); }
  void EmitLoadFinished() { emit FEvents.LoadFinished(); }
  void EmitLoadFailed(const QUrl& AUrl) { emit FEvents.LoadFailed(AUrl); }
  void EmitHistoryChanged() { emit FEvents.HistoryChanged(); }

private:
  TBrowserEvents FEvents;
};

// The user agent the browser sends and shows to pages: a phone's browser, so
// that marketplaces serve their compact pages. It names a phone on purpose,
// not the system the program runs on.
extern const QString PhoneUserAgent;

// The base address of the pages the program shows from text (pause pages,
// the dark blank page, the overview's own page). Which page is the
// program's own is the browser's record (IBrowserView::ShowsOwnPage), not
// this address.
QUrl OwnPagesBaseUrl();

// Reads the file AName of the resources folder "templates" as UTF-8 into
// AText. False (and AText unchanged) when it cannot be read.
bool ReadTemplatePage(const QString& AName, QString& AText);

// What the browser does with one navigation (a link, a redirect, a form, a
// sub-frame, or the program's own Navigate).
enum TNavigationAction {
  naProceed,       // the browser loads it
  naDoRestore,     // "doapp:DoRestore": back to the page shown before the pause
  naOpenExternal,  // "extern:" and an http(s) address: the desktop's browser opens Target
  naHandToSystem,  // "tel:", "mailto:": the desktop's handler gets Target
  naRefuse,        // nothing happens
};

struct TNavigationDecision {
  TNavigationAction Action = naRefuse;
  // The address handed out for naOpenExternal and naHandToSystem.
  QString Target;

  bool operator==(const TNavigationDecision&) const = default;
};

// Decides by the address's scheme alone (QUrl compares it lower-cased); text
// elsewhere in the address ("?next=mailto:…", a path ".../tel:1") never
// counts:
//  - "doapp" with the path exactly "DoRestore": naDoRestore; any other
//    "doapp" address is refused;
//  - "extern": the text after the leading "extern:" (removed once) must be
//    an absolute http or https address with a host and without a user name
//    or password; then naOpenExternal with it, otherwise refused
//    ("extern:javascript:…", "extern:file:…", "extern:https://a@b.example/").
//    A host written in Unicode (escaped, as the web engine hands it on:
//    "extern:https://m%C3%BCller.de/") is read as the name it stands for and
//    leaves in its ASCII form ("https://xn--mller-kva.de/"); escapes in the
//    host that stand for anything but a host name's letters, digits, "-"
//    and "." ("%2F", "%40", "%3A") make it no web address;
//  - "tel", "mailto": naHandToSystem with the whole address, unless the
//    question could not show it whole (AddressRefusal);
//  - "http", "https", "about", "data": naProceed; "file" only for the base
//    address of our own pages ("file:///", nothing after it);
//  - everything else ("javascript", other files, unknown schemes): refused.
// Every decision but naProceed cancels the navigation.
TNavigationDecision ClassifyNavigation(const QUrl& AUrl);

// Where a navigation that a page starts comes from (a link, a script, a
// form, a redirect, a frame inside the page).
struct TNavigationSource {
  // The page itself; false for a frame inside it, whatever its origin.
  bool MainFrame = false;
  // The page shown is one the program rendered itself (the pause page, the
  // blank pages, the detail page), not one loaded from the web.
  bool OwnPage = false;
  // The web engine reports the navigation as a click on a link (not a form,
  // a redirect, a reload, a typed address). A script that sets the page's
  // address while the user's click is handled is reported so as well.
  bool LinkClicked = false;
  // The address is the one of the link the user's click landed on, not
  // what a script of the page put in its place.
  bool PointedAt = false;

  bool operator==(const TNavigationSource&) const = default;
};

// ClassifyNavigation for a navigation a page starts. A page must not reach
// the desktop or the program on its own: whatever leaves the browser
// (naOpenExternal, naHandToSystem, naDoRestore) is refused unless it is a
// click on a link (LinkClicked) to the very address of the link the user
// clicked (PointedAt: a click handler that sends the page elsewhere, or
// clicks a hidden link of its own, does not get out). A telephone, mail or
// outside link may come from a frame of any origin as well (the user
// clicked it there); the restore link only from the page itself (MainFrame)
// while the page shown is one of the program's own. That some user input
// led there at all is checked by the web engine (unknown schemes are only
// passed on from a user's action) before this rule is asked. What a page
// that is not the program's own lets leave goes only after the dealer's yes
// (AsksBeforeLeaving).
TNavigationDecision ClassifyPageNavigation(const QUrl& AUrl, const TNavigationSource& ASource);

// The question a telephone, mail or outside link needs before it leaves:
// where the link goes with what it does ("+49 30 666 anrufen?", "E-Mail an
// a@b.example schreiben?", "b.example" and on the next line
// "https://b.example/ im Browser öffnen?") and the button that lets it leave
// ("Anrufen", "Schreiben", "Öffnen"; the other one is "Abbrechen"). What
// decides where it goes is shown whole and reads left to right exactly as it
// leaves; only what is there for reading is decoded and may be cut:
//  - an outside address: the host, as the address parser reads it, on a
//    line of its own, then the address; its path, query and fragment are
//    decoded where that brings no characters that hide or reorder text, and
//    cut to LinkQuestionAddressMax characters ("…"); an address with a user
//    name or password never gets this far (ClassifyNavigation refuses it);
//  - a telephone number: digits, "+ - / ( ) . * #" and spaces, never cut
//    (a number with anything else, one without a digit, and a host in the
//    place of the number - "tel://+4930123" - are refused);
//  - a mail address: the address part and every field but the subject and
//    the body whole, decoded where that is safe (text that would hide or
//    reorder text escaped); the subject and the body decoded and cut to
//    LinkQuestionAddressMax characters together.
// A host (of an outside address, and after the "@" of every recipient) is
// shown in its readable form only where none of its labels could pass for
// another name, by the rules web browsers apply: a label that mixes scripts
// (but for those written together: ASCII Latin with Han and the Japanese
// kana, with Han and Bopomofo, with Han and Hangul), that is made only of
// letters that look like Latin ones (the Cyrillic "аррӏе", the Thai "ทบพ",
// unless the host ends in a label of the same script: ".рф") or only of
// digits and letters that look like digits ("з00"), that has a letter of
// Han or kana that reads as a Latin letter, "/" or "-" beside letters of
// other scripts ("google.comノevil.jp"), a Latin letter that passes for a
// plain one away from the languages that write it ("gıthub.com"), or that
// holds characters other than the letters that names of scripts in
// everyday use are written with (no rare Latin letters such as "ƅ", no
// single Hangul jamo), digits and "-", is shown in its ASCII form
// ("xn--80ak6aa92e.com"), as is a host whose characters would hide or
// reorder text, and one whose ASCII form is no valid encoding of its
// readable form (a cut label: "xn--mller-kv.de"). A host shown readable
// with other than ASCII letters has its ASCII form beside it ("müller.de
// (xn--mller-kva.de)"). A long run without spaces gets a zero-width space
// after every 40 characters, so that the label can wrap it.
struct TLinkQuestion {
  QString Text;
  QString Go;

  bool operator==(const TLinkQuestion&) const = default;
};
inline constexpr int LinkQuestionAddressMax = 400;
// How long what a mail address shows whole may be at most (everything but
// the text of its subject and body: recipients, field names, separators,
// empty fields, hosts' ASCII forms; a telephone number:
// LinkQuestionAddressMax): a link with more is refused rather than asked
// about in a box taller than the screen.
inline constexpr int LinkQuestionMailWholeMax = 1000;
// How long a host may be (in its ASCII form, as the name system allows).
inline constexpr int LinkQuestionHostMax = 253;
// How long a telephone, mail or outside address may be at most (its
// percent-escaped form): one longer is far longer than anything the
// question shows and is refused at once, before it is decoded or parsed
// further. So judging an address costs time in proportion to at most this
// length, whatever a page puts into a link (the web engine takes addresses
// of up to 2 MB).
inline constexpr int LinkQuestionAddressLengthMax = 16384;
// AddressRefusal's reason for an address longer than that.
inline constexpr const char* AddressTooLongRefusal = "an address too long to show";
// The question for ADecision (naHandToSystem, naOpenExternal); empty texts
// for any other decision, and for an address that AddressRefusal refuses.
TLinkQuestion LinkQuestion(const TNavigationDecision& ADecision);

// The host of a page's address AOrigin as the questions show it (by the
// same rules as a link's host): its ASCII ("xn--") form, or the readable
// form with the ASCII form beside it; for an address without a host (a
// local page, "data:") its scheme. Empty for an empty address.
QString ShownPageHost(const QUrl& AOrigin);

// Why ClassifyNavigation refuses AUrl for its address alone although its
// scheme would leave: an address longer than LinkQuestionAddressLengthMax,
// an "extern:" address with a user name or password (whatever stands
// before the "@" is the page's, and the host behind it is where it goes), a
// telephone number with other characters than digits, "+ - / ( ) . * #"
// and spaces (after decoding: letters, "," and ";", digits of other
// scripts), a telephone address without a digit or with a host in the place
// of the number ("tel://…"), a telephone number or mail recipients too long
// to show whole, a host longer than LinkQuestionHostMax. A short text for the log; empty
// when there is no such reason. An address longer than
// LinkQuestionAddressLengthMax costs one copy of its parts; the last
// address judged is remembered, so that a navigation judged several times
// over is measured once.
const char* AddressRefusal(const QUrl& AUrl);

// Whether what ClassifyPageNavigation lets leave for AUrl waits for the
// dealer's yes to LinkQuestion: a telephone, mail or outside link of any
// page but the program's own (a site, or a frame of any page). Whatever
// lies under the pointer at a click counts as the user's choice, and a page
// can put anything there in answer to the dealer's own pointer; the
// question shows him the address before it leaves.
bool AsksBeforeLeaving(const QUrl& AUrl, const TNavigationSource& ASource);

// Asks the dealer AQuestion without waiting for the answer; AOnYes runs
// later, and only when he said yes.
using TLinkAsker = std::function<void(const TLinkQuestion& AQuestion, std::function<void()> AOnYes)>;

// Why ClassifyPageNavigation refuses what ClassifyNavigation would carry
// out: a short text for the log; empty when it does not refuse it.
const char* PageNavigationRefusal(const QUrl& AUrl, const TNavigationSource& ASource);

// Classifies AUrl and carries the decision out: ADoRestore runs for the
// restore link, the launcher (KTV::Process::OpenURL, never a shell) gets the
// external and system addresses. True when the browser may load AUrl.
// This form is for the program's own navigations (IBrowserView::Navigate).
bool HandleNavigation(const QUrl& AUrl, const std::function<void()>& ADoRestore);
// The same for a navigation a page starts (ClassifyPageNavigation); what it
// refuses is logged with its scheme and the reason. What AsksBeforeLeaving
// goes to AAsk and is carried out on the dealer's yes (refused without an
// AAsk).
bool HandleNavigation(const QUrl& AUrl, const TNavigationSource& ASource, const std::function<void()>& ADoRestore,
                      const TLinkAsker& AAsk);

// The name of the activity indicator of the tab's browser pane
// ("aniCarsBrowser" on tiVehicles, "aniParkingBrowser", "aniParallelSearch",
// "aniPriceRanking", "aniTopOffers"); empty for a tab without one.
QString BrowserActivityIndicator(TMainTab ATab);
