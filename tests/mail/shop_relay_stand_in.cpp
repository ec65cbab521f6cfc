/*
 * Swaps the relay callback in a copy of the mail settings for one that sends the message directly,
 * using the settings as they were when the copy was made.
 */
#include "mail/shop_relay_stand_in.h"

#include "mail/email_frame.h"
#include "mail/smtp_client.h"

namespace corvalind::testing {

namespace {

// Parameters are taken by value so that the coroutine owns them while suspended; references could
// dangle once the calling lambda has returned.
QCoro::Task<void> sendAsTheServer(mail::MailSettings settings, mail::MailMessage message, CustomSMTP smtp)
{
    co_await mail::sendMail(mail::serverFor(settings, smtp), std::move(message));
}

} // namespace

mail::MailSettings withShopRelayStandIn(mail::MailSettings settings)
{
    settings.shopRelay = [direct = settings](mail::MailMessage message, CustomSMTP smtp, bool) {
        return sendAsTheServer(direct, std::move(message), std::move(smtp));
    };
    return settings;
}

} // namespace corvalind::testing
