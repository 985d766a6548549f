/*
 * Returns fixed German contact texts built into the program, so the calls need no set-up. The star
 * ending PhoneLine refers to PhoneFootnote; PublisherBlock repeats the telephone and fax numbers
 * as its own literals, so a changed number must be edited in both places.
 */
#include "app/KTV.App.Contacts.h"

QString TContacts::SupportMail() {
  return QStringLiteral("support@varnok.invalid");
}

QString TContacts::PhoneLine() {
  return QStringLiteral("Tel.: 0000 000000-0 *");
}

QString TContacts::FaxLine() {
  return QStringLiteral("Fax: 0000 000000-9");
}

QString TContacts::PhoneFootnote() {
  return QStringLiteral("* Zum Ortstarif");
}

QString TContacts::WebAddress() {
  return QStringLiteral("https://www.varnok.invalid");
}

QStringList TContacts::PublisherBlock() {
  return {QStringLiteral("Varnok Zuro Software"),
          QStringLiteral("Kundenservice"),
          QStringLiteral("Musterstraße 1"),
          QStringLiteral("00000 Musterstadt"),
          QStringLiteral("Deutschland"),
          QStringLiteral("Tel.: 0000 000000-0"),
          QStringLiteral("Fax: 0000 000000-9")};
}
