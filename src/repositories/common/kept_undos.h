#pragma once

#include "appwrite/reconnect_backoff.h"
#include "core/utils/json.h"
#include "repositories/common/store_scope.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace corvalind {

// Undo steps of failed saves that the backend refused, kept until it takes them.
//
// A save that fails gives back what its steps took (UndoLedger). When the backend refuses such an undo as well (a
// restore holds the shop, the server is out of reach for a moment), dropping it would leave the step's effect behind
// for a record that was never stored: pieces booked on an invoice that does not exist. So the step is kept in the
// device's preferences, per shop, where it outlives the application, and tried again after a growing wait
// (ReconnectBackoff's) for as long as the application runs with that shop, until the backend takes it.
//
// A step is named by the record it belongs to. A new save of that record first holds it, so no retry starts beside the
// save, and then settles its kept steps itself, after a retry that was running has ended.
//
// A kept step must end alike however often it runs: one whose answer was lost did run on the backend and runs again.
// It reads the state it changes before it writes, and changes only what is still the failed save's.
struct KeptUndo
{
    QString record; // the id of the record whose failed save the step belongs to
    Json data; // what the step needs, as JSON

    bool operator==(const KeptUndo &other) const = default;
};

class KeptUndos : public QObject
{
    Q_OBJECT
public:
    // Gives back what the kept step names; any failure leaves it kept.
    using Run = std::function<QCoro::Task<void>(ScopePtr scope, Json data)>;

    // `kind` names the steps' preference, one per kind of step.
    KeptUndos(QString kind, Run run);
    ~KeptUndos() override;

    // Runs the step now. When the backend refuses it, the step is kept and tried again later, and the failure raised.
    QCoro::Task<void> runOrKeep(ScopePtr scope, KeptUndo undo);
    // Tries again what the scope's shop keeps, unless its retries are running already: for steps a former run of the
    // application kept.
    void takeUp(ScopePtr scope);
    // Runs the record's kept steps now, once a retry of one of them that is running has ended; raises the first
    // refusal (that step stays kept). Call it while holding the record.
    QCoro::Task<void> settle(ScopePtr scope, QString record);
    // The shop's kept steps, oldest first.
    QList<KeptUndo> kept(const QString &storeId) const;

    // Retries leave the record's steps alone while a Hold of it lives.
    class Hold
    {
    public:
        Hold(KeptUndos *owner, std::pair<QString, QString> key);
        ~Hold();
        Hold(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;

    private:
        KeptUndos *m_owner;
        std::pair<QString, QString> m_key;
    };
    Hold hold(const QString &storeId, const QString &record);

    // The waits between retries; the application keeps the default.
    void setBackoff(appwrite::ReconnectBackoff backoff) { m_backoff = backoff; }

Q_SIGNALS:
    // A run of a kept step has ended, whether the backend took it or not.
    void runEnded();

private:
    struct Shop;
    using Key = std::pair<QString, QString>; // shop, record

    QString preferenceKey(const QString &storeId) const;
    void keep(const QString &storeId, const KeptUndo &undo);
    void forget(const QString &storeId, const KeptUndo &undo);
    // Runs one kept step and forgets it once the backend took it; raises its refusal.
    QCoro::Task<void> runKept(ScopePtr scope, QString storeId, KeptUndo undo);
    void scheduleRetry(const QString &storeId);
    QCoro::Task<void> retry(QString storeId);

    QString m_kind;
    Run m_run;
    appwrite::ReconnectBackoff m_backoff;
    std::map<QString, std::unique_ptr<Shop>> m_shops;
    std::multiset<Key> m_held;
    std::set<Key> m_running;
};

} // namespace corvalind
