/*
 * Reads and writes single preferences through a QSettings object opened anew for each call, so no
 * state is kept here and a changed preferences path applies from the next call on. The typed
 * getters share one path: typedValue fetches the raw value, passes it to the reader for the wanted
 * type, and returns the fallback when the key is missing or the reader gives nothing. The setters
 * all end in writeStored, which logs a failed write but does not tell the caller.
 */
#include "core/preferences.h"

#include "core/logger.h"
#include "core/utils/app_paths.h"

#include <QSettings>

#include <optional>

namespace corvalind {

namespace {
QVariant readStored(const QString &key)
{
    QSettings settings(AppPaths::preferencesFile(), QSettings::IniFormat);
    return settings.value(key);
}

void writeStored(const QString &key, const QVariant &value)
{
    QSettings settings(AppPaths::preferencesFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the file now instead of in the destructor, so that status() below already reflects
    // whether the write worked.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        logger().error(QStringLiteral("Einstellung konnte nicht gespeichert werden: ") + key);
}

void reportMistyped(const QString &key, const QVariant &stored, const char *expected)
{
    logger().warning(QStringLiteral("Einstellung \"") + key + QStringLiteral("\" hat nicht den Typ ") +
                     QString::fromLatin1(expected) + QStringLiteral(" (gespeichert: ") +
                     QString::fromLatin1(stored.typeName()) + QStringLiteral("); Standardwert wird verwendet"));
}

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

// An INI file hands numbers back as text, so the text case is the usual one once the file has been
// reloaded. " 42 " gives 42, while "4x" and "3000000000" (too large for an int) give nothing.
std::optional<int> asInt(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int value = v.toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    case QMetaType::QString: {
        bool ok = false;
        const int value = v.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> asBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // QVariant::toBool() would read nearly every non-empty text as true, so only the exact words
    // count: " true " passes after trimming, "TRUE", "1" and "yes" give nothing.
    if (!isText(v))
        return std::nullopt;
    const QString text = v.toString().trimmed();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<QStringList> asStringList(const QVariant &v)
{
    // The INI format gives a list of one element back as a plain text.
    if (isText(v))
        return QStringList{v.toString()};
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &item : v.toList()) {
            // One item that is no text rejects the whole list, so the caller gets its fallback
            // rather than a list with gaps.
            if (!isText(item))
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    }
    return std::nullopt;
}

template <class T, class Reader>
T typedValue(const QString &key, const T &fallback, Reader read, const char *expected)
{
    const QVariant stored = readStored(key);
    // A key that was never stored is normal and falls back silently; only a stored value the
    // reader refuses is reported.
    if (!stored.isValid())
        return fallback;
    if (const std::optional<T> value = read(stored))
        return *value;
    reportMistyped(key, stored, expected);
    return fallback;
}
} // namespace

bool Preferences::contains(const QString &key)
{
    QSettings settings(AppPaths::preferencesFile(), QSettings::IniFormat);
    return settings.contains(key);
}

int Preferences::intValue(const QString &key, int fallback) { return typedValue(key, fallback, asInt, "int"); }

bool Preferences::boolValue(const QString &key, bool fallback) { return typedValue(key, fallback, asBool, "bool"); }

QString Preferences::stringValue(const QString &key, const QString &fallback)
{
    const auto asString = [](const QVariant &v) { return isText(v) ? std::optional(v.toString()) : std::nullopt; };
    return typedValue(key, fallback, asString, "text");
}

QStringList Preferences::stringListValue(const QString &key, const QStringList &fallback)
{
    return typedValue(key, fallback, asStringList, "list of texts");
}

void Preferences::setInt(const QString &key, int value) { writeStored(key, value); }
void Preferences::setBool(const QString &key, bool value) { writeStored(key, value); }
void Preferences::setString(const QString &key, const QString &value) { writeStored(key, value); }
void Preferences::setStringList(const QString &key, const QStringList &value) { writeStored(key, value); }

void Preferences::remove(const QString &key)
{
    QSettings settings(AppPaths::preferencesFile(), QSettings::IniFormat);
    // QSettings also removes the keys grouped below this one ("key/..."). The change is written
    // out when the local object is destroyed.
    settings.remove(key);
}

QVariant Preferences::rawValue(const QString &key) { return readStored(key); }
void Preferences::setRawValue(const QString &key, const QVariant &value) { writeStored(key, value); }

} // namespace corvalind
