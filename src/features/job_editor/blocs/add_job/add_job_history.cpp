// The editor's working history: entries, their pictures, and the checklist.

#include "bloc/bloc_support.h"
#include "core/utils/file_output.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/history_image_keys.h"
#include "features/shell/blocs/caught_failure.h"

#include <algorithm>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

// Unsaved pictures have no id yet, so this prefix plus their position in `imageAdder` keys them
// beside the stored ids in one map. unsavedImageKey writes it and unsavedImagePosition reads it
// back.
const QString kUnsavedPrefix = u"unsaved_"_s;

// Writes history pictures as "historie_<number>_<serial>_<position>.png"; the serial number comes from outside
// (kiosk, outside repairer), so every part of the name is made safe, and an existing file is never replaced.
// A picture that cannot be written leaves the others to be written; the count tells how many were.
qsizetype saveHistoryImages(const std::optional<Job> &job, const QList<QByteArray> &images)
{
    // Without a job both parts fall back to this word, just as an empty number or serial does.
    const auto orUnsaved = [](const QString &text) { return text.isEmpty() ? u"ungesichert"_s : text; };
    const QString number = orUnsaved(job ? job->number : QString());
    const QString serial = orUnsaved(job ? job->imei : QString());
    qsizetype written = 0;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The position counts all pictures in the list, also those that fail: if the second cannot
        // be written, the third still ends in "_2".
        const QString stem = u"historie_%1_%2_%3"_s.arg(safeFileName(number, u"ungesichert"_s),
                                                        safeFileName(serial, u"ungesichert"_s), QString::number(i));
        try {
            writeDownloadsFile(freeDownloadsName(stem, u".png"_s, u"historie"_s), images[i]);
            // Reached only when the write did not throw, so the count holds written pictures
            // alone.
            ++written;
        } catch (...) {
            logCaughtFailure(u"Fehler beim Speichern eines Bildes "_s);
        }
    }
    return written;
}

// The verb follows the number of missing pictures, not the total: 1 of 3 gives "1 von 3 Bildern
// konnte", 2 of 3 gives "2 von 3 Bildern konnten".
QString notDownloadedText(qsizetype missing, qsizetype total)
{
    return u"%1 von %2 Bildern %3 nicht heruntergeladen werden."_s.arg(missing).arg(total).arg(
        missing == 1 ? u"konnte"_s : u"konnten"_s);
}

// Keys are positions in `imageAdder`, so a key fits only the list it was made from. An entry
// without added pictures gives an empty map.
QMap<QString, QByteArray> unsavedImages(const JobHistorie &entry)
{
    QMap<QString, QByteArray> images;
    const QList<QByteArray> adder = entry.imageAdder.value_or(QList<QByteArray>());
    for (qsizetype i = 0; i < adder.size(); ++i)
        images.insert(unsavedImageKey(i), adder[i]);
    return images;
}

// Indexes come in with events and may no longer fit the list; the handlers below drop such an
// event without emitting a state.
bool validIndex(const QList<JobHistorie> &entries, int index) { return index >= 0 && index < entries.size(); }

} // namespace

QString unsavedImageKey(qsizetype position) { return kUnsavedPrefix + QString::number(position); }

// The reverse of unsavedImageKey: "unsaved_2" gives 2. A stored id, "unsaved_" without a number
// and "unsaved_-1" all give none.
std::optional<qsizetype> unsavedImagePosition(const QString &key)
{
    if (!key.startsWith(kUnsavedPrefix))
        return std::nullopt;
    bool ok = false;
    const qsizetype position = key.mid(kUnsavedPrefix.size()).toLongLong(&ok);
    return ok && position >= 0 ? std::optional(position) : std::nullopt;
}

// Stored pictures come first, in the entry's own order, then the added ones by position. Pictures
// absent from `loaded` are skipped, so the result can be shorter than the entry's lists.
QList<std::pair<QString, QByteArray>> historyImagesInOrder(const JobHistorie &entry,
                                                           const QMap<QString, QByteArray> &loaded)
{
    QList<std::pair<QString, QByteArray>> ordered;
    for (const QString &id : entry.imageIDs) {
        if (const auto found = loaded.constFind(id); found != loaded.cend())
            ordered.append({id, *found});
    }
    const qsizetype added = entry.imageAdder ? entry.imageAdder->size() : 0;
    // Counting positions keeps the numeric order; walking the map would put "unsaved_10" before
    // "unsaved_2".
    for (qsizetype i = 0; i < added; ++i) {
        if (const auto found = loaded.constFind(unsavedImageKey(i)); found != loaded.cend())
            ordered.append({found.key(), *found});
    }
    return ordered;
}

void AddJobBloc::onToggleHistorie(const add_job::ToggleHistorie &)
{
    emitState(state().copyWith({.status = AddJobStatus::loaded, .showHistory = !state().showHistory}));
}

void AddJobBloc::onAddHistorie(const add_job::AddHistorie &event)
{
    QList<JobHistorie> entries = state().jobHistorie;
    entries << event.entry;
    // Newest first. The stable sort keeps entries with the same `datum` in their former order, so
    // a new entry lands behind older ones of the same time.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JobHistorie &a, const JobHistorie &b) { return a.datum > b.datum; });
    emitState(state().copyWith(
        {.status = AddJobStatus::loaded, .jobHistorie = entries, .showHistory = true, .focusHistorie = 0}));
}

void AddJobBloc::onEditHistorie(const add_job::EditHistorie &event)
{
    QList<JobHistorie> entries = state().jobHistorie;
    if (!validIndex(entries, event.index))
        return;
    // The entry is replaced where it stands, without sorting again; the index the event carried
    // stays right for it.
    entries[event.index] = event.entry;
    emitState(state().copyWith({.status = AddJobStatus::loaded, .jobHistorie = entries}));
}

void AddJobBloc::onRemoveHistorie(const add_job::RemoveHistorie &event)
{
    QList<JobHistorie> entries = state().jobHistorie;
    if (!validIndex(entries, event.index))
        return;
    QStringList trash = state().imageTrash.value_or(QStringList());
    // The ids must be read before removeAt, after which the index means the next entry. They wait
    // in `imageTrash` until a save hands them to the job repository.
    trash << entries[event.index].imageIDs;
    entries.removeAt(event.index);
    emitState(state().copyWith({.status = AddJobStatus::loaded, .jobHistorie = entries, .imageTrash = trash}));
}

QCoro::Task<> AddJobBloc::onShowHistorieImages(add_job::ShowHistorieImages event)
{
    const JobHistorie entry = event.entry;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const QHash<QString, QByteArray> stored = co_await m_repositories.jobs->downloadHistorieImages(entry.imageIDs);
        // Unsaved pictures exist only in the entry, so they are put in from there and the
        // downloaded ones join them under their ids. An id the download did not return has no
        // picture in the map.
        QMap<QString, QByteArray> images = unsavedImages(entry);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            images.insert(it.key(), it.value());
        emitState(state().copyWith(
            {.status = AddJobStatus::loadedHistorieImages, .jobHistorieToShow = entry, .jobHistorieImages = images}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Laden der Bilder "_s)
                                 .value_or(u"Die Bilder konnten nicht geladen werden."_s);
        emitState(state().failed(text, false));
    }
}

void AddJobBloc::onAddImagesToTrash(const add_job::AddImagesToTrash &event)
{
    QList<JobHistorie> entries = state().jobHistorie;
    if (!validIndex(entries, event.index))
        return;
    // A reference into the local copy: the changes below reach the state only when `entries` is
    // put into `changes`.
    JobHistorie &entry = entries[event.index];
    AddJobState::Changes changes{.status = AddJobStatus::loaded};
    if (!event.imageIds.isEmpty()) {
        QStringList trash = state().imageTrash.value_or(QStringList());
        QStringList entryTrash = entry.trashIDs.value_or(QStringList());
        for (const QString &id : event.imageIds) {
            // The shared trash may already hold the id from an earlier step; it is listed once,
            // but the entry still loses the picture.
            if (!trash.contains(id))
                trash << id;
            entry.imageIDs.removeAll(id);
            // Only this entry's own pictures go to its list, so nothing is deleted twice.
            if (!entryTrash.contains(id))
                entryTrash << id;
        }
        entry.trashIDs = entryTrash;
        changes.imageTrash = trash;
    }
    if (!event.unsavedKeys.isEmpty()) {
        const std::optional<qsizetype> position = unsavedImagePosition(event.unsavedKeys.first());
        QList<QByteArray> adder = entry.imageAdder.value_or(QList<QByteArray>());
        if (position && *position < adder.size()) {
            // Later pictures move down by one: of 0, 1 and 2, removing "unsaved_1" makes the last
            // one "unsaved_1". Keys made before this no longer fit.
            adder.removeAt(*position);
            entry.imageAdder = adder;
        }
    }
    changes.jobHistorie = entries;
    emitState(state().copyWith(changes));
}

QCoro::Task<> AddJobBloc::onDownloadImages(add_job::DownloadImages event)
{
    const JobHistorie entry = event.entry;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const QHash<QString, QByteArray> stored = co_await m_repositories.jobs->downloadHistorieImages(entry.imageIDs);
        QList<QByteArray> images = entry.imageAdder.value_or(QList<QByteArray>());
        // Counted from the ids, not from what arrived, so undelivered pictures count as missing
        // too. With 1 unsaved picture and 3 ids, of which 2 arrive and 1 write fails, 2 of 4 are
        // missing.
        const qsizetype total = images.size() + entry.imageIDs.size();
        for (const QString &id : entry.imageIDs)
            if (stored.contains(id))
                images << stored.value(id);
        const qsizetype missing = total - saveHistoryImages(state().job, images);
        if (missing == 0)
            emitState(state().withStatus(AddJobStatus::downloadedImages));
        else
            emitState(state().failed(notDownloadedText(missing, total), true));
    } catch (...) {
        logCaughtFailure(u"Fehler beim Herunterladen der Bilder "_s);
        emitState(state().failed(
            u"Beim herunterladen der Bilder ist ein Fehler aufgetreten (Die Bilder konnten nicht gespeichert werden.)"_s,
            true));
    }
}

void AddJobBloc::onEditChecklist(const add_job::EditChecklist &event)
{
    // One remark over the limit refuses the whole change and the state keeps its former checklist.
    // A remark of exactly the limit passes; the size counts UTF-16 units, so an emoji can take
    // two.
    const bool tooLong = std::any_of(event.checklistItems.cbegin(), event.checklistItems.cend(),
                                     [](const auto &item) { return item.notes.size() > kChecklistRemarkLimit; });
    if (tooLong) {
        emitState(state().failed(
            u"Eine Bemerkung der Checkliste darf höchstens %1 Zeichen lang sein."_s.arg(kChecklistRemarkLimit), true));
        return;
    }
    emitState(state().copyWith({.status = AddJobStatus::loaded, .checklistItems = event.checklistItems}));
}

} // namespace corvalind
