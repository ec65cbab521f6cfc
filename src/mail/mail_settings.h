#pragma once

#include "mail/mail_message.h"
#include "repositories/store_repository/models/custom_smtp.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>

namespace corvalind::mail {

// Sends a finished message through the shop's own SMTP server. Only the backend holds that server's password, so
// the application hands the message over instead of connecting itself. `smtp` is the server as the application
// knows it; `typed` says it holds settings not saved yet (the test mail), whose empty password is the stored one,
// otherwise the backend sends with the settings it stores. Throws MailError when the message did not leave.
using ShopMailRelay = std::function<QCoro::Task<void>(MailMessage message, CustomSMTP smtp, bool typed)>;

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
    ShopMailRelay shopRelay{}; // the shop's own server; without it, a mail meant to go through it fails
};

} // namespace corvalind::mail
