/*
 * Keeps the process-wide key-value map and carries a fixed set of its entries to and from the
 * preferences. The rows of persistedEntries() drive both directions: loadCache() passes each
 * through readPreference() into the map, and saveCache() checks each value against its row before
 * writePreference() stores it. Every key in the table must therefore hold a value of its type
 * before saveCache() runs, which loadCache() sees to at the start.
 */
#include "core/cache.h"

#include "core/logger.h"
#include "core/preferences.h"

#include <stdexcept>

namespace corvalind {

Cache &Cache::instance()
{
    static Cache cache;
    return cache;
}

// Asks for a valid value rather than for the key, because setNothing() leaves the key in the hash
// with an invalid QVariant.
bool Cache::contains(const QString &key) const { return value(key).isValid(); }

QVariant Cache::value(const QString &key) const { return m_entries.value(key); }

void Cache::set(const QString &key, const QVariant &value) { m_entries.insert(key, value); }

void Cache::remove(const QString &key) { m_entries.remove(key); }

void Cache::remove(const QStringList &keys)
{
    for (const QString &key : keys)
        remove(key);
}

void Cache::clearForTests() { m_entries.clear(); }

namespace {
enum class Kind { integer, boolean, text, textList };

// One per-device setting: its cache key, its preference key, its type, its default as the preference holds
// it, and whether the preference holds the negation of the cache value.
struct PersistedEntry
{
    QString cacheKey;
    QString preferenceKey;
    Kind kind;
    QVariant preferenceDefault;
    bool inverted = false;
};

// The order of the rows is the order of saving, so it also decides which entries are already
// written when saveCache() throws. A row without a fifth value is not inverted.
const QList<PersistedEntry> &persistedEntries()
{
    // "corvalindLight" holds true for the light theme, so the dark-mode switch is stored inverted.
    static const QList<PersistedEntry> entries = {
        {cache_keys::keypadNumber, QStringLiteral("corvalindSignature"), Kind::integer, 1},
        {cache_keys::darkMode, QStringLiteral("corvalindLight"), Kind::boolean, true, true},
        {cache_keys::showWorkerStatistics, QStringLiteral("corvalindShowUserStat"), Kind::boolean, true},
        {cache_keys::showPredictedRevenue, QStringLiteral("corvalindShowIncomeStat"), Kind::boolean, true},
        {cache_keys::lastVersionNumber, QStringLiteral("lastVersionNumber"), Kind::text, QString()},
        {cache_keys::selectedStatus, QStringLiteral("selectedStatus"), Kind::textList, QStringList()},
        {cache_keys::sortDate, QStringLiteral("sortDate"), Kind::boolean, false},
    };
    return entries;
}

QVariant readPreference(const PersistedEntry &entry)
{
    const QString &key = entry.preferenceKey;
    switch (entry.kind) {
    case Kind::integer:
        return Preferences::intValue(key, entry.preferenceDefault.toInt());
    case Kind::boolean: {
        const bool stored = Preferences::boolValue(key, entry.preferenceDefault.toBool());
        // The default is negated along with a stored value: with nothing stored, "corvalindLight"
        // reads as true and darkMode becomes false.
        return entry.inverted ? !stored : stored;
    }
    case Kind::text:
        return Preferences::stringValue(key, entry.preferenceDefault.toString());
    case Kind::textList:
        return Preferences::stringListValue(key, entry.preferenceDefault.toStringList());
    }
    return {};
}

// Must agree with the type readPreference() returns for the same kind, or saveCache() would refuse
// an entry that was only just loaded.
QMetaType metaTypeOf(Kind kind)
{
    switch (kind) {
    case Kind::integer:
        return QMetaType::fromType<int>();
    case Kind::boolean:
        return QMetaType::fromType<bool>();
    case Kind::text:
        return QMetaType::fromType<QString>();
    case Kind::textList:
        return QMetaType::fromType<QStringList>();
    }
    return {};
}

void writePreference(const PersistedEntry &entry, const QVariant &value)
{
    const QString &key = entry.preferenceKey;
    switch (entry.kind) {
    case Kind::integer:
        Preferences::setInt(key, value.toInt());
        return;
    case Kind::boolean:
        // The same negation as on reading, so a round trip gives the value back: dark mode true is
        // stored as false and read as !false.
        Preferences::setBool(key, entry.inverted ? !value.toBool() : value.toBool());
        return;
    case Kind::text:
        Preferences::setString(key, value.toString());
        return;
    case Kind::textList:
        Preferences::setStringList(key, value.toStringList());
        return;
    }
}
} // namespace

void loadCache()
{
    for (const PersistedEntry &entry : persistedEntries())
        cache().set(entry.cacheKey, readPreference(entry));
}

void saveCache()
{
    for (const PersistedEntry &entry : persistedEntries()) {
        const QVariant value = cache().value(entry.cacheKey);
        // The exact type is asked for because QVariant converts quietly: the text "abc" would be
        // saved as the integer 0.
        if (!value.isValid() || value.metaType() != metaTypeOf(entry.kind))
            throw std::invalid_argument("cache entry " + entry.cacheKey.toStdString() + " is absent or mistyped");
        writePreference(entry, value);
    }
    logger().info(QStringLiteral("saved cache"));
}

} // namespace corvalind
