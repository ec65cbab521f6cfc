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
// confirmRestore: a restore waits for the user to accept what it replaces (`replaced`).
enum class BackupStatus { loaded, loading, confirmRestore, success, error };

// What a restore of a category replaces. `counted` is false for the settings, which are replaced but are no records.
struct ReplacedCategory
{
    QString category;
    bool counted = false;
    qint64 current = 0; // the shop's records of the category now
    qint64 deleted = 0; // those of them the backup does not hold

    bool operator==(const ReplacedCategory &) const = default;
};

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
    // What the restore asked about replaces, category by category in the page's order.
    QList<ReplacedCategory> replaced{};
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
// "Backup hochladen". The first press only counts what the restore replaces and asks (confirmRestore); the restore
// runs on a second event with `confirmed` while that question stands.
struct LoadBackup
{
    bool confirmed = false;
};
struct CancelRestore
{ };
} // namespace backup

using BackupEvent = std::variant<backup::ResetBackup, backup::SelectBackupType, backup::ChangeSelection,
                                 backup::CreateBackup, backup::SelectedFile, backup::LoadBackup, backup::CancelRestore>;

namespace backup_texts {
inline const QString kCreating = QStringLiteral(
    "Backup wird erstellt\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
inline const QString kSaving = QStringLiteral("Backup wird gespeichert\nVerlassen Sie dieses Fenster nicht");
inline const QString kUploading = QStringLiteral(
    "Backup wird hochgeladen\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
inline const QString kWriting = QStringLiteral(
    "Backup wird eingespielt\nVerlassen Sie dieses Fenster nicht\n(Dies kann einige Minuten benötigen)");
// What the restore page says a restore does.
inline const QString kRestoreExplained = QStringLiteral(
    "Die ausgewählten Datenarten werden durch den Inhalt des Backups ersetzt: Einträge dieser Datenarten, die das "
    "Backup nicht enthält, werden gelöscht, auch solche, die nach dem Backup angelegt wurden. Mit den Kunden werden "
    "auch die Lieferanten ersetzt. Alle anderen Datenarten bleiben unverändert. Vor dem Einspielen wird angezeigt, "
    "wie viele Einträge betroffen sind.\nIst eine Datenart nicht auswählbar, enthält das ausgewählte Backup keine "
    "Daten dazu.");
inline const QString kCounting = QStringLiteral("Bestehende Daten werden gezählt");
// The question before a restore: each category it replaces, with the shop's records and those it deletes.
QString restoreQuestion(const QList<ReplacedCategory> &replaced);
// A failed count, before its cause and ")": nothing was restored.
inline const QString kNotCounted = QStringLiteral(
    "Das Backup wurde nicht eingespielt, da die bestehenden Daten nicht gezählt werden konnten (");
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
    void onCancelRestore(const backup::CancelRestore &event);
    QCoro::Task<> askBeforeRestore();
    QCoro::Task<> restore();
    void emitFailure(const QString &logEntry, const QString &messageStart);
    // The busy state with its text, and the part at hand when there is one.
    void emitBusy(const QString &text, int part = 0, int parts = 0);

    std::shared_ptr<FileHandlingRepository> m_files;
};

} // namespace corvalind
