// The frame every customer mail shares, observed at a real SMTP server: which server and account carry the
// mail, sender, Reply-To, blind copy, the shop's templates, the inline logo, escaping and the refusals.

#include "mail/customer_mails.h"
#include "mail/email_frame.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"

#include <QDir>
#include <QImage>
#include <QTcpServer>

using namespace corvalind;
using namespace corvalind::mail;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// Only the name is filled in, because the tests look for it alone: it shows up as "Abholbereit" in
// the subject and in the templated body.
Status readyStatus()
{
    Status s;
    s.name = u"Abholbereit"_s;
    return s;
}

// The template covers both places where placeholders are filled, subject and body. The texts
// expected in the template branch of EmailFrameRules are this template filled with the fixture's
// customer and job, so a change here has to be carried over there.
EmailTemplate statusTemplate()
{
    return {EmailCategory::status, u"Ihr Gerät {gerät}: {status}"_s,
            u"Hallo {vorname} {nachname},\nIhr Auftrag {auftragsnummer} ist {status}.{tracking}\n{signatur}"_s};
}

// Adds the status mail to MailTest as the one sample through which the shared frame is observed.
// The helpers are static and keep no state of their own; templates and logo go into the global
// cache, which MailTest empties around every test.
class EmailFrameTest : public MailTest
{
protected:
    // Blocks until the mail task has finished, so a caller can look into the mailbox straight
    // afterwards. A refusal or transport failure surfaces here as a thrown MailError, not as a
    // false result, which is why the refusal tests wrap this call in try and catch.
    static bool sendStatusMail(const Store &shop, const std::optional<CustomSMTP> &smtp, const Customer &to,
                               const Job &forJob = job())
    {
        return await(
            sendStatusNotificationEmail(settings(), forJob, to, readyStatus(), shop, smtp, std::nullopt, std::nullopt));
    }
    // Caching a template is only half of what is needed to get it used: the shop's
    // customEmailEnable must also carry the bit of its category. Tests set the two separately so
    // that each can be missing on its own.
    static void cacheTemplates(const QList<EmailTemplate> &templates)
    {
        cache().put(cache_keys::emailTemplates, templates);
    }
    // Puts a real picture on disk and registers it under two cache keys, path and type. A test
    // that wants a mail without a logo simply doesn't call this, since the cache starts out empty.
    static QString writeLogo()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = QDir(AppPaths::temporary()).filePath(u"logo.png"_s);
        // QImage::save doesn't create missing folders, so the directory has to exist before the
        // picture is written.
        QDir().mkpath(AppPaths::temporary());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a QString.
        EXPECT_TRUE(image.save(path, "PNG"));
        cache().put(cache_keys::logoPath, path);
        cache().put(cache_keys::logoMime, u"png"_s);
        return path;
    }
};

// ---- the rule table ----------------------------------------------------------------------------------

enum class Templates { none, statusEnabled, enabledButOtherKindOnly, presentButDisabled, enabledButNotLoaded };

// One row of the rule table: the first fields describe shop and server, the rest what the received
// mail must show. The rows are aggregates filled by position, so a new field has to be added to
// every row in the same place.
struct FrameCase
{
    // Becomes part of the gtest test name, so it must be unique in the table and consist of
    // letters, digits and underscores only.
    const char *name;
    bool ownServer;
    bool ownServerSsl;
    // Unset and empty are two different inputs with the same expected outcome, no blind copy; the
    // table has a row for each.
    std::optional<QString> bcc;
    Templates templates;
    // expected
    QString login;
    // Checked twice, as the envelope sender and as the address inside the From header, so the two
    // can't drift apart.
    QString fromAddress;
    QString replyTo;
    bool templateUsed;
};

// With the built-in sender, login and From are the sender account and replies go to the shop's
// info address. With the shop's own server all three are the shop's SMTP user. The template rows
// vary bit and cached template independently: only statusEnabled has both for the status category,
// so it alone expects templateUsed.
const FrameCase kFrameCases[] = {
    {"builtInSender", false, false, std::nullopt, Templates::none, kSenderAddress, kSenderAddress,
     u"info@werkstatt.example"_s, false},
    {"ownServerStarttlsWithBlindCopy", true, false, u"kopie@werkstatt.example"_s, Templates::none, kShopUser, kShopUser,
     kShopUser, false},
    {"ownServerImplicitTls", true, true, std::nullopt, Templates::none, kShopUser, kShopUser, kShopUser, false},
    {"emptyBlindCopyIsNone", false, false, u""_s, Templates::none, kSenderAddress, kSenderAddress,
     u"info@werkstatt.example"_s, false},
    {"templateEnabledAndPresent", false, false, std::nullopt, Templates::statusEnabled, kSenderAddress, kSenderAddress,
     u"info@werkstatt.example"_s, true},
    {"bitSetButNoTemplateOfTheKind", false, false, std::nullopt, Templates::enabledButOtherKindOnly, kSenderAddress,
     kSenderAddress, u"info@werkstatt.example"_s, false},
    {"templatePresentButBitClear", true, false, std::nullopt, Templates::presentButDisabled, kShopUser, kShopUser,
     kShopUser, false},
    {"bitSetButNoTemplatesLoaded", false, false, std::nullopt, Templates::enabledButNotLoaded, kSenderAddress,
     kSenderAddress, u"info@werkstatt.example"_s, false},
};

class EmailFrameRules
    : public EmailFrameTest
    , public ::testing::WithParamInterface<FrameCase>
{ };

// Each row sends one mail and reads it back from the server. Envelope and headers are checked for
// every row, then the body splits into the template text and the built-in text.
TEST_P(EmailFrameRules, ServerSenderReplyToBlindCopyAndTemplate)
{
    const FrameCase &c = GetParam();
    Store shop = store();
    shop.bccEmail = c.bcc;
    switch (c.templates) {
    case Templates::none:
        break;
    case Templates::statusEnabled:
        // customEmailEnable is a bit mask with one bit per category, so this switches on templates
        // for status mails and for no other kind.
        shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
        // The job template stands first on purpose. Code that took the first cached template
        // without looking at its category would send "falsch" and fail the subject check.
        cacheTemplates({{EmailCategory::job, u"falsch"_s, u"falsch"_s}, statusTemplate()});
        break;
    case Templates::enabledButOtherKindOnly:
        shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
        cacheTemplates({{EmailCategory::job, u"falsch"_s, u"falsch"_s}});
        break;
    case Templates::presentButDisabled:
        // Another category's bit is set instead of leaving the mask at its default, so a check for
        // a mask that is merely not zero would wrongly use the template and be noticed.
        shop.customEmailEnable = emailCategoryBit(EmailCategory::job);
        cacheTemplates({statusTemplate()});
        break;
    case Templates::enabledButNotLoaded:
        shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
        break;
    }
    // No value means the built-in sender. With a value, ownServerSsl picks the port as well as the
    // flag: false leads to STARTTLS, true to implicit TLS.
    const std::optional<CustomSMTP> smtp = c.ownServer ? std::optional(shopSmtp(c.ownServerSsl)) : std::nullopt;

    ASSERT_TRUE(sendStatusMail(shop, smtp, customer()));

    const ReceivedMail mail = onlyMail();
    EXPECT_TRUE(mail.tls);
    EXPECT_EQ(mail.login, c.login);
    EXPECT_EQ(mail.mailFrom, c.fromAddress);
    EXPECT_EQ(mail.header(u"From"_s), u"Werkstatt Müller & Söhne <"_s + c.fromAddress + u'>');
    // header() is compared as decoded text, so the encoding itself has to be checked on the raw
    // header. The ü in the store name can't stand in a plain ASCII header and must travel as a
    // Base64 encoded word in UTF-8.
    EXPECT_TRUE(mail.rawHeader(u"From"_s).startsWith(u"=?UTF-8?B?"_s)) << mail.rawHeader(u"From"_s).toStdString();
    EXPECT_EQ(mail.header(u"Reply-To"_s), c.replyTo);
    EXPECT_EQ(mail.header(u"To"_s), u"erika@example.org"_s);
    // Both conditions count: the row emptyBlindCopyIsNone has a value, but an empty one, and must
    // end up with a single recipient.
    const bool blindCopy = c.bcc && !c.bcc->isEmpty();
    EXPECT_EQ(mail.rcptTos,
              (blindCopy ? QStringList{u"erika@example.org"_s, *c.bcc} : QStringList{u"erika@example.org"_s}));
    if (blindCopy) {
        EXPECT_FALSE(mail.hasHeader(u"Bcc"_s));
        // Searches the whole raw message, so the address would also be found under some other
        // header than Bcc.
        EXPECT_FALSE(mail.raw.contains(c.bcc->toUtf8())) << "the blind copy belongs in the envelope only";
    }
    EXPECT_TRUE(mail.hasHeader(u"Date"_s));
    EXPECT_TRUE(mail.header(u"Message-ID"_s).startsWith(u'<'));

    if (c.templateUsed) {
        // {gerät} is manufacturer and model joined by a blank, "Apple" and "iPhone 12", and
        // {status} is the name from readyStatus().
        EXPECT_EQ(mail.header(u"Subject"_s), u"Ihr Gerät Apple iPhone 12: Abholbereit"_s);
        // Template line breaks stay as they are; the one blank is {tracking} without tracking data.
        EXPECT_EQ(mail.htmlBody(),
                  u"Hallo Erika Mustermann,\r\nIhr Auftrag 2024-117 ist Abholbereit. \r\n"_s
                  u"Viele Grüße<br><b>Ihr Werkstatt-Team</b>"_s);
    } else {
        EXPECT_EQ(mail.header(u"Subject"_s), u"Statusupdate zur Reparatur 2024-117: Abholbereit"_s);
        // The salutation is built from the customer's anrede and lastName, "Frau" and
        // "Mustermann". The leading blanks belong to the built-in text and are compared too.
        EXPECT_TRUE(mail.htmlBody().startsWith(u"        <p>Sehr geehrte Frau Mustermann,<br>"_s))
            << mail.htmlBody().toStdString();
        EXPECT_FALSE(mail.htmlBody().contains(u'\n')) << "built-in bodies carry <br> in place of line breaks";
    }
}

// The lambda replaces gtest's running index with the row's name, so a failing row reads as
// "builtInSender" and not as "0".
INSTANTIATE_TEST_SUITE_P(Rules, EmailFrameRules, ::testing::ValuesIn(kFrameCases),
                         [](const auto &test) { return std::string(test.param.name); });

// ---- inline logo --------------------------------------------------------------------------------------

TEST_F(EmailFrameTest, LogoTravelsInlineWithTheBodyThatShowsIt)
{
    const QString path = writeLogo();
    QFile logoFile(path);
    ASSERT_TRUE(logoFile.open(QIODevice::ReadOnly));
    // Read before sending and compared later with the attached part, which proves that the file
    // goes out byte for byte and isn't encoded anew.
    const QByteArray logoBytes = logoFile.readAll();

    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, customer()));
    const ReceivedMail mail = onlyMail();
    EXPECT_TRUE(mail.htmlBody().contains(
        u"<!--suppress ALL --><div style=\"width: 200px;\"><img src=\"cid:footerimage\" alt=\"Logo\"></div>"_s));
    const QList<Json> images = mail.partsOfType(u"image/png"_s);
    ASSERT_EQ(images.size(), 1);
    // The angle brackets belong to the Content-ID header, while the cid: link in the body goes
    // without them. Both must carry the same name, or the mail program can't find the picture.
    EXPECT_EQ(jsonString(images.first(), "contentId"), u"<footerimage>"_s);
    EXPECT_EQ(jsonString(images.first(), "disposition"), u"inline"_s);
    EXPECT_EQ(ReceivedMail::partBytes(images.first()), logoBytes);
    // The body and the picture it refers to sit together in multipart/related.
    QStringList multiparts;
    for (const Json &part : mail.parts) {
        if (part.value("multipart", false))
            multiparts.append(jsonString(part, "contentType"));
    }
    // The parts are compared in the order in which the server lists them, the outer container
    // before the inner one.
    EXPECT_EQ(multiparts, (QStringList{u"multipart/mixed"_s, u"multipart/related"_s}));
}

TEST_F(EmailFrameTest, WithoutLogoNoPictureAndNoLogoBlockButTemplatesStillGetTheCid)
{
    // Two mails without a cached logo: the first from a template that asks for {logoSrc}, the
    // second from the built-in text. The placeholder is filled either way, whereas the built-in
    // text drops its logo block altogether.
    Store shop = store();
    shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
    cacheTemplates({{EmailCategory::status, u"Status"_s, u"<img src=\"{logoSrc}\">"_s}});
    ASSERT_TRUE(sendStatusMail(shop, std::nullopt, customer()));
    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, customer()));

    // Each mail was awaited before the next was sent, so index 0 is the templated mail and index 1
    // the built-in one.
    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0).htmlBody(), u"<img src=\"cid:footerimage\">"_s);
    for (const ReceivedMail &mail : mails)
        EXPECT_TRUE(mail.partsOfType(u"image/png"_s).isEmpty());
    EXPECT_FALSE(mails.at(1).htmlBody().contains(u"footerimage"_s));
}

TEST_F(EmailFrameTest, LogoTypeIsTheRegisteredOneNotTheExtension)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = QDir(AppPaths::temporary()).filePath(u"logo.jpg"_s);
    QDir().mkpath(AppPaths::temporary());
    ASSERT_TRUE(image.save(path, "JPEG"));
    cache().put(cache_keys::logoPath, path);
    // The cached type is the short form "jpg". Simply putting "image/" in front of it would give
    // image/jpg, so the mail code has to map it to image/jpeg.
    cache().put(cache_keys::logoMime, u"jpg"_s);
    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, customer()));
    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.partsOfType(u"image/jpeg"_s).size(), 1) << "image/jpg is no registered type";
    EXPECT_TRUE(mail.partsOfType(u"image/jpg"_s).isEmpty());
}

// The first mail goes out before any logo is cached. Had the mail code kept the logo, or its
// absence, from that first mail, the second one would come without the picture.
TEST_F(EmailFrameTest, LogoBlockFollowsTheCacheAtEveryMail)
{
    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, customer()));
    writeLogo();
    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, customer()));
    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_FALSE(mails.at(0).htmlBody().contains(u"cid:footerimage"_s));
    EXPECT_TRUE(mails.at(1).htmlBody().contains(u"cid:footerimage"_s))
        << "a logo cached after the first mail of a run shows in the next one";
    EXPECT_EQ(mails.at(1).partsOfType(u"image/png"_s).size(), 1);
}

// ---- escaping -----------------------------------------------------------------------------------------

TEST_F(EmailFrameTest, RecordValuesAreEscapedShopTextsStayHtmlAndTheLinkIsQuotedAndEncoded)
{
    Customer hostile = customer();
    hostile.lastName = u"<script>alert(1)</script>"_s;
    // The blank shows the encoding in the link's path: "10 23" has to appear there as "10%2023".
    hostile.number = u"10 23"_s;
    // The quotation mark would end the href attribute if it were copied as it is. In the link it
    // becomes %22 and the angle brackets become %3C and %3E, so the whole value stays one path
    // segment.
    hostile.plz = u"10115\"><img src=x onerror=alert(2)>"_s;
    Job hostileJob = job();
    hostileJob.modell = u"<b>X</b>"_s;

    ASSERT_TRUE(sendStatusMail(store(), std::nullopt, hostile, hostileJob));
    Store shop = store();
    shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
    // {nachname} stands in the subject and in the body, so one value shows both treatments:
    // escaped in the HTML, unchanged in the subject. {gerät} does the same for a job value.
    cacheTemplates({{EmailCategory::status, u"{nachname} {gerät}"_s,
                     u"<p>{nachname}</p><a href=\"{frontend}\">{gerät}</a>{signatur}"_s}});
    ASSERT_TRUE(sendStatusMail(shop, std::nullopt, hostile, hostileJob));

    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    const QString builtIn = mails.at(0).htmlBody();
    EXPECT_TRUE(builtIn.contains(u"Sehr geehrte Frau &lt;script&gt;alert(1)&lt;/script&gt;,"_s))
        << builtIn.toStdString();
    EXPECT_FALSE(builtIn.contains(u"<script>"_s));
    EXPECT_FALSE(builtIn.contains(u"<img src=x"_s));
    EXPECT_TRUE(builtIn.contains(
        u"<a href=\"https://kunden.example.com/4711/2024-117/10%2023/10115%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert%282%29%3E\">kunden.example.com</a> verfolgen."_s))
        << builtIn.toStdString();
    EXPECT_TRUE(builtIn.contains(u"<b>Ihr Werkstatt-Team</b>"_s)) << "the shop's signature is its own HTML";

    const ReceivedMail templated = mails.at(1);
    EXPECT_EQ(
        templated.htmlBody(),
        u"<p>&lt;script&gt;alert(1)&lt;/script&gt;</p><a href=\"https://kunden.example.com/4711/2024-117/10%2023/10115%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert%282%29%3E\">Apple &lt;b&gt;X&lt;/b&gt;</a>Viele Grüße<br><b>Ihr Werkstatt-Team</b>"_s);
    EXPECT_EQ(templated.header(u"Subject"_s), u"<script>alert(1)</script> Apple <b>X</b>"_s)
        << "a subject is no HTML: its values go in as they are";
}

TEST_F(EmailFrameTest, PlaceholdersAreFilledOnceInTheirOrder)
{
    Customer tricky = customer();
    // A value that looks like a placeholder itself. Replacing one placeholder after the other over
    // the whole text would turn the first name into "Mustermann" as well; the expected result
    // keeps "{nachname}" as it was inserted.
    tricky.firstName = u"{nachname}"_s;
    Placeholders placeholders;
    placeholders.addValue(u"{vorname}"_s, tricky.firstName);
    placeholders.addValue(u"{nachname}"_s, tricky.lastName);
    // Text that matches no added placeholder, here {unbekannt} and the lone brace at the end, must
    // come through unchanged.
    EXPECT_EQ(placeholders.fillText(u"{vorname} {nachname} {unbekannt} {"_s), u"{nachname} Mustermann {unbekannt} {"_s);
    EXPECT_EQ(placeholders.fillHtml(u"{NACHNAME}{nachname}"_s), u"{NACHNAME}Mustermann"_s) << "case-sensitive";
}

TEST_F(EmailFrameTest, FrontendLinkWithAndWithoutJob)
{
    const Customer c = customer();
    const Job j = job();
    // Without a job the link ends after the store number 4711. With one, job number, customer
    // number and postcode follow in this order.
    EXPECT_EQ(generateFrontendLink(u"https://kunden.example.com/"_s, store(), nullptr, c),
              u"https://kunden.example.com/4711"_s);
    EXPECT_EQ(generateFrontendLink(u"https://kunden.example.com/"_s, store(), &j, c),
              u"https://kunden.example.com/4711/2024-117/10023/10115"_s);
    // The text shown for a link is the bare host, without the scheme and the trailing slash.
    EXPECT_EQ(linkText(u"https://kunden.example.com/"_s), u"kunden.example.com"_s);
}

// ---- refusals: nothing leaves ---------------------------------------------------------------------------

struct InjectionCase
{
    const char *name;
    // An empty recipient, store name or job number means that the fixture's own value stays, so
    // each row spoils exactly one field.
    QString recipient;
    QString storeName;
    QString jobNumber;
    std::optional<QString> bcc;
};

// A line break in a header value ends that header, and the rest would count as a new one. In the
// SMTP dialogue, recipientWithSmtpCommand put between the brackets of RCPT TO:<...> would read as
// two complete commands. The subject rows work through the job number, which the built-in subject
// contains. The _s literal takes its length from the compiler, so the NUL in subjectWithNul is
// kept as a second character.
const InjectionCase kInjectionCases[] = {
    {"recipientWithHeader", u"erika@example.org\r\nBcc: fremd@example.net"_s, {}, {}, {}},
    {"recipientWithLineFeed", u"erika@example.org\n"_s, {}, {}, {}},
    {"twoRecipients", u"erika@example.org, fremd@example.net"_s, {}, {}, {}},
    {"recipientWithDisplayName", u"Erika <erika@example.org>"_s, {}, {}, {}},
    {"recipientWithSmtpCommand", u"erika@example.org>\r\nRCPT TO:<fremd@example.net"_s, {}, {}, {}},
    {"recipientWithBlank", u"erika @example.org"_s, {}, {}, {}},
    {"recipientWithoutDomain", u"erika@"_s, {}, {}, {}},
    {"storeNameWithHeader", {}, u"Werkstatt\r\nBcc: fremd@example.net"_s, {}, {}},
    {"subjectWithHeader", {}, {}, u"1\r\nBcc: fremd@example.net"_s, {}},
    {"subjectWithNul", {}, {}, u"1\u0000"_s, {}},
    {"blindCopyList", {}, {}, {}, u"a@example.net;b@example.net"_s},
};

class EmailInjection
    : public EmailFrameTest
    , public ::testing::WithParamInterface<InjectionCase>
{ };

// Applies the row's one bad field to otherwise valid records. The mail has to be refused as
// invalidMessage, and the server must have received nothing.
TEST_P(EmailInjection, RefusedWithNothingSent)
{
    const InjectionCase &c = GetParam();
    Customer to = customer();
    if (!c.recipient.isEmpty())
        to.email = c.recipient;
    Store shop = store();
    if (!c.storeName.isEmpty())
        shop.storeName = c.storeName;
    // Assigned without a check, unlike the other fields: in all rows but blindCopyList the value
    // is unset, which means no blind copy.
    shop.bccEmail = c.bcc;
    Job j = job();
    if (!c.jobNumber.isEmpty())
        j.number = c.jobNumber;
    try {
        sendStatusMail(shop, std::nullopt, to, j);
        FAIL() << "the mail was not refused";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::invalidMessage);
        // The German message must stay on one line, even when the refused value contained line
        // breaks.
        EXPECT_FALSE(error.message().contains(u'\n'));
        EXPECT_FALSE(error.message().contains(u'\r'));
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, EmailInjection, ::testing::ValuesIn(kInjectionCases),
                         [](const auto &test) { return std::string(test.param.name); });

// ---- transport failures ---------------------------------------------------------------------------------

TEST_F(EmailFrameTest, UntrustedCertificateIsRefusedWithItsGermanText)
{
    MailSettings untrusting = settings();
    untrusting.caFile = s_server->foreignCaFile();
    untrusting = withShopRelayStandIn(untrusting);
    // Runs both routes, the built-in sender with implicit TLS and the shop's own server with
    // STARTTLS, since the certificate has to be checked on either.
    for (const std::optional<CustomSMTP> &smtp : {std::optional<CustomSMTP>(), std::optional(shopSmtp())}) {
        try {
            await(sendStatusNotificationEmail(untrusting, job(), customer(), readyStatus(), store(), smtp, std::nullopt,
                                              std::nullopt));
            FAIL() << "an untrusted server was accepted";
        } catch (const MailError &error) {
            EXPECT_EQ(error.failure(), MailFailure::certificate) << error.detail().toStdString();
            EXPECT_EQ(error.message(), u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig"_s);
        }
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

TEST_F(EmailFrameTest, RefusedRecipientFailsTheSender)
{
    Customer refused = customer();
    // The expected failure depends on the test server rejecting this very address while it accepts
    // the others.
    refused.email = u"abgelehnt@example.org"_s;
    try {
        sendStatusMail(store(), std::nullopt, refused);
        FAIL() << "a refused recipient was reported as sent";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::recipientRefused) << error.detail().toStdString();
        EXPECT_EQ(error.message(), u"Der Mailserver hat den Empfänger abgelehnt"_s);
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

TEST_F(EmailFrameTest, NeverFallsBackToAnUnencryptedConnection)
{
    CustomSMTP plain = shopSmtp();
    // shopSmtp() without arguments asks for STARTTLS, and only the port is changed here. The
    // connection itself succeeds, so the failure must be encryption and not connection.
    plain.port = s_server->plainPort();
    try {
        sendStatusMail(store(), plain, customer());
        FAIL() << "the mail went out unencrypted";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::encryption) << error.detail().toStdString();
        EXPECT_EQ(error.message(), u"Mit dem Mailserver konnte keine verschlüsselte Verbindung aufgebaut werden"_s);
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

TEST_F(EmailFrameTest, SilentServerRunsIntoTheTimeOut)
{
    // The system completes the TCP connection for a listening socket, but nothing here ever writes
    // a greeting. The client is therefore connected and waiting, which is a different case from
    // NoServerListening. The server object must live until the await is over.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    MailSettings impatient = settings();
    impatient.builtInPort = silent.serverPort();
    // Shortens the fixture's 30 seconds so that the test ends quickly; connectTimeout keeps its 5
    // seconds.
    impatient.totalTimeout = std::chrono::milliseconds(1500);
    try {
        await(sendStatusNotificationEmail(impatient, job(), customer(), readyStatus(), store(), std::nullopt,
                                          std::nullopt, std::nullopt));
        FAIL() << "a server that never answered took the mail";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::timeout) << error.detail().toStdString();
        EXPECT_EQ(error.message(), u"Der Mailserver hat nicht rechtzeitig geantwortet"_s);
    }
}

TEST_F(EmailFrameTest, SeveralMailsInFlightEachWithItsOwnConnection)
{
    std::vector<QCoro::Task<bool>> inFlight;
    for (const QString &number : {u"1"_s, u"2"_s, u"3"_s, u"4"_s}) {
        Job numbered = job();
        numbered.number = number;
        // Tasks start at once; all four transfers run before the first is awaited.
        inFlight.push_back(sendStatusNotificationEmail(settings(), numbered, customer(), readyStatus(), store(),
                                                       number.toInt() % 2 ? std::optional(shopSmtp()) : std::nullopt,
                                                       std::nullopt, std::nullopt));
    }
    // A task can't be copied, so each is moved out of the vector and must not be used there again.
    for (QCoro::Task<bool> &task : inFlight)
        EXPECT_TRUE(await(std::move(task)));
    QStringList subjects;
    for (const ReceivedMail &mail : s_server->received())
        subjects.append(mail.header(u"Subject"_s));
    // The transfers overlap and may arrive in any order; sorting makes the comparison independent
    // of it.
    subjects.sort();
    EXPECT_EQ(
        subjects,
        (QStringList{u"Statusupdate zur Reparatur 1: Abholbereit"_s, u"Statusupdate zur Reparatur 2: Abholbereit"_s,
                     u"Statusupdate zur Reparatur 3: Abholbereit"_s, u"Statusupdate zur Reparatur 4: Abholbereit"_s}));
}

// A refused connection has to be reported as connection, at once distinguishable from the silent
// server's timeout by its failure code and its message.
TEST_F(EmailFrameTest, NoServerListening)
{
    MailSettings nowhere = settings();
    nowhere.builtInPort = 1; // nothing listens on port 1 of loopback
    try {
        await(sendStatusNotificationEmail(nowhere, job(), customer(), readyStatus(), store(), std::nullopt,
                                          std::nullopt, std::nullopt));
        FAIL() << "no server, yet sent";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::connection) << error.detail().toStdString();
        EXPECT_EQ(error.message(), u"Der Mailserver ist nicht erreichbar"_s);
    }
}

} // namespace
