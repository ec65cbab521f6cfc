#include "features/backups/blocs/backup_bloc.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kUnknownReason = u"unbekannter Fehler"_s;

bool smtpNamed(const Json &package)
{
    if (!package.contains("settings") || !package.at("settings").is_array())
        return false;
    for (const Json &settings : package.at("settings")) {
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
    if (!cvdData)
        return true;
    const QStringList keys = translateBackupCategory(category);
    return std::ranges::all_of(keys, [&](const QString &key) {
        const std::string name = key.toStdString();
        return cvdData->contains(name) && !cvdData->at(name).is_null();
    });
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

Json BackupBloc::readBackupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserMessage(u"Die Datei kann nicht gelesen werden"_s);
    const std::optional<Json> content = tryParseJson(file.readAll());
    if (!content)
        throw UserMessage(u"Die Datei ist kein gültiges JSON"_s);
    if (!content->is_object())
        throw UserMessage(u"Die Datei enthält kein Backup-Objekt"_s);
    for (const auto &[key, value] : content->items()) {
        const bool listOfObjects = value.is_array() &&
            std::ranges::all_of(value, [](const Json &entry) { return entry.is_object(); });
        if (!listOfObjects)
            throw UserMessage(u"Der Eintrag \""_s + QString::fromStdString(key) + u"\" ist keine Liste von Objekten"_s);
    }
    return *content;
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
    BackupState loading = state();
    loading.status = BackupStatus::loading;
    loading.message.clear();
    emitState(std::move(loading));
    try {
        const BackupSelection selection = state().selectedCategorys;
        const Json package = co_await m_files->generateCvdFile(selection, std::move(event.store));
        if (AppPaths::downloads().isEmpty())
            throw UserMessage(backup_texts::kNoDownloads);
        QString path;
        try {
            path = writeDownloadsFile(backupFileName(Clock::now()), dumpJson(package));
        } catch (const std::runtime_error &error) {
            throw UserMessage(QString::fromUtf8(error.what()));
        }
        BackupState done = state();
        done.status = BackupStatus::success;
        done.savedPath = path;
        done.message.clear();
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
        next.cvdData = readBackupFile(event.path);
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
    BackupState loading = state();
    loading.status = BackupStatus::loading;
    loading.message = backup_texts::kUploading;
    emitState(std::move(loading));
    try {
        const BackupState current = stateSnapshot();
        if (!current.cvdData)
            throw UserMessage(u"Es wurde keine Backup-Datei gelesen"_s);
        // The payload is built whole before anything is sent.
        Json payload = Json::object();
        for (const auto &[name, chosen] : current.selectedCategorys) {
            if (!chosen)
                continue;
            for (const QString &key : translateBackupCategory(name)) {
                const std::string member = key.toStdString();
                if (!current.cvdData->contains(member))
                    throw UserMessage(u"Die Daten für "_s + name + u" fehlen in der Backup-Datei"_s);
                payload[member] = current.cvdData->at(member);
            }
        }
        const bool smtpMissing = smtpNamed(payload);
        co_await m_files->uploadCvd(std::move(payload), true);
        BackupState done = state();
        done.status = BackupStatus::success;
        done.message.clear();
        done.smtpPasswordMissing = smtpMissing;
        emitState(std::move(done));
    } catch (...) {
        emitFailure(u"Fehler beim laden des Backups "_s, u"Fehler beim Hochladen des Backups ("_s);
    }
}

void BackupBloc::emitFailure(const QString &logEntry, const QString &messageStart)
{
    const QString reason = caughtUserMessage(logEntry).value_or(kUnknownReason);
    BackupState failed = state();
    failed.status = BackupStatus::error;
    failed.message = messageStart + reason + u")"_s;
    emitState(std::move(failed));
}

} // namespace corvalind
