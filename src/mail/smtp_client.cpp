/*
 * Sends one mail over SMTP with libcurl without blocking the caller during the transfer. sendMail
 * validates server and message, turns them into a PreparedMail and hands that to a pool thread,
 * where transfer builds the MIME tree and runs curl. The outcome comes back through a QPromise as
 * a TransferResult, and sendMail turns a failed one into a MailError whose kind failureOf chooses.
 * Validation has to come before prepare, which writes the host into the URL and the header names
 * into header lines without checks of its own.
 */
#include "mail/smtp_client.h"

#include "mail/curl_library.h"
#include "mail/mail_error.h"
#include "mail/mail_headers.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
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
        // Shares the attachment's buffer through Qt's implicit sharing, so megabytes are not
        // copied.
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
    std::exception_ptr unsent; // the transport could not be opened: nothing was sent
};

// Accepts ASCII letters, digits, dots and hyphens, up to 253 characters, the length limit of a DNS
// name. The host goes into the URL as it is, where a "/", "@" or ":" would change how curl reads
// it. An international name must therefore come in its "xn--" form, and an IPv6 literal is
// refused.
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
    // The order matters: CRLF is folded to LF first, or its CR would become a line break of its
    // own and one break would turn into two. Text mixing all three kinds of break ends up with
    // CRLF throughout.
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

    // Date and Message-ID are made anew on each call, so sending the same message twice gives two
    // different IDs.
    mail.headers.push_back(headerLine("Date", dateHeaderValue(QDateTime::currentDateTime())));
    mail.headers.push_back(headerLine("Message-ID", newMessageId(message.from.address)));
    mail.headers.push_back(headerLine("From", formatMailbox(message.from)));
    QByteArrayList to;
    for (const QString &address : message.to)
        to.append(formatMailbox({QString(), address}));
    mail.headers.push_back(headerLine("To", to.join(", ")));
    mail.headers.push_back(headerLine("Subject", encodeHeaderText(message.subject)));
    // The name is written unencoded; validateMessage has limited it to letters, digits and
    // hyphens.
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
    explicit CurlTransfer(const CurlFunctions &functions)
        : api(functions)
        , curl(functions.easyInit())
    { }
    // curl keeps pointers to the lists and the MIME tree instead of copying them, so they may be
    // freed only after the transfer. libcurl's free functions accept null, which covers an early
    // return from transfer.
    ~CurlTransfer()
    {
        api.slistFreeAll(recipients);
        api.slistFreeAll(headers);
        api.mimeFree(mime); // frees the nested parts as well
        api.easyCleanup(curl);
    }
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    const CurlFunctions &api;
    CURL *curl = nullptr;
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
};

void addData(const CurlFunctions &api, curl_mimepart *part, const QByteArray &data)
{
    // The explicit size keeps zero bytes inside binary data; libcurl copies the bytes into the
    // part.
    api.mimeData(part, data.constData(), size_t(data.size()));
}

void addFilePart(const CurlFunctions &api, curl_mime *mime, const PreparedMail::Part &attachment)
{
    curl_mimepart *part = api.mimeAddpart(mime);
    addData(api, part, attachment.data);
    api.mimeType(part, attachment.contentType.c_str());
    api.mimeEncoder(part, "base64");
    if (attachment.isInline) {
        // Our own headers keep curl from calling the part an attachment.
        curl_slist *partHeaders = api.slistAppend(nullptr, ("Content-ID: " + attachment.contentId).c_str());
        // The file name can stand between plain quotes because validateMessage refuses names that
        // contain one.
        partHeaders = api.slistAppend(partHeaders,
                                      ("Content-Disposition: inline; filename=\"" + attachment.fileName + '"').c_str());
        // The 1 hands the list over to the part, which frees it along with the MIME tree.
        api.mimeHeaders(part, partHeaders, 1);
    } else {
        // Setting a file name makes curl write the part as an attachment.
        api.mimeFilename(part, attachment.fileName.c_str());
    }
}

// multipart/mixed: the body (in multipart/related with the inline images, when there are any), then the
// attachments.
curl_mime *buildMime(const CurlFunctions &api, CURL *curl, const PreparedMail &mail)
{
    // An HTML body with one inline logo and one PDF becomes mixed(related(text, logo), PDF);
    // without the logo it is mixed(text, PDF).
    curl_mime *mime = api.mimeInit(curl);
    bool hasInline = false;
    for (const auto &attachment : mail.attachments)
        hasInline = hasInline || attachment.isInline;

    curl_mime *bodyContainer = mime;
    curl_mime *related = nullptr;
    if (hasInline) {
        related = api.mimeInit(curl);
        bodyContainer = related;
    }
    // Added first, because the first part of multipart/related is its root by default and the
    // images belong to it.
    curl_mimepart *text = api.mimeAddpart(bodyContainer);
    api.mimeData(text, mail.body.data(), mail.body.size());
    api.mimeType(text, mail.html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
    api.mimeEncoder(text, "quoted-printable");
    if (related) {
        for (const auto &attachment : mail.attachments) {
            if (attachment.isInline)
                addFilePart(api, related, attachment);
        }
        curl_mimepart *relatedPart = api.mimeAddpart(mime);
        // From here on mime owns related, so freeing the outer tree is enough.
        api.mimeSubparts(relatedPart, related);
        api.mimeType(relatedPart, "multipart/related");
    }
    for (const auto &attachment : mail.attachments) {
        if (!attachment.isInline)
            addFilePart(api, mime, attachment);
    }
    return mime;
}

TransferResult transfer(const CurlFunctions &api, const PreparedMail &mail)
{
    TransferResult result;
    CurlTransfer t(api);
    if (!t.curl) {
        result.code = CURLE_FAILED_INIT;
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    api.easySetopt(t.curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for its timeouts, which do not work reliably in a program with
    // several threads.
    api.easySetopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(t.curl, CURLOPT_URL, mail.url.c_str());
    api.easySetopt(t.curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS is required where the connection does not start encrypted; never a plain fallback.
    api.easySetopt(t.curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    api.easySetopt(t.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The 2 demands that the certificate names the host being connected to; VERIFYPEER alone
    // checks only the chain.
    api.easySetopt(t.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mail.caFile.empty())
        api.easySetopt(t.curl, CURLOPT_CAINFO, mail.caFile.c_str());
    api.easySetopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, mail.connectTimeoutMs);
    // This limit includes connecting and starts with easyPerform, so time spent waiting for a pool
    // thread does not count.
    api.easySetopt(t.curl, CURLOPT_TIMEOUT_MS, mail.totalTimeoutMs);
    // One connection per message: nothing is kept for a later one.
    api.easySetopt(t.curl, CURLOPT_FORBID_REUSE, 1L);
    if (!mail.userName.empty()) {
        api.easySetopt(t.curl, CURLOPT_USERNAME, mail.userName.c_str());
        api.easySetopt(t.curl, CURLOPT_PASSWORD, mail.password.c_str());
    }
    api.easySetopt(t.curl, CURLOPT_MAIL_FROM, mail.from.c_str());
    for (const std::string &recipient : mail.recipients)
        t.recipients = api.slistAppend(t.recipients, recipient.c_str());
    api.easySetopt(t.curl, CURLOPT_MAIL_RCPT, t.recipients);
    for (const std::string &header : mail.headers)
        t.headers = api.slistAppend(t.headers, header.c_str());
    // For SMTP with a MIME body curl takes the message's header lines from this option, despite
    // its name.
    api.easySetopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
    t.mime = buildMime(api, t.curl, mail);
    api.easySetopt(t.curl, CURLOPT_MIMEPOST, t.mime);

    result.code = api.easyPerform(t.curl);
    api.easyGetinfo(t.curl, CURLINFO_RESPONSE_CODE, &result.responseCode);
    // curl fills the buffer only when it has details; otherwise its general text for the code is
    // used.
    result.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(api.easyStrerror(result.code));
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
    // CURLE_USE_SSL_FAILED is what curl reports when the server does not offer STARTTLS although
    // CURLUSESSL_ALL requires it.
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

// A pool of its own, because each transfer blocks its thread, possibly until the total timeout. At
// most eight run at once and further ones queue. The pool is never deleted, since its destructor
// would wait for running transfers when the program ends.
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
    // Ports run from 1 to 65535. Both values of the text are filled in by one arg call, so a "%2"
    // inside a bad host stays plain text, and a host with control characters is shown as "?".
    if (!isHostName(server.host) || server.port <= 0 || server.port > 65535)
        throw MailError(MailFailure::invalidMessage,
                        u"Ungültiger Mailserver: \"%1:%2\""_s.arg(
                            hasControlCharacters(server.host) ? u"?"_s : server.host, QString::number(server.port)));
    requireHeaderValue(server.userName, u"Benutzername"_s);
}

void validateMessage(const MailMessage &message)
{
    // Tested before requireAddress, so that a missing address is reported as noAddress and not as
    // a malformed one.
    if (message.from.address.isEmpty())
        throw MailError(MailFailure::noAddress, u"Für den Absender ist keine E-Mail-Adresse eingestellt"_s);
    requireAddress(message.from.address);
    requireHeaderValue(message.from.name, u"Absendername"_s);
    // Blind copies alone are not enough.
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
        // Reply-To must hold one plain address; the comparison ignores case, as header names do.
        if (name.compare(u"Reply-To"_s, Qt::CaseInsensitive) == 0)
            requireAddress(value);
    }
    for (const MailAttachment &attachment : message.attachments) {
        requireHeaderValue(attachment.fileName, u"Dateiname"_s);
        requireHeaderValue(attachment.contentType, u"Dateityp"_s);
        requireHeaderValue(attachment.contentId, u"Content-ID"_s);
        // A quote would end the quoted file name in Content-Disposition early.
        if (attachment.fileName.contains(u'"') || attachment.contentType.contains(u'"'))
            throw MailError(MailFailure::invalidMessage, u"Ungültiger Dateiname: \"%1\""_s.arg(attachment.fileName));
    }
}

QCoro::Task<void> sendMail(SmtpServer server, MailMessage message)
{
    validateServer(server);
    validateMessage(message);
    auto prepared = std::make_shared<const PreparedMail>(prepare(server, message));
    // Shared, because a QPromise cannot be copied and both this coroutine and the pool task need
    // it. The task's own pointers keep the promise and the prepared mail alive even if the
    // coroutine is destroyed first.
    auto promise = std::make_shared<QPromise<TransferResult>>();
    QFuture<TransferResult> future = promise->future();
    promise->start();
    mailThreads().start([promise, prepared] {
        // The library is opened here, off the user-interface thread, at the first send of the process.
        TransferResult result;
        try {
            result = transfer(curl(), *prepared);
        } catch (const MailError &) {
            // The exception cannot reach the awaiting coroutine from the pool thread by itself, so
            // it travels in the result and is rethrown below.
            result.unsent = std::current_exception();
        }
        // The result has to be added before finish, which lets the awaiting coroutine resume and
        // read it.
        promise->addResult(std::move(result));
        promise->finish();
    });
    const TransferResult result = co_await future;
    if (result.unsent)
        std::rethrow_exception(result.unsent);
    if (result.code != CURLE_OK) {
        // curl's own text goes along as the third argument, beside the text for the kind of
        // failure.
        const MailFailure failure = failureOf(result);
        throw MailError(failure, mailFailureText(failure), QString::fromStdString(result.error));
    }
}

} // namespace corvalind::mail
