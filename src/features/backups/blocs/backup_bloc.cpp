#include "features/backups/blocs/backup_bloc.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kUnknownReason = u"unbekannter Fehler"_s;

bool smtpNamed(const BackupPackage &package)
{
    const Json named = package.family("settings");
    if (!named.is_array())
        return false;
    for (const Json &settings : named) {
        if (settings.is_object() && settings.contains("customSMTP") && !settings.at("customSMTP").is_null())
            return true;
    }
    return false;
}

} // namespace

bool BackupState::isChosen(const QString &category) const
{
    return std::ranges::any_of(selectedCategorys,
                               [&](const auto &entry) { return entry.first == category && entry.second; });
}

bool BackupState::inFile(const QString &category) const
{
    if (!contents)
        return true;
    const QStringList keys = translateBackupCategory(category);
    return std::ranges::all_of(keys, [&](const QString &key) { return contents->keys.contains(key); });
}

QString backup_texts::withPart(const QString &text, int part, int parts)
{
    return parts > 0 ? text + u"\nTeil %1 von %2"_s.arg(part).arg(parts) : text;
}

BackupBloc::BackupBloc(std::shared_ptr<FileHandlingRepository> files)
    : Bloc(BackupState{})
    , m_files(std::move(files))
{
    on(&BackupBloc::onReset);
    on(&BackupBloc::onSelectType);
    on(&BackupBloc::onChangeSelection);
    on(&BackupBloc::onCreate);
    on(&BackupBloc::onSelectedFile);
    on(&BackupBloc::onLoad);
}

QString BackupBloc::backupFileName(const QDateTime &localTime)
{
    return u"backup_"_s + localTime.toString(u"yyyy-MM-ddTHH-mm-ss.zzz"_s) + u".cvd"_s;
}

void BackupBloc::onReset(const backup::ResetBackup &) { emitState(BackupState{}); }

void BackupBloc::onSelectType(const backup::SelectBackupType &event)
{
    BackupState next = state();
    next.backupType = event.type;
    next.message.clear();
    emitState(std::move(next));
}

void BackupBloc::onChangeSelection(const backup::ChangeSelection &event)
{
    // A category the file read does not hold cannot be chosen for a restore.
    if (event.selected && !state().inFile(event.category))
        return;
    BackupState next = state();
    for (auto &[name, chosen] : next.selectedCategorys) {
        if (name == event.category)
            chosen = event.selected;
    }
    next.status = BackupStatus::loaded;
    next.message.clear();
    emitState(std::move(next));
}

QCoro::Task<> BackupBloc::onCreate(backup::CreateBackup event)
{
    emitBusy(backup_texts::kCreating);
    try {
        const BackupSelection selection = state().selectedCategorys;
        const QStringList keys = chosenBackupKeys(selection);
        if (AppPaths::downloads().isEmpty())
            throw UserMessage(backup_texts::kNoDownloads);
        QString path;
        try {
            path = downloadsFilePath(backupFileName(Clock::now()));
        } catch (const std::runtime_error &error) {
            throw UserMessage(QString::fromUtf8(error.what()));
        }
        // Each part goes into the file as it arrives: a backup is never held whole.
        std::optional<BackupFileWriter> file;
        const auto savePart = [&](FileHandlingRepository::BackupPart part) {
            if (!file)
                file.emplace(path, BackupContents{part.count, keys});
            file->add(part.package);
            emitBusy(backup_texts::kSaving, part.index, part.count);
        };
        co_await m_files->generateCvdFile(selection, std::move(event.store), savePart);
        if (!file)
            throw UserMessage(u"Der Server hat kein Backup geliefert."_s);
        file->commit();
        BackupState done = state();
        done.status = BackupStatus::success;
        done.savedPath = path;
        done.message.clear();
        done.part = done.parts = 0;
        emitState(std::move(done));
    } catch (...) {
        emitFailure(u"Fehler beim erstellen eines Backups "_s, u"Fehler beim erstellen des Backups ("_s);
    }
}

void BackupBloc::onSelectedFile(const backup::SelectedFile &event)
{
    BackupState loading = state();
    loading.status = BackupStatus::loading;
    loading.file = event.path;
    loading.message.clear();
    emitState(std::move(loading));
    try {
        BackupState next = state();
        next.contents = BackupFileReader(event.path).contents();
        next.selectedCategorys.clear();
        for (const BackupCategory &category : backupCategories())
            next.selectedCategorys.append({category.name, false});
        for (auto &[name, chosen] : next.selectedCategorys)
            chosen = next.inFile(name);
        next.status = BackupStatus::loaded;
        next.message.clear();
        emitState(std::move(next));
    } catch (...) {
        emitFailure(u"Fehler beim lesen des Backups "_s, u"Fehler beim Lesen der Datei ("_s);
    }
}

QCoro::Task<> BackupBloc::onLoad(backup::LoadBackup)
{
    emitBusy(backup_texts::kUploading);
    try {
        const BackupState current = stateSnapshot();
        if (!current.contents || !current.file)
            throw UserMessage(u"Es wurde keine Backup-Datei gelesen"_s);
        QStringList keys;
        for (const auto &[name, chosen] : current.selectedCategorys) {
            if (!chosen)
                continue;
            for (const QString &key : translateBackupCategory(name)) {
                if (!current.contents->keys.contains(key))
                    throw UserMessage(u"Die Daten für "_s + name + u" fehlen in der Backup-Datei"_s);
                keys.append(key);
            }
        }
        // The file is read again part by part: only one part is in memory at a time.
        BackupFileReader file(*current.file);
        const int parts = file.contents().parts;
        bool smtpMissing = false;
        const auto nextPart = [&]() -> std::optional<BackupPackage> {
            std::optional<BackupPackage> part = file.nextPart();
            if (!part)
                return std::nullopt;
            part->keepOnly(keys);
            smtpMissing = smtpMissing || smtpNamed(*part);
            return part;
        };
        const auto sent = [&](int part) {
            if (part < parts)
                emitBusy(backup_texts::kUploading, part + 1, parts);
            else
                emitBusy(backup_texts::kWriting);
        };
        if (parts > 1)
            emitBusy(backup_texts::kUploading, 1, parts);
        co_await m_files->restoreBackup(nextPart, sent);
        BackupState done = state();
        done.status = BackupStatus::success;
        done.message.clear();
        done.part = done.parts = 0;
        done.smtpPasswordMissing = smtpMissing;
        emitState(std::move(done));
    } catch (...) {
        emitFailure(u"Fehler beim laden des Backups "_s, u"Fehler beim Hochladen des Backups ("_s);
    }
}

void BackupBloc::emitBusy(const QString &text, int part, int parts)
{
    BackupState busy = state();
    busy.status = BackupStatus::loading;
    busy.message = backup_texts::withPart(text, part, parts);
    busy.part = part;
    busy.parts = parts;
    emitState(std::move(busy));
}

void BackupBloc::emitFailure(const QString &logEntry, const QString &messageStart)
{
    const QString reason = caughtUserMessage(logEntry).value_or(kUnknownReason);
    BackupState failed = state();
    failed.status = BackupStatus::error;
    failed.message = messageStart + reason + u")"_s;
    failed.part = failed.parts = 0;
    emitState(std::move(failed));
}

} // namespace corvalind
