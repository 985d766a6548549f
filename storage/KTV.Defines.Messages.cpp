/*
 * Copies messages and builds them from the server's single-line text, which is cut at its first
 * two bars.
 */
#include "storage/KTV.Defines.Messages.h"

void TMessageEntry::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TMessageEntry*>(Source)) {
    ID = S->ID;
    MSGID = S->MSGID;
    Date = S->Date;
    Subject = S->Subject;
    UserMessage = S->UserMessage;
    return;
  }
  TPersistent::Assign(Source);
}

namespace {

QString ServerLineBreaks(QString AText) {
  return AText.replace(QStringLiteral("\\n"), QStringLiteral("\n\r"));
}

}  // namespace

// "7|Hi|a|b" has its bars at 1 and 4, so the subject is the 2 characters from position 2 and the
// body is "a|b". Line breaks are converted after the cut, and the id is left as received.
std::unique_ptr<TMessageEntry> TMessageEntry::FromServerText(const QString& AText) {
  auto Entry = std::make_unique<TMessageEntry>();
  const qsizetype First = AText.indexOf(QLatin1Char('|'));
  if (First < 0) {
    Entry->MSGID = AText;
  } else {
    Entry->MSGID = AText.left(First);
    const qsizetype Second = AText.indexOf(QLatin1Char('|'), First + 1);
    if (Second < 0) {
      Entry->Subject = ServerLineBreaks(AText.mid(First + 1));
    } else {
      Entry->Subject = ServerLineBreaks(AText.mid(First + 1, Second - First - 1));
      Entry->UserMessage = ServerLineBreaks(AText.mid(Second + 1));
    }
  }
  Entry->Date = Now();
  return Entry;
}
