#include "mail/smtp_client.h"

#include "mail/mail_error.h"
#include "mail/mail_headers.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

// Everything the transfer needs, already encoded, so the worker thread touches no Qt text.
struct PreparedMail
{
    std::string url;
    std::string userName;
    std::string password;
    std::string caFile;
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;
    std::string from;
    std::vector<std::string> recipients; // To, then the blind copies
    std::vector<std::string> headers;
    std::string body;
    bool html = true;
    struct Part
    {
        QByteArray data;
        std::string fileName;
        std::string contentType;
        std::string contentId;
        bool isInline = false;
    };
    std::vector<Part> attachments;
};

struct TransferResult
{
    CURLcode code = CURLE_OK;
    long responseCode = 0;
    std::string error;
};

bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
            u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::string toStd(const QByteArray &bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }
std::string toStd(const QString &text) { return toStd(text.toUtf8()); }

// Text in canonical form: every line break CRLF, so the encoder writes real line breaks and not "=0A".
std::string canonicalText(const QString &text)
{
    QString lines = text;
    lines.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\n', u"\r\n"_s);
    return toStd(lines);
}

std::string headerLine(const char *name, const QByteArray &value) { return std::string(name) + ": " + toStd(value); }

PreparedMail prepare(const SmtpServer &server, const MailMessage &message)
{
    PreparedMail mail;
    mail.url = toStd((server.ssl ? u"smtps://"_s : u"smtp://"_s) + server.host + u':' + QString::number(server.port));
    mail.userName = toStd(server.userName);
    mail.password = toStd(server.password);
    mail.caFile = toStd(server.caFile);
    mail.connectTimeoutMs = long(server.connectTimeout.count());
    mail.totalTimeoutMs = long(server.totalTimeout.count());
    mail.from = toStd(message.from.address);
    for (const QString &to : message.to)
        mail.recipients.push_back(toStd(to));
    for (const QString &bcc : message.bcc)
        mail.recipients.push_back(toStd(bcc));

    mail.headers.push_back(headerLine("Date", dateHeaderValue(QDateTime::currentDateTime())));
    mail.headers.push_back(headerLine("Message-ID", newMessageId(message.from.address)));
    mail.headers.push_back(headerLine("From", formatMailbox(message.from)));
    QByteArrayList to;
    for (const QString &address : message.to)
        to.append(formatMailbox({QString(), address}));
    mail.headers.push_back(headerLine("To", to.join(", ")));
    mail.headers.push_back(headerLine("Subject", encodeHeaderText(message.subject)));
    for (const auto &[name, value] : message.headers)
        mail.headers.push_back(toStd(name) + ": " + toStd(encodeHeaderText(value)));

    mail.body = canonicalText(message.body);
    mail.html = message.html;
    for (const MailAttachment &attachment : message.attachments) {
        mail.attachments.push_back({attachment.data, toStd(encodeHeaderText(attachment.fileName)),
                                    toStd(attachment.contentType), toStd(attachment.contentId), attachment.isInline});
    }
    return mail;
}

// The handles of one transfer, released together whatever happens.
struct CurlTransfer
{
    CURL *curl = curl_easy_init();
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;

    ~CurlTransfer()
    {
        curl_slist_free_all(recipients);
        curl_slist_free_all(headers);
        curl_mime_free(mime); // frees the nested parts as well
        curl_easy_cleanup(curl);
    }
};

void addData(curl_mimepart *part, const QByteArray &data)
{
    curl_mime_data(part, data.constData(), size_t(data.size()));
}

void addFilePart(curl_mime *mime, const PreparedMail::Part &attachment)
{
    curl_mimepart *part = curl_mime_addpart(mime);
    addData(part, attachment.data);
    curl_mime_type(part, attachment.contentType.c_str());
    curl_mime_encoder(part, "base64");
    if (attachment.isInline) {
        // Our own headers keep curl from calling the part an attachment.
        curl_slist *partHeaders = curl_slist_append(nullptr, ("Content-ID: " + attachment.contentId).c_str());
        partHeaders = curl_slist_append(
            partHeaders, ("Content-Disposition: inline; filename=\"" + attachment.fileName + '"').c_str());
        curl_mime_headers(part, partHeaders, 1);
    } else {
        curl_mime_filename(part, attachment.fileName.c_str());
    }
}

// multipart/mixed: the body (in multipart/related with the inline images, when there are any), then the
// attachments.
curl_mime *buildMime(CURL *curl, const PreparedMail &mail)
{
    curl_mime *mime = curl_mime_init(curl);
    bool hasInline = false;
    for (const auto &attachment : mail.attachments)
        hasInline = hasInline || attachment.isInline;

    curl_mime *bodyContainer = mime;
    curl_mime *related = nullptr;
    if (hasInline) {
        related = curl_mime_init(curl);
        bodyContainer = related;
    }
    curl_mimepart *text = curl_mime_addpart(bodyContainer);
    curl_mime_data(text, mail.body.data(), mail.body.size());
    curl_mime_type(text, mail.html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    if (related) {
        for (const auto &attachment : mail.attachments) {
            if (attachment.isInline)
                addFilePart(related, attachment);
        }
        curl_mimepart *relatedPart = curl_mime_addpart(mime);
        curl_mime_subparts(relatedPart, related);
        curl_mime_type(relatedPart, "multipart/related");
    }
    for (const auto &attachment : mail.attachments) {
        if (!attachment.isInline)
            addFilePart(mime, attachment);
    }
    return mime;
}

TransferResult transfer(const PreparedMail &mail)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    TransferResult result;
    CurlTransfer t;
    if (!t.curl) {
        result.code = CURLE_FAILED_INIT;
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_URL, mail.url.c_str());
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS is required where the connection does not start encrypted; never a plain fallback.
    curl_easy_setopt(t.curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mail.caFile.empty())
        curl_easy_setopt(t.curl, CURLOPT_CAINFO, mail.caFile.c_str());
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, mail.connectTimeoutMs);
    curl_easy_setopt(t.curl, CURLOPT_TIMEOUT_MS, mail.totalTimeoutMs);
    // One connection per message: nothing is kept for a later one.
    curl_easy_setopt(t.curl, CURLOPT_FORBID_REUSE, 1L);
    if (!mail.userName.empty()) {
        curl_easy_setopt(t.curl, CURLOPT_USERNAME, mail.userName.c_str());
        curl_easy_setopt(t.curl, CURLOPT_PASSWORD, mail.password.c_str());
    }
    curl_easy_setopt(t.curl, CURLOPT_MAIL_FROM, mail.from.c_str());
    for (const std::string &recipient : mail.recipients)
        t.recipients = curl_slist_append(t.recipients, recipient.c_str());
    curl_easy_setopt(t.curl, CURLOPT_MAIL_RCPT, t.recipients);
    for (const std::string &header : mail.headers)
        t.headers = curl_slist_append(t.headers, header.c_str());
    curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
    t.mime = buildMime(t.curl, mail);
    curl_easy_setopt(t.curl, CURLOPT_MIMEPOST, t.mime);

    result.code = curl_easy_perform(t.curl);
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &result.responseCode);
    result.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result.code));
    return result;
}

MailFailure failureOf(const TransferResult &result)
{
    switch (result.code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return MailFailure::certificate;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return MailFailure::authentication;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
        return MailFailure::encryption;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return MailFailure::connection;
    case CURLE_OPERATION_TIMEDOUT:
        return MailFailure::timeout;
    case CURLE_SEND_ERROR:
        // curl reports a refused RCPT as a send error with the server's reply in the text.
        if (result.error.find("RCPT") != std::string::npos)
            return MailFailure::recipientRefused;
        return MailFailure::connection;
    default:
        return MailFailure::other;
    }
}

QThreadPool &mailThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(8);
        return threads;
    }();
    return *pool;
}

} // namespace

void validateServer(const SmtpServer &server)
{
    if (!isHostName(server.host) || server.port <= 0 || server.port > 65535)
        throw MailError(MailFailure::invalidMessage,
                        u"Ungültiger Mailserver: \"%1:%2\""_s.arg(
                            hasControlCharacters(server.host) ? u"?"_s : server.host, QString::number(server.port)));
    requireHeaderValue(server.userName, u"Benutzername"_s);
}

void validateMessage(const MailMessage &message)
{
    if (message.from.address.isEmpty())
        throw MailError(MailFailure::noAddress, u"Für den Absender ist keine E-Mail-Adresse eingestellt"_s);
    requireAddress(message.from.address);
    requireHeaderValue(message.from.name, u"Absendername"_s);
    if (message.to.isEmpty())
        throw MailError(MailFailure::noAddress, u"Die E-Mail hat keinen Empfänger"_s);
    for (const QString &to : message.to)
        requireAddress(to);
    for (const QString &bcc : message.bcc)
        requireAddress(bcc);
    requireHeaderValue(message.subject, u"Betreff"_s);
    for (const auto &[name, value] : message.headers) {
        static const QString allowedNameChars = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"_s;
        for (const QChar c : name) {
            if (!allowedNameChars.contains(c))
                throw MailError(MailFailure::invalidMessage, u"Ungültiger Kopfzeilenname"_s);
        }
        requireHeaderValue(value, name);
        if (name.compare(u"Reply-To"_s, Qt::CaseInsensitive) == 0)
            requireAddress(value);
    }
    for (const MailAttachment &attachment : message.attachments) {
        requireHeaderValue(attachment.fileName, u"Dateiname"_s);
        requireHeaderValue(attachment.contentType, u"Dateityp"_s);
        requireHeaderValue(attachment.contentId, u"Content-ID"_s);
        if (attachment.fileName.contains(u'"') || attachment.contentType.contains(u'"'))
            throw MailError(MailFailure::invalidMessage, u"Ungültiger Dateiname: \"%1\""_s.arg(attachment.fileName));
    }
}

QCoro::Task<void> sendMail(SmtpServer server, MailMessage message)
{
    validateServer(server);
    validateMessage(message);
    auto prepared = std::make_shared<const PreparedMail>(prepare(server, message));
    auto promise = std::make_shared<QPromise<TransferResult>>();
    QFuture<TransferResult> future = promise->future();
    promise->start();
    mailThreads().start([promise, prepared] {
        promise->addResult(transfer(*prepared));
        promise->finish();
    });
    const TransferResult result = co_await future;
    if (result.code != CURLE_OK) {
        const MailFailure failure = failureOf(result);
        throw MailError(failure, mailFailureText(failure), QString::fromStdString(result.error));
    }
}

} // namespace corvalind::mail
