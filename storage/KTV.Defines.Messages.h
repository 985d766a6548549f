#pragma once

// A message the account server sends to the dealer, and its owning list.

#include "core/KTV.Classes.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.SysUtils.h"

#include <QString>

#include <memory>

class TMessageEntry : public TPersistent {
public:
  // From another message: all five fields; any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TMessageEntry"); }

  // Builds a message from the server's text "id|subject|body": each
  // backslash-n pair in subject and body becomes a line feed followed by a
  // carriage return; Date is now, ID stays 0. A body that holds "|" itself is
  // kept whole; missing parts are empty.
  static std::unique_ptr<TMessageEntry> FromServerText(const QString& AText);

  qint32 ID = 0;
  QString MSGID;
  TDateTime Date = 0;
  QString Subject;
  QString UserMessage;
};

using TMessageEntries = _TObjectlist<TMessageEntry>;
