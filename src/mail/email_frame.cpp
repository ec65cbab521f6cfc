/*
 * Turns the shop's data and texts into a finished mail and hands it on for sending.
 * frameCustomerMail picks server and sender, starts from the built-in subject and body, and
 * replaces both when getEmailTemplate finds a shop template, filled through Placeholders.
 * sendFramed then takes the result to the shop's relay or to a direct send. Templates and logo
 * come from the shared cache, which has to be filled beforehand; with an empty cache a mail is
 * still framed, with the built-in text.
 */
#include "mail/email_frame.h"

#include "core/cache.h"
#include "core/logger.h"
#include "mail/mail_error.h"
#include "mail/relayed_mail.h"
#include "mail/smtp_client.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

QString escapeHtml(const QString &text) { return text.toHtmlEscaped(); }

std::optional<EmailTemplate> getEmailTemplate(const Store &store, EmailCategory category)
{
    // The bit is tested before the cache is read, so a shop that switched the kind off causes no
    // warning about missing templates.
    if (!isCustomEmailEnabled(int(store.customEmailEnable), category))
        return std::nullopt;
    const auto templates = cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates);
    if (!templates) {
        logger().warning(u"Keine E-Mail-Vorlagen geladen, die Standardtexte werden gesendet"_s);
        return std::nullopt;
    }
    // The first entry of the category wins and a later duplicate is ignored. A loaded list without
    // the category ends in none, with no log line.
    for (const EmailTemplate &candidate : *templates) {
        if (candidate.category == category)
            return candidate;
    }
    return std::nullopt;
}

QString generateFrontendLink(const QString &frontendBase, const Store &store, const Job *job, const Customer &customer)
{
    // A slash typed into a value becomes %2F, so "12/3" stays one segment as "12%2F3". The encoded
    // bytes are plain ASCII, which fromLatin1 keeps unchanged.
    const auto segment = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QString link = frontendBase + QString::number(store.storeNumber);
    if (job)
        link += u'/' + segment(job->number) + u'/' + segment(customer.number) + u'/' + segment(customer.plz);
    return link;
}

QString linkText(const QString &address)
{
    QString text = address;
    const qsizetype scheme = text.indexOf(u"://"_s);
    if (scheme >= 0)
        text = text.mid(scheme + 3);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString htmlLink(const QString &address, const QString &text)
{
    return u"<a href=\""_s + escapeHtml(address) + u"\">"_s + escapeHtml(text) + u"</a>"_s;
}

void Placeholders::addValue(const QString &placeholder, const QString &value)
{
    m_entries.append({placeholder, escapeHtml(value), value});
}

void Placeholders::addHtml(const QString &placeholder, const QString &html, const QString &text)
{
    m_entries.append({placeholder, html, text});
}

QString Placeholders::fillHtml(const QString &text) const { return fill(text, true); }
QString Placeholders::fillText(const QString &text) const { return fill(text, false); }

// Walks left to right, appending replacements to out without scanning them again. Entries are
// tried in the order they were added and the first match wins, so where one placeholder begins
// another, the longer must be added first. A "{" that starts no known placeholder is copied like
// any other character.
QString Placeholders::fill(const QString &text, bool html) const
{
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const Entry *found = nullptr;
        if (text.at(at) == u'{') {
            for (const Entry &entry : m_entries) {
                if (QStringView(text).mid(at).startsWith(entry.placeholder)) {
                    found = &entry;
                    break;
                }
            }
        }
        if (found) {
            out += html ? found->html : found->text;
            at += found->placeholder.size();
        } else {
            out += text.at(at);
            ++at;
        }
    }
    return out;
}

std::optional<MailAttachment> cachedLogo()
{
    const auto path = cache().get<QString>(cache_keys::logoPath);
    if (!path || path->isEmpty())
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger().warning(u"Logo für die E-Mail konnte nicht gelesen werden: "_s + *path);
        return std::nullopt;
    }
    MailAttachment logo;
    logo.data = file.readAll();
    logo.fileName = QFileInfo(*path).fileName();
    // The registered type of the file ("image/jpeg"), not "image/" + its extension ("image/jpg").
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(*path, logo.data);
    // Content that is not recognised as an image still gets an image type, from the cached
    // logoMime or else png.
    logo.contentType = type.name().startsWith(u"image/"_s)
        ? type.name()
        : u"image/"_s + cache().get<QString>(cache_keys::logoMime).value_or(u"png"_s);
    logo.isInline = true;
    // The body refers to this part as cid:footerimage, without the angle brackets; both spellings
    // have to change together or the picture no longer shows.
    logo.contentId = u"<footerimage>"_s;
    return logo;
}

QString emailLogo(bool withLogo)
{
    return withLogo
        ? u"<!--suppress ALL --><div style=\"width: 200px;\"><img src=\"cid:footerimage\" alt=\"Logo\"></div>"_s
        : QString();
}

SmtpServer serverFor(const MailSettings &settings, const std::optional<CustomSMTP> &smtp)
{
    SmtpServer server;
    if (smtp) {
        server.host = smtp->host;
        server.port = smtp->port;
        server.ssl = smtp->ssl;
        server.userName = smtp->userName;
        server.password = smtp->password;
    } else {
        server.host = settings.builtInHost;
        server.port = settings.builtInPort;
        server.ssl = true;
        server.userName = settings.senderAddress;
        server.password = settings.senderPassword;
    }
    server.caFile = settings.caFile;
    server.connectTimeout = settings.connectTimeout;
    server.totalTimeout = settings.totalTimeout;
    return server;
}

// The parameters are taken by value because a suspended coroutine can outlive the caller's
// arguments. Both checks run before the relay is looked at, so a bad message throws its own error
// even where no relay is set.
QCoro::Task<void> relayShopMail(MailSettings settings, MailMessage message, CustomSMTP smtp, bool typed)
{
    validateMessage(message);
    checkRelayBounds(message);
    if (!settings.shopRelay)
        throw MailError(MailFailure::other, u"Der eigene Mailserver des Ladens ist hier nicht erreichbar"_s);
    co_await settings.shopRelay(std::move(message), std::move(smtp), typed);
}

QCoro::Task<void> sendFramed(MailSettings settings, std::optional<CustomSMTP> smtp, OutgoingMail out)
{
    if (smtp)
        co_await relayShopMail(std::move(settings), std::move(out.message), std::move(*smtp), false);
    else
        co_await sendMail(std::move(out.server), std::move(out.message));
}

OutgoingMail frameCustomerMail(const MailSettings &settings, const Store &store, const std::optional<CustomSMTP> &smtp,
                               const CustomerMail &mail)
{
    OutgoingMail out;
    out.server = serverFor(settings, smtp);
    MailMessage &message = out.message;
    message.from = {store.storeName, smtp ? smtp->userName : settings.senderAddress};
    message.to = {mail.recipient};
    message.subject = mail.subject;
    // Without own SMTP settings the mail comes from the built-in sender account, so replies are
    // steered to the store's address; if that is empty the header is left out.
    const QString replyTo = smtp ? smtp->userName : store.email;
    if (!replyTo.isEmpty())
        message.headers.append({u"Reply-To"_s, replyTo});
    message.body = QString(mail.builtInBody).replace(u'\n', u"<br>"_s);
    if (const auto shopTemplate = getEmailTemplate(store, mail.category)) {
        // A header is not HTML, so the subject takes the plain form: "A & B" stays as it is there,
        // while the body gets the ampersand escaped.
        message.subject = mail.placeholders.fillText(shopTemplate->subject);
        message.body = mail.placeholders.fillHtml(shopTemplate->content);
    }
    if (mail.logo)
        message.attachments.append(*mail.logo);
    if (mail.blindCopy && store.bccEmail && !store.bccEmail->isEmpty())
        message.bcc = {*store.bccEmail};
    if (mail.attachment)
        message.attachments.append(*mail.attachment);
    return out;
}

} // namespace corvalind::mail
