/*
 * Drives creating a backup file and restoring one, with BackupState as the shared record of
 * progress, choice and outcome. Creating streams the parts from the repository into a file in the
 * downloads folder. Restoring takes several events: a file is read and its categories preselected,
 * the first load request counts what would be replaced and asks, and a confirmed one uploads. Long
 * steps report through emitBusy, whose loading status also makes onLoad drop further requests, and
 * their exceptions end in emitFailure.
 */
#include "features/backups/blocs/backup_bloc.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "core/utils/number_format.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"
#include "repositories/file_handling_repository/parts_ahead.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// True when at least one settings record has a customSMTP entry that is not null. restore()
// collects this over the parts to set smtpPasswordMissing.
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

// The package keys of the categories chosen for a restore; throws UserMessage when no file was read or it lacks one.
QStringList restoredKeys(const BackupState &state)
{
    if (!state.contents || !state.file)
        throw UserMessage(u"Es wurde keine Backup-Datei gelesen"_s);
    QStringList keys;
    for (const auto &[name, chosen] : state.selectedCategorys) {
        if (!chosen)
            continue;
        for (const QString &key : translateBackupCategory(name)) {
            // One missing key refuses the whole restore, even when the category's other keys are
            // in the file.
            if (!state.contents->keys.contains(key))
                throw UserMessage(u"Die Daten für "_s + name + u" fehlen in der Backup-Datei"_s);
            keys.append(key);
        }
    }
    return keys;
}

QString recordsText(qint64 count) { return count == 1 ? u"1 Eintrag"_s : formatCount(count) + u" Einträge"_s; }

// "Kunden: 12 Einträge im Geschäft, davon 3 nicht im Backup (werden gelöscht)".
QString replacedLine(const ReplacedCategory &entry)
{
    // A backup's customers hold the suppliers, which share their collection and are replaced with them.
    const QString name = entry.category == u"Kunden" ? u"Kunden und Lieferanten"_s : entry.category;
    // Not counted means that none of the category's families went through countReplaced. That is
    // so for "settings", which askBeforeRestore takes out of the count, so the line gives no
    // numbers.
    if (!entry.counted)
        return name + u": werden durch die des Backups ersetzt"_s;
    const QString now = name + u": "_s + recordsText(entry.current) + u" im Geschäft"_s;
    if (entry.current == 0)
        return now;
    if (entry.deleted == 0)
        return now + u", alle im Backup enthalten"_s;
    return now +
        u", davon %1 nicht im Backup (%2 gelöscht)"_s.arg(formatCount(entry.deleted),
                                                          entry.deleted == 1 ? u"wird"_s : u"werden"_s);
}

} // namespace

QString backup_texts::restoreQuestion(const QList<ReplacedCategory> &replaced)
{
    QString text = u"Diese Daten des Geschäfts werden durch den Inhalt des Backups ersetzt:"_s;
    for (const ReplacedCategory &entry : replaced)
        text += u"\n• "_s + replacedLine(entry);
    return text +
        u"\nEinträge, die das Backup nicht enthält, werden gelöscht. Alle anderen Daten bleiben unverändert. "
        u"Dies kann nicht rückgängig gemacht werden."_s;
}

bool BackupState::isChosen(const QString &category) const
{
    return std::ranges::any_of(selectedCategorys,
                               [&](const auto &entry) { return entry.first == category && entry.second; });
}

// Before a file has been read there is nothing to limit the choice, so every category passes.
// Afterwards a category needs all its package keys in the file, not just one of them.
bool BackupState::inFile(const QString &category) const
{
    if (!contents)
        return true;
    const QStringList keys = translateBackupCategory(category);
    return std::ranges::all_of(keys, [&](const QString &key) { return contents->keys.contains(key); });
}

// A parts value of 0 stands for progress without a part count and leaves the text as it is.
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
    on(&BackupBloc::onCancelRestore);
}

// The milliseconds keep two backups made within the same second apart. The time is written with
// hyphens, as Windows does not accept colons in file names.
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
    // This also withdraws a standing restore question: a confirmed LoadBackup that arrives
    // afterwards no longer finds confirmRestore and goes through askBeforeRestore again.
    next.status = BackupStatus::loaded;
    next.message.clear();
    emitState(std::move(next));
}

QCoro::Task<> BackupBloc::onCreate(backup::CreateBackup event)
{
    emitBusy(backup_texts::kCreating);
    try {
        // The choice is copied before the first co_await, so the keys written to the file and the
        // selection sent to the repository agree even if the state changes meanwhile.
        const BackupSelection selection = state().selectedCategorys;
        const QStringList keys = chosenBackupKeys(selection);
        if (AppPaths::downloads().isEmpty())
            throw UserMessage(backup_texts::kNoDownloads);
        QString path;
        try {
            // A std::runtime_error from the path lookup is thrown again as a UserMessage carrying
            // the same text.
            path = downloadsFilePath(backupFileName(Clock::now()));
        } catch (const std::runtime_error &error) {
            throw UserMessage(QString::fromUtf8(error.what()));
        }
        // Each part goes into the file as it arrives: a backup is never held whole.
        std::optional<BackupFileWriter> file;
        const auto savePart = [&](FileHandlingRepository::BackupPart part) {
            // The writer is opened with the first part because its contents need part.count, which
            // is not known earlier. If no part arrives, file stays empty and the check after the
            // download reports it.
            if (!file)
                file.emplace(path, BackupContents{part.count, keys});
            file->add(part.package);
            emitBusy(backup_texts::kSaving, part.index, part.count);
        };
        // savePart refers to locals of this coroutine, so the call has to be awaited here: the
        // frame must outlive the last part.
        co_await m_files->generateCvdFile(selection, std::move(event.store), savePart);
        if (!file)
            throw UserMessage(u"Der Server hat kein Backup geliefert."_s);
        // Reached after all parts have been added; an exception on the way skips the commit.
        file->commit();
        // The state is read afresh, since emitBusy has replaced it with each part saved.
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
        // Everything the file can restore starts out chosen. next.contents must already be set at
        // this point, because inFile answers true for every category while there are no contents.
        for (auto &[name, chosen] : next.selectedCategorys)
            chosen = next.inFile(name);
        next.status = BackupStatus::loaded;
        next.message.clear();
        emitState(std::move(next));
    } catch (...) {
        emitFailure(u"Fehler beim lesen des Backups "_s, u"Fehler beim Lesen der Datei ("_s);
    }
}

QCoro::Task<> BackupBloc::onLoad(backup::LoadBackup event)
{
    const BackupStatus status = state().status;
    // Counting, uploading and creating a backup all set this status, so a second press during any
    // of them is dropped instead of starting a parallel run.
    if (status == BackupStatus::loading)
        co_return;
    // A "yes" counts only while its question stands: a changed choice asks again.
    if (event.confirmed && status == BackupStatus::confirmRestore)
        co_await restore();
    else
        co_await askBeforeRestore();
}

// The file read and the chosen categories are kept, so the user can change the choice or ask for
// the restore again without reading the file anew.
void BackupBloc::onCancelRestore(const backup::CancelRestore &)
{
    BackupState next = state();
    next.status = BackupStatus::loaded;
    next.message.clear();
    emitState(std::move(next));
}

// Works in two stages with separate handlers, so that a file that cannot be used and a count that
// fails give different messages. Nothing is replaced here; success ends in confirmRestore, the one
// status from which onLoad calls restore().
QCoro::Task<> BackupBloc::askBeforeRestore()
{
    emitBusy(backup_texts::kCounting);
    // A copy of its own, because the loop below walks through its categories across several
    // co_awaits, while the bloc's state may be replaced.
    const BackupState current = stateSnapshot();
    QStringList families;
    BackupIds inBackup;
    // The file is read whole here, so a damaged part is refused before anything is uploaded.
    try {
        families = restoredKeys(current);
        if (families.isEmpty())
            throw UserMessage(u"Es ist keine Datenart ausgewählt"_s);
        // Removed only after the check for an empty choice: a restore of the settings alone is
        // valid and still gets its question, just without numbers.
        families.removeAll(u"settings"_s);
        inBackup = co_await readBackupIds(*current.file, families);
    } catch (...) {
        emitFailure(u"Fehler beim laden des Backups "_s, u"Fehler beim Hochladen des Backups ("_s);
        co_return;
    }
    try {
        QList<ReplacedCategory> replaced;
        for (const auto &[name, chosen] : current.selectedCategorys) {
            if (!chosen)
                continue;
            ReplacedCategory entry{.category = name};
            for (const QString &family : translateBackupCategory(name)) {
                // Skips the family removed above. If no other family is left for the category,
                // counted stays false.
                if (!families.contains(family))
                    continue;
                // A category may cover several families, whose numbers are added up: 10 records
                // with 2 not in the backup and 5 with 1 give 15 and 3.
                const auto counted = co_await m_files->countReplaced(family, inBackup.value(family));
                entry.counted = true;
                entry.current += counted.current;
                entry.deleted += counted.notInBackup;
            }
            replaced.append(std::move(entry));
        }
        BackupState asking = state();
        asking.status = BackupStatus::confirmRestore;
        asking.message = backup_texts::restoreQuestion(replaced);
        asking.replaced = std::move(replaced);
        asking.part = asking.parts = 0;
        emitState(std::move(asking));
    } catch (...) {
        emitFailure(u"Fehler beim Zählen der bestehenden Daten "_s, backup_texts::kNotCounted);
    }
}

QCoro::Task<> BackupBloc::restore()
{
    emitBusy(backup_texts::kUploading);
    try {
        const BackupState current = stateSnapshot();
        // The choice is checked against the file's contents again for this snapshot, before the
        // first part is read.
        const QStringList keys = restoredKeys(current);
        // The file is read again part by part: only one part is in memory at a time.
        BackupFileReader file(*current.file);
        const int parts = file.contents().parts;
        bool smtpMissing = false;
        // The repository pulls the parts through this function, and an empty result marks the end
        // of the file.
        const auto nextPart = [&]() -> std::optional<BackupPackage> {
            std::optional<BackupPackage> part = file.nextPart();
            if (!part)
                return std::nullopt;
            // Must come before the SMTP check, so that the warning depends on the part as limited
            // to the chosen keys.
            part->keepOnly(keys);
            smtpMissing = smtpMissing || smtpNamed(*part);
            return part;
        };
        // Announces the step that follows the part just sent. With 3 parts, sent(1) shows "Teil 2
        // von 3", sent(2) shows "Teil 3 von 3" and sent(3) switches to the writing text.
        const auto sent = [&](int part) {
            if (part < parts)
                emitBusy(backup_texts::kUploading, part + 1, parts);
            else
                emitBusy(backup_texts::kWriting);
        };
        // A backup in a single part keeps the plain uploading text from the start instead of
        // showing "Teil 1 von 1".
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

// Changes only the status, text and part numbers; the file, its contents and the chosen categories
// carry over, and the steps that follow rely on them.
void BackupBloc::emitBusy(const QString &text, int part, int parts)
{
    BackupState busy = state();
    busy.status = BackupStatus::loading;
    busy.message = backup_texts::withPart(text, part, parts);
    busy.part = part;
    busy.parts = parts;
    emitState(std::move(busy));
}

// Call this only from within a catch block: caughtFailureCause is handed nothing but the log entry
// and takes the cause from the exception being handled.
void BackupBloc::emitFailure(const QString &logEntry, const QString &messageStart)
{
    const QString reason = caughtFailureCause(logEntry);
    BackupState failed = state();
    failed.status = BackupStatus::error;
    // The closing bracket belongs to the one that message starts such as "Fehler beim Lesen der
    // Datei (" leave open.
    failed.message = messageStart + reason + u")"_s;
    failed.part = failed.parts = 0;
    emitState(std::move(failed));
}

} // namespace corvalind
