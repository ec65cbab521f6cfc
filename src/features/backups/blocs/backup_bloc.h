#pragma once

#include "bloc/bloc.h"
#include "core/utils/json.h"
#include "repositories/file_handling_repository/file_handling_repo.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class BackupType { createBackup, loadBackup };
enum class BackupStatus { loaded, loading, success, error };

struct BackupState
{
    BackupStatus status = BackupStatus::loaded;
    std::optional<BackupType> backupType{};
    BackupSelection selectedCategorys = fullBackupSelection();
    // The backup file read for a restore: {key: [documents]}.
    std::optional<Json> cvdData{};
    std::optional<QString> file{};
    QString message{};
    // Where the last backup was written.
    std::optional<QString> savedPath{};
    // The restored settings named an own SMTP server: its password is never in a backup and must be typed again.
    bool smtpPasswordMissing = false;

    bool isChosen(const QString &category) const;
    // Whether the file read holds every key of the category (always true before a file is read).
    bool inFile(const QString &category) const;

    bool operator==(const BackupState &) const = default;
};

namespace backup {
struct ResetBackup
{ };
struct SelectBackupType
{
    BackupType type;
};
struct ChangeSelection
{
    QString category;
    bool selected = true;
};
struct CreateBackup
{
    Store store;
};
struct SelectedFile
{
    QString path;
};
struct LoadBackup
{ };
} // namespace backup

using BackupEvent = std::variant<backup::ResetBackup, backup::SelectBackupType, backup::ChangeSelection,
                                 backup::CreateBackup, backup::SelectedFile, backup::LoadBackup>;

namespace backup_texts {
inline const QString kUploading = QStringLiteral(
    "Backup wird hochgeladen\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
inline const QString kNoDownloads = QStringLiteral("Downloadverzeichnis nicht gefunden");
inline const QString kSmtpPasswordMissing = QStringLiteral(
    "Das Passwort des eigenen SMTP-Servers ist aus Sicherheitsgründen nicht im Backup enthalten. "
    "Bitte geben Sie es in den Einstellungen erneut ein.");
} // namespace backup_texts

// Writes the chosen parts of the shop into a backup file in the Downloads folder, and hands the chosen parts
// of a backup file to the server, which writes them into the shop's own database.
class BackupBloc : public Bloc<BackupEvent, BackupState>
{
public:
    explicit BackupBloc(std::shared_ptr<FileHandlingRepository> files);

    // "backup_<local date>T<time with milliseconds>.cvd", ":" replaced by "-".
    static QString backupFileName(const QDateTime &localTime);
    // The content of a backup file: an object whose every member is a list of objects. Throws UserMessage.
    static Json readBackupFile(const QString &path);

private:
    void onReset(const backup::ResetBackup &event);
    void onSelectType(const backup::SelectBackupType &event);
    void onChangeSelection(const backup::ChangeSelection &event);
    QCoro::Task<> onCreate(backup::CreateBackup event);
    void onSelectedFile(const backup::SelectedFile &event);
    QCoro::Task<> onLoad(backup::LoadBackup event);
    void emitFailure(const QString &logEntry, const QString &messageStart);

    std::shared_ptr<FileHandlingRepository> m_files;
};

} // namespace corvalind
