#pragma once

// The rules every search mask shares, without a widget: which typed
// characters a field takes, the range check of two bounds, the power and
// month texts as they are stored in a search, list texts and the range
// message. All functions work on their arguments only.
//
// Stored forms (what a search holds, see TSearchEntry):
//  - "beliebig" is an open bound or "any" in a list;
//  - a power bound is kW + " kW (" + PS + " PS)", e.g. "75 kW (102 PS)";
//  - a first-registration bound is two-digit month "/" four-digit year
//    ("03/2015"); older searches may hold a bare year ("2015").

#include <QChar>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class IDialogs;
class QToolButton;
class QWidget;
class TSearchEntry;

// A month field's value: the date shown and whether its check box is on.
struct TMaskMonth {
  QDate Date;
  bool Checked = false;

  friend bool operator==(const TMaskMonth&, const TMaskMonth&) = default;
};

// How a mask's dialogs look, handed in by the window that opens them: the
// dark flag and the tool-button styles of the data module's appearance.
struct TMaskAppearance {
  bool Dark = false;
  std::function<void(QToolButton&)> DarkButtonStyle;
  std::function<void(QToolButton&)> LightButtonStyle;
};

// The answer of the advanced condition editor: whether it was closed with
// "Speichern", and the condition text (empty when not).
using TKTVAdvancedFreeTextResult = std::function<void(bool AAccepted, const QString& AText)>;

class TDMMasks {
public:
  TDMMasks() = delete;

  // "Any" in every single-choice list and range bound.
  static QString AnyText();

  // ---- typed characters -------------------------------------------------
  // Digits here are ASCII "0" to "9" only, never other scripts' digits.

  // Number fields: Backspace (U+0008) and "0".."9"; everything else, every
  // character above code 255 included, is refused.
  static bool IsNumberKeyChar(QChar AChar);
  // Name and text fields: everything except apostrophe, "<", ">", backtick
  // and the acute accent U+00B4, which break the texts the search is sent in.
  static bool IsCheckKeyChar(QChar AChar);
  // The plain free-text field: IsCheckKeyChar and no "{" or "}": a brace
  // would turn plain text into a condition object for every later reader.
  static bool IsFreeTextKeyChar(QChar AChar);
  // A term of the advanced condition editor: everything except the quotation
  // mark, apostrophe, round, square and curly brackets, comma, full stop and
  // colon (the characters of the condition's own notation).
  static bool IsConditionTermKeyChar(QChar AChar);
  // AText without the characters that IsFreeTextKeyChar refuses ("{", "}").
  // Pasted and dropped text does not pass the key filter.
  static QString RemoveFreeTextBraces(const QString& AText);

  // ---- range check ------------------------------------------------------

  // True when the lower bound AFrom is greater than the upper bound ATo.
  // Each text gives its number by one pattern, chosen from AFrom alone: with
  // "kW" in AFrom the first digit run followed by a blank (the kW of a power
  // text), otherwise digits, any one character, digits (a number with a
  // thousands dot, "1.500"). The match loses its dots and is read with the
  // user's number format; no match or no number reads 0. So "beliebig" and
  // numbers shorter than three characters ("50") count as 0: callers check
  // "beliebig" bounds before they call this.
  static bool HasLogicalErrors(const QString& AFrom, const QString& ATo);

  // ---- power ------------------------------------------------------------

  // The power text a power field shows after the user leaves it: the first
  // ASCII digit run read as kW (32-bit; larger counts as no number) gives
  // kW + " kW (" + PS + " PS)". std::nullopt means "select entry 0" (no
  // digits, kW <= 0, or a PS of 0). "75 kW (102 PS)" stays as it is.
  static std::optional<QString> NormalisePower(const QString& AText);

  // ---- list texts -------------------------------------------------------

  // AStr with every "." removed.
  static QString RemoveDots(const QString& AStr);
  // A displayed multi-choice text to the ";" form: removes "[" and "]", then
  // ", " and "," become ";". A label holding a comma does not survive it:
  // masks store a multi-choice through TMaskChoiceList::StoredText instead.
  static QString MultiToKTVText(const QString& AText);

  // ---- month bounds -----------------------------------------------------

  // "MM/yyyy" of ADate when AChecked (and ADate is valid), else "beliebig".
  static QString MonthToStored(const QDate& ADate, bool AChecked);
  // A stored month bound to the field's value: "beliebig" gives (AToday,
  // unchecked); exactly four ASCII digits give 1 January of that year,
  // checked; anything else is read as "01/" + AStored in day/month/year
  // order with "/" (one- or two-digit day and month, four-digit year),
  // checked, and is AToday when it does not read.
  static TMaskMonth StoredToMonth(const QString& AStored, const QDate& AToday);
  // True when the month of AFrom is not before the month of ATo (the same
  // month on any days, or a later one): a first-registration range that
  // the masks refuse.
  static bool MonthNotBefore(const QDate& AFrom, const QDate& ATo);

  // ---- messages ---------------------------------------------------------

  // The range message: AText's first "%s" becomes "'" + ALabel + "'"; any
  // later "%s" stays. (Not QString::arg, which knows no "%s".)
  static QString RangeMessage(const QString& AText, const QString& ALabel);

  // ---- advanced free-text condition ---------------------------------------
  // (defined in KTV.OSX.GUI.Forms.AdvancedFreeText.cpp)

  // Opens the condition editor on ASearchText, window-modal over AParent,
  // and returns true at once. When the dialog finishes, ACallback (may be
  // empty) gets (true, the new condition text) after "Speichern", else
  // (false, ""); the dialog deletes itself after that. Its messages go
  // through ADialogs, which must outlive the dialog. Main thread.
  static bool EditAdvancedFreeText(const QString& ASearchText, TKTVAdvancedFreeTextResult ACallback, QWidget* AParent,
                                   const TMaskAppearance& AAppearance, IDialogs& ADialogs);
  // The same on AEntry's TextSearch (read now; AEntry is not kept).
  static bool EditAdvancedFreeText(const TSearchEntry& AEntry, TKTVAdvancedFreeTextResult ACallback, QWidget* AParent,
                                   const TMaskAppearance& AAppearance, IDialogs& ADialogs);
};
