/*
 * Serves the login and job pages of an outside repairer as coroutine handlers. The login form only
 * checks its fields and redirects to the job's address; opening that address loads the job into a
 * RepairerHolder kept in the visit. Posted forms change that holder through runAction and are
 * answered with a redirect, so the next GET shows the result and a browser reload repeats no
 * action. RepairerVisit carries notices, refused input and the rendered page from one request to
 * the next. Whatever changes the page's content must clear the rendered copy.
 */
#include "web/outside_repairer/repairer_pages.h"
#include "core/utils/number_format.h"

#include "web/outside_repairer/repairer_holder.h"
#include "web/web_context.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace corvalind::web {

namespace {

// The limits are compared with QString::size(), so they count UTF-16 units: a character outside
// the basic plane, such as most emoji, counts as two.
constexpr qsizetype kMaxNameLength = 128;
constexpr qsizetype kMaxMessageLength = 5000;
constexpr qsizetype kMaxFieldLength = 254;
// A visit has one slot for this page under this key, so opening another job in the same visit
// replaces the holder of the earlier one.
const QString kHolderKey = QStringLiteral("outside-repairer");

struct Notice
{
    QString title;
    QString text;
    // Also set when saving worked but the repairer's status was not taken, so it does not always
    // mean that the action failed.
    bool error = false;
};

// What the job page keeps for a visit besides its state holder: the notice of the last action and what a
// refused form held, so nothing typed is lost.
struct RepairerVisit
{
    std::shared_ptr<RepairerHolder> holder;
    std::optional<Notice> notice;
    Json entryDraft = Json::object();
    Json entryErrors = Json::object();
    Json kvaDraft = Json{{"netto", true}};
    Json kvaErrors = Json::object();
    // Id for the next estimate. It is made when the job is opened and renewed only after an
    // estimate was sent, so a repeated try after a failure carries the same id as the first.
    QString kvaId;
    // The page as last rendered, while nothing it shows has changed since; a notice or a complaint is shown once
    // and never kept here.
    QByteArray rendered;
};

QString newEstimateId()
{
    // Three words of 32 bits give 12 random bytes, written as 24 hex digits. Their byte order does
    // not matter, since the value is random anyway.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

QString loginAddress(const QString &store) { return QStringLiteral("/frontend/worker/store/") + encodedSegment(store); }

// The address of the job page as well as the target of its forms. Store, job number and PIN are
// encoded one by one because the route matches them as separate segments.
QString jobAddress(const RepairerState &state)
{
    return loginAddress(state.store) + u'/' + encodedSegment(state.jobNumber) + u'/' + encodedSegment(state.pin);
}

bool isDigits(const QString &text)
{
    // Compares with the ASCII digits, as QChar::isDigit would also accept digits of other scripts.
    // Empty text is refused, since all_of alone would be true for it.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

Json noticeJson(const std::optional<Notice> &notice)
{
    // The renderer turns null into false, which makes a mustache section on the notice disappear.
    if (!notice)
        return nullptr;
    return Json{{"title", notice->title.toStdString()}, {"text", notice->text.toStdString()}, {"error", notice->error}};
}

QString money(double value)
{
    // The German locale writes 1234.5 as 1.234,50; with the group separator removed the result is
    // 1234,50 €.
    static const QLocale german(QLocale::German, QLocale::Germany);
    QString text = german.toString(value, 'f', 2);
    text.remove(german.groupSeparator());
    return text + QStringLiteral(" €");
}

Json estimatesJson(const QList<ExternalKVA> &estimates)
{
    Json list = Json::array();
    for (const ExternalKVA &estimate : estimates) {
        // accepted has three states: no value while undecided, then true or false. The test for a
        // value must come first, as the others dereference it.
        const char *state = !estimate.accepted ? "open" : *estimate.accepted ? "accepted" : "declined";
        const char *label = !estimate.accepted ? "ausstehend" : *estimate.accepted ? "akzeptiert" : "abgelehnt";
        const char *symbol = !estimate.accepted ? "\u23F1" : *estimate.accepted ? "\u2713" : "\u2715";
        list.push_back(Json{{"price", money(estimate.price).toStdString()},
                            {"description", estimate.description.toStdString()},
                            {"state", state},
                            {"label", label},
                            {"symbol", symbol}});
    }
    return list;
}

Json historyJson(const QList<JobHistorie> &history)
{
    Json list = Json::array();
    // The position is the index in the holder's list. The edit and remove forms send it back and
    // positionOf reads it, so entries must not be filtered or sorted here without carrying the
    // original index along.
    for (qsizetype position = 0; position < history.size(); ++position) {
        const JobHistorie &entry = history[position];
        list.push_back(Json{{"worker", entry.worker.toStdString()},
                            {"message", entry.message.toStdString()},
                            {"external", entry.external},
                            {"editable", RepairerHolder::isEditable(entry)},
                            {"position", std::to_string(position)}});
    }
    return list;
}

Json jobJson(const RepairerState &state)
{
    // Needs a loaded job: state.job is dereferenced without a test.
    const OutsideJob &job = *state.job;
    // An empty code is passed as false instead of an empty string, so that a template section on
    // it stays closed.
    return Json{{"group", job.group.toStdString()},
                {"manufacturer", job.manufacturer.toStdString()},
                {"modell", job.modell.toStdString()},
                {"imei", job.imei.toStdString()},
                {"faults", job.faults.join(QStringLiteral(", ")).toStdString()},
                {"code", job.code.isEmpty() ? Json(false) : Json(job.code.toStdString())},
                {"freeText", job.freeText.toStdString()}};
}

Json jobPageValues(const RepairerVisit &visit, const WebContext &context)
{
    const RepairerState &state = visit.holder->state();
    Json statuses = Json::array();
    for (const OutsideStatus &status : state.statusList)
        statuses.push_back(Json{{"id", status.id.toStdString()},
                                {"name", status.name.toStdString()},
                                {"selected", state.selectedStatus && state.selectedStatus->id == status.id}});
    // One estimate without a decision is enough to withhold the form for another. With no
    // estimates any_of is false and the form is offered.
    const bool undecided = std::any_of(state.externalKva.begin(), state.externalKva.end(),
                                       [](const ExternalKVA &e) { return !e.accepted.has_value(); });
    // Drafts and complaints travel together: a refused form is shown open again, filled with what
    // was typed. The open flags follow from the complaints alone, so a draft without complaints
    // does not open its form.
    return Json{
        {"title", (QStringLiteral("Auftrag ") + state.jobNumber).toStdString()},
        {"notice", noticeJson(visit.notice)},
        {"formAction", jobAddress(state).toStdString()},
        {"selectedStatus", state.selectedStatus.has_value()},
        {"statuses", statuses},
        {"estimates", estimatesJson(state.externalKva)},
        {"mayEstimate", !undecided},
        {"kvaId", visit.kvaId.toStdString()},
        {"kvaDraft", visit.kvaDraft},
        {"kvaErrors", visit.kvaErrors},
        {"kvaOpen", !visit.kvaErrors.empty()},
        {"history", historyJson(state.jobHistory)},
        {"entryDraft", visit.entryDraft},
        {"entryErrors", visit.entryErrors},
        {"entryOpen", !visit.entryErrors.empty()},
        {"deviceLabel", state.customNames.value(QStringLiteral("Gerät"), QStringLiteral("Gerät")).toStdString()},
        {"job", jobJson(state)},
        {"infoAddress", context.infoAddress.toStdString()}};
}

WebReply pageReply(QByteArray html, int status = 200)
{
    // The page holds job data and, in its form's address, the PIN, so browsers and proxies are
    // told not to store it.
    return WebReply::page(std::move(html), status).withHeader("Cache-Control", "no-store");
}

WebReply loginPage(const WebContext &context, const QString &store, const QString &errorMessage,
                   const QString &jobNumber = {})
{
    // An empty message means no notice, so the plain login page and a refused login share this
    // function. The job number is filled in again; the PIN is not handed back.
    const std::optional<Notice> notice = errorMessage.isEmpty()
        ? std::nullopt
        : std::optional(Notice{QStringLiteral("Fehler"), errorMessage, true});
    return pageReply(context.pages.render(QStringLiteral("repairer_login"),
                                          Json{{"title", "Willkommen"},
                                               {"notice", noticeJson(notice)},
                                               {"formAction", loginAddress(store).toStdString()},
                                               {"jobNumber", jobNumber.toStdString()}}));
}

// The field's text, or its German complaint when it is required and empty or longer than allowed.
std::optional<std::string> problemOf(const QString &label, const QString &text, bool required, qsizetype maxLength)
{
    // Blanks alone count as empty, but the length is measured with the blanks around the text: a
    // name of 128 letters with one space behind it has 129 units and is refused.
    if (required && text.trimmed().isEmpty())
        return (label + QStringLiteral(" kann nicht leer sein")).toStdString();
    if (text.size() > maxLength)
        return (label + QStringLiteral(" ist zu lang")).toStdString();
    return std::nullopt;
}

void check(Json &errors, const char *key, const std::optional<std::string> &problem)
{
    // Each complaint is stored as a list with one text. runAction relies on this shape when it
    // takes the front element for its notice.
    if (problem)
        errors[key] = Json::array({*problem});
}

// A name and a message, both required; false with the complaints in the visit's entry form when not.
bool checkEntry(RepairerVisit &visit, const QMap<QString, QString> &form)
{
    // The draft is filled before checking, so a refused text is still there when the page is shown
    // again. The complaints start from an empty object, or those of an earlier try would make a
    // corrected form fail.
    visit.entryDraft = Json{{"worker", form.value(QStringLiteral("worker")).toStdString()},
                            {"message", form.value(QStringLiteral("message")).toStdString()}};
    visit.entryErrors = Json::object();
    check(visit.entryErrors, "worker",
          problemOf(QStringLiteral("Ihr Name"), form.value(QStringLiteral("worker")), true, kMaxNameLength));
    check(visit.entryErrors, "message",
          problemOf(QStringLiteral("Nachricht"), form.value(QStringLiteral("message")), true, kMaxMessageLength));
    return visit.entryErrors.empty();
}

std::optional<ExternalKVA> checkedEstimate(RepairerVisit &visit, const QMap<QString, QString> &form)
{
    const QString price = form.value(QStringLiteral("price")).trimmed();
    const QString email = form.value(QStringLiteral("email")).trimmed();
    const QString phone = form.value(QStringLiteral("phone")).trimmed();
    // The draft is kept even when the fields pass, because sending can still fail; runAction
    // resets it after success. A missing netto field counts as net, as only the value 0 switches
    // it off.
    visit.kvaDraft = Json{{"price", price.toStdString()},
                          {"description", form.value(QStringLiteral("description")).toStdString()},
                          {"email", email.toStdString()},
                          {"phone", phone.toStdString()},
                          {"netto", form.value(QStringLiteral("netto")) != u"0"}};
    visit.kvaErrors = Json::object();
    const std::optional<double> value = readOptionalDecimal(price);
    // An empty price gets its own complaint before the number is judged. Zero is accepted; a
    // negative price is refused like unreadable text.
    if (price.isEmpty())
        visit.kvaErrors["price"] = Json::array({"Preis (in €) kann nicht leer sein"});
    else if (!value || *value < 0)
        visit.kvaErrors["price"] = Json::array({"Bitte eine gültige Dezimalzahl eingeben"});
    check(
        visit.kvaErrors, "description",
        problemOf(QStringLiteral("Beschreibung"), form.value(QStringLiteral("description")), true, kMaxMessageLength));
    // The pattern is static so that it is compiled once. It wants a dot and a letters-only ending
    // after the @, so an address with a bare host name is refused.
    static const QRegularExpression mailPattern(QStringLiteral("^[a-zA-Z0-9+_.-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]+$"));
    check(visit.kvaErrors, "email", problemOf(QStringLiteral("E-Mail-Adresse"), email, true, kMaxFieldLength));
    // The pattern is tried only while the field has no complaint, otherwise it would overwrite the
    // more exact one about the length.
    if (!email.isEmpty() && !visit.kvaErrors.contains("email") && !mailPattern.match(email).hasMatch())
        visit.kvaErrors["email"] = Json::array({"Bitte eine gültige E-Mail-Adresse eingeben"});
    // The phone number is optional: the pattern also matches empty text, which is then passed on
    // as no value instead of an empty string.
    static const QRegularExpression phonePattern(QStringLiteral("^[0-9+#\\- ]*$"));
    if (!phonePattern.match(phone).hasMatch() || phone.size() > kMaxFieldLength)
        visit.kvaErrors["phone"] = Json::array({"Bitte eine gültige Telefonnummer eingeben"});
    if (!visit.kvaErrors.empty())
        return std::nullopt;
    ExternalKVA estimate;
    estimate.price = value.value_or(0.0); // read above: no error means a price
    estimate.description = form.value(QStringLiteral("description")).trimmed();
    estimate.email = email;
    estimate.phonenNumber = phone.isEmpty() ? std::nullopt : std::optional(phone);
    estimate.netto = form.value(QStringLiteral("netto")) != u"0";
    estimate.id = visit.kvaId;
    return estimate;
}

Notice savedNotice()
{
    return {QStringLiteral("Gespeichert"), QStringLiteral("Die Änderungen wurden erfolgreich gespeichert")};
}

// Saved, but the shop set the status meanwhile: the repairer learns that the choice was not taken.
Notice savedNotice(const RepairerState &state)
{
    if (!state.statusKept)
        return savedNotice();
    return {
        QStringLiteral("Gespeichert"),
        QStringLiteral("Ihre Einträge wurden gespeichert. Den Status hat die Werkstatt inzwischen auf „%1“ gesetzt; "
                       "Ihre Auswahl wurde nicht übernommen.")
            .arg(*state.statusKept),
        true};
}

Notice failureNotice(const RepairerState &state)
{
    // The holder's own message is preferred; the general text covers a failure for which it left
    // none.
    return {QStringLiteral("Fehler"), state.message.value_or(QStringLiteral("Ein unbekannter Fehler ist aufgetreten")),
            true};
}

int positionOf(const QMap<QString, QString> &form)
{
    // A missing or unreadable position becomes -1, which is no index of any list, rather than the
    // 0 that toInt gives and that would name the first entry.
    bool number = false;
    const int position = form.value(QStringLiteral("position")).toInt(&number);
    return number ? position : -1;
}

// Runs one posted action of the job page; what it has to say goes into the visit's notice.
QCoro::Task<void> runAction(std::shared_ptr<RepairerVisit> visit, QMap<QString, QString> form)
{
    // The shared pointer is taken by value so that the visit's page and this holder outlive the
    // waits below, even if another request removes or replaces the page in the visit meanwhile.
    RepairerHolder &holder = *visit->holder;
    const QString action = form.value(QStringLiteral("action"));
    const Notice notEditable{QStringLiteral("Fehler"), QStringLiteral("Dieser Eintrag kann nicht geändert werden."),
                             true};
    // Of these actions only save and kva wait for an answer; the others finish without suspending.
    // An unknown action changes nothing and leaves no notice.
    if (action == u"status") {
        holder.changeStatus(form.value(QStringLiteral("statusId")));
    } else if (action == u"addEntry") {
        if (checkEntry(*visit, form)) {
            holder.addEntry(form.value(QStringLiteral("worker")).trimmed(),
                            form.value(QStringLiteral("message")).trimmed());
            visit->entryDraft = Json::object();
        }
    } else if (action == u"editEntry") {
        // An edit is checked in a throwaway visit, so that its texts and complaints do not land in
        // the form for a new entry. checkEntry does not touch the holder, which is null here.
        RepairerVisit scratch;
        // If the check fails, editEntry is not called and the notice comes from the complaints
        // below. If it passes but the holder refuses, the entry is reported as not editable.
        if (checkEntry(scratch, form) &&
            !holder.editEntry(positionOf(form), form.value(QStringLiteral("worker")).trimmed(),
                              form.value(QStringLiteral("message")).trimmed()))
            visit->notice = notEditable;
        // Only the first complaint is shown, as a notice holds one text.
        if (!scratch.entryErrors.empty())
            visit->notice = Notice{QStringLiteral("Fehler"),
                                   QString::fromStdString(scratch.entryErrors.begin()->front().get<std::string>()),
                                   true};
    } else if (action == u"removeEntry") {
        if (!holder.removeEntry(positionOf(form)))
            visit->notice = notEditable;
    } else if (action == u"save") {
        // The notice is built after the wait, from the state that saving left behind, so it can
        // name a status set by the shop in the meantime.
        const bool saved = co_await holder.save();
        visit->notice = saved ? savedNotice(holder.state()) : failureNotice(holder.state());
    } else if (action == u"kva") {
        if (const std::optional<ExternalKVA> estimate = checkedEstimate(*visit, form)) {
            const bool sent = co_await holder.createKva(*estimate);
            visit->notice = sent ? savedNotice() : failureNotice(holder.state());
            // Only a sent estimate empties the form and gets a new id for the next one. After a
            // failure both stay, so the repairer can send the same estimate again.
            if (sent) {
                visit->kvaDraft = Json{{"netto", true}};
                visit->kvaId = newEstimateId();
            }
        }
    }
}

std::shared_ptr<RepairerVisit> repairerVisit(Visit &visit)
{
    const auto it = visit.holders.find(kHolderKey);
    // The holders are stored without their type, so this cast holds only as long as nothing but a
    // RepairerVisit is put under kHolderKey.
    return it == visit.holders.end() ? nullptr : std::static_pointer_cast<RepairerVisit>(it->second);
}

QByteArray renderedJobPage(RepairerVisit &page, const WebContext &context)
{
    // Returns the stored copy while there is one. Code that sets a notice or changes the holder
    // must therefore clear rendered, or the change would stay unseen.
    if (!page.rendered.isEmpty())
        return page.rendered;
    // Rendering comes before the reset below, since it reads the notice and the complaints. They
    // are then dropped, and a page that showed them is not stored, so the next request renders
    // without them.
    const QByteArray html = context.pages.render(QStringLiteral("repairer_job"), jobPageValues(page, context));
    const bool oneShot = page.notice || !page.entryErrors.empty() || !page.kvaErrors.empty();
    page.notice.reset();
    page.entryErrors = Json::object();
    page.kvaErrors = Json::object();
    if (!oneShot)
        page.rendered = html;
    return html;
}

// The login page's complaint after a failed opening, kept in the visit until the login page shows it: the page
// shows no text an address carries, or a link could put any words into the shop's error bar.
QString loginNoticeKey(const QString &store) { return QStringLiteral("outside-repairer-login:") + store; }

WebReply toLoginWithNotice(const WebContext &context, Visit &visit, const QString &store, const QString &text)
{
    // The key contains the store, so the message does not turn up on another store's login page.
    // The visit may have been created by this very request, so the redirect carries its cookie;
    // otherwise the login page could not find the message.
    visit.holders[loginNoticeKey(store)] = std::make_shared<QString>(text);
    return context.withVisitCookie(WebReply::redirect(loginAddress(store)), visit);
}

QString takeLoginNotice(Visit *visit, const QString &store)
{
    if (!visit)
        return {};
    const auto found = visit->holders.find(loginNoticeKey(store));
    if (found == visit->holders.end())
        return {};
    // The text is copied before the entry is erased, as erasing may free it. Taking it out makes
    // the message appear once: a reload of the login page shows none.
    const QString text = *std::static_pointer_cast<QString>(found->second);
    visit->holders.erase(found);
    return text;
}

// Request and parameters are taken by value because the coroutine still uses them after it has
// been suspended. The context is a pointer and must outlive the handler.
QCoro::Task<WebReply> showJob(WebContext *context, WebRequest request, RouteParams params)
{
    bool isNew = false;
    const std::shared_ptr<Visit> visit = context->visitOf(request, &isNew);
    if (!visit)
        co_return context->busyPage();
    const QString store = params.value(QStringLiteral("store"));
    const QString jobNumber = params.value(QStringLiteral("jobNumber"));
    const QString pin = params.value(QStringLiteral("pin"));
    std::shared_ptr<RepairerVisit> page = repairerVisit(*visit);
    // A page for another store, job number or PIN does not count: it is replaced by a fresh one,
    // and so by a new estimate id and empty drafts.
    const bool known = page && page->holder->isFor(store, jobNumber, pin);
    if (!known) {
        page = std::make_shared<RepairerVisit>();
        page->holder = std::make_shared<RepairerHolder>(std::make_shared<OutsideRepairerJobs>(context->backend), store,
                                                        context->visitorOf(request));
        page->kvaId = newEstimateId();
        visit->holders[kHolderKey] = page;
    }
    // Showing the page again loads it anew, as a reload of the address does, unless that would drop what the
    // repairer changed and has not saved yet, or the last load is only moments old.
    if (!known || page->holder->wantsReload(context->reloadSettle)) {
        // Cleared before loading, so that the page is rendered from the new state and not answered
        // from the copy of the old one.
        page->rendered.clear();
        QCoro::Task<bool> loading = page->holder->load(jobNumber, pin);
        if (!co_await std::move(loading)) {
            // A failed opening leaves nothing in the visit and no longer holds it. The local
            // pointer keeps the holder alive, so its state can still tell a closed job, which gets
            // the not-found page, from other failures, which lead to the login with the message.
            visit->holders.erase(kHolderKey);
            visit->setKeeps(kHolderKey, false);
            if (page->holder->state().closed)
                co_return context->withVisitCookie(context->notFoundPage(), *visit);
            co_return toLoginWithNotice(*context, *visit, store, page->holder->state().message.value_or(QString()));
        }
    }
    // The open job is the repairer's work on it: its visit stays until it idles out.
    visit->setKeeps(kHolderKey, true);
    WebReply reply = pageReply(renderedJobPage(*page, *context));
    // Only a visit created by this request needs its cookie set here.
    co_return isNew ? context->withVisitCookie(std::move(reply), *visit) : reply;
}

QCoro::Task<WebReply> postJob(WebContext *context, WebRequest request, RouteParams params)
{
    // Built from the route's parameters rather than with jobAddress, as there may be no holder to
    // ask.
    const QString address = loginAddress(params.value(QStringLiteral("store"))) + u'/' +
        encodedSegment(params.value(QStringLiteral("jobNumber"))) + u'/' +
        encodedSegment(params.value(QStringLiteral("pin")));
    // Looks up a visit without making one: a post without its visit is only redirected, and the
    // GET that follows opens the job.
    const std::shared_ptr<Visit> visit = context->existingVisit(request);
    const std::shared_ptr<RepairerVisit> page = visit ? repairerVisit(*visit) : nullptr;
    // Without its visit (no cookie, or one that expired) a form has nothing to act on: the page is loaded anew.
    if (!page ||
        !page->holder->isFor(params.value(QStringLiteral("store")), params.value(QStringLiteral("jobNumber")),
                             params.value(QStringLiteral("pin"))))
        co_return WebReply::redirect(address);
    // While an earlier action is still running the new form is not read at all, so its input is
    // dropped and the repairer is told to wait. The stored page must go, or the notice would not
    // be shown.
    if (page->holder->busy()) {
        page->rendered.clear();
        page->notice = Notice{QStringLiteral("Bitte warten"),
                              QStringLiteral("Die letzte Aktion ist noch nicht abgeschlossen."), true};
        co_return WebReply::redirect(address);
    }
    co_await runAction(page, request.form());
    // A page shown while the action ran shows what was before it.
    page->rendered.clear();
    // Tested before the missing job, so that a closed job leads back to its own address and not to
    // the login.
    if (page->holder->state().closed)
        co_return WebReply::redirect(address);
    // If the action left the holder without a job there is no page to show, so the visit is
    // released and the login page explains with the holder's message.
    if (!page->holder->state().job) {
        visit->setKeeps(kHolderKey, false);
        co_return toLoginWithNotice(*context, *visit, params.value(QStringLiteral("store")),
                                    page->holder->state().message.value_or(QString()));
    }
    co_return WebReply::redirect(address);
}

// Checks only the form of the input and asks no backend: whether job number and PIN fit is found
// out when the redirect opens the job page. Each refusal shows the login again with the job number
// kept.
QCoro::Task<WebReply> postLogin(WebContext *context, WebRequest request, RouteParams params)
{
    const QString store = params.value(QStringLiteral("store"));
    const QMap<QString, QString> form = request.form();
    const QString jobNumber = form.value(QStringLiteral("jobNumber")).trimmed();
    const QString pin = form.value(QStringLiteral("pin")).trimmed();
    if (jobNumber.isEmpty())
        co_return loginPage(*context, store, QStringLiteral("Auftragsnummer kann nicht leer sein"), jobNumber);
    // The job number becomes one segment of the address, and a slash in it would clash with the
    // separators of the route.
    if (jobNumber.contains(u'/'))
        co_return loginPage(*context, store, QStringLiteral("Die Auftragsnummer darf keinen Schrägstrich enthalten."),
                            jobNumber);
    if (!isDigits(pin))
        co_return loginPage(*context, store, QStringLiteral("Der Pin besteht nur aus Ziffern."), jobNumber);
    co_return WebReply::redirect(loginAddress(store) + u'/' + encodedSegment(jobNumber) + u'/' + encodedSegment(pin));
}

QCoro::Task<WebReply> showLogin(WebContext *context, WebRequest request, RouteParams params)
{
    const QString store = params.value(QStringLiteral("store"));
    // The temporary shared pointer lives until the end of this statement, and takeLoginNotice
    // returns its text by value, so the raw pointer is not used beyond the visit's life.
    co_return loginPage(*context, store, takeLoginNotice(context->existingVisit(request).get(), store));
}

} // namespace

void addRepairerPages(WebRouter &router, WebContext &context)
{
    // The routes keep this pointer, so the context must live as long as the router serves
    // requests.
    WebContext *shared = &context;
    const QString login = QStringLiteral("/frontend/worker/store/:store");
    const QString job = login + QStringLiteral("/:jobNumber/:pin");
    // The lambda is no coroutine itself: it passes the pointer and the moved arguments on, so the
    // running task does not depend on the lambda's captures.
    router.add("GET", login, [shared](WebRequest request, RouteParams params) {
        return showLogin(shared, std::move(request), std::move(params));
    });
    router.add("POST", login, [shared](WebRequest request, RouteParams params) {
        return postLogin(shared, std::move(request), std::move(params));
    });
    router.add("GET", job, [shared](WebRequest request, RouteParams params) {
        return showJob(shared, std::move(request), std::move(params));
    });
    router.add("POST", job, [shared](WebRequest request, RouteParams params) {
        return postJob(shared, std::move(request), std::move(params));
    });
}

} // namespace corvalind::web
