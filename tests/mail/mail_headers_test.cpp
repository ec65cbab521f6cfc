// Header encoding and the checks that keep outside text out of SMTP commands and header lines.

#include "mail/mail_error.h"
#include "mail/mail_headers.h"
#include "mail/smtp_client.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvalind::mail;
using namespace Qt::StringLiterals;

namespace {

// The functions that turn addresses, names, dates and server settings into mail text are called
// directly here, without any server. Address and control character checks answer yes or no, the
// encoders return bytes compared with exact expected values, and server validation throws
// MailError. Only the long text is checked by its properties, because where it is split is left to
// the encoder.
TEST(MailHeaders, SingleAddrSpec)
{
    // Most invalid rows break one rule at a time, so a failing row points at its rule. The last
    // has 65 characters before the @, one more than SMTP's limit of 64.
    const std::pair<QString, bool> cases[] = {
        {u"erika@example.org"_s, true},
        {u"e.m+reparatur@mail.example.co.uk"_s, true},
        {u"o'neil@example.org"_s, true},
        {u""_s, false},
        {u"erika"_s, false},
        {u"@example.org"_s, false},
        {u"erika@"_s, false},
        {u"erika@@example.org"_s, false},
        {u"a@b@example.org"_s, false},
        {u".erika@example.org"_s, false},
        {u"eri..ka@example.org"_s, false},
        {u"erika@example..org"_s, false},
        {u"erika@-example.org"_s, false},
        {u"Erika <erika@example.org>"_s, false},
        {u"erika@example.org, b@example.org"_s, false},
        {u"\"erika\"@example.org"_s, false},
        {u"erika@example.org\r\n"_s, false},
        {u"eri ka@example.org"_s, false},
        {u"jürgen@example.org"_s, false},
        {u"erika@exämple.org"_s, false},
        {QString(65, u'a') + u"@example.org"_s, false},
    };
    for (const auto &[address, valid] : cases)
        EXPECT_EQ(isSingleAddrSpec(address), valid) << address.toStdString();
}

TEST(MailHeaders, ControlCharacters)
{
    // QString stores its length, so the NUL stays inside the text instead of ending it. U+2028 is
    // a line separator outside the control ranges and still has to count.
    for (const char16_t c : {u'\r', u'\n', u'\0', u'\t', char16_t(0x7F), char16_t(0x85), char16_t(0x2028)})
        EXPECT_TRUE(hasControlCharacters(u"a"_s + QChar(c) + u"b"_s)) << int(c);
    // Umlauts, the dash and the euro sign lie above ASCII, so the check must not simply refuse
    // whatever is not ASCII.
    EXPECT_FALSE(hasControlCharacters(u"Auftragsbestätigung zu 12 – ÄÖÜß €"_s));
}

TEST(MailHeaders, EncodedWords)
{
    EXPECT_EQ(encodeHeaderText(u"Support Anfrage"_s), "Support Anfrage");
    EXPECT_EQ(encodeHeaderText(u"Auftragsbestätigung zu 7"_s), "=?UTF-8?B?QXVmdHJhZ3NiZXN0w6R0aWd1bmcgenUgNw==?=");
    EXPECT_EQ(encodeHeaderText(u"=?UTF-8?B?eA==?="_s), "=?UTF-8?B?PT9VVEYtOD9CP2VBPT0/PQ==?=")
        << "text that looks like an encoded word is encoded itself";

    // A long text becomes several words, none longer than 75 characters, none cutting a character.
    const QString longText = QString(40, u'ä') + QString(30, u'x') + QString(10, u'€');
    // The text has 80 + 30 + 30 = 140 bytes in UTF-8. A word's frame takes 12 of its 75
    // characters, which leaves 60 for Base64, or 45 bytes. Cutting at 45 would split the 23rd ä,
    // so a word may hold 22 of them, 44 bytes.
    const QByteArray encoded = encodeHeaderText(longText);
    QString decoded;
    for (const QByteArray &word : encoded.split(' ')) {
        EXPECT_LE(word.size(), 75);
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // The prefix has 10 characters and the closing mark 2, hence the 12.
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // fromUtf8() puts a replacement character where a sequence is cut, so the bytes would no
        // longer match.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "a word holds whole characters";
        decoded += QString::fromUtf8(bytes);
    }
    // Readers drop the space between two encoded words, so the pieces are joined without it.
    EXPECT_EQ(decoded, longText);
}

TEST(MailHeaders, Mailboxes)
{
    EXPECT_EQ(formatMailbox({u""_s, u"a@b.de"_s}), "<a@b.de>");
    EXPECT_EQ(formatMailbox({u"Werkstatt \"Nord\""_s, u"a@b.de"_s}), "\"Werkstatt \\\"Nord\\\"\" <a@b.de>");
    // An encoded word is not recognised inside quotes, so this name stands without them.
    EXPECT_EQ(formatMailbox({u"Müller"_s, u"a@b.de"_s}), "=?UTF-8?B?TcO8bGxlcg==?= <a@b.de>");
}

TEST(MailHeaders, DateAndMessageId)
{
    // A fixed offset of 3600 seconds keeps the result independent of the computer's time zone.
    const QDateTime at(QDate(2025, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
    EXPECT_EQ(dateHeaderValue(at), "05 Mar 2025 14:07:09 +0100");
    const QByteArray first = newMessageId(u"info@werkstatt.example"_s);
    EXPECT_TRUE(first.startsWith('<') && first.endsWith("@werkstatt.example>")) << first.toStdString();
    EXPECT_NE(first, newMessageId(u"info@werkstatt.example"_s));
}

TEST(MailHeaders, ServerSettingsAreChecked)
{
    SmtpServer server;
    server.host = u"mail.example.org"_s;
    server.port = 587;
    EXPECT_NO_THROW(validateServer(server));
    for (const QString &host : {u""_s, u"mail.example.org/x"_s, u"user@mail.example.org"_s, u"mail\r\n"_s}) {
        server.host = host;
        EXPECT_THROW(validateServer(server), MailError) << host.toStdString();
    }
    // The valid host is put back so that only the port, above 65535, can cause the throw.
    server.host = u"mail.example.org"_s;
    server.port = 70000;
    EXPECT_THROW(validateServer(server), MailError);
}

} // namespace
