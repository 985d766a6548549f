#pragma once

// The support and publisher contacts the windows show (sign-in form, about
// box, remote-support form): the one place they are written. The values are
// neutral placeholders under the reserved domain varnok.invalid until the
// publisher supplies real ones; nothing is sent to them.

#include <QString>
#include <QStringList>

class TContacts {
public:
  TContacts() = delete;

  // The support mail address, without "mailto:".
  static QString SupportMail();
  // The support telephone and fax lines as the sign-in form shows them
  // ("Tel.: …", "Fax: …"); the telephone line carries the footnote's star.
  static QString PhoneLine();
  static QString FaxLine();
  // The footnote of the telephone line.
  static QString PhoneFootnote();
  // The publisher's web address.
  static QString WebAddress();
  // The publisher's block, one line each: company, contact, street, town,
  // country, telephone, fax.
  static QStringList PublisherBlock();
};
