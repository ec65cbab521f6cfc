#pragma once

#include "core/utils/json.h"
#include "repositories/file_handling_repository/backup_package.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// What a backup file holds: how many parts and which package keys ("settings", "jobs", ...).
struct BackupContents
{
    int parts = 1;
    QStringList keys;

    bool operator==(const BackupContents &) const = default;
};

// A backup file. A backup one part holds is one package object, the only form before backups came in parts: such
// files stay readable, and older programs read the small backups of this one. A larger backup is a first line
// naming its parts and keys, then one package per line, so neither writing nor reading it holds more than one part.

// Writes a backup file part by part; the file appears under its name only once it is complete.
class BackupFileWriter
{
public:
    // Throws UserMessage when the file cannot be opened.
    BackupFileWriter(const QString &path, const BackupContents &contents);

    // Throws UserMessage when a part is written beyond the count or the disk refuses it.
    void add(const Json &part);
    // Throws UserMessage unless every part was written and the file is saved.
    void commit();

private:
    void write(const QByteArray &bytes);

    QSaveFile m_file;
    int m_parts;
    int m_written = 0;
};

// Reads a backup file part by part, each kept as its text. Each part is checked as it is read: an object whose every
// member is a list of objects; a file in one part is checked whole when opened.
class BackupFileReader
{
public:
    // Throws UserMessage with the German reason when the file cannot be read or is no backup.
    explicit BackupFileReader(const QString &path);

    const BackupContents &contents() const { return m_contents; }
    // The next part, none after the last. Throws UserMessage for a damaged or missing part.
    std::optional<BackupPackage> nextPart();

private:
    QByteArray readLine();

    QFile m_file;
    BackupContents m_contents;
    QByteArray m_ahead; // read past the last part's line
    std::optional<BackupPackage> m_whole;
    int m_read = 0;
};

} // namespace corvalind
