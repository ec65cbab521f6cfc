/*
 * Supplies the status list and the status editor with their state and their writes to the
 * repository. For the list it hands the shared catalogue list a plain fetch and a searched one,
 * and works out from the loaded page which row closes a job. In the editor a changed control
 * arrives as a ChangeValue event, which is merged into the choices and emitted as a new state.
 * Saving starts from the whole form: fromForm turns it into a Status, which onAdd or onEdit wraps
 * into a write for the base class to run.
 */
#include "features/statuses/blocs/status_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
constexpr qint64 kDefaultRepeatDays = 3;
} // namespace

StatusBloc::StatusBloc(std::shared_ptr<AppwriteStatusRepository> statuses)
    : CatalogueListBloc(
          u"Status"_s, std::move(statuses), [](AppwriteStatusRepository &all) { return all.status(); },
          // Also an empty search goes through the query, with no index left out.
          [](AppwriteStatusRepository &all, PageStart start, QString query) {
              return all.queryStatus(std::move(query), {}, std::move(start));
          })
{ }

QString statusTypeCell(const Status &status, bool closesJobs)
{
    const QString type = statusTypeLabel(status.type);
    return closesJobs ? type + u" · schließt den Auftrag ab"_s : type;
}

std::optional<QString> closingStatusShown(const StatusState &state)
{
    // A search lists matches, so its last row need not be the end of the whole list. An empty
    // query string counts as no search.
    if (!state.data || state.data->isEmpty() || (state.query && !state.query->isEmpty()))
        return std::nullopt;
    // Rows before this page plus the rows on it: offset 20 with 5 rows gives 25, so a total of 25
    // means the end is shown, while 26 gives no answer. An absent offset counts as 0, and an
    // unknown total also gives none.
    const qsizetype shownUpTo = state.offset.value_or(0) + state.data->size();
    if (!state.totalDocumentCount || shownUpTo < *state.totalDocumentCount)
        return std::nullopt;
    // The list is ordered by index: its end is the highest.
    return state.data->last().id;
}

QString statusTypeDescription(StatusType type)
{
    // Indexed by the type's number, so the order is binding. Neighbouring literals without a comma
    // form one entry; a lost comma would join two types and shift those after it.
    static const char *const descriptions[] = {
        "Der Typ 0 signalisiert einen Status der keine besonderen Funktionen hat, und sollte standardmäßig gewählt "
        "werden.",
        "Beim speichern eines Auftrags mit einem Status von Typ 1, wird automatisch eine E-Mail versendet und eine "
        "Auswahl in der Online Verfolgung angezeigt.",
        "Der Status vom Typ 2 wird vom Kunde ausgewählt, wenn er den KVA bestätigt.",
        "Der Status vom Typ 3 wird vom Kunde ausgewählt, wenn er den KVA ablehnt, und sein Gerät zurück möchte.",
        "Der Status vom Typ 4 wird vom Kunde ausgewählt, wenn er den KVA ablehnt, und sein Gerät nicht zurück möchte.",
        "Ein Status vom Typ 5 wird verwendet, um die Reparatur zu kennzeichnen, und damit die Statistiken zu "
        "aktualisieren.",
        "Wird ein Auftrag im Online-Kiosk angelegt, wird der Status vom Typ 6 verwendet, um dies zu kennzeichnen.",
        "Beim speichern eines Auftrags mit einem Status von Typ 7 wird beim Benachrichtigen nach einer Trackingnummer "
        "gefragt, die in der E-Mail steht."};
    return QString::fromUtf8(descriptions[int(type)]);
}

AddStatusBloc::AddStatusBloc(std::shared_ptr<AppwriteStatusRepository> statuses, std::optional<Status> status)
    : CatalogueEntryBloc(AddStatusState{.statusElement = status, .choices = choicesOf(status)})
    , m_statuses(std::move(statuses))
{
    // The four event types of AddStatusEvent are bound to their handlers here; a new type needs
    // its line too.
    on(&AddStatusBloc::onChange);
    on(&AddStatusBloc::onAdd);
    on(&AddStatusBloc::onEdit);
    on(&AddStatusBloc::onDelete);
}

StatusChoices AddStatusBloc::choicesOf(const std::optional<Status> &status)
{
    if (!status)
        return {};
    // Filled by position in the order of StatusChoices. Four neighbouring fields there are bools,
    // so two swapped values would still compile.
    return {status->type,     status->notification, status->internal,
            status->external, status->clearStorage, status->color};
}

Status AddStatusBloc::fromForm(const StatusForm &form, const std::optional<Status> &stored, const QDateTime &now)
{
    // Starts from a blank Status, not from the stored one: a field not set below keeps its
    // default, and `stored` gives nothing but the id.
    Status status;
    status.name = form.name;
    // Text that is no number would become 0 here without notice, so the index must have been
    // checked before.
    status.index = form.index.toLongLong();
    status.type = form.choices.type;
    // "14" gives 14, while an empty text or "2.5" leaves `whole` false and gives 3.
    bool whole = false;
    const qint64 days = form.repeatTime.toLongLong(&whole);
    status.repeatTime = whole ? days : kDefaultRepeatDays;
    status.color = form.choices.color;
    status.external = form.choices.external;
    status.internal = form.choices.internal;
    status.emailText = form.emailText;
    status.notification = form.choices.automaticNotification;
    status.clearStorage = form.choices.clearStorage;
    status.id = stored ? stored->id : QString();
    status.updatedAt = now;
    status.createdAt = now;
    return status;
}

void AddStatusBloc::onChange(add_status::ChangeValue event)
{
    // Changes a copy of the current state, so the stored status and the values the event leaves
    // out carry over.
    AddStatusState next = state();
    StatusChoices &choices = next.choices;
    choices.automaticNotification = event.automaticNotification.value_or(choices.automaticNotification);
    choices.type = event.type.value_or(choices.type);
    // Absent means unchanged here, so an event can replace a colour but not remove one.
    if (event.color)
        choices.color = event.color;
    choices.internal = event.internal.value_or(choices.internal);
    choices.external = event.external.value_or(choices.external);
    choices.clearStorage = event.clearStorage.value_or(choices.clearStorage);
    emitState(std::move(next));
}

QCoro::Task<> AddStatusBloc::onAdd(add_status::AddStatus event)
{
    // The lambda holds its own share of the repository and its own status, so it depends on
    // neither this bloc nor the event still existing when it runs.
    Write write = [statuses = m_statuses, status = std::move(event.status)] { return statuses->createStatus(status); };
    co_await save(std::move(write), u"Fehler beim Erstellen eines Status "_s);
}

QCoro::Task<> AddStatusBloc::onEdit(add_status::EditStatus event)
{
    Write write = [statuses = m_statuses, status = std::move(event.status)] { return statuses->updateStatus(status); };
    co_await save(std::move(write), u"Fehler beim Bearbeiten eines Status "_s);
}

QCoro::Task<> AddStatusBloc::onDelete(add_status::DeleteStatus event)
{
    Erase remove = [statuses = m_statuses, status = std::move(event.status)] { return statuses->deleteStatus(status); };
    co_await erase(std::move(remove), u"Fehler beim Löschen eines Status "_s);
}

} // namespace corvalind
