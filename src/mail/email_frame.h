#pragma once

#include "core/utils/email_category.h"
#include "mail/mail_message.h"
#include "mail/mail_settings.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/store_repository/models/custom_smtp.h"
#include "repositories/store_repository/models/email_template.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace corvalind::mail {

// The frame every customer mail shares: server and sender, Reply-To, blind copy, the shop's own template
// of the kind, the placeholders, the inline logo and the link into the customer front-end.

// Record values (names, numbers, firm, serial, tracking number) are escaped wherever they go into HTML;
// texts the shop wrote itself (its templates, mail texts, status texts and signature) are HTML already.
QString escapeHtml(const QString &text);

// The shop's template of a kind when the kind's bit of customEmailEnable is set and the cached list
// holds one; none otherwise, also when no list is cached (the built-in texts are used then).
std::optional<EmailTemplate> getEmailTemplate(const Store &store, EmailCategory category);

// The customer's link into the front-end: base + store number, with a job also "/" job number, "/" customer
// number, "/" postcode. Each path segment is percent-encoded, so what a customer typed cannot leave it.
QString generateFrontendLink(const QString &frontendBase, const Store &store, const Job *job, const Customer &customer);

// The link text of an address: the address without its scheme and trailing slashes.
QString linkText(const QString &address);

// <a href="ADDRESS">TEXT</a>, the attribute quoted and both escaped.
QString htmlLink(const QString &address, const QString &text);

// The placeholders of one mail, filled in one pass in the given order: a value that happens to contain a
// placeholder is not filled again.
class Placeholders
{
public:
    // A record value: escaped in HTML, as it is in the subject.
    void addValue(const QString &placeholder, const QString &value);
    // A text the shop wrote (HTML) or a piece of markup this code built from escaped values.
    void addHtml(const QString &placeholder, const QString &html, const QString &text);

    QString fillHtml(const QString &text) const;
    QString fillText(const QString &text) const;

private:
    struct Entry
    {
        QString placeholder;
        QString html;
        QString text;
    };
    QString fill(const QString &text, bool html) const;
    QList<Entry> m_entries;
};

// The cached shop logo as an inline part with the content id "<footerimage>", or none when the shop has
// no logo (or its file cannot be read).
std::optional<MailAttachment> cachedLogo();

// The logo block at the end of a built-in body: present exactly when the logo goes with the mail.
QString emailLogo(bool withLogo);

// What differs per kind of customer mail.
struct CustomerMail
{
    EmailCategory category = EmailCategory::job;
    QString recipient;
    QString subject;
    QString builtInBody; // "\n" still as line breaks
    Placeholders placeholders;
    std::optional<MailAttachment> logo;
    std::optional<MailAttachment> attachment;
    // The shop's blind-copy address gets a copy. Never for a mail that carries a login code: the code belongs
    // to its recipient alone.
    bool blindCopy = true;
};

struct OutgoingMail
{
    SmtpServer server;
    MailMessage message;
};

// The shop's own server when settings were given, else the built-in sender account.
SmtpServer serverFor(const MailSettings &settings, const std::optional<CustomSMTP> &smtp);

// Sends a framed mail: through the shop's relay when the shop has its own server (`smtp`), directly otherwise.
QCoro::Task<void> sendFramed(MailSettings settings, std::optional<CustomSMTP> smtp, OutgoingMail out);
// Hands a message to the shop's relay after the checks a direct send makes; `smtp` and `typed` as ShopMailRelay
// says.
QCoro::Task<void> relayShopMail(MailSettings settings, MailMessage message, CustomSMTP smtp, bool typed);

// Puts a customer mail into its frame (server, sender, Reply-To, template, logo, blind copy, attachment).
OutgoingMail frameCustomerMail(const MailSettings &settings, const Store &store, const std::optional<CustomSMTP> &smtp,
                               const CustomerMail &mail);

} // namespace corvalind::mail
