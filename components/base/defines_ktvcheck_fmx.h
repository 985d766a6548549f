#pragma once

// TCheckEntry: one item of the check rows under a vehicle card's data, a
// short text with a tick state. The row model builds them per ad and owns
// them (TKTVDataEntry::CheckEntries).
//
// The icon painted before the text: "checked" when Checked, "grayed" when
// Disabled and not Checked, "unchecked" otherwise.

#include "core/KTV.Classes.h"

#include <QString>

class TCheckEntry : public TPersistent {
public:
  TCheckEntry() = default;
  TCheckEntry(QString AText, bool AChecked, bool ADisabled = false, bool ADoBreak = false)
      : Text(std::move(AText)), Checked(AChecked), Disabled(ADisabled), DoBreak(ADoBreak) {}

  QString Text;
  bool Checked = false;
  bool Disabled = false;
  // The next entry starts the second check row.
  bool DoBreak = false;

  // Copies all four values from another TCheckEntry; any other source throws
  // EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TCheckEntry"); }
};
