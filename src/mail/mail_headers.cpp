/*
 * Checks values before they enter a mail header and encodes them for it. requireAddress and
 * requireHeaderValue throw a MailError that quotes the refused value. The formatting functions
 * turn values into header bytes and refuse nothing themselves, so the checks have to come first.
 */
#include "mail/mail_headers.h"

#include "mail/mail_error.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

// Compares code ranges instead of asking for letters, so umlauts and other non-ASCII letters are
// refused.
bool isAtext(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// dot-atom: atoms of atext joined by single dots, no dot at either end.
bool isDotAtom(QStringView text, bool (*allowed)(QChar))
{
    if (text.isEmpty() || text.startsWith(u'.') || text.endsWith(u'.') || text.contains(u".."))
        return false;
    for (const QChar c : text) {
        if (c != u'.' && !allowed(c))
            return false;
    }
    return true;
}

bool isDomainLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return true;
}

bool isPrintableAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Shows a refused value in a message without letting its control characters act.
QString visible(const QString &value)
{
    // A tab becomes \x09 and a line feed \x0a, so the error text stays on one line.
    QString out;
    for (const QChar c : value)
        out += hasControlCharacters(QStringView(&c, 1)) ? u"\\x%1"_s.arg(int(c.unicode()), 2, 16, QChar(u'0'))
                                                        : QString(c);
    return out;
}

} // namespace

bool hasControlCharacters(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the ASCII controls including tab, CR and LF, then DEL with the C1 range, and the
        // Unicode line and paragraph separators. A CR or LF would let a value start a header line
        // of its own.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

bool isSingleAddrSpec(QStringView address)
{
    if (address.size() > 254)
        return false;
    const qsizetype at = address.indexOf(u'@');
    // Rejects a missing @ (-1), an empty local part (0) and a second @, so a list of two addresses
    // does not pass.
    if (at <= 0 || at != address.lastIndexOf(u'@'))
        return false;
    const QStringView local = address.left(at);
    const QStringView domain = address.mid(at + 1);
    if (local.size() > 64 || !isDotAtom(local, isAtext))
        return false;
    if (domain.isEmpty() || domain.startsWith(u'.') || domain.endsWith(u'.'))
        return false;
    // The empty label in "a..b" fails in isDomainLabel; a domain of a single label is accepted.
    for (const QStringView label : domain.split(u'.')) {
        if (!isDomainLabel(label))
            return false;
    }
    return true;
}

void requireAddress(const QString &address)
{
    if (!isSingleAddrSpec(address))
        throw MailError(MailFailure::invalidMessage, u"Ungültige E-Mail-Adresse: \"%1\""_s.arg(visible(address)));
}

void requireHeaderValue(const QString &value, const QString &what)
{
    if (hasControlCharacters(value))
        throw MailError(MailFailure::invalidMessage,
                        u"Ungültiges Steuerzeichen in %1: \"%2\""_s.arg(what, visible(value)));
}

QByteArray encodeHeaderText(const QString &text)
{
    // ASCII text containing "=?" is encoded too, since a mail reader could take it for an encoded
    // word.
    if (isPrintableAscii(text) && !text.contains(u"=?"))
        return text.toLatin1();
    // 45 bytes of UTF-8 make 60 base64 characters, 72 with "=?UTF-8?B?" and "?=": under the limit of 75.
    constexpr qsizetype chunkBytes = 45;
    const QByteArray utf8 = text.toUtf8();
    QByteArrayList words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // Fifty two-byte characters are 100 bytes: byte 45 continues a character, so the first
        // word ends at 44, the second at 88 and the last at 100. Requiring end > start + 1 keeps
        // each round moving forward.
        qsizetype end = std::min(start + chunkBytes, utf8.size());
        // Never cut a character: back off while the next byte continues a UTF-8 sequence.
        while (end < utf8.size() && end > start + 1 && (static_cast<uchar>(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        words.append("=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=");
        start = end;
    }
    // Mail readers drop the space between neighbouring encoded words, so the text joins again
    // without a gap.
    return words.join(' ');
}

QByteArray formatMailbox(const MailAddress &mailbox)
{
    const QByteArray address = '<' + mailbox.address.toLatin1() + '>';
    if (mailbox.name.isEmpty())
        return address;
    if (isPrintableAscii(mailbox.name) && !mailbox.name.contains(u"=?")) {
        QByteArray quoted = mailbox.name.toLatin1();
        // Backslashes are doubled first; the other order would also double the ones just put
        // before the quotes.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + quoted + "\" " + address;
    }
    return encodeHeaderText(mailbox.name) + ' ' + address;
}

QByteArray dateHeaderValue(const QDateTime &time) { return time.toString(Qt::RFC2822Date).toLatin1(); }

QByteArray newMessageId(const QString &senderAddress)
{
    const qsizetype at = senderAddress.lastIndexOf(u'@');
    // A sender without @ falls back to a name under the reserved .invalid domain, so the id keeps
    // its left@right form.
    const QString domain = at >= 0 ? senderAddress.mid(at + 1) : u"corvalind.invalid"_s;
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>';
}

} // namespace corvalind::mail
