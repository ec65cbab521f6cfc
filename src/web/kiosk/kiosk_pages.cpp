#include "web/kiosk/kiosk_pages.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/storage.h"
#include "corvalind/backend_ids.h"
#include "features/kiosk/blocs/kiosk_bloc.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "repositories/common/failures.h"
#include "repositories/store_repository/store_ids.h"
#include "web/web_context.h"

#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace corvalind::web {

namespace {

using namespace kiosk;
using namespace std::chrono_literals;

const QString kHolderPrefix = QStringLiteral("kiosk:");
constexpr auto kSettleStep = 20ms;
constexpr int kSettleSteps = 750; // 15 s
constexpr qsizetype kMaxSignatureBytes = 180 * 1024;
constexpr qsizetype kMaxFieldLength = 1000;
constexpr int kStoreAttempts = 3;
constexpr auto kStoreRetryDelay = 250ms;

// What the page keeps for a visit besides its state holder: the notice of the last action, shown once.
struct KioskVisit
{
    std::shared_ptr<KioskBloc> bloc;
    QString notice;
};

QString kioskAddress(const QString &storeId)
{
    return QStringLiteral("/frontend/kiosk/store/") + encodedSegment(storeId);
}

// The shop's colour as CSS; a stored text that is not a colour gives the default.
std::string cssColour(const QString &stored, const char *fallback)
{
    static const QRegularExpression argb(
        QStringLiteral(R"(fromARGB\(\s*\d+\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\))"));
    const QRegularExpressionMatch match = argb.match(stored);
    if (!match.hasMatch())
        return fallback;
    QStringList parts;
    for (int i = 1; i <= 3; ++i)
        parts << QString::number(std::clamp(match.captured(i).toInt(), 0, 255));
    return (QStringLiteral("rgb(") + parts.join(u',') + u')').toStdString();
}

// The store's public view, read once for this request with the program's key (the server gives a browser
// nothing of a shop): none when the store is unknown or its kiosk is off. A backend that does not answer is a
// failure of its own (the page says so instead of asking again).
QCoro::Task<std::optional<Json>> publicStore(std::shared_ptr<appwrite::Client> backend, QString storeId)
{
    appwrite::Databases databases(*backend);
    try {
        QCoro::Task<Json> reading = databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                          storeId);
        Json store = co_await std::move(reading);
        if (!jsonBool(store, "enableExternalKiosk"))
            co_return std::nullopt;
        co_return store;
    } catch (const NotFoundError &) {
        co_return std::nullopt;
    } catch (const appwrite::AppwriteException &error) {
        if (error.code() == 404 || error.code() == 403 || error.code() == 401)
            co_return std::nullopt;
        throw;
    }
}

// Waits until the state holder has handled what the request sent it.
QCoro::Task<> settled(std::shared_ptr<KioskBloc> bloc)
{
    for (int step = 0; step < kSettleSteps; ++step) {
        co_await QCoro::sleepFor(kSettleStep);
        if (!bloc->state().loading)
            co_return;
    }
}

QString bounded(const QMap<QString, QString> &form, const QString &key)
{
    return form.value(key).left(kMaxFieldLength).trimmed();
}

Json choices(const QStringList &values)
{
    Json list = Json::array();
    for (const QString &value : values)
        list.push_back(Json{{"value", value.toStdString()},
                            {"label", (value == kNoTag ? QStringLiteral("Sonstige") : value).toStdString()}});
    return list;
}

QString euro(double value) { return QString::number(value, 'f', 2).replace(u'.', u',') + QStringLiteral(" €"); }

Json faultsJson(const KioskState &state, bool showPrices)
{
    Json list = Json::array();
    for (const Error &fault : state.validErrors) {
        std::string price;
        if (showPrices && state.device && state.device->errorPrices)
            for (const ErrorPrice &entry : *state.device->errorPrices)
                if (entry.error == fault.id && entry.repairPrice && *entry.repairPrice > 0) {
                    price = (state.isBusiness()
                                 ? euro(entry.repairPriceB2B.value_or(0.0)) + QStringLiteral(" zzgl. MwSt")
                                 : euro(*entry.repairPrice))
                                .toStdString();
                    break;
                }
        list.push_back(Json{{"id", fault.id.toStdString()},
                            {"name", fault.name.toStdString()},
                            {"price", price},
                            {"checked", state.selectedErrors.contains(fault)}});
    }
    return list;
}

// The typed texts the pages show and post, by their field names.
constexpr std::pair<const char *, QString KioskTexts::*> kTextFields[] = {{"errorNotes", &KioskTexts::errorNotes},
                                                                          {"imei", &KioskTexts::imei},
                                                                          {"repairCost", &KioskTexts::repairCost},
                                                                          {"additions", &KioskTexts::additions},
                                                                          {"reference", &KioskTexts::reference},
                                                                          {"notes", &KioskTexts::notes},
                                                                          {"anrede", &KioskTexts::anrede},
                                                                          {"firstName", &KioskTexts::firstName},
                                                                          {"lastName", &KioskTexts::lastName},
                                                                          {"street", &KioskTexts::street},
                                                                          {"plz", &KioskTexts::plz},
                                                                          {"city", &KioskTexts::city},
                                                                          {"telephone", &KioskTexts::telephone},
                                                                          {"email", &KioskTexts::email}};

Json textsJson(const KioskTexts &texts)
{
    Json values = Json::object();
    for (const auto &[key, field] : kTextFields)
        values[key] = (texts.*field).toStdString();
    return values;
}

Json stepJson(const KioskState &state, const Json &store)
{
    QStringList manufacturers;
    for (const Manufacturer &manufacturer : state.validManufacturers)
        manufacturers << manufacturer.manufacturer;
    QStringList models;
    for (const Device &device : state.validDevices)
        models << device.modell;
    QStringList faults;
    for (const Error &fault : state.selectedErrors)
        faults << fault.name;
    const KioskStatus status = state.status;
    Json step{{"isGroup", status == KioskStatus::selectGroup},
              {"isManufacturer", status == KioskStatus::selectManufacturer},
              {"isTag", status == KioskStatus::selectTag},
              {"isModel", status == KioskStatus::selectModell},
              {"isFaults", status == KioskStatus::selectErrors},
              {"isDetails", status == KioskStatus::enterDetails},
              {"isContact", status == KioskStatus::enterCustomerData},
              {"isSummary", status == KioskStatus::summary || status == KioskStatus::route},
              {"isSubmitted", status == KioskStatus::submitted},
              {"isError", status == KioskStatus::error},
              {"groups", choices(state.groups)},
              {"manufacturers", choices(manufacturers)},
              {"tags", choices(state.validTags)},
              {"models", choices(models)},
              {"faults", faultsJson(state, jsonBool(store, "showPrices", true))},
              {"texts", textsJson(*state.texts)},
              {"password", state.password.toStdString()},
              {"hasPassword", !state.password.isEmpty()},
              {"serialLabel", jsonBool(store, "showIMEI", true) ? "IMEI" : "Seriennummer"},
              {"business", state.isBusiness()},
              {"device",
               state.device ? (state.device->manufacturer + u' ' + state.device->modell).toStdString() : std::string()},
              {"chosenFaults", faults.join(QStringLiteral(", ")).toStdString()},
              {"message", state.message.value_or(QString()).toStdString()}};
    if (state.job) {
        step["jobNumber"] = state.job->number.toStdString();
        step["shipping"] = (QStringLiteral("A") + state.job->number).toStdString();
    }
    return step;
}

Json pageValues(const KioskState &state, const Json &store, const QString &notice, const QString &storeId)
{
    Json values = stepJson(state, store);
    values["title"] = jsonString(store, "storeName").toStdString();
    values["storeName"] = jsonString(store, "storeName").toStdString();
    const QString town = (jsonString(store, "plz") + u' ' + jsonString(store, "city")).trimmed();
    QStringList address = {jsonString(store, "street").trimmed(), town};
    address.removeAll(QString());
    values["address"] = address.join(QStringLiteral(", ")).toStdString();
    values["storeNumber"] = jsonString(store, "storeNumber").toStdString();
    values["hasLogo"] = !jsonString(store, "logo").isEmpty();
    values["colour"] = cssColour(jsonString(store, "appColor"), "#2196f3");
    values["formAction"] = kioskAddress(storeId).toStdString();
    if (!notice.isEmpty())
        values["notice"] = Json{{"title", "Hinweis"}, {"text", notice.toStdString()}, {"error", true}};
    return values;
}

void setTexts(KioskTexts &texts, const QMap<QString, QString> &form)
{
    for (const auto &[key, field] : kTextFields)
        if (form.contains(QLatin1String(key)))
            texts.*field = bounded(form, QLatin1String(key));
}

// The PNG of a "data:image/png;base64,…" address; empty when it holds none.
QByteArray signatureOf(const QString &dataUrl)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!dataUrl.startsWith(prefix) || dataUrl.size() > kMaxSignatureBytes * 4 / 3 + prefix.size())
        return {};
    const QByteArray png = QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1());
    return png.startsWith("\x89PNG") ? png : QByteArray();
}

// Runs one posted action on the state holder; answers the notice to show, if any.
QString act(KioskVisit &visit, const Json &store, const QMap<QString, QString> &form)
{
    KioskBloc &bloc = *visit.bloc;
    const QString action = form.value(QStringLiteral("action"));
    const QString value = bounded(form, QStringLiteral("value"));
    const KioskState &state = bloc.state();
    if (action == u"group") {
        bloc.add(ChangeGroup{value});
    } else if (action == u"manufacturer") {
        bloc.add(ChangeManufacturer{value});
    } else if (action == u"tag") {
        bloc.add(ChangeTag{value});
    } else if (action == u"model") {
        for (const Device &device : state.validDevices)
            if (device.modell == value) {
                bloc.add(ChangeDevice{device});
                break;
            }
    } else if (action == u"faults") {
        const QStringList wanted = form.value(QStringLiteral("faults")).split(u',', Qt::SkipEmptyParts);
        for (const Error &fault : state.validErrors)
            if (wanted.contains(fault.id) != state.selectedErrors.contains(fault))
                bloc.add(SelectError{fault});
        if (wanted.isEmpty())
            return QStringLiteral("Bitte wählen Sie mindestens einen Fehler.");
        bloc.add(NextStep{});
    } else if (action == u"details") {
        setTexts(bloc.texts(), form);
        if (jsonBool(store, "forcePin") && state.password.isEmpty())
            return QStringLiteral("Passwort leer");
        bloc.add(NextStep{});
    } else if (action == u"code") {
        bloc.texts().code = value;
        bloc.add(EnteredCode{value});
    } else if (action == u"contact") {
        setTexts(bloc.texts(), form);
        const KioskTexts &typed = bloc.texts();
        for (const QString &required : {typed.firstName, typed.lastName, typed.street, typed.plz, typed.city})
            if (required.isEmpty())
                return QStringLiteral("Bitte füllen Sie alle Pflichtfelder aus.");
        bloc.add(NextStep{});
    } else if (action == u"regular") {
        bloc.add(ResetB2B{});
        bloc.add(
            MatchRegularCustomer{bounded(form, QStringLiteral("numberName")), bounded(form, QStringLiteral("imeiSN"))});
    } else if (action == u"submit") {
        const QByteArray png = signatureOf(form.value(QStringLiteral("signature")));
        if (png.isEmpty())
            return QStringLiteral("Unterschrift: Bitte unterschreiben Sie im Feld.");
        bloc.add(CreateKioskJob{std::nullopt, png});
    } else if (action == u"back") {
        bloc.add(state.status == KioskStatus::selectGroup ? KioskEvent(ResetKiosk{}) : KioskEvent(LastStep{}));
    } else if (action == u"reset") {
        bloc.add(ResetKiosk{});
    }
    return QString();
}

std::shared_ptr<KioskVisit> kioskVisitOf(WebContext &context, Visit &visit, const QString &storeId,
                                         const WebRequest &request)
{
    return visit.holder<KioskVisit>(kHolderPrefix + storeId, [&] {
        // A client of its own: a scope makes its client raise the repositories' failures, which the program's
        // other pages do not expect of the shared one.
        auto client = std::make_shared<appwrite::Client>(context.backend->settings());
        auto scope = std::make_shared<StoreScope>(std::move(client), QString(), storeId);
        const QString email = request.queryValue(QStringLiteral("email"));
        const QString code = request.queryValue(QStringLiteral("code"));
        auto made = std::make_shared<KioskVisit>();
        made->bloc = std::make_shared<KioskBloc>(
            KioskRepositories::of(scope), true, code.isEmpty() ? std::nullopt : std::optional(code.left(256)),
            email.isEmpty() ? std::nullopt : std::optional(email.left(254)), storeId);
        made->bloc->add(LoadDevices{});
        made->bloc->add(Init{});
        return made;
    });
}

QCoro::Task<WebReply> showKiosk(WebContext *context, WebRequest request, RouteParams params, bool posted)
{
    const QString storeId = params.value(QStringLiteral("id"));
    std::optional<Json> store;
    // A few tries, further apart each time, then the page says the kiosk cannot be reached: a backend that
    // fails is never asked in a loop.
    for (int attempt = 1;; ++attempt) {
        try {
            store = co_await publicStore(context->backend, storeId);
            break;
        } catch (...) {
            if (attempt == kStoreAttempts)
                co_return WebReply::page(
                    context->pages.render(QStringLiteral("kiosk_unavailable"), Json{{"title", "Kiosk"}}), 503);
        }
        co_await QCoro::sleepFor(kStoreRetryDelay * attempt);
    }
    if (!store)
        co_return context->notFoundPage();
    bool isNew = false;
    const std::shared_ptr<Visit> visit = context->visitOf(request, &isNew);
    const std::shared_ptr<KioskVisit> kiosk = kioskVisitOf(*context, *visit, storeId, request);
    const bool carriesLogin = request.query.hasQueryItem(QStringLiteral("email")) ||
        request.query.hasQueryItem(QStringLiteral("code"));
    if (posted)
        kiosk->notice = act(*kiosk, *store, request.form());
    co_await settled(kiosk->bloc);
    // The business login's address never stays in the address bar, and a form is answered by the page's address.
    if (posted || carriesLogin)
        co_return context->withVisitCookie(WebReply::redirect(kioskAddress(storeId)), *visit);
    const KioskState &state = kiosk->bloc->state();
    QString notice = std::exchange(kiosk->notice, QString());
    if (notice.isEmpty() && state.error && state.message)
        notice = QStringLiteral("Es ist ein Fehler aufgetreten ") + *state.message;
    WebReply reply = WebReply::page(
        context->pages.render(QStringLiteral("kiosk"), pageValues(state, *store, notice, storeId)));
    co_return isNew ? context->withVisitCookie(std::move(reply), *visit) : reply;
}

// The shop's logo, fetched by the program: the browser reaches nothing of the backend itself.
QCoro::Task<WebReply> showLogo(WebContext *context, RouteParams params)
{
    try {
        const std::optional<Json> store = co_await publicStore(context->backend, params.value(QStringLiteral("id")));
        const QString logo = store ? jsonString(*store, "logo") : QString();
        if (!logo.isEmpty()) {
            appwrite::Storage storage(*context->backend);
            QCoro::Task<QByteArray> downloading = storage.download(QLatin1String(backend_ids::bucket::kLogo), logo);
            WebReply reply;
            reply.body = co_await std::move(downloading);
            reply.contentType = reply.body.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
            reply.withHeader("Cache-Control", "private, max-age=300");
            co_return reply;
        }
    } catch (...) { }
    co_return context->notFoundPage();
}

} // namespace

void addKioskPages(WebRouter &router, WebContext &context)
{
    router.add("GET", QStringLiteral("/frontend/kiosk/store/:id/logo"),
               [&context](WebRequest, RouteParams params) { return showLogo(&context, std::move(params)); });
    const QString route = QStringLiteral("/frontend/kiosk/store/:id");
    router.add("GET", route, [&context](WebRequest request, RouteParams params) {
        return showKiosk(&context, std::move(request), std::move(params), false);
    });
    router.add("POST", route, [&context](WebRequest request, RouteParams params) {
        return showKiosk(&context, std::move(request), std::move(params), true);
    });
}

} // namespace corvalind::web
