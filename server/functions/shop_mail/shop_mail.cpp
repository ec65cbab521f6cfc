/*
 * Sends a member's message through the shop's SMTP server and answers with JSON.
 * registerShopMail() builds one context shared by all requests, and answerShopMail() wraps
 * sendShopMail(), turning the exceptions it lists into an error text. sendShopMail() finds the
 * caller's store, counts the attempt, reads the message, chooses the account and only then
 * contacts the mail server.
 */
#include "server/functions/shop_mail/shop_mail.h"

#include "mail/mail_error.h"
#include "mail/relayed_mail.h"
#include "mail/smtp_client.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/services/documents_service.h"

#include <QDebug>

#include <memory>

using namespace Qt::StringLiterals;

namespace corvalind::server {

namespace {

using back_office::Refusal;

// Each running request holds this through a shared pointer. The documents service and the settings
// are references, so both must outlive the registered function; the limiter is owned here, so its
// counts carry over from one request to the next.
struct ShopMailContext
{
    DocumentsService &documents;
    const ShopMailSettings &settings;
    std::unique_ptr<AttemptLimiter> sentByMember;
};

StoreMailServers::Account sendingAccount(const ShopMailContext &context, const FunctionRequest &request,
                                         const Json &store, const Json &body)
{
    const StoreMailServers &servers = context.documents.mailServers();
    const auto typed = body.find("server");
    // The mere presence of "server" selects the typed settings: even a null value goes on to the
    // administrator check and is then refused for not being an object, without falling back to the
    // stored account.
    if (typed == body.end()) {
        std::optional<StoreMailServers::Account> stored = servers.accountOf(store);
        if (!stored)
            throw Refusal("Für diesen Laden ist kein eigener Mailserver eingerichtet.");
        return std::move(*stored);
    }
    if (!request.caller.hasRole(jsonString(store, "teamID"), u"admin"_s))
        throw Refusal("Nur Administratoren können den Mailserver testen.");
    if (!typed->is_object())
        throw Refusal("Die Angaben zum Mailserver fehlen.");
    return servers.typedAccount(store, mailAccountFrom(*typed));
}

mail::SmtpServer smtpServerOf(const StoreMailServers::Account &account, const ShopMailSettings &settings)
{
    mail::SmtpServer server;
    server.host = account.host;
    server.port = account.port;
    server.ssl = account.ssl;
    server.userName = account.userName;
    server.password = account.password;
    server.caFile = settings.caFile;
    // Within the function's own time limit, so the member hears the mail server's failure and not a timeout.
    server.totalTimeout = std::chrono::seconds(90);
    return server;
}

// Both parameters are taken by value because the coroutine can suspend while the mail is sent, and
// references to the caller's objects could dangle by then.
QCoro::Task<Json> sendShopMail(std::shared_ptr<ShopMailContext> context, FunctionRequest request)
{
    const std::optional<Json> body = function_input::parseBody(request.body);
    if (!body)
        throw Refusal("Ungültige Anfrage");
    const Json store = back_office::callersStore(request, context->documents, *body);
    // Counted per user id, after the store lookup and before the message is read: a request
    // refused for its store costs nothing, while a malformed message, a test mail or a failed
    // sending still uses up an attempt.
    if (!context->sentByMember->hit(request.caller.user->id).allowed)
        throw Refusal(u"Es wurden zu viele E-Mails gesendet: höchstens %1 in der Stunde. Bitte versuchen Sie es "
                      u"später erneut."_s.arg(context->settings.mailsPerHour)
                          .toStdString());
    mail::MailMessage message = mail::relayedMailFrom(body->value("mail", Json()));
    const StoreMailServers::Account account = sendingAccount(*context, request, store, *body);
    // Replaces whatever sender address the message named, so it has to follow the choice of
    // account.
    message.from.address = account.userName;
    co_await mail::sendMail(smtpServerOf(account, context->settings), std::move(message));
    co_return Json{{"sent", true}};
}

QCoro::Task<FunctionResponse> answerShopMail(std::shared_ptr<ShopMailContext> context, FunctionRequest request)
{
    try {
        co_return FunctionResponse::json(co_await sendShopMail(std::move(context), std::move(request)));
    } catch (const Refusal &refusal) {
        co_return FunctionResponse::json(Json{{"error", refusal.what()}});
    } catch (const mail::MailError &error) {
        // The detail (the mail server's own words) is for the server's log; the member gets the German cause.
        qWarning().noquote() << u"shop mail not sent:"_s << QString::fromUtf8(error.what());
        co_return FunctionResponse::json(Json{{"error", error.message().toStdString()}});
    } catch (const ApiError &error) {
        co_return FunctionResponse::json(Json{{"error", error.message().toStdString()}});
    } catch (const function_input::OutOfBounds &refusal) {
        co_return FunctionResponse::json(Json{{"error", refusal.what()}});
    }
}

} // namespace

void registerShopMail(FunctionRegistry &registry, DocumentsService &documents, const ShopMailSettings &settings,
                      const AttemptLimiterFactory &limiters)
{
    auto context = std::make_shared<ShopMailContext>(
        ShopMailContext{documents, settings, limiters(QStringLiteral("shop-mail"), settings.mailsPerHour, 3600)});
    registry.addAsync(QLatin1String(functions::kShopMailId),
                      [context](FunctionRequest request) { return answerShopMail(context, std::move(request)); });
}

} // namespace corvalind::server
