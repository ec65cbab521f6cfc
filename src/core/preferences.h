#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvalind {

namespace preference_keys {
// True while a user is signed in on this device; written by the user repository on sign-in and sign-out.
inline const QString signedIn = QStringLiteral("corvalind_login");
} // namespace preference_keys

// The per-device key-value store: an INI file at AppPaths::preferencesFile(). Readers are typed; a value
// that was stored with another type (a hand-edited file, an older build) gives the reader's fallback and a
// warning in the log, so one bad value never stops the application from starting.
class Preferences
{
public:
    static bool contains(const QString &key);
    static int intValue(const QString &key, int fallback);
    static bool boolValue(const QString &key, bool fallback);
    static QString stringValue(const QString &key, const QString &fallback = {});
    static QStringList stringListValue(const QString &key, const QStringList &fallback = {});

    static void setInt(const QString &key, int value);
    static void setBool(const QString &key, bool value);
    static void setString(const QString &key, const QString &value);
    static void setStringList(const QString &key, const QStringList &value);
    static void remove(const QString &key);

    // The raw stored value, for tests and diagnostics.
    static QVariant rawValue(const QString &key);
    // Stores a value as it is, whatever its type; for tests that need a mistyped preference.
    static void setRawValue(const QString &key, const QVariant &value);
};

} // namespace corvalind
