// Each customer mail at a real SMTP server: its subject, its built-in text and its attachment.

#include "core/logger.h"
#include "mail/customer_mails.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/models/email_template.h"

#include <QFile>

#include <stdexcept>

using namespace corvalind;
using namespace corvalind::mail;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// The marker tells one test document from another. The run of 2048 filler bytes is longer than the
// 998 characters a mail line may have, so the data must be encoded for transport to arrive
// unchanged.
MailAttachment pdf(const QString &name, const QByteArray &marker)
{
    MailAttachment document;
    document.data = QByteArray("%PDF-1.4\n") + marker + QByteArray(2048, 'x') + "\n%%EOF\n";
    document.fileName = name;
    document.contentType = u"application/pdf"_s;
    return document;
}

class CustomerMailsTest : public MailTest
{
protected:
    // The log is flushed first, since lines still held in a buffer would be missing from the file.
    // A file that cannot be opened reads as empty text.
    static QString logText()
    {
        logger().flush();
        QFile file(Logger::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The size is asserted first because first() must not be called on an empty list. A failed
    // ASSERT leaves only this helper; the calling test runs on and is marked as failed.
    static void expectOneAttachment(const ReceivedMail &mail, const MailAttachment &expected)
    {
        const QList<Json> attachments = mail.attachments();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(jsonString(attachments.first(), "fileName"), expected.fileName);
        EXPECT_EQ(jsonString(attachments.first(), "contentType"), expected.contentType);
        EXPECT_EQ(ReceivedMail::partBytes(attachments.first()), expected.data);
    }
};

// Sends the shop's default job text and compares the finished mail word for word, including the
// indentation that the built-in text carries into the HTML.
TEST_F(CustomerMailsTest, JobConfirmationWithJobSheet)
{
    const MailAttachment sheet = pdf(u"Auftrag_2024-117.pdf"_s, "job");
    int produced = 0;
    // The counter shows that the sheet is made exactly once per mail. The lambda is a coroutine
    // that reads its captures through the closure, so it is held in a local that outlives the
    // await.
    const DocumentSource jobSheet = [&]() -> QCoro::Task<std::optional<MailAttachment>> {
        ++produced;
        co_return sheet;
    };
    const QString shopText = StoreEntity::defaultJobEmail();
    ASSERT_TRUE(await(sendJobEmail(settings(), shopText, job(), customer(), store(), std::nullopt, jobSheet)));
    EXPECT_EQ(produced, 1);

    const ReceivedMail mail = onlyMail();
    // header() gives the decoded subject and rawHeader() the form sent. The "ä" is not ASCII, so
    // the raw subject must be an encoded word, here UTF-8 in Base64.
    EXPECT_EQ(mail.header(u"Subject"_s), u"Auftragsbestätigung zu 2024-117"_s);
    EXPECT_TRUE(mail.rawHeader(u"Subject"_s).startsWith(u"=?UTF-8?B?"_s));
    // The link's path starts with the workshop code 4711 and the job number 2024-117, the same
    // values the text tells the customer to enter.
    EXPECT_EQ(mail.htmlBody(),
              u"          <p>Guten Tag Frau Mustermann,<br><br>wir freuen uns über die Erteilung des Auftrags "
              u"2024-117 und bedanken uns für Ihr Vertrauen in uns.<br><br>Anbei senden wir Ihnen eine Kopie Ihres "
              u"Auftrags.<br>          <br>          Sie können den Status Ihrer Reparatur auch jederzeit online auf "
              u"der Seite <a href=\"https://kunden.example.com/4711/2024-117/10023/10115\">kunden.example.com</a> "
              u"verfolgen.<br>          Geben Sie hierfür auf der Website einfach Ihre Auftragsnummer, Ihren "
              u"Nachnamen, Ihre Postleitzahl und den Werkstattcode: \"4711\" an.<br>          <br>          Viele "
              u"Grüße<br><b>Ihr Werkstatt-Team</b></p><br>          <br>      "_s);
    expectOneAttachment(mail, sheet);
}

// The job sheet is produced before the address is looked at: the source runs once although the
// send returns false. The cost estimate checks in the other order, see
// GuardedKindsSendNothingWithoutAddress.
TEST_F(CustomerMailsTest, JobConfirmationWithoutAddressStillProducesTheSheetAndSendsNothing)
{
    Customer noAddress = customer();
    // The address is empty here, not absent; the guard test at the end covers the absent one.
    noAddress.email = u""_s;
    int produced = 0;
    const DocumentSource jobSheet = [&]() -> QCoro::Task<std::optional<MailAttachment>> {
        ++produced;
        co_return pdf(u"Auftrag_2024-117.pdf"_s, "job");
    };
    EXPECT_FALSE(await(sendJobEmail(settings(), u"x"_s, job(), noAddress, store(), std::nullopt, jobSheet)));
    EXPECT_EQ(produced, 1);
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

// For a job confirmation a failing sheet is fatal: the source's own exception reaches the caller
// and no mail leaves. The cost estimate below treats the same failure as a mail without
// attachment.
TEST_F(CustomerMailsTest, JobSheetFailureFailsBeforeAnyMail)
{
    const DocumentSource failing = []() -> QCoro::Task<std::optional<MailAttachment>> {
        throw std::runtime_error("Briefpapier konnte nicht geladen werden");
        // Never reached, but co_return is what makes this lambda a coroutine. Without it the
        // exception would be thrown by the plain call instead of being carried by the task.
        co_return std::nullopt;
    };
    EXPECT_THROW(await(sendJobEmail(settings(), u"x"_s, job(), customer(), store(), std::nullopt, failing)),
                 std::runtime_error);
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

// Sends three estimates: a good one, none at all and one whose document fails. All three mails go
// out, and only the first has an attachment.
TEST_F(CustomerMailsTest, CostEstimateWithAndWithoutDocument)
{
    const MailAttachment document = pdf(u"Kostenvoranschlag_2024-117.pdf"_s, "kva");
    // The price serves as a switch: a negative one makes the source throw, so one source covers
    // the good and the broken case.
    const KvaDocumentSource source = [&](Kva kva) -> QCoro::Task<std::optional<MailAttachment>> {
        if (kva.kvaPrice < 0)
            throw std::runtime_error("Vorlage defekt");
        co_return document;
    };
    Kva kva;
    kva.kvaPrice = 120;
    Kva broken;
    broken.kvaPrice = -1;
    const QString shopText = u"Kostenvoranschlag {auftragsnummer} für {gerät} ({imei})"_s;
    ASSERT_TRUE(await(sendKVAEmail(settings(), shopText, kva, job(), customer(), store(), std::nullopt, source)));
    ASSERT_TRUE(
        await(sendKVAEmail(settings(), shopText, std::nullopt, job(), customer(), store(), std::nullopt, source)));
    ASSERT_TRUE(await(sendKVAEmail(settings(), shopText, broken, job(), customer(), store(), std::nullopt, source)));

    // The checks below go by index and rely on the mails being listed in the order they were sent.
    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 3);
    for (const ReceivedMail &mail : mails) {
        EXPECT_EQ(mail.header(u"Subject"_s), u"Kostenvoranschlag zu 2024-117"_s);
        EXPECT_TRUE(mail.htmlBody().startsWith(
            u"          <p>Kostenvoranschlag 2024-117 für Apple iPhone 12 (356938035643809)<br>"_s))
            << mail.htmlBody().toStdString();
        // This text asks for the order's creation date, where the job confirmation asks for last
        // name and postal code.
        EXPECT_TRUE(mail.htmlBody().contains(
            u"einfach Ihre Auftragsnummer, das Datum der Auftragserstellung und den Werkstattcode: \"4711\" an."_s));
    }
    expectOneAttachment(mails.at(0), document);
    EXPECT_TRUE(mails.at(1).attachments().isEmpty());
    EXPECT_TRUE(mails.at(2).attachments().isEmpty());
    const QString log = logText();
    // Two error lines for three sends: the missing estimate and the failed document are each
    // logged, though their mails were sent. The next check finds the exception's message right
    // after the fixed text.
    EXPECT_EQ(log.count(u"[ERROR] KVA PDF konnte nicht generiert werden "_s), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"KVA PDF konnte nicht generiert werden Vorlage defekt"_s));
}

// Covers the fullest status mail: salutation, tracking details and the status's own text, compared
// as a whole.
TEST_F(CustomerMailsTest, StatusUpdateWithTrackingAndStatusText)
{
    Status shipped;
    shipped.name = u"Versendet"_s;
    // The status text is treated as HTML: its <i> tags must arrive in the mail as they are, not
    // escaped.
    shipped.emailText = u"Ihr Paket ist <i>unterwegs</i>."_s;
    // The carrier is passed before the tracking number, while the mail shows the number first.
    // Both are strings, so a swap would compile and only the body check would notice it.
    ASSERT_TRUE(await(sendStatusNotificationEmail(settings(), job(), customer(), shipped, store(), std::nullopt,
                                                  u"DHL"_s, u"00340434161094042557"_s)));
    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.header(u"Subject"_s), u"Statusupdate zur Reparatur 2024-117: Versendet"_s);
    EXPECT_EQ(mail.htmlBody(),
              u"        <p>Sehr geehrte Frau Mustermann,<br>        <br>        wir freuen uns, Sie informieren zu "
              u"können, dass sich der Status Ihrer Reparatur verändert hat:<br>        <br><br>        Neuer Status: "
              u"<b>Versendet</b> <br>Trackingnummer: 00340434161094042557 <br>Dienstleister: DHL<br>        <br><br>"
              u"Ihr Paket ist <i>unterwegs</i>.<br><br>        Sie können den Status Ihrer Reparatur auch jederzeit "
              u"online auf der Seite <a href=\"https://kunden.example.com/4711/2024-117/10023/10115\">"
              u"kunden.example.com</a> verfolgen.<br>        Geben Sie hierfür auf der Website einfach Ihre "
              u"Auftragsnummer, das Datum der Auftragserstellung und den Werkstattcode: \"4711\" an.<br>        "
              u"<br><br>        Viele Grüße<br><b>Ihr Werkstatt-Team</b></p><br>        <br>      "_s);
    EXPECT_TRUE(mail.attachments().isEmpty());
}

// The subject names the status the repair reached: the customer sees in the inbox that the device is ready for
// pick-up, under a subject no other mail of the job has.
TEST_F(CustomerMailsTest, AStatusMailsSubjectNamesTheStatusTheRepairReached)
{
    // One name is a single word and the other has spaces; both must appear in the subject
    // unchanged.
    const QString statuses[] = {u"Abholbereit"_s, u"Wartet auf Ersatzteil"_s};
    for (const QString &name : statuses) {
        Status status;
        status.name = name;
        ASSERT_TRUE(await(sendStatusNotificationEmail(settings(), job(), customer(), status, store(), std::nullopt,
                                                      std::nullopt, std::nullopt)));
    }
    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    for (qsizetype i = 0; i < mails.size(); ++i)
        EXPECT_EQ(mails.at(i).header(u"Subject"_s), u"Statusupdate zur Reparatur 2024-117: "_s + statuses[i]);
}

// Checks what stands in place of missing values, first in the built-in text and then in a shop
// template that shows each placeholder between brackets.
TEST_F(CustomerMailsTest, StatusUpdateWithoutSalutationTrackingOrText)
{
    Customer plain = customer();
    plain.anrede.reset();
    Status ready;
    ready.name = u"Abholbereit"_s;
    Store shop = store();
    // The category's bit switches the shop's own template on. Only the second send uses this
    // store; the first gets the plain one and so the built-in text.
    shop.customEmailEnable = emailCategoryBit(EmailCategory::status);
    // The carrier is empty and the number absent; neither may leave a tracking line in the mail.
    ASSERT_TRUE(await(
        sendStatusNotificationEmail(settings(), job(), plain, ready, store(), std::nullopt, u""_s, std::nullopt)));
    // The template has to be in the cache before the second send, which takes its text from there.
    cache().put(cache_keys::emailTemplates,
                QList<EmailTemplate>{{EmailCategory::status, u"S"_s, u"[{tracking}][{statusText}][{anrede}]"_s}});
    ASSERT_TRUE(await(
        sendStatusNotificationEmail(settings(), job(), plain, ready, shop, std::nullopt, std::nullopt, std::nullopt)));
    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    const QString body = mails.at(0).htmlBody();
    EXPECT_TRUE(body.startsWith(u"        <p>Sehr geehrte Damen und Herren,<br>"_s)) << body.toStdString();
    // The two spaces after the status are the text's own and the single space that replaces
    // missing tracking details.
    EXPECT_TRUE(body.contains(u"<b>Abholbereit</b>  <br>        <br>        Sie können"_s)) << body.toStdString();
    EXPECT_FALSE(body.contains(u"Trackingnummer"_s));
    // Missing tracking details become one space, while a missing status text and salutation become
    // nothing, hence "[ ][][]".
    EXPECT_EQ(mails.at(1).htmlBody(), u"[ ][][]"_s);
}

// Sends the same offer first accepted, then refused. Only the decision changes, so the differing
// sentences come from it alone.
TEST_F(CustomerMailsTest, AnswerToOutsideRepairer)
{
    Job external = job();
    // The "&" in the name checks escaping: the body must show "&amp;", unlike the status text,
    // whose markup is kept.
    external.deliveryNote = DeliveryNote{DeliveryTarget{u"Reparatur & Co"_s, {}, u"Weg 1"_s, u"12345 Ort"_s, {}},
                                         u"Reparatur"_s, std::nullopt};
    ExternalKVA offer;
    // 1289.5 must appear as "1289,50 €": decimal comma, two decimals and no thousands separator.
    offer.price = 1289.5;
    offer.accepted = true;
    ASSERT_TRUE(await(
        sendThirdPartyKVAEmail(settings(), offer, external, u"angebote@partner.example"_s, store(), std::nullopt)));
    offer.accepted = false;
    ASSERT_TRUE(await(
        sendThirdPartyKVAEmail(settings(), offer, external, u"angebote@partner.example"_s, store(), std::nullopt)));

    const QList<ReceivedMail> mails = s_server->received();
    ASSERT_EQ(mails.size(), 2);
    // This mail goes to the address passed in the call, not to the job's customer.
    EXPECT_EQ(mails.at(0).rcptTos, QStringList{u"angebote@partner.example"_s});
    EXPECT_EQ(mails.at(0).header(u"Subject"_s), u"Rückmeldung Kostenvoranschlag zu Auftrag 2024-117"_s);
    EXPECT_EQ(
        mails.at(0).htmlBody(),
        u"        <p>Sehr geehrtes Team von Reparatur &amp; Co,<br>       <br>        wir möchten Sie hiermit über "
        u"unsere Entscheidung bezüglich Ihres Kostenvoranschlags zu dem Auftrag mit der Nummer 2024-117 "
        u"informieren.<br>        <br>        Wir haben beschlossen, dass wir die Reparatur zu einem Preis von "
        u"1289,50 € durchführen lassen wollen.<br>        <br>        Viele Grüße<br><b>Ihr Werkstatt-Team</b>"
        u"</p><br>        <br>    "_s);
    // A refusal names no price in its decision and asks for the device back instead.
    EXPECT_TRUE(mails.at(1).htmlBody().contains(
        u"dass wir die Reparatur nicht durchführen lassen wollen.<br><br>Senden Sie das Gerät daher bitte wieder "
        u"zurück.<br>"_s));
}

// Each half leaves out one requirement and meets the other, so each MailError can be put down to a
// single cause.
TEST_F(CustomerMailsTest, AnswerToOutsideRepairerNeedsDeliveryNoteAndDecision)
{
    // The decision is left unset, which is not the same as false: false sends a refusal, unset is
    // an error.
    ExternalKVA undecided;
    undecided.price = 10;
    Job withNote = job();
    withNote.deliveryNote = DeliveryNote{};
    EXPECT_THROW(
        await(sendThirdPartyKVAEmail(settings(), undecided, withNote, u"a@partner.example"_s, store(), std::nullopt)),
        MailError);
    // Now the decision is there, and job() is passed as it stands, without the delivery note added
    // above.
    undecided.accepted = true;
    EXPECT_THROW(
        await(sendThirdPartyKVAEmail(settings(), undecided, job(), u"a@partner.example"_s, store(), std::nullopt)),
        MailError);
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

TEST_F(CustomerMailsTest, MaintenanceReminder)
{
    Device device;
    device.manufacturer = u"Samsung"_s;
    device.modell = u"Galaxy S21"_s;
    // The date is given as year, month, day, so the mail must show 05.03.2025.
    const MaintenanceReminder due{device, u"R58N123"_s, QDate(2025, 3, 5)};
    Customer noSalutation = customer();
    // An empty salutation must lead to the same neutral greeting as the absent one in the status
    // test.
    noSalutation.anrede = u""_s;
    ASSERT_TRUE(await(sendMaintenanceEmail(settings(), due, noSalutation, store(), std::nullopt)));
    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.header(u"Subject"_s), u"Wartungserinnerung"_s);
    EXPECT_EQ(mail.htmlBody(),
              u"          <p>Sehr geehrte Damen und Herren,<br>          <br>          diese E-Mail stellt eine "
              u"freundliche Erinnerung an die bald anstehende Wartung Ihres Gerätes (Samsung Galaxy S21 - IMEI / "
              u"Seriennummer: R58N123) dar.<br>          <br>          Die Wartung wäre fällig am: 05.03.2025<br>"
              u"          <br>          Viele Grüße<br><b>Ihr Werkstatt-Team</b></p><br>          <br>      "_s);

    // Empties the server, or the reminder just received would fail the last check.
    s_server->clear();
    // A reminder without a device is an error, not a quiet false as for a customer without an
    // address.
    EXPECT_THROW(await(sendMaintenanceEmail(settings(), MaintenanceReminder{std::nullopt, u"1"_s, {}}, customer(),
                                            store(), std::nullopt)),
                 MailError);
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

// The finished document is passed in directly, not through a source that might yield nothing. This
// test also hands over shopSmtp(), where the others leave the shop's SMTP settings out.
TEST_F(CustomerMailsTest, InvoiceAlwaysCarriesItsDocument)
{
    const MailAttachment invoice = pdf(u"Rechnung_RE-2024-5.pdf"_s, "invoice");
    ASSERT_TRUE(await(sendInvoiceEmail(settings(), u"Rechnung {rechnungsnummer} für {vorname} {nachname}"_s,
                                       u"RE-2024-5"_s, customer(), store(), shopSmtp(), invoice)));
    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.header(u"Subject"_s), u"Rechnung RE-2024-5"_s);
    // The shop's text stands between a built-in frame: the placeholders are filled in, and the
    // closing greeting is added after it.
    EXPECT_EQ(mail.htmlBody(),
              u"          <p>Rechnung RE-2024-5 für Erika Mustermann<br>          <br>          "
              u"Viele Grüße<br><b>Ihr Werkstatt-Team</b></p><br>          <br>      "_s);
    expectOneAttachment(mail, invoice);
}

TEST_F(CustomerMailsTest, BusinessCustomerWelcome)
{
    Customer business = customer();
    // The welcome mail shows this code as the customer's password, so it must be set before
    // sending.
    business.code = u"B2B-77"_s;
    ASSERT_TRUE(await(sendB2BEmail(settings(), business, store(), std::nullopt)));
    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.header(u"Subject"_s), u"Registrierung als Geschäftskunde"_s);
    const QString body = mail.htmlBody();
    EXPECT_TRUE(body.startsWith(u"        <p>Sehr geehrte Frau Mustermann,<br>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"E-Mail: erika@example.org<br>        Passwort: B2B-77<br>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"Verfolgen Sie Ihre Aufträge jederzeit auf <a href=\"https://kunden.example.com/\">"
                              u"kunden.example.com</a> mit dem Werkstattcode 4711 oder laden Sie jetzt unsere "
                              u"Kunden-App auf <a href=\"https://app.example.com/\">app.example.com</a> herunter."_s))
        << body.toStdString();
}

// Runs the seven kinds of mail through one loop, each with a template of its own whose subject
// names the category, so the subject received tells which template was used.
TEST_F(CustomerMailsTest, EachKindUsesTheTemplateOfItsOwnCategory)
{
    Job external = job();
    // An empty delivery note and a decision are enough here; without them the answer to the
    // repairer would throw before any template was used.
    external.deliveryNote = DeliveryNote{};
    ExternalKVA decided;
    decided.accepted = true;
    Device device;
    Status status;
    status.name = u"Fertig"_s;
    Customer business = customer();
    business.code = u"B2B-1"_s;
    const MailSettings s = settings();
    using Send = std::function<QCoro::Task<bool>(const Store &)>;
    // Each entry pairs a category with a call in which only the store is left open. The job and
    // cost-estimate calls get an empty document source, since attachments do not matter here. A
    // new kind of mail needs its own entry.
    const std::vector<std::pair<EmailCategory, Send>> kinds{
        {EmailCategory::job,
         [&](const Store &shop) { return sendJobEmail(s, u"x"_s, job(), customer(), shop, {}, {}); }},
        {EmailCategory::kva,
         [&](const Store &shop) { return sendKVAEmail(s, u"x"_s, Kva{}, job(), customer(), shop, {}, {}); }},
        {EmailCategory::invoice,
         [&](const Store &shop) {
             return sendInvoiceEmail(s, u"x"_s, u"R-1"_s, customer(), shop, {}, pdf(u"R-1.pdf"_s, "r"));
         }},
        {EmailCategory::status,
         [&](const Store &shop) {
             return sendStatusNotificationEmail(s, job(), customer(), status, shop, {}, {}, {});
         }},
        {EmailCategory::maintenance,
         [&](const Store &shop) {
             return sendMaintenanceEmail(s, MaintenanceReminder{device, u"1"_s, QDate(2025, 1, 1)}, customer(), shop,
                                         {});
         }},
        {EmailCategory::b2bWelcome, [&](const Store &shop) { return sendB2BEmail(s, business, shop, {}); }},
        {EmailCategory::thirdPartyKva,
         [&](const Store &shop) {
             return sendThirdPartyKVAEmail(s, decided, external, u"p@partner.example"_s, shop, {});
         }},
    };
    QList<EmailTemplate> templates;
    for (const auto &kind : kinds)
        templates.append({kind.first, u"Vorlage "_s + emailCategoryName(kind.first), u"Inhalt {logoSrc}"_s});
    // All templates are in the cache during every round, so a wrong lookup would find another
    // category's template and show in the subject.
    cache().put(cache_keys::emailTemplates, templates);

    for (const auto &[category, send] : kinds) {
        SCOPED_TRACE(emailCategoryName(category).toStdString());
        // Clears the mail of the round before, so that onlyMail() sees just this one.
        s_server->clear();
        // Only this kind's bit is set: a sender that looked up another category would send its built-in text.
        Store shop = store();
        shop.customEmailEnable = emailCategoryBit(category);
        ASSERT_TRUE(await(send(shop)));
        const ReceivedMail mail = onlyMail();
        EXPECT_EQ(mail.header(u"Subject"_s), u"Vorlage "_s + emailCategoryName(category));
        // The {logoSrc} placeholder becomes a "cid:" reference, which points to an image part
        // within the mail itself.
        EXPECT_EQ(mail.htmlBody(), u"Inhalt cid:footerimage"_s);
    }
}

// Covers the kinds that take their recipient from the customer and give up quietly: false and no
// exception. The job confirmation has its own test above, and the answer to a repairer gets its
// address as an argument.
TEST_F(CustomerMailsTest, GuardedKindsSendNothingWithoutAddress)
{
    Customer none = customer();
    none.email.reset();
    Status status;
    status.name = u"Fertig"_s;
    Device device;
    EXPECT_FALSE(await(sendKVAEmail(settings(), u"x"_s, Kva{}, job(), none, store(), std::nullopt, {})));
    EXPECT_FALSE(await(sendStatusNotificationEmail(settings(), job(), none, status, store(), std::nullopt, {}, {})));
    EXPECT_FALSE(
        await(sendMaintenanceEmail(settings(), MaintenanceReminder{device, u"1"_s, {}}, none, store(), std::nullopt)));
    EXPECT_FALSE(
        await(sendInvoiceEmail(settings(), u"x"_s, u"1"_s, none, store(), std::nullopt, pdf(u"R.pdf"_s, "r"))));
    EXPECT_FALSE(await(sendB2BEmail(settings(), none, store(), std::nullopt)));
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
    // An empty mailbox alone would not show the order of steps. A document tried without a source
    // would have left this error in the log, so its absence shows that the address was checked
    // first.
    EXPECT_FALSE(logText().contains(u"KVA PDF"_s)) << "the guard comes before the cost-estimate document";
}

} // namespace
