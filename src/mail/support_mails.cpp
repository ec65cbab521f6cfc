/*
 * Composes two plain-text mails, a support request and a test of the shop's server settings, and
 * hands each to a different sender. The support request takes its server from the mail settings,
 * logs in with the support account and goes straight to sendMail, with the log file when it can be
 * read. The test mail goes through relayShopMail with the settings being tested. Both are
 * coroutines that take their arguments by value, so the data stays alive while they are suspended.
 */
#include "mail/support_mails.h"

#include "core/logger.h"
#include "core/utils/clock.h"
#include "corvalind/version.h"
#include "mail/email_frame.h"
#include "mail/smtp_client.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

std::optional<MailAttachment> logFileAttachment()
{
    // Entries still queued for the disk belong in the request too.
    logger().flush();
    const QString path = Logger::filePath();
    QFile file(path);
    // An empty path and a file that cannot be opened end the same way: a warning in the log and no
    // attachment, never an exception.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        logger().warning(u"Die Logdatei konnte der Supportanfrage nicht angehängt werden: "_s + path);
        return std::nullopt;
    }
    MailAttachment log;
    log.data = file.readAll();
    // Only the last path component goes into the mail, so the local folder names stay out of the
    // attachment's name.
    log.fileName = QFileInfo(path).fileName();
    // MatchExtension goes by the file name alone and does not look at the content.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    log.contentType = type.isDefault() ? u"application/octet-stream"_s : type.name();
    return log;
}

} // namespace

QString supportCategoryText(SupportCategory category)
{
    switch (category) {
    case SupportCategory::errorRequest:
        return u"Fehler in der Software"_s;
    case SupportCategory::featureRequest:
        return u"Funktionswunsch"_s;
    case SupportCategory::other:
        return u"Sonstiges"_s;
    case SupportCategory::generalRequest:
        // The general request shares the final return, which also answers a value outside the
        // enumeration.
        break;
    }
    return u"Allgemeine Anfrage"_s;
}

QCoro::Task<void> sendSupportEmail(MailSettings settings, SupportCategory category, QString summary,
                                   QString emailAddress, QString description)
{
    SmtpServer server = serverFor(settings, std::nullopt);
    server.userName = settings.supportAddress;
    server.password = settings.supportPassword;

    MailMessage message;
    // Sender and recipient are the same mailbox; the person asking appears only in the body.
    message.from = {u"Corvalind Support"_s, settings.supportAddress};
    message.to = {settings.supportAddress};
    message.subject = u"Support Anfrage"_s;
    message.html = false;
    message.body = u"Es wurde eine Supportanfrage über den Corvalind "_s + u"Support Tab"_s +
        u" eingeschickt:\n\nArt der Anfrage: "_s + supportCategoryText(category) + u"\nKurzfassung: "_s + summary +
        u"\nE-Mail-Adresse: "_s + emailAddress + u"\n\nBeschreibung der Anfrage:\n"_s + description +
        u"\n\nDateTime: "_s + Clock::now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u"\nVersion: "_s +
        QLatin1String(kVersion) + u"\nBuild: "_s + QLatin1String(kBuildNumber);
    if (auto log = logFileAttachment())
        message.attachments.append(*log);
    co_await sendMail(server, message);
}

QCoro::Task<void> sendTestEmail(MailSettings settings, QString senderName, QString recipient, CustomSMTP smtp)
{
    MailMessage message;
    message.from = {senderName, smtp.userName};
    message.to = {recipient};
    message.subject = u"SMTP-Server Test"_s;
    message.html = false;
    // The body must be complete before smtp is moved below. It repeats user name, host and port
    // but leaves the password out.
    message.body =
        u"Wenn Sie diese E-Mail erhalten haben, sind die Daten, die Sie in Corvalind eingegeben haben korrekt.\n\nDie Daten, die Sie eingegeben haben sind wie folgt:\nBenutzername: "_s +
        smtp.userName + u"\nHost: "_s + smtp.host + u"\nPort: "_s + QString::number(smtp.port);
    co_await relayShopMail(std::move(settings), std::move(message), std::move(smtp), true);
}

} // namespace corvalind::mail
