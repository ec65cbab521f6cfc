/*
 * Hands a mail to the backend's shop mail function and turns a refusal into the error type of the
 * mail code. shopMailRelay returns a callable bound to one scope, and each call starts a coroutine
 * that builds the JSON body and awaits the function.
 */
#include "app/mail/shop_mail_relay.h"

#include "corvalind/backend_ids.h"
#include "mail/mail_error.h"
#include "mail/relayed_mail.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"

namespace corvalind {

namespace {

QCoro::Task<void> relayThroughBackend(ScopePtr scope, mail::MailMessage message, CustomSMTP smtp, bool typed)
{
    Json body = Json::object();
    body["storeID"] = toJson(scope->storeId());
    body["mail"] = mail::relayedMailJson(message);
    // Without typed, the body holds just the shop's id and the mail, and smtp is not sent.
    if (typed)
        body["server"] = smtp.toJson();
    try {
        co_await runFunction(std::move(scope), QString::fromLatin1(backend_ids::function::kShopMail), std::move(body));
    } catch (const mail::MailError &) {
        // Passed on unchanged, so it keeps its own failure kind; a UserMessage becomes
        // MailFailure::other below.
        throw;
    } catch (const UserMessage &refusal) {
        // The server's answer names the cause in German, as the transport's own failures do.
        throw mail::MailError(mail::MailFailure::other, refusal.message());
    }
}

} // namespace

mail::ShopMailRelay shopMailRelay(ScopePtr scope)
{
    return [scope = std::move(scope)](mail::MailMessage message, CustomSMTP smtp, bool typed) {
        return relayThroughBackend(scope, std::move(message), std::move(smtp), typed);
    };
}

} // namespace corvalind
