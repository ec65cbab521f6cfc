#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>

namespace corvalind::mail {

// A display name and an address ("Werkstatt Müller" <info@example.com>).
struct MailAddress
{
    QString name;
    QString address;

    bool operator==(const MailAddress &) const = default;
};

// A file carried by a mail. Attachments arrive as bytes, so whatever produced a document (or the logo)
// only has to hand over its content, name and type.
struct MailAttachment
{
    QByteArray data;
    QString fileName;
    QString contentType = QStringLiteral("application/octet-stream");
    bool isInline = false;
    QString contentId; // inline parts only, with its angle brackets: "<footerimage>"

    bool operator==(const MailAttachment &) const = default;
};

// One outgoing message, as composed by the senders and handed to the transport.
struct MailMessage
{
    MailAddress from;
    QStringList to;
    QStringList bcc; // envelope only: never written into a header
    QList<QPair<QString, QString>> headers; // further header lines, e.g. Reply-To
    QString subject;
    QString body;
    bool html = true; // false: plain text
    QList<MailAttachment> attachments;

    bool operator==(const MailMessage &) const = default;
};

// The server a message goes through. `ssl` means encrypted from the first byte; without it the server
// must offer STARTTLS, there is no unencrypted fallback. Certificates are always verified.
struct SmtpServer
{
    QString host;
    qint64 port = 465;
    bool ssl = true;
    QString userName;
    QString password; // secret: never logged or shown
    QString caFile; // trusted certificates in PEM; empty: the system's store
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{120000};

    bool operator==(const SmtpServer &) const = default;
};

} // namespace corvalind::mail
