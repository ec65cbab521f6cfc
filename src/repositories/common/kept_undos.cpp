/*
 * Runs undo steps and stores the refused ones as JSON texts in one preference list per shop. A
 * refused step goes from runOrKeep through keep to takeUp, which arms that shop's single-shot
 * timer; the timer calls retry, and retry arms it again while steps remain. Both retry and settle
 * run a step through runKept, which marks its record as running, drops the step on success and
 * then signals runEnded. Holds and running marks are shared by shop and record, and retry passes
 * over a record that has either.
 */
#include "repositories/common/kept_undos.h"

#include "core/preferences.h"
#include "repositories/common/awaiting.h"

#include <QRandomGenerator>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <exception>

namespace corvalind {

namespace {

// The text is also the step's identity: keep and forget compare it whole, so a step read back must
// give the same text as before.
QString keptText(const KeptUndo &undo)
{
    return dumpJsonString(Json{{"record", undo.record.toStdString()}, {"data", undo.data}});
}

// An entry that does not parse or has no data gives nothing instead of raising, so the shop's
// other steps can still run.
std::optional<KeptUndo> keptUndoOf(const QString &text)
{
    const std::optional<Json> json = tryParseJson(text.toUtf8());
    if (!json || !json->is_object() || !json->contains("data"))
        return std::nullopt;
    return KeptUndo{jsonString(*json, "record"), json->at("data")};
}

} // namespace

// The retries of one shop. The scope is the one the last step was kept or taken up with: it signs the retries in.
struct KeptUndos::Shop
{
    ScopePtr scope;
    QTimer timer;
    int attempt = 0;
    bool retrying = false;
};

KeptUndos::KeptUndos(QString kind, Run run)
    : m_kind(std::move(kind))
    , m_run(std::move(run))
{ }

// Defined here because destroying m_shops needs the full type of Shop, which the header only
// declares.
KeptUndos::~KeptUndos() = default;

KeptUndos::Hold::Hold(KeptUndos *owner, std::pair<QString, QString> key)
    : m_owner(owner)
    , m_key(std::move(key))
{
    m_owner->m_held.insert(m_key);
}

KeptUndos::Hold::~Hold()
{
    if (!m_owner)
        return;
    // Erases one entry by its iterator; erasing by key would also drop other holds of the same
    // record.
    m_owner->m_held.erase(m_owner->m_held.find(m_key));
}

// Clearing the source's owner keeps its destructor from releasing the hold a second time.
KeptUndos::Hold::Hold(Hold &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_key(std::move(other.m_key))
{ }

KeptUndos::Hold KeptUndos::hold(const QString &storeId, const QString &record) { return Hold(this, {storeId, record}); }

QString KeptUndos::preferenceKey(const QString &storeId) const
{
    return QStringLiteral("corvalindUndo_") + m_kind + u'_' + storeId;
}

QList<KeptUndo> KeptUndos::kept(const QString &storeId) const
{
    QList<KeptUndo> undos;
    for (const QString &text : Preferences::stringListValue(preferenceKey(storeId))) {
        if (const std::optional<KeptUndo> undo = keptUndoOf(text))
            undos << *undo;
    }
    return undos;
}

void KeptUndos::keep(const QString &storeId, const KeptUndo &undo)
{
    QStringList texts = Preferences::stringListValue(preferenceKey(storeId));
    const QString text = keptText(undo);
    if (texts.contains(text))
        return;
    texts << text;
    Preferences::setStringList(preferenceKey(storeId), texts);
}

void KeptUndos::forget(const QString &storeId, const KeptUndo &undo)
{
    QStringList texts = Preferences::stringListValue(preferenceKey(storeId));
    texts.removeAll(keptText(undo));
    if (texts.isEmpty())
        Preferences::remove(preferenceKey(storeId));
    else
        Preferences::setStringList(preferenceKey(storeId), texts);
}

QCoro::Task<void> KeptUndos::runOrKeep(ScopePtr scope, KeptUndo undo)
{
    std::exception_ptr failure;
    try {
        co_await m_run(scope, undo.data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The step must be stored before takeUp, which does nothing for a shop that keeps none.
    keep(scope->storeId(), undo);
    takeUp(scope);
    std::rethrow_exception(failure);
}

void KeptUndos::takeUp(ScopePtr scope)
{
    const QString storeId = scope->storeId();
    if (storeId.isEmpty() || kept(storeId).isEmpty())
        return;
    std::unique_ptr<Shop> &shop = m_shops[storeId];
    if (!shop) {
        shop = std::make_unique<Shop>();
        shop->timer.setSingleShot(true);
        connect(&shop->timer, &QTimer::timeout, this, [this, storeId] { retry(storeId); });
    }
    shop->scope = std::move(scope);
    scheduleRetry(storeId);
}

void KeptUndos::scheduleRetry(const QString &storeId)
{
    Shop &shop = *m_shops.at(storeId);
    // A running pass arms the timer itself when it ends, and an active timer will already reach
    // the new step.
    if (shop.retrying || shop.timer.isActive())
        return;
    ++shop.attempt;
    shop.timer.start(m_backoff.delay(shop.attempt, false, QRandomGenerator::global()->generateDouble()));
}

QCoro::Task<void> KeptUndos::retry(QString storeId)
{
    Shop &shop = *m_shops.at(storeId);
    // Signed out, or another shop loaded meanwhile: the steps wait in the preferences for the shop's next take-up.
    if (!shop.scope || shop.scope->storeId() != storeId)
        co_return;
    shop.retrying = true;
    // The loop walks a list read before the first run, so steps forgotten on the way do not
    // disturb it.
    for (const KeptUndo &undo : kept(storeId)) {
        const Key key{storeId, undo.record};
        // Skipped steps stay stored, so the check after the loop schedules another pass for them.
        if (m_held.contains(key) || m_running.contains(key))
            continue;
        const QString context = QStringLiteral("Rücknahme für ") + undo.record + QStringLiteral(" bleibt vorgemerkt: ");
        if (co_await logged(runKept(shop.scope, storeId, undo), context))
            shop.attempt = 0; // the backend takes steps again: the next wait starts short
    }
    // Must be cleared first, as scheduleRetry returns at once while it is set.
    shop.retrying = false;
    if (!kept(storeId).isEmpty()) {
        scheduleRetry(storeId);
        co_return;
    }
    // Done: the client the scope holds is let go until a step is kept again.
    shop.attempt = 0;
    shop.scope.reset();
}

QCoro::Task<void> KeptUndos::runKept(ScopePtr scope, QString storeId, KeptUndo undo)
{
    const Key key{storeId, undo.record};
    m_running.insert(key);
    std::exception_ptr failure;
    try {
        co_await m_run(scope, undo.data);
    } catch (...) {
        failure = std::current_exception();
    }
    // The mark and the stored step go before the signal, since settle wakes on it, checks the mark
    // and then reads the list.
    m_running.erase(key);
    if (!failure)
        forget(storeId, undo);
    Q_EMIT runEnded();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> KeptUndos::settle(ScopePtr scope, QString record)
{
    const QString storeId = scope->storeId();
    // The signal does not say whose run ended, so the mark is checked again each time.
    while (m_running.contains(Key{storeId, record}))
        co_await qCoro(this, &KeptUndos::runEnded);
    for (const KeptUndo &undo : kept(storeId)) {
        if (undo.record != record)
            continue;
        co_await runKept(scope, storeId, undo);
    }
}

} // namespace corvalind
