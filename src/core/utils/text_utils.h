#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A number with at least two digits: 0 → "00", 9 → "09", 123 → "123". Day, month and time parts of dates.
QString pZ(int n);

// Repairs German text whose UTF-8 bytes were read as single-byte text ("Ã¤" → "ä", "â‚¬" → "€", …) and
// removes every remaining "â" — also one that was meant.
QString cleanUtf(const QString &text);

// Nothing stays nothing; otherwise the text trimmed, or nothing when that is empty. Line breaks inside the
// text stay: they separate the lines of multi-line notes.
std::optional<QString> checkIfEmpty(const std::optional<QString> &text);

// The editors' failure sentence: "beim Speichern des Kunden ist ein Fehler aufgetreten (x)"; with the
// override only the message itself. `action` names what failed ("Löschen" for a deletion).
QString generateErrorMessage(const QString &what, const std::optional<QString> &message, bool messageOverride,
                             const QString &prefix = QStringLiteral("des"),
                             const QString &action = QStringLiteral("Speichern"));

// The fault list in the text the customer signs: des Fehlers: "Akku" / der Fehler: "Akku", "Display".
QString errorListToString(const QStringList &faultNames);

template <class Fault>
QString errorListToString(const QList<Fault> &faults)
{
    QStringList names;
    for (const Fault &fault : faults)
        names.append(fault.name);
    return errorListToString(names);
}

// Whether a footer notice applies to a device and its faults: a notice without groups always; a device notice
// when its groups hold the device id (the empty text when there is none); a fault notice when its groups hold
// the name or the id of one of the faults.
bool noticeApplies(const QStringList &groups, bool errorBased, const std::optional<QString> &deviceId,
                   const QStringList &faultKeys);

// The store's footer notices for a device and its faults, in their order, each at most once.
// Notice needs `groups` and `errorBased`; Fault needs `name` and `id`.
template <class Notice, class Fault>
QList<Notice> processNotices(const QList<Notice> &notices, const std::optional<QString> &deviceId,
                             const QList<Fault> &faults)
{
    QStringList faultKeys;
    for (const Fault &fault : faults)
        faultKeys << fault.name << fault.id;
    QList<Notice> kept;
    for (const Notice &notice : notices)
        if (noticeApplies(notice.groups, notice.errorBased, deviceId, faultKeys))
            kept.append(notice);
    return kept;
}

} // namespace corvalind
