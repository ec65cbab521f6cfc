/*
 * Converts a finished mail to JSON and back, so that it can travel to the server that sends it.
 * relayedMailJson checks the bounds before it builds anything. relayedMailFrom reads its fields
 * through relayedField, which demands the exact type, and keeps a running byte budget over the
 * attachments. Both directions call checkRelayBounds, so sender and receiver apply the same
 * limits, and every refusal made here is a MailError of kind invalidMessage.
 */
#include "mail/relayed_mail.h"

#include "mail/mail_error.h"

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

[[noreturn]] void refuseRelayed(const QString &text) { throw MailError(MailFailure::invalidMessage, text); }

[[noreturn]] void refuseTooLarge()
{
    refuseRelayed(u"Die E-Mail ist mit ihren Anhängen zu groß: erlaubt sind höchstens %1 MB."_s.arg(kMaxRelayedBytes /
                                                                                                    (1024 * 1024)));
}

// The kind must match exactly: a null, or a number where a boolean is expected, is refused like a
// missing field. The returned reference points into object and is valid only as long as that
// lives.
const Json &relayedField(const Json &object, const char *key, Json::value_t type)
{
    const auto found = object.find(key);
    if (found == object.end() || found->type() != type)
        refuseRelayed(u"Die E-Mail ist unvollständig: \"%1\" fehlt oder ist ungültig."_s.arg(QLatin1String(key)));
    return *found;
}

QString relayedText(const Json &object, const char *key)
{
    return toQString(relayedField(object, key, Json::value_t::string).get<std::string>());
}

QStringList relayedAddresses(const Json &object, const char *key)
{
    QStringList addresses;
    for (const Json &address : relayedField(object, key, Json::value_t::array)) {
        // Tested before appending, so the 21st entry is refused before it is converted. This
        // counts one list; checkRelayBounds counts To and blind copies together.
        if (!address.is_string() || addresses.size() >= kMaxRelayedRecipients)
            refuseRelayed(u"Die E-Mail hat ungültige oder zu viele Empfänger."_s);
        addresses.append(toQString(address.get<std::string>()));
    }
    return addresses;
}

QList<QPair<QString, QString>> relayedHeaders(const Json &object)
{
    QList<QPair<QString, QString>> headers;
    for (const Json &header : relayedField(object, "headers", Json::value_t::array)) {
        if (!header.is_object() || headers.size() >= kMaxRelayedHeaders)
            refuseRelayed(u"Die E-Mail hat ungültige oder zu viele Kopfzeilen."_s);
        headers.append({relayedText(header, "name"), relayedText(header, "value")});
    }
    return headers;
}

// budget holds the bytes still free and is lowered by each decoded attachment, so the limit
// applies to their sum.
MailAttachment relayedAttachment(const Json &object, qsizetype &budget)
{
    // The slack of 3 in the check below allows for padding: with 1 byte left, "QQ==" counts as 4 /
    // 4 * 3 = 3, which is not above 4, and decodes to that 1 byte.
    const std::string &data = relayedField(object, "data", Json::value_t::string).get_ref<const std::string &>();
    // Four base64 characters carry three bytes: what cannot fit is refused before it is decoded.
    if (qsizetype(data.size()) / 4 * 3 > budget + 3)
        refuseTooLarge();
    // Without the abort option Qt skips characters outside the alphabet and returns damaged bytes
    // instead of an error.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        refuseRelayed(u"Ein Anhang der E-Mail ist nicht lesbar."_s);
    MailAttachment attachment;
    attachment.data = *decoded;
    attachment.fileName = relayedText(object, "fileName");
    attachment.contentType = relayedText(object, "contentType");
    attachment.isInline = relayedField(object, "inline", Json::value_t::boolean).get<bool>();
    attachment.contentId = relayedText(object, "contentId");
    // The slack can take this slightly below zero; the final checkRelayBounds then refuses the
    // message.
    budget -= attachment.data.size();
    return attachment;
}

qsizetype relayedSize(const MailMessage &message)
{
    // Counted as UTF-8 bytes, since one character may take several: "ü" takes 2.
    qsizetype size = message.body.toUtf8().size() + message.subject.toUtf8().size();
    for (const MailAttachment &attachment : message.attachments)
        size += attachment.data.size() + attachment.fileName.size();
    return size;
}

} // namespace

void checkRelayBounds(const MailMessage &message)
{
    if (message.to.size() + message.bcc.size() > kMaxRelayedRecipients)
        refuseRelayed(u"Die E-Mail hat zu viele Empfänger: erlaubt sind höchstens %1."_s.arg(kMaxRelayedRecipients));
    if (message.attachments.size() > kMaxRelayedAttachments || message.headers.size() > kMaxRelayedHeaders)
        refuseRelayed(u"Die E-Mail hat zu viele Anhänge oder Kopfzeilen."_s);
    if (relayedSize(message) > kMaxRelayedBytes)
        refuseTooLarge();
}

Json relayedMailJson(const MailMessage &message)
{
    // Comes first, so an oversized mail is refused before its attachments are encoded.
    checkRelayBounds(message);
    Json headers = Json::array();
    for (const auto &[name, value] : message.headers)
        headers.push_back(Json{{"name", name.toStdString()}, {"value", value.toStdString()}});
    // Base64 adds a third: 6 MiB of data become 8 MiB of text.
    Json attachments = Json::array();
    for (const MailAttachment &attachment : message.attachments) {
        attachments.push_back(Json{{"fileName", attachment.fileName.toStdString()},
                                   {"contentType", attachment.contentType.toStdString()},
                                   {"inline", attachment.isInline},
                                   {"contentId", attachment.contentId.toStdString()},
                                   {"data", attachment.data.toBase64().toStdString()}});
    }
    return Json{{"fromName", message.from.name.toStdString()},
                {"to", toJson(message.to)},
                {"bcc", toJson(message.bcc)},
                {"headers", std::move(headers)},
                {"subject", message.subject.toStdString()},
                {"body", message.body.toStdString()},
                {"html", message.html},
                {"attachments", std::move(attachments)}};
}

MailMessage relayedMailFrom(const Json &json)
{
    if (!json.is_object())
        refuseRelayed(u"Die E-Mail fehlt."_s);
    MailMessage message;
    message.from.name = relayedText(json, "fromName");
    message.to = relayedAddresses(json, "to");
    message.bcc = relayedAddresses(json, "bcc");
    message.headers = relayedHeaders(json);
    message.subject = relayedText(json, "subject");
    message.body = relayedText(json, "body");
    message.html = relayedField(json, "html", Json::value_t::boolean).get<bool>();
    // A body of 1 MiB leaves 5 MiB for the attachments. A body beyond the limit makes this
    // negative, and the mail is refused at an attachment or at the final check.
    qsizetype budget = kMaxRelayedBytes - message.body.toUtf8().size();
    for (const Json &attachment : relayedField(json, "attachments", Json::value_t::array)) {
        if (!attachment.is_object() || message.attachments.size() >= kMaxRelayedAttachments)
            refuseRelayed(u"Die E-Mail hat ungültige oder zu viele Anhänge."_s);
        message.attachments.append(relayedAttachment(attachment, budget));
    }
    // Also counts the subject and the file names, which the budget leaves out.
    checkRelayBounds(message);
    return message;
}

} // namespace corvalind::mail
