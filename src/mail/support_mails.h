#pragma once

#include "mail/mail_settings.h"
#include "repositories/store_repository/models/custom_smtp.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace corvalind::mail {

enum class SupportCategory { generalRequest, errorRequest, featureRequest, other };

// "Fehler in der Software", "Funktionswunsch", "Sonstiges", "Allgemeine Anfrage".
QString supportCategoryText(SupportCategory category);

// The support request to the support mailbox through the support account, with the application's log file
// attached (the logger masks secrets before a line is written). Completes when the mail left, throws
// MailError otherwise. A missing log file is not an error: the request goes without it.
QCoro::Task<void> sendSupportEmail(MailSettings settings, SupportCategory category, QString summary,
                                   QString emailAddress, QString description);

// The test mail of the shop's own server settings: through the shop's relay with exactly these settings (an empty
// password is the stored one), from its user name to the given recipient (the shop's own address). Completes
// when the mail left, throws MailError otherwise.
QCoro::Task<void> sendTestEmail(MailSettings settings, QString senderName, QString recipient, CustomSMTP smtp);

} // namespace corvalind::mail
