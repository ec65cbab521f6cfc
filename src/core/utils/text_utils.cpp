/*
 * Small text helpers that pad numbers, repair wrongly decoded text, build German error and fault
 * wording, and decide whether a notice applies. They keep no changing state, so each result
 * depends on the arguments alone.
 */
#include "core/utils/text_utils.h"

#include <utility>

namespace corvalind {

QString pZ(int n)
{
    if (n < 10)
        return QStringLiteral("0") + QString::number(n);
    return QString::number(n);
}

QString cleanUtf(const QString &text)
{
    // The order matters: "Ã" followed by a blank is only taken for "à" after the other pairs are repaired.
    static const std::pair<QString, QString> repairs[] = {
        {QStringLiteral(u"\u00C3\u00A4"), QStringLiteral(u"ä")},
        {QStringLiteral(u"\u00C3\u201E"), QStringLiteral(u"Ä")},
        {QStringLiteral(u"\u00C3\u00B6"), QStringLiteral(u"ö")},
        {QStringLiteral(u"\u00C3\u2013"), QStringLiteral(u"Ö")},
        {QStringLiteral(u"\u00C3\u00BC"), QStringLiteral(u"ü")},
        {QStringLiteral(u"\u00C3\u0153"), QStringLiteral(u"Ü")},
        {QStringLiteral(u"\u00C3\u0178"), QStringLiteral(u"ß")},
        {QStringLiteral(u"\u00C3\u009F"), QStringLiteral(u"ß")},
        {QStringLiteral(u"\u00E2\u201A\u00AC"), QStringLiteral(u"€")},
        {QStringLiteral(u"\u00C3 "), QStringLiteral(u"à")},
        {QStringLiteral(u"\u00E2"), QString()},
    };
    QString out = text;
    // The pairs run in table order. The euro sign has to be repaired before the last pair, which
    // would otherwise strip its first character and leave the other two behind.
    for (const auto &[found, replacement] : repairs)
        out.replace(found, replacement);
    return out;
}

std::optional<QString> checkIfEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Text made only of whitespace is trimmed to nothing and so counts as missing.
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString generateErrorMessage(const QString &what, const std::optional<QString> &message, bool messageOverride,
                             const QString &prefix, const QString &action)
{
    QString head;
    if (!messageOverride)
        head = QStringLiteral("beim ") + action + QLatin1Char(' ') + prefix + QLatin1Char(' ') + what +
            QStringLiteral(" ist ein Fehler aufgetreten ");
    // Without a message the sentence ends after its trailing blank, which otherwise separates it
    // from the bracket; with the override the result is empty.
    if (!message)
        return head;
    if (messageOverride)
        return head + *message;
    return head + QLatin1Char('(') + *message + QLatin1Char(')');
}

QString errorListToString(const QStringList &faultNames)
{
    QString out = faultNames.size() < 2 ? QStringLiteral("des Fehlers: \"") : QStringLiteral("der Fehler: \"");
    // The opening quote of the first name is already in place; each name adds its closing quote
    // and the separator opens the next. "Akku" and "Display" give: der Fehler: "Akku", "Display".
    for (qsizetype i = 0; i < faultNames.size(); ++i) {
        out += faultNames[i] + QLatin1Char('"');
        if (i + 1 < faultNames.size())
            out += QStringLiteral(", \"");
    }
    return out;
}

bool noticeApplies(const QStringList &groups, bool errorBased, const std::optional<QString> &deviceId,
                   const QStringList &faultKeys)
{
    if (groups.isEmpty())
        return true;
    if (!errorBased)
        return groups.contains(deviceId.value_or(QString()));
    // One match is enough. processNotices puts names and ids into the same list, so a group entry
    // may be either; without any fault the notice does not apply.
    for (const QString &key : faultKeys)
        if (groups.contains(key))
            return true;
    return false;
}

} // namespace corvalind
