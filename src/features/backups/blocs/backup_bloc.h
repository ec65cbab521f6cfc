#pragma once

#include "bloc/bloc.h"
#include "core/utils/json.h"
#include "repositories/file_handling_repository/backup_file.h"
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
    // What the backup file read for a restore holds; its parts are read again when it is restored.
    std::optional<BackupContents> contents{};
    std::optional<QString> file{};
    QString message{};
    // While a backup is saved or restored in parts: the part at hand (from 1) and how many there are, 0 before.
    int part = 0;
    int parts = 0;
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
inline const QString kCreating = QStringLiteral(
    "Backup wird erstellt\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
inline const QString kSaving = QStringLiteral("Backup wird gespeichert\nVerlassen Sie dieses Fenster nicht");
inline const QString kUploading = QStringLiteral(
    "Backup wird hochgeladen\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
inline const QString kWriting = QStringLiteral(
    "Backup wird eingespielt\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
// The busy text with the part at hand: "<text>\nTeil 2 von 5".
QString withPart(const QString &text, int part, int parts);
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

private:
    void onReset(const backup::ResetBackup &event);
    void onSelectType(const backup::SelectBackupType &event);
    void onChangeSelection(const backup::ChangeSelection &event);
    QCoro::Task<> onCreate(backup::CreateBackup event);
    void onSelectedFile(const backup::SelectedFile &event);
    QCoro::Task<> onLoad(backup::LoadBackup event);
    void emitFailure(const QString &logEntry, const QString &messageStart);
    // The busy state with its text, and the part at hand when there is one.
    void emitBusy(const QString &text, int part = 0, int parts = 0);

    std::shared_ptr<FileHandlingRepository> m_files;
};

} // namespace corvalind
