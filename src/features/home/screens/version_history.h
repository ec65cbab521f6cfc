#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// The symbols of the release notes; the overlay draws the symbol in the note's colour.
enum class NoteSymbol {
    bugReport,
    newspaper,
    palette,
    checklist,
    mail,
    receipt,
    people,
    devices,
    inventory,
    print,
    settings,
    speed,
    lock,
    chart,
    sync,
    calendar,
    store,
    upload
};

struct VersionInfo
{
    QString title;
    QString description;
    NoteSymbol symbol = NoteSymbol::newspaper;
    QColor color;
    bool highlighted = false;
};

struct Version
{
    QString versionNumber;
    QList<VersionInfo> notes;
    std::optional<QString> warning;
};

// Every published version with its notes, oldest first; the last entry is the running version.
const QList<Version> &versionInfos();

// The entry with that number, or nullptr.
const Version *findVersion(const QString &versionNumber);

// The number of the entry before/after `versionNumber`, or nothing at either end (or for an unknown number).
std::optional<QString> olderVersion(const QString &versionNumber);
std::optional<QString> newerVersion(const QString &versionNumber);

} // namespace corvalind
