#include "web/accounting_return/accounting_return_page.h"

#include "appwrite/functions.h"
#include "corvalind/backend_ids.h"
#include "web/web_context.h"

#include <QStringList>

namespace corvalind::web {

namespace {

const QString kSucceeded = QStringLiteral("Anmeldung erfolgreich.\nSie können dieses Fenster schliesen.");
const QString kFailed = QStringLiteral(
    "Anmeldung fehlgeschlagen.\nVersuchen Sie es erneut oder kontaktieren Sie den Corvalind Support.");
// A code or a state longer than this is no answer of the service; it is not sent on.
constexpr qsizetype kMaxParameterLength = 4096;

// The state the sign-in was started with: database id, store id and the pending sign-in's nonce, joined by "__".
struct SignInState
{
    QString database;
    QString store;
    QString nonce;
};

std::optional<SignInState> parseState(const QString &state)
{
    const QStringList parts = state.split(QStringLiteral("__"));
    if (parts.size() != 3 || state.size() > kMaxParameterLength)
        return std::nullopt;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
    }
    return SignInState{parts.at(0), parts.at(1), parts.at(2)};
}

// The token function's verdict: true only for a JSON object without an error. A function that cannot run or
// answers anything else counts as a failed sign-in.
QCoro::Task<bool> exchangeCode(std::shared_ptr<appwrite::Client> backend, QString code, SignInState state)
{
    Json body = Json::object();
    body["application"] = "lexoffice";
    body["code"] = code.toStdString();
    body["storeSpecificDatabase"] = state.database.toStdString();
    body["storeID"] = state.store.toStdString();
    body["nonce"] = state.nonce.toStdString();
    appwrite::Functions functions(*backend);
    const QString functionId = QString::fromLatin1(backend_ids::function::kAccountingTokens);
    appwrite::Execution execution;
    try {
        QCoro::Task<appwrite::Execution> running = functions.createExecution(functionId, dumpJsonString(body));
        execution = co_await std::move(running);
    } catch (const std::exception &) {
        qWarning("corvalind-web: the accounting token function could not be run");
        co_return false;
    }
    if (execution.status == QLatin1String("failed")) {
        qWarning("corvalind-web: the accounting token function failed");
        co_return false;
    }
    const Json answer = Json::parse(execution.responseBody.toStdString(), nullptr, false);
    if (!answer.is_object()) {
        qWarning("corvalind-web: the accounting token function's answer is not JSON");
        co_return false;
    }
    if (answer.contains("error") && !answer["error"].is_null()) {
        // The function's own German reason; no code or token is part of it.
        qWarning("corvalind-web: accounting sign-in refused: %s", answer["error"].dump().c_str());
        co_return false;
    }
    co_return true;
}

WebReply resultPage(const WebContext &context, bool succeeded)
{
    const QStringList lines = (succeeded ? kSucceeded : kFailed).split(u'\n');
    Json values = Json::object();
    values["title"] = succeeded ? "Anmeldung erfolgreich" : "Anmeldung fehlgeschlagen";
    values["succeeded"] = succeeded;
    values["headline"] = lines.at(0).toStdString();
    values["hint"] = lines.at(1).toStdString();
    return WebReply::page(context.pages.render(QStringLiteral("accounting_return"), values));
}

} // namespace

void addAccountingReturnPage(WebRouter &router, WebContext &context)
{
    router.add("GET", QStringLiteral("/authentication/lexoffice"),
               [&context](WebRequest request, RouteParams) -> QCoro::Task<WebReply> {
                   const QString code = request.queryValue(QStringLiteral("code"));
                   const std::optional<SignInState> state = parseState(request.queryValue(QStringLiteral("state")));
                   // Without a code or a state of our own there is nothing the function could take.
                   if (code.isEmpty() || code.size() > kMaxParameterLength || !state)
                       co_return resultPage(context, false);
                   const bool succeeded = co_await exchangeCode(context.backend, code, *state);
                   co_return resultPage(context, succeeded);
               });
}

} // namespace corvalind::web
