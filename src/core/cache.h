#pragma once

#include "core/utils/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace corvalind {

// Lifetimes of cached values, in minutes.
enum class CacheDuration : int {
    minutes5 = 5, // job statuses resolved by the job pages
    hours24 = 24 * 60,
};

constexpr qint64 minutesOf(CacheDuration duration) { return static_cast<qint64>(duration); }

// A cached value that goes stale: fresh while the current time is not after its expiry.
template <class T>
struct CacheWrap
{
    T value{};
    QDateTime expiresAt; // local time

    CacheWrap() = default;
    CacheWrap(CacheDuration duration, T cached)
        : value(std::move(cached))
        , expiresAt(Clock::now().addSecs(minutesOf(duration) * 60))
    { }

    bool isFresh() const { return expiresAt.isValid() && Clock::now() <= expiresAt; }
};

// Keys of the cache that more than one part of the application reads.
namespace cache_keys {
inline const QString keypadNumber = QStringLiteral("keypadNumber");
inline const QString darkMode = QStringLiteral("darkMode");
inline const QString showWorkerStatistics = QStringLiteral("showWorkerStatistics");
inline const QString showPredictedRevenue = QStringLiteral("showPredictedRevenue");
inline const QString lastVersionNumber = QStringLiteral("lastVersionNumber");
inline const QString selectedStatus = QStringLiteral("selectedStatus");
inline const QString sortDate = QStringLiteral("sortDate");
inline const QString logoId = QStringLiteral("logoID");
inline const QString logoBytes = QStringLiteral("logoBytes");
inline const QString logoMime = QStringLiteral("logoMime");
inline const QString logoPath = QStringLiteral("logoPath");
inline const QString letterId = QStringLiteral("letterId");
inline const QString letterBytes = QStringLiteral("letterBytes");
inline const QString profilePictures = QStringLiteral("profilePictures");
inline const QString emailTemplates = QStringLiteral("emailTemplates");
inline const QString createdCustomer = QStringLiteral("createdCustomer");
inline const QString createdDevice = QStringLiteral("createdDevice");
inline const QString createdError = QStringLiteral("createdError");
inline const QString status = QStringLiteral("status");
inline QString statisticsId(int year) { return QStringLiteral("statistics_%1_id").arg(year); }
// What signing in removes, so the next user loads these for their own store.
inline const QStringList removedAtSignIn = {logoId,          logoBytes,     letterId, letterBytes,
                                            createdCustomer, createdDevice, status};
} // namespace cache_keys

// The one process-wide map from text keys to values of any kind, touched from the user-interface thread only.
// An entry that is missing and an entry set to nothing are both absent for every reader.
class Cache
{
public:
    static Cache &instance();

    bool contains(const QString &key) const;
    // The stored value, or an invalid QVariant when absent.
    QVariant value(const QString &key) const;
    // The stored value when it holds exactly a T, else nothing.
    template <class T>
    std::optional<T> get(const QString &key) const
    {
        const QVariant stored = value(key);
        if (!stored.isValid() || stored.metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return stored.value<T>();
    }

    void set(const QString &key, const QVariant &value);
    template <class T>
    void put(const QString &key, const T &value)
    {
        set(key, QVariant::fromValue(value));
    }
    void setNothing(const QString &key) { set(key, QVariant()); }
    void remove(const QString &key);
    void remove(const QStringList &keys);

    // Empties the map. The application never does; tests do between cases.
    void clearForTests();

private:
    Cache() = default;
    QHash<QString, QVariant> m_entries;
};

inline Cache &cache() { return Cache::instance(); }

// Reads the seven persisted entries from the preferences into the cache, each one always (stored value or
// default), replacing what the cache held for them.
void loadCache();

// Writes the seven persisted entries to the preferences, then logs "saved cache". Throws
// std::invalid_argument at the first entry that is absent or of another type; the ones before it are written.
void saveCache();

} // namespace corvalind
