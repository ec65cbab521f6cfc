#include "web/kiosk/kiosk_pages.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/storage.h"
#include "core/utils/colors.h"
#include "core/utils/number_format.h"
#include "corvalind/backend_ids.h"
#include "features/kiosk/blocs/kiosk_bloc.h"
#include "features/kiosk/blocs/kiosk_declaration.h"
#include "features/kiosk/blocs/kiosk_steps.h"
#include "features/kiosk/blocs/kiosk_summary.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "repositories/common/failures.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/store_ids.h"
#include "web/web_context.h"

#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace corvalind::web {

namespace {

// The page's script takes this notice away once the customer signs.
constexpr char16_t kSignatureMissing[] = u"Unterschrift: Bitte unterschreiben Sie im Feld.";

using namespace kiosk;
using namespace std::chrono_literals;

const QString kHolderPrefix = QStringLiteral("kiosk:");
constexpr auto kSettleStep = 20ms;
constexpr int kSettleSteps = 750; // 15 s
constexpr qsizetype kMaxSignatureBytes = 180 * 1024;
constexpr qsizetype kMaxFieldLength = 1000;
constexpr int kStoreAttempts = 3;
constexpr auto kStoreRetryDelay = 250ms;

// Where a customer who sent the device follows its repair, and where the customer app is offered.
const QString kTrackingAddress = QStringLiteral("https://app.corvalind.de/");
const QString kAppAddress = QStringLiteral("https://corvalind.de/app");

// What the page keeps for a visit besides its state holder: the notice of the last action, shown once, and
// whether the customer has left the start page by one of its three ways in.
struct KioskVisit
{
    std::shared_ptr<KioskBloc> bloc;
    QString notice;
    bool started = false;
};

QString kioskAddress(const QString &storeId)
{
    return QStringLiteral("/frontend/kiosk/store/") + encodedSegment(storeId);
}

// The application's default primary colour, for a shop that set none.
const QColor kDefaultShopColour(0x40, 0x42, 0xe2);

// The shop's colour as a CSS colour value "#rrggbb": built from the parsed colour and checked for that form, so
// no stored text ever reaches the style sheet. A stored text that is not a colour gives the default.
QString cssColour(const QString &stored)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    QColor colour = kDefaultShopColour;
    try {
        colour = parseColor(stored);
    } catch (const std::invalid_argument &) { }
    const QString css = colour.name(QColor::HexRgb).toLower();
    return hex.match(css).hasMatch() ? css : kDefaultShopColour.name(QColor::HexRgb);
}

// Text on the shop's colour: white on a dark colour, black on a light one.
QString cssTextOn(const QString &css)
{
    const QColor colour(css);
    const double luminance = 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
    return luminance > 0.6 ? QStringLiteral("#000000") : QStringLiteral("#ffffff");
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

// Chosen by id: two models of one name are still two choices.
Json modelChoices(const QList<Device> &devices)
{
    Json list = Json::array();
    for (const Device &device : devices)
        list.push_back(Json{{"value", device.id.toStdString()}, {"label", device.modell.toStdString()}});
    return list;
}

Json faultsJson(const KioskState &state, bool showPrices)
{
    Json list = Json::array();
    for (const Error &fault : state.validErrors) {
        std::string price;
        if (showPrices && state.device && state.device->errorPrices)
            for (const ErrorPrice &entry : *state.device->errorPrices)
                if (entry.error == fault.id && entry.repairPrice && *entry.repairPrice > 0) {
                    price = (state.isBusiness()
                                 ? formatEuro(entry.repairPriceB2B.value_or(0.0)) + QStringLiteral(" zzgl. MwSt")
                                 : formatEuro(*entry.repairPrice))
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

// The summary's cards; a card that leads back to its step posts the card's name.
Json summaryCardsJson(const KioskState &state)
{
    Json cards = Json::array();
    for (const KioskSummaryCard &card : kioskSummaryCards(state)) {
        Json lines = Json::array();
        for (const QString &line : card.lines)
            lines.push_back(line.toStdString());
        cards.push_back(Json{{"name", card.name.toStdString()},
                             {"heading", card.heading.toStdString()},
                             {"lines", std::move(lines)},
                             {"editable", card.target.has_value()}});
    }
    return cards;
}

// Where the customer is: the step's head and one mark per step, the ones done and the current one filled.
Json headJson(const KioskState &state)
{
    const std::optional<KioskStepText> text = kioskStepText(state.status, true);
    if (!text)
        return Json{{"hasStep", false}};
    Json marks = Json::array();
    for (int step = 1; step <= kKioskSteps; ++step)
        marks.push_back(Json{{"done", step <= text->step}});
    return Json{{"hasStep", true},
                {"stepLabel", QStringLiteral("Schritt %1 von %2").arg(text->step).arg(kKioskSteps).toStdString()},
                {"stepHeading", text->heading().toStdString()},
                {"stepSubtitle", text->subtitle.toStdString()},
                {"progress", std::move(marks)}};
}

// The shop's record from its public view; a view it cannot read gives the defaults and its IMEI switch.
Store shopOf(const Json &store)
{
    try {
        return StoreEntity::fromJson(store);
    } catch (const std::exception &) {
        Store shop;
        shop.showIMEI = jsonBool(store, "showIMEI", true);
        return shop;
    }
}

// What a customer who sends the device does next: the job number into the parcel, the parcel to the shop's
// address, and where to follow the repair.
Json nextStepsJson(const KioskState &state, const Json &store)
{
    const QString number = state.job->number;
    const QString shipping = QStringLiteral("A") + number;
    const QString address = jsonString(store, "storeName") + u'\n' + shipping + u'\n' + jsonString(store, "street") +
        u'\n' + jsonString(store, "plz") + u' ' + jsonString(store, "city");
    const QString customer = state.customer ? state.customer->number : QString();
    return Json{
        {"stepOne",
         QStringLiteral("Schreiben Sie die Auftragsnummer „%1“ gut lesbar auf ein Blatt Papier und legen Sie "
                        "es dem Paket bei, damit wir Ihr Gerät Ihrem Auftrag zuordnen können.")
             .arg(shipping)
             .toStdString()},
        {"stepTwo",
         (QStringLiteral("Verpacken Sie das Gerät sicher, sodass es vor möglichen Transportschäden geschützt "
                         "ist.\nSchicken Sie das Gerät dann an die folgende Adresse:\n\n") +
          address)
             .toStdString()},
        {"stepThree",
         QStringLiteral("Verfolgen Sie den Status Ihrer Reparatur online:\nBesuchen Sie hierzu einfach die Website "
                        "\"%1\" oder laden Sie sich die App unter \"%2\" herunter und geben Sie die Auftragsnummer %3, "
                        "das Datum %4, Ihre Kundennummer %5 und die Werkstattnummer %6 ein.")
             .arg(kTrackingAddress, kAppAddress, number,
                  state.job->createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")), customer,
                  jsonString(store, "storeNumber"))
             .toStdString()}};
}

Json stepJson(const KioskState &state, const Json &store)
{
    QStringList manufacturers;
    for (const Manufacturer &manufacturer : state.validManufacturers)
        manufacturers << manufacturer.manufacturer;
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
              {"models", modelChoices(state.validDevices)},
              {"faults", faultsJson(state, jsonBool(store, "showPrices", true))},
              {"texts", textsJson(*state.texts)},
              {"password", state.password.toStdString()},
              {"hasPassword", !state.password.isEmpty()},
              {"serialLabel", kioskSerialLabel(shopOf(store)).toStdString()},
              {"business", state.isBusiness()},
              {"device",
               state.device ? (state.device->manufacturer + u' ' + state.device->modell).toStdString() : std::string()},
              {"chosenFaults", faults.join(QStringLiteral(", ")).toStdString()},
              {"message", state.message.value_or(QString()).toStdString()},
              {"summaryCards", summaryCardsJson(state)},
              {"head", headJson(state)}};
    if (state.job) {
        step["jobNumber"] = state.job->number.toStdString();
        step["nextSteps"] = nextStepsJson(state, store);
    }
    return step;
}

// The start page shows no step; the steps but the last two carry the summary panel and a way back.
void frameStep(Json &step, KioskStatus status, bool started)
{
    if (!started) {
        for (auto &[key, value] : step.items())
            if (key.starts_with("is") && value.is_boolean())
                value = false;
        step["head"] = Json{{"hasStep", false}};
    }
    step["isStart"] = !started;
    step["showPanel"] = started && status != KioskStatus::summary && status != KioskStatus::submitted;
    step["showBack"] = started && status != KioskStatus::submitted;
}

// What the customer signs, with the shop's notices that apply; a store whose notices cannot be read shows none.
Json declarationJson(const KioskState &state, const Json &store)
{
    QList<StoreNotice> notices;
    try {
        notices = StoreEntity::noticesOf(store).value_or(QList<StoreNotice>());
    } catch (const std::exception &) {
        qWarning("corvalind-web: a shop's notices could not be read");
    }
    const KioskDeclaration declaration = kioskDeclaration(state, notices);
    Json items = Json::array();
    for (const QString &item : declaration.items)
        items.push_back(item.toStdString());
    Json shown = Json::array();
    for (const QString &text : declaration.notices)
        shown.push_back(text.toStdString());
    return Json{{"heading", declaration.heading.toStdString()}, {"items", items}, {"notices", shown}};
}

Json pageValues(const KioskState &state, bool started, const Json &store, const QString &notice, const QString &storeId)
{
    Json values = stepJson(state, store);
    frameStep(values, state.status, started);
    values["title"] = jsonString(store, "storeName").toStdString();
    values["storeName"] = jsonString(store, "storeName").toStdString();
    const QString town = (jsonString(store, "plz") + u' ' + jsonString(store, "city")).trimmed();
    QStringList address = {jsonString(store, "street").trimmed(), town};
    address.removeAll(QString());
    values["address"] = address.join(QStringLiteral(", ")).toStdString();
    values["storeNumber"] = jsonString(store, "storeNumber").toStdString();
    values["hasLogo"] = !jsonString(store, "logo").isEmpty();
    values["formAction"] = kioskAddress(storeId).toStdString();
    values["styleSheet"] = (kioskAddress(storeId) + QStringLiteral("/colours.css")).toStdString();
    if (state.status == KioskStatus::summary)
        values["declaration"] = declarationJson(state, store);
    if (!notice.isEmpty())
        values["notice"] = Json{{"title", "Hinweis"},
                                {"text", notice.toStdString()},
                                {"error", true},
                                {"signature", notice == QStringView(kSignatureMissing)}};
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

// Back to the start page, where the next customer begins.
void restart(KioskVisit &visit)
{
    visit.bloc->add(ResetKiosk{});
    visit.started = false;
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
        if (const std::optional<Device> device = deviceWithId(state.validDevices, value))
            bloc.add(ChangeDevice{*device});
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
            return QString::fromUtf16(kKioskCodeMissing);
        bloc.add(NextStep{});
    } else if (action == u"code") {
        // A lock code is taken as typed: a blank in it is part of the code.
        const QString code = form.value(QStringLiteral("value")).left(kMaxFieldLength);
        bloc.texts().code = code;
        bloc.add(EnteredCode{code});
    } else if (action == u"contact") {
        setTexts(bloc.texts(), form);
        const KioskTexts &typed = bloc.texts();
        for (const QString &required : {typed.firstName, typed.lastName, typed.street, typed.plz, typed.city})
            if (required.isEmpty())
                return QStringLiteral("Bitte füllen Sie alle Pflichtfelder aus.");
        bloc.add(NextStep{});
    } else if (action == u"start") {
        bloc.add(ResetB2B{});
        visit.started = true;
    } else if (action == u"regular") {
        bloc.add(ResetB2B{});
        bloc.add(
            MatchRegularCustomer{bounded(form, QStringLiteral("numberName")), bounded(form, QStringLiteral("imeiSN"))});
        visit.started = true;
    } else if (action == u"business") {
        bloc.add(
            MatchB2BCustomer{bounded(form, QStringLiteral("email")), bounded(form, QStringLiteral("code")), false});
        visit.started = true;
    } else if (action == u"submit") {
        const QByteArray png = signatureOf(form.value(QStringLiteral("signature")));
        if (png.isEmpty())
            return QString::fromUtf16(kSignatureMissing);
        bloc.add(CreateKioskJob{std::nullopt, png});
    } else if (action == u"back") {
        if (state.status == KioskStatus::selectGroup)
            restart(visit);
        else
            bloc.add(LastStep{});
    } else if (action == u"jump") {
        if (const std::optional<KioskStatus> target = kioskSummaryTarget(value, state))
            bloc.add(JumpStep{*target});
    } else if (action == u"reset") {
        restart(visit);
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
        // The visit's first address stays its visitor: a visit that moves on to other addresses keeps its count.
        made->bloc = std::make_shared<KioskBloc>(KioskRepositories::of(scope, context.visitorOf(request)), true,
                                                 code.isEmpty() ? std::nullopt : std::optional(code.left(256)),
                                                 email.isEmpty() ? std::nullopt : std::optional(email.left(254)),
                                                 storeId);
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
    const bool carriesLogin = request.query.hasQueryItem(QStringLiteral("email")) ||
        request.query.hasQueryItem(QStringLiteral("code"));
    // A visitor without a visit who only looks gets the start page without a visit kept for it: the visit
    // begins with the first form, so looking costs the program nothing it has to hold.
    if (!posted && !carriesLogin && !context->existingVisit(request))
        co_return WebReply::page(
            context->pages.render(QStringLiteral("kiosk"), pageValues(KioskState{}, false, *store, {}, storeId)));
    bool isNew = false;
    const std::shared_ptr<Visit> visit = context->visitOf(request, &isNew);
    if (!visit)
        co_return context->busyPage();
    // A business customer's link begins that customer's intake, also in a browser that had begun another.
    if (carriesLogin)
        visit->holders.erase(kHolderPrefix + storeId);
    const std::shared_ptr<KioskVisit> kiosk = kioskVisitOf(*context, *visit, storeId, request);
    // The business link signs in: it leads past the start page.
    if (carriesLogin)
        kiosk->started = true;
    if (posted)
        kiosk->notice = act(*kiosk, *store, request.form());
    // An intake under way is the customer's typing: its visit stays until it idles out.
    visit->setKeeps(kHolderPrefix + storeId, kiosk->started);
    co_await settled(kiosk->bloc);
    // The business login's address never stays in the address bar, and a form is answered by the page's address.
    if (posted || carriesLogin)
        co_return context->withVisitCookie(WebReply::redirect(kioskAddress(storeId)), *visit);
    const KioskState &state = kiosk->bloc->state();
    QString notice = std::exchange(kiosk->notice, QString());
    if (notice.isEmpty() && state.error && state.message)
        notice = QStringLiteral("Es ist ein Fehler aufgetreten ") + *state.message;
    WebReply reply = WebReply::page(
        context->pages.render(QStringLiteral("kiosk"), pageValues(state, kiosk->started, *store, notice, storeId)));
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

// The shop's colour for the kiosk's pages, as a style sheet of the program's own: the pages' security policy
// allows no inline style.
QCoro::Task<WebReply> showColours(WebContext *context, RouteParams params)
{
    std::optional<Json> store;
    try {
        store = co_await publicStore(context->backend, params.value(QStringLiteral("id")));
    } catch (...) { }
    if (!store)
        co_return context->notFoundPage();
    const QString colour = cssColour(jsonString(*store, "appColor"));
    WebReply reply;
    reply.body = QStringLiteral(".kiosk { --kiosk-colour: %1; --kiosk-on-colour: %2; }\n")
                     .arg(colour, cssTextOn(colour))
                     .toUtf8();
    reply.contentType = "text/css; charset=utf-8";
    reply.withHeader("Cache-Control", "private, max-age=60");
    co_return reply;
}

} // namespace

void addKioskPages(WebRouter &router, WebContext &context)
{
    router.add("GET", QStringLiteral("/frontend/kiosk/store/:id/logo"),
               [&context](WebRequest, RouteParams params) { return showLogo(&context, std::move(params)); });
    router.add("GET", QStringLiteral("/frontend/kiosk/store/:id/colours.css"),
               [&context](WebRequest, RouteParams params) { return showColours(&context, std::move(params)); });
    const QString route = QStringLiteral("/frontend/kiosk/store/:id");
    router.add("GET", route, [&context](WebRequest request, RouteParams params) {
        return showKiosk(&context, std::move(request), std::move(params), false);
    });
    router.add("POST", route, [&context](WebRequest request, RouteParams params) {
        return showKiosk(&context, std::move(request), std::move(params), true);
    });
}

} // namespace corvalind::web
