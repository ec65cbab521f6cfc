#pragma once

#include "mail/mail_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace corvalind::mail {

// Control characters (C0, DEL, C1 and the Unicode line and paragraph separators): none of them may reach
// an SMTP command or a header line, where CR and LF would start a command or header of their own.
bool hasControlCharacters(QStringView text);

// One plain addr-spec "local@domain" in dot-atom form: no display name, no list, no comment, no quoted
// local part, no blanks, ASCII only.
bool isSingleAddrSpec(QStringView address);

// Throw MailError(invalidMessage) with a German text naming what was wrong.
void requireAddress(const QString &address);
void requireHeaderValue(const QString &value, const QString &what);

// Header text as it goes on the wire: printable ASCII stays as it is, anything else becomes RFC 2047
// encoded words (UTF-8, base64), each at most 75 characters, separated by blanks.
QByteArray encodeHeaderText(const QString &text);

// "Name" <address>, =?UTF-8?B?...?= <address> or <address> without a name.
QByteArray formatMailbox(const MailAddress &mailbox);

// The Date header of a message composed at `time` (RFC 2822, independent of the locale).
QByteArray dateHeaderValue(const QDateTime &time);

// A new, globally unique Message-ID in the sender's domain, with its angle brackets.
QByteArray newMessageId(const QString &senderAddress);

} // namespace corvalind::mail
