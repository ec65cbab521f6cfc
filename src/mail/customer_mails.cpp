/*
 * Composes the shop's mails to customers, and its answer to an outside firm's cost estimate, and
 * sends them. Each public function checks its input, fills a CustomerMail with recipient, subject,
 * placeholders and a built-in German body, and hands it to send(), which frames it and awaits the
 * transport. The customer mails answer false when there is no address to write to, while missing
 * job or device data throws a MailError. Placeholders have to be filled before a shop text is run
 * through fillHtml(), so the order of those steps matters. The parameters are taken by value
 * because these are coroutines, and references could end while one is suspended.
 */
#include "mail/customer_mails.h"

#include "core/logger.h"
#include "core/utils/number_format.h"
#include "mail/email_frame.h"
#include "mail/mail_error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

// A "cid:" source points at an image part inside the same mail, so this name has to match the
// Content-ID of the attached logo.
const QString kLogoSrc = u"cid:footerimage"_s;

// Tests only that an address is present and not empty, not its form. The callers dereference
// customer.email after this check.
bool hasAddress(const Customer &customer) { return customer.email && !customer.email->isEmpty(); }

QString salutationOf(const Customer &customer) { return customer.anrede.value_or(QString()); }

QString storeNumberOf(const Store &store) { return QString::number(store.storeNumber); }

void addCustomerNames(Placeholders &placeholders, const Customer &customer)
{
    placeholders.addValue(u"{anrede}"_s, salutationOf(customer));
    placeholders.addValue(u"{vorname}"_s, customer.firstName);
    placeholders.addValue(u"{nachname}"_s, customer.lastName);
}

void addSignature(Placeholders &placeholders, const Store &store)
{
    // The signature goes in as markup without escaping, so tags in it take effect; both forms are
    // the same text.
    placeholders.addHtml(u"{signatur}"_s, store.emailSignature, store.emailSignature);
}

void addLink(Placeholders &placeholders, const QString &link)
{
    // The first form is escaped for use in markup, where a "&" in the address must be written
    // "&amp;"; the second keeps the link as it is.
    placeholders.addHtml(u"{frontend}"_s, escapeHtml(link), link);
}

void addLogoSrc(Placeholders &placeholders) { placeholders.addHtml(u"{logoSrc}"_s, kLogoSrc, kLogoSrc); }

// {auftragsnummer} to {gerät}: shared by the job, cost-estimate and status mails.
void addJobValues(Placeholders &placeholders, const Job &job, const Customer &customer)
{
    placeholders.addValue(u"{auftragsnummer}"_s, job.number);
    addCustomerNames(placeholders, customer);
    placeholders.addValue(u"{imei}"_s, job.imei);
    placeholders.addValue(u"{gerät}"_s, job.manufacturer + u' ' + job.modell);
}

Placeholders jobPlaceholders(const QString &link, const Job &job, const Customer &customer, const Store &store)
{
    Placeholders placeholders;
    addJobValues(placeholders, job, customer);
    addSignature(placeholders, store);
    addLink(placeholders, link);
    addLogoSrc(placeholders);
    return placeholders;
}

// The body of the job confirmation and the cost-estimate mail; they differ in what the customer enters on
// the tracking page.
QString jobBody(const QString &shopText, const QString &link, const QString &linkLabel, const QString &whatToEnter,
                const Store &store, bool withLogo)
{
    // shopText and the signature are joined in as markup, so the caller must have filled the
    // placeholders already. whatToEnter lands in the middle of a sentence: with shop number 12 it
    // ends in: und den Werkstattcode: "12" an.
    return u"          <p>"_s + shopText +
        u"\n          \n          Sie können den Status Ihrer Reparatur auch jederzeit online auf der Seite "_s +
        htmlLink(link, linkLabel) + u" verfolgen.\n          Geben Sie hierfür auf der Website einfach "_s +
        whatToEnter + u" und den Werkstattcode: \""_s + storeNumberOf(store) + u"\" an.\n          \n          "_s +
        store.emailSignature + u"</p>\n          "_s + emailLogo(withLogo) + u"\n      "_s;
}

CustomerMail customerMail(EmailCategory category, const QString &recipient, const QString &subject)
{
    CustomerMail mail;
    mail.category = category;
    mail.recipient = recipient;
    mail.subject = subject;
    // The logo is settled here, and the bodies later ask mail.logo whether to show it, so that
    // text and image agree.
    mail.logo = cachedLogo();
    return mail;
}

// A mail about a job with the tracking link: the shop's text with the job's placeholders filled, and the
// hint which data the tracking page asks for.
CustomerMail jobLinkMail(const MailSettings &settings, EmailCategory category, const QString &subject,
                         const QString &shopText, const QString &loginHint, const Job &job, const Customer &customer,
                         const Store &store)
{
    // One link serves both the {frontend} placeholder and the built-in body.
    const QString link = generateFrontendLink(settings.customerFrontendUrl, store, &job, customer);
    // Dereferences the address, so callers must have passed hasAddress() first.
    CustomerMail mail = customerMail(category, *customer.email, subject);
    // Must come before the body is built, since fillHtml() on the next line reads these values.
    mail.placeholders = jobPlaceholders(link, job, customer, store);
    mail.builtInBody = jobBody(mail.placeholders.fillHtml(shopText), link, linkText(settings.customerFrontendUrl),
                               loginHint, store, mail.logo.has_value());
    return mail;
}

QCoro::Task<bool> send(MailSettings settings, Store store, std::optional<CustomSMTP> smtp, CustomerMail mail)
{
    // Framing reads the settings and the SMTP data, so it has to finish before both are moved into
    // the transport call.
    OutgoingMail out = frameCustomerMail(settings, store, smtp, mail);
    co_await sendFramed(std::move(settings), std::move(smtp), std::move(out));
    // Reached only when the transport did not throw; a failed send leaves as an exception, not as
    // false.
    co_return true;
}

// Two decimals and no thousands separator: 1234.5 becomes "1234,50".
QString decimalComma(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

} // namespace

QCoro::Task<bool> sendJobEmail(MailSettings settings, QString shopText, Job job, Customer customer, Store store,
                               std::optional<CustomSMTP> smtp, DocumentSource jobSheet)
{
    std::optional<MailAttachment> sheet;
    // The sheet is produced before the address is checked, so the source also runs for a customer
    // without one. An exception from it ends the function before any mail is composed.
    if (jobSheet)
        sheet = co_await jobSheet();
    if (!hasAddress(customer))
        co_return false;
    CustomerMail mail = jobLinkMail(settings, EmailCategory::job, u"Auftragsbestätigung zu "_s + job.number, shopText,
                                    u"Ihre Auftragsnummer, Ihren Nachnamen, Ihre Postleitzahl"_s, job, customer, store);
    mail.attachment = sheet;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendKVAEmail(MailSettings settings, QString shopText, std::optional<Kva> kva, Job job,
                               Customer customer, Store store, std::optional<CustomSMTP> smtp,
                               KvaDocumentSource kvaDocument)
{
    if (!hasAddress(customer))
        co_return false;
    std::optional<MailAttachment> document;
    // The estimate is optional for this mail: a missing kva, a missing source, an empty result or
    // a thrown std::exception all end in the catch block, which logs the reason. The mail then
    // goes out without an attachment.
    try {
        if (!kva)
            throw std::runtime_error("Kein Kostenvoranschlag vorhanden");
        if (kvaDocument)
            document = co_await kvaDocument(*kva);
        // Also reached when no kvaDocument source was given, as document is then still empty.
        if (!document)
            throw std::runtime_error("Kein Dokument erzeugt");
    } catch (const std::exception &failure) {
        document.reset();
        logger().error(u"KVA PDF konnte nicht generiert werden "_s + QString::fromUtf8(failure.what()));
    }
    CustomerMail mail = jobLinkMail(settings, EmailCategory::kva, u"Kostenvoranschlag zu "_s + job.number, shopText,
                                    u"Ihre Auftragsnummer, das Datum der Auftragserstellung"_s, job, customer, store);
    mail.attachment = document;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendStatusNotificationEmail(MailSettings settings, Job job, Customer customer, Status status,
                                              Store store, std::optional<CustomSMTP> smtp,
                                              std::optional<QString> carrier, std::optional<QString> trackingNumber)
{
    if (!hasAddress(customer))
        co_return false;
    // An absent value and an empty one are treated alike from here on: their line is left out.
    const QString tracking = trackingNumber.value_or(QString());
    const QString service = carrier.value_or(QString());
    const QString link = generateFrontendLink(settings.customerFrontendUrl, store, &job, customer);
    // The subject says what became of the repair ("…: Abholbereit"), so the customer sees from the inbox that the
    // device waits, and no two status mails of a job read alike.
    CustomerMail mail = customerMail(EmailCategory::status, *customer.email,
                                     u"Statusupdate zur Reparatur "_s + job.number + u": "_s + status.name);

    // A reference into the mail, so the values added below reach send() with it.
    Placeholders &placeholders = mail.placeholders;
    addJobValues(placeholders, job, customer);
    placeholders.addValue(u"{status}"_s, status.name);
    // The flag switches only the escaping; the <br> tags stand in both forms. With the number
    // "A&B" and no carrier the markup form is "<br><br>Trackingnummer: A&amp;B" and a trailing
    // space; with neither value a single space remains.
    const auto trackingLines = [&](bool html) {
        const auto value = [&](const QString &text) { return html ? escapeHtml(text) : text; };
        return (tracking.isEmpty() ? QString() : u"<br><br>Trackingnummer: "_s + value(tracking)) + u' ' +
            (service.isEmpty() ? QString() : u"<br>Dienstleister: "_s + value(service));
    };
    placeholders.addHtml(u"{tracking}"_s, trackingLines(true), trackingLines(false));
    // The status text is inserted as markup. Its leading breaks belong to the value, so a status
    // without a text leaves no gap.
    const QString statusText = status.emailText.isEmpty() ? QString() : u"<br><br>"_s + status.emailText;
    placeholders.addHtml(u"{statusText}"_s, statusText, statusText);
    addSignature(placeholders, store);
    addLink(placeholders, link);
    addLogoSrc(placeholders);

    // Status name, tracking number and carrier are escaped because they are plain data, while the
    // status text and the signature are inserted as markup.
    mail.builtInBody = u"        <p>"_s + escapeHtml(customer.letterSalutation()) +
        u"\n        \n        wir freuen uns, Sie informieren zu können, dass sich der Status Ihrer Reparatur verändert hat:\n        <br>\n        Neuer Status: <b>"_s +
        escapeHtml(status.name) + u"</b> "_s +
        (tracking.isEmpty() ? QString() : u"\nTrackingnummer: "_s + escapeHtml(tracking)) + u' ' +
        (service.isEmpty() ? QString() : u"\nDienstleister: "_s + escapeHtml(service)) + u"\n        "_s +
        (status.emailText.isEmpty() ? QString() : u"\n\n"_s + status.emailText + u'\n') +
        u"\n        Sie können den Status Ihrer Reparatur auch jederzeit online auf der Seite "_s +
        htmlLink(link, linkText(settings.customerFrontendUrl)) +
        u" verfolgen.\n        Geben Sie hierfür auf der Website einfach Ihre Auftragsnummer, das Datum der Auftragserstellung und den Werkstattcode: \""_s +
        storeNumberOf(store) + u"\" an.\n        <br>\n        "_s + store.emailSignature + u"</p>\n        "_s +
        emailLogo(mail.logo.has_value()) + u"\n      "_s;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendThirdPartyKVAEmail(MailSettings settings, ExternalKVA kva, Job job, QString recipient,
                                         Store store, std::optional<CustomSMTP> smtp)
{
    // Checked first because the firm addressed in the mail is read from the delivery note.
    if (!job.deliveryNote)
        throw MailError(MailFailure::invalidMessage, u"Der Auftrag %1 hat keinen Lieferschein"_s.arg(job.number));
    // Tests whether a decision exists, not which one: a stored refusal passes here and selects the
    // refusal text below.
    if (!kva.accepted)
        throw MailError(MailFailure::invalidMessage,
                        u"Über den Kostenvoranschlag zu Auftrag %1 ist noch nicht entschieden"_s.arg(job.number));
    const QString firm = job.deliveryNote->target.firm;
    // Both decisions are clauses that continue "Wir haben beschlossen, dass", hence the small
    // first letter. A price of 89.5 gives "zu einem Preis von 89,50 €".
    const QString accepted = u"wir die Reparatur zu einem Preis von "_s + decimalComma(kva.price) +
        u" € durchführen lassen wollen."_s;
    const QString refused = u"wir die Reparatur nicht durchführen lassen wollen."_s;
    const QString sendBack = u"Senden Sie das Gerät daher bitte wieder zurück."_s;
    // The same decision in two forms: line feeds for the built-in body, <br> for the
    // {entscheidung} placeholder. Only a refusal adds the request to send the device back.
    const QString decision = *kva.accepted ? accepted : refused + u"\n\n"_s + sendBack;
    const QString decisionHtml = *kva.accepted ? accepted : refused + u"<br>"_s + sendBack;

    // The recipient comes from the caller, as this mail goes to the firm and not to the customer.
    CustomerMail mail = customerMail(EmailCategory::thirdPartyKva, recipient,
                                     u"Rückmeldung Kostenvoranschlag zu Auftrag "_s + job.number);
    mail.placeholders.addValue(u"{auftragsnummer}"_s, job.number);
    mail.placeholders.addValue(u"{firma}"_s, firm);
    mail.placeholders.addHtml(u"{entscheidung}"_s, decisionHtml, decisionHtml);
    addSignature(mail.placeholders, store);
    addLogoSrc(mail.placeholders);
    mail.builtInBody = u"        <p>Sehr geehrtes Team von "_s + escapeHtml(firm) +
        u",\n       \n        wir möchten Sie hiermit über unsere Entscheidung bezüglich Ihres Kostenvoranschlags zu dem Auftrag mit der Nummer "_s +
        escapeHtml(job.number) + u" informieren.\n        \n        Wir haben beschlossen, dass "_s + decision +
        u"\n        \n        "_s + store.emailSignature + u"</p>\n        "_s + emailLogo(mail.logo.has_value()) +
        u"\n    "_s;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendMaintenanceEmail(MailSettings settings, MaintenanceReminder maintenance, Customer customer,
                                       Store store, std::optional<CustomSMTP> smtp)
{
    // Comes before the address check, so a reminder without a device throws even when the customer
    // has no address.
    if (!maintenance.device)
        throw MailError(MailFailure::invalidMessage, u"Die Wartung hat kein Gerät"_s);
    if (!hasAddress(customer))
        co_return false;
    const Device &device = *maintenance.device;
    const QString deviceName = device.manufacturer + u' ' + device.modell;
    const QString date = formatDate(maintenance.nextMaintenance);
    const QString serialLabel = store.getCustomName(u"Seriennummer"_s,
                                                    store.showIMEI ? u"IMEI / Seriennummer"_s : u"Seriennummer"_s);

    CustomerMail mail = customerMail(EmailCategory::maintenance, *customer.email, u"Wartungserinnerung"_s);
    addCustomerNames(mail.placeholders, customer);
    mail.placeholders.addValue(u"{imei}"_s, maintenance.imei);
    mail.placeholders.addValue(u"{gerät}"_s, deviceName);
    mail.placeholders.addValue(u"{wartungsdatum}"_s, date);
    addSignature(mail.placeholders, store);
    // No job belongs to a maintenance reminder, so the link is made from the shop and the customer
    // alone.
    addLink(mail.placeholders, generateFrontendLink(settings.customerFrontendUrl, store, nullptr, customer));
    addLogoSrc(mail.placeholders);
    mail.builtInBody = u"          <p>"_s + escapeHtml(customer.letterSalutation()) +
        u"\n          \n          diese E-Mail stellt eine freundliche Erinnerung an die bald anstehende Wartung Ihres Gerätes ("_s +
        escapeHtml(deviceName) + u" - "_s + escapeHtml(serialLabel) + u": "_s + escapeHtml(maintenance.imei) +
        u") dar.\n          \n          Die Wartung wäre fällig am: "_s + date + u"\n          \n          "_s +
        store.emailSignature + u"</p>\n          "_s + emailLogo(mail.logo.has_value()) + u"\n      "_s;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendInvoiceEmail(MailSettings settings, QString shopText, QString invoiceNumber, Customer customer,
                                   Store store, std::optional<CustomSMTP> smtp, MailAttachment invoicePdf)
{
    if (!hasAddress(customer))
        co_return false;
    CustomerMail mail = customerMail(EmailCategory::invoice, *customer.email, u"Rechnung "_s + invoiceNumber);
    mail.placeholders.addValue(u"{rechnungsnummer}"_s, invoiceNumber);
    addCustomerNames(mail.placeholders, customer);
    addSignature(mail.placeholders, store);
    addLogoSrc(mail.placeholders);
    // The placeholders must be complete by now: with invoice number "R-17", "{rechnungsnummer}" in
    // the shop's text becomes "R-17". Names and signature can be used there too, but {frontend} is
    // not set for this mail.
    mail.builtInBody = u"          <p>"_s + mail.placeholders.fillHtml(shopText) + u"\n          \n          "_s +
        store.emailSignature + u"</p>\n          "_s + emailLogo(mail.logo.has_value()) + u"\n      "_s;
    // The PDF is a plain parameter and not an optional one, so an invoice mail goes out with its
    // attachment set.
    mail.attachment = invoicePdf;
    co_return co_await send(settings, store, smtp, mail);
}

QCoro::Task<bool> sendB2BEmail(MailSettings settings, Customer customer, Store store, std::optional<CustomSMTP> smtp)
{
    if (!hasAddress(customer))
        co_return false;
    // A customer without a code gets an empty text, both in {pin} and in the password line of the
    // body.
    const QString code = customer.code.value_or(QString());
    CustomerMail mail = customerMail(EmailCategory::b2bWelcome, *customer.email, u"Registrierung als Geschäftskunde"_s);
    mail.blindCopy = false; // it carries the customer's login code
    mail.placeholders.addValue(u"{kundennummer}"_s, customer.number);
    addCustomerNames(mail.placeholders, customer);
    mail.placeholders.addValue(u"{email}"_s, *customer.email);
    mail.placeholders.addValue(u"{pin}"_s, code);
    addSignature(mail.placeholders, store);
    // The placeholder gets the link generated for this customer, while the built-in body below
    // shows the plain customerFrontendUrl and names the shop number beside it.
    addLink(mail.placeholders, generateFrontendLink(settings.customerFrontendUrl, store, nullptr, customer));
    addLogoSrc(mail.placeholders);
    // The address and the code are escaped, so a character such as "<" in the code shows up as
    // typed.
    mail.builtInBody = u"        <p>"_s + escapeHtml(customer.letterSalutation()) +
        u"\n        \n        wir freuen uns, Sie als Geschäftskunde willkommen zu heißen!\n        Damit profitieren Sie von exklusiven Konditionen und können sich noch schneller in der Kunden-App sowie im Kiosk-Modus anmelden.\n        \n        Ihre Zugangsdaten sind die folgenden:\n        E-Mail: "_s +
        escapeHtml(*customer.email) + u"\n        Passwort: "_s + escapeHtml(code) +
        u"\n        \n        Verfolgen Sie Ihre Aufträge jederzeit auf "_s +
        htmlLink(settings.customerFrontendUrl, linkText(settings.customerFrontendUrl)) + u" mit dem Werkstattcode "_s +
        storeNumberOf(store) + u" oder laden Sie jetzt unsere Kunden-App auf "_s +
        htmlLink(settings.customerAppUrl, linkText(settings.customerAppUrl)) +
        u" herunter.\n        \n        Wir freuen uns auf eine erfolgreiche Zusammenarbeit!\n        \n        "_s +
        store.emailSignature + u"</p>\n        "_s + emailLogo(mail.logo.has_value()) + u"\n    "_s;
    co_return co_await send(settings, store, smtp, mail);
}

} // namespace corvalind::mail
