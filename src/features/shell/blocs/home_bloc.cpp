/*
 * Holds the state of the home screen: the page shown, the record ids to open there, the overlay
 * and the message for a scanned code. Handlers build the next state mostly through
 * HomeState::copyWith() and emit it. A code is either matched to a page by its prefix or looked up
 * as a return card; both ways end in a HomeChangeMenu event, so onChangeMenu() alone switches
 * pages. The version check likewise shows its overlay by adding an event.
 */
#include "features/shell/blocs/home_bloc.h"

#include "core/cache.h"
#include "core/logger.h"
#include "corvalind/version.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

using Clearable = std::optional<std::optional<QString>>;

// The two optional layers tell three cases apart: an empty outer one keeps the field, an empty
// inner one clears it, and a text replaces it.
void takeId(std::optional<QString> &field, const Clearable &change)
{
    if (!change)
        return;
    // An empty id never replaces or clears a stored one.
    if (*change && (*change)->isEmpty())
        return;
    field = *change;
}

struct Prefix
{
    QStringView text;
    HomeStatus page;
};

// Tested in this order, case-sensitively; the documents print them in their QR codes.
constexpr std::array kPrefixes = {
    Prefix{u"jb-", HomeStatus::jobs},
    Prefix{u"pt-", HomeStatus::inventory},
    Prefix{u"iv-", HomeStatus::invoices},
    Prefix{u"wt-", HomeStatus::maintenance},
};

// The id goes into the one field that belongs to the page; jobs is handled by the default branch.
// An empty id is passed on as well, and takeId() later ignores it.
home::HomeChangeMenu changeMenuFor(HomeStatus page, const QString &id)
{
    home::HomeChangeMenu change{.status = page};
    switch (page) {
    case HomeStatus::inventory:
        change.individualPartId = id;
        break;
    case HomeStatus::invoices:
        change.invoiceId = id;
        break;
    case HomeStatus::maintenance:
        change.maintenanceId = id;
        break;
    default:
        change.jobId = id;
        break;
    }
    return change;
}

// What the documents print after a prefix: a record's document id.
bool isDocumentId(QStringView id)
{
    // Allows 1 to 36 characters, the first a letter or digit: "A-17" passes, "-17" does not. The
    // pattern is static, so it is built only once.
    static const QRegularExpression pattern(u"^[A-Za-z0-9][A-Za-z0-9._-]{0,35}$"_s);
    return pattern.match(id).hasMatch();
}

// A return-card code is one word of printable characters; whatever else was typed cannot be one.
constexpr qsizetype kMaxReturnCardLength = 64;
// An empty code would pass this test; onOpenJob() has already returned for one.
bool isReturnCardCode(QStringView code)
{
    if (code.size() > kMaxReturnCardLength)
        return false;
    return std::ranges::none_of(code, [](QChar c) { return c.isSpace() || !c.isPrint(); });
}

} // namespace

// Status, ids and overlay keep their old value when the changes leave them out. Loading and
// message are copied every time, so a message does not outlive the next copyWith() that gives
// none.
HomeState HomeState::copyWith(const Changes &changes) const
{
    HomeState next = *this;
    if (changes.status)
        next.status = *changes.status;
    takeId(next.jobId, changes.jobId);
    takeId(next.individualPartId, changes.individualPartId);
    takeId(next.invoiceId, changes.invoiceId);
    takeId(next.maintenanceId, changes.maintenanceId);
    takeId(next.deliveryNoteNumber, changes.deliveryNoteNumber);
    next.loading = changes.loading;
    next.message = changes.message;
    if (changes.overlay)
        next.overlay = *changes.overlay;
    return next;
}

HomeBloc::HomeBloc(JobCodeLookup lookup)
    : Bloc(HomeState{})
    , m_lookup(std::move(lookup))
{
    on(&HomeBloc::onLoadVersionComparison);
    on(&HomeBloc::onChangeMenu);
    on(&HomeBloc::onResetIds);
    on(&HomeBloc::onOpenedTarget);
    on(&HomeBloc::onShowOverlay);
    on(&HomeBloc::onRemoveOverlay);
    on(&HomeBloc::onOpenJob);
}

void HomeBloc::onChangeMenu(const home::HomeChangeMenu &event)
{
    // The id of the new page comes from the event or stays; the ids of the other pages are dropped.
    const std::optional<QString> none;
    // Clearable() keeps the stored id and Clearable(none) clears it. Changing to jobs with id "17"
    // sets jobId to "17" and clears the part, invoice and maintenance ids; changing to jobs
    // without an id keeps the stored jobId.
    auto idFor = [&](HomeStatus page, const std::optional<QString> &given) -> Clearable {
        if (event.status == page)
            return given ? Clearable(given) : Clearable();
        return Clearable(none);
    };
    emitState(state().copyWith({
        .status = event.status,
        .jobId = idFor(HomeStatus::jobs, event.jobId),
        .individualPartId = idFor(HomeStatus::inventory, event.individualPartId),
        .invoiceId = idFor(HomeStatus::invoices, event.invoiceId),
        .maintenanceId = idFor(HomeStatus::maintenance, event.maintenanceId),
    }));
}

// The event is taken by value because the coroutine may be suspended at the lookup and still needs
// its own copy afterwards.
QCoro::Task<> HomeBloc::onOpenJob(home::HomeOpenJob event)
{
    // A scanner may add a line end or blanks around the code; they are no part of it.
    const QString code = event.code.trimmed();
    if (code.isEmpty())
        co_return;
    // Changed on a copy of the state rather than through copyWith(), and emitted before any check,
    // so loading shows during the lookup.
    HomeState loadingState = state();
    loadingState.loading = true;
    loadingState.message.reset();
    emitState(loadingState);

    // "jb-1042" gives the id "1042" and the jobs page. "JB-1042" matches no prefix and goes on to
    // the return-card check below.
    for (const Prefix &prefix : kPrefixes) {
        if (code.startsWith(prefix.text)) {
            const QString id = code.mid(prefix.text.size());
            // The bare prefix opens the page with nothing new to show.
            if (!id.isEmpty() && !isDocumentId(id)) {
                emitState(state().copyWith({.message = home_texts::kMalformedCode}));
                co_return;
            }
            add(changeMenuFor(prefix.page, id));
            co_return;
        }
    }
    if (!isReturnCardCode(code)) {
        emitState(state().copyWith({.message = home_texts::kMalformedCode}));
        co_return;
    }
    // The lookup has three outcomes: an id opens the job, no id gives the message that no job
    // belongs to the code, and an exception is logged and reported as a code that could not be
    // checked.
    try {
        const std::optional<QString> jobId = co_await m_lookup(code);
        if (!jobId) {
            emitState(state().copyWith({.message = home_texts::kNoJobForCode}));
            co_return;
        }
        qCDebug(lcConsole) << "routing to job and setting new ID";
        add(changeMenuFor(HomeStatus::jobs, *jobId));
    } catch (...) {
        logCaughtFailure(u"Fehler beim Laden eines Kunden durch Code "_s);
        emitState(state().copyWith({.message = home_texts::kCodeNotChecked}));
    }
}

// Drops the job, part and delivery note ids once their target is open; invoice and maintenance ids
// are not touched here, unlike in onResetIds().
void HomeBloc::onOpenedTarget(const home::OpenedTarget &)
{
    const std::optional<QString> none;
    emitState(state().copyWith(
        {.jobId = Clearable(none), .individualPartId = Clearable(none), .deliveryNoteNumber = Clearable(none)}));
}

void HomeBloc::onResetIds(const home::ResetIds &)
{
    qCDebug(lcConsole) << "resetting ids at HomeBloc";
    const std::optional<QString> none;
    emitState(state().copyWith({.jobId = Clearable(none),
                                .individualPartId = Clearable(none),
                                .invoiceId = Clearable(none),
                                .maintenanceId = Clearable(none),
                                .deliveryNoteNumber = Clearable(none)}));
}

void HomeBloc::onShowOverlay(const home::HomeShowOverlay &event)
{
    emitState(state().copyWith({.overlay = event.overlay}));
}

void HomeBloc::onRemoveOverlay(const home::HomeRemoveOverlay &)
{
    emitState(state().copyWith({.overlay = std::optional<HomeOverlay>()}));
}

void HomeBloc::onLoadVersionComparison(const home::HomeLoadVersionComparison &event)
{
    // Once per application version and device: the version counts as seen before the overlay is drawn.
    loadCache();
    const QString current = QString::fromLatin1(kVersion);
    if (cache().get<QString>(cache_keys::lastVersionNumber) == current)
        return;
    // Stored before the overlay event is added. If saving fails, the failure is only logged and
    // the overlay still appears.
    cache().put(cache_keys::lastVersionNumber, current);
    try {
        saveCache();
    } catch (...) {
        logCaughtFailure(u"Fehler beim Speichern der Einstellungen "_s);
    }
    add(home::HomeShowOverlay{{.kind = HomeOverlayKind::releaseNotes, .reducedColor = event.reducedColor}});
}

} // namespace corvalind
