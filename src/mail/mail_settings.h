#pragma once

#include <QString>

#include <chrono>

namespace corvalind::mail {

// What the senders need of the installation, handed in as a value: the built-in sender and support accounts
// (their passwords come from the installation's config folder, see core/mail_passwords.h, and are never
// compiled in), the customer front-end and app addresses for the links, and the transport's limits.
struct MailSettings
{
    QString builtInHost = QStringLiteral("smtp.corvalind.de");
    qint64 builtInPort = 465; // encrypted from the first byte
    QString senderAddress = QStringLiteral("update@corvalind.de");
    QString senderPassword;
    QString supportAddress = QStringLiteral("support@corvalind.de");
    QString supportPassword;
    QString customerFrontendUrl; // base address, ending with "/"
    QString customerAppUrl = QStringLiteral("https://app.corvalind.de/");
    QString caFile; // trusted certificates in PEM for every server; empty: the system's store
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{120000};
};

} // namespace corvalind::mail
