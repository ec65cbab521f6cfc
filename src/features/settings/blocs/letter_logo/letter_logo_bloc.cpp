/*
 * Manages the shop's letter paper and logo as two files that are loaded, replaced or removed
 * alike. Each has a stored content, a possible new pick and a removal mark, and picking or
 * deleting changes only these. The repository is written to by the save alone, which sends both
 * files in one call. The save then reads the store again and turns the picks into the stored
 * contents. The pick and delete handlers share two helpers that are told by member pointer which
 * file to change.
 */
#include "features/settings/blocs/letter_logo/letter_logo_bloc.h"

#include "features/shell/blocs/caught_failure.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kNotLoaded = u"Briefpapier / Logo konnte nicht geladen werden"_s;

} // namespace

LetterLogoBloc::LetterLogoBloc(std::shared_ptr<StoreRepository> stores, Store store)
    : Bloc(LetterLogoState{.store = std::move(store)})
    , m_stores(std::move(stores))
{
    on(&LetterLogoBloc::onLoad);
    on(&LetterLogoBloc::onChangedPdf);
    on(&LetterLogoBloc::onChangedLogo);
    on(&LetterLogoBloc::onDeletePdf);
    on(&LetterLogoBloc::onDeleteLogo);
    on(&LetterLogoBloc::onSave);
}

QCoro::Task<> LetterLogoBloc::onLoad(letter_logo::Load)
{
    emitStatus(LetterLogoStatus::loading);
    const Store store = state().store;
    // Kept in locals until both reads are done, so the state never shows one new file beside one
    // old one.
    std::optional<QByteArray> letter;
    std::optional<QByteArray> logo;
    bool failed = false;
    try {
        letter = co_await m_stores->getLetterPaper(store.pdfLetter);
        logo = co_await m_stores->getStoreLogo(store.logo);
    } catch (...) {
        // The returned text is not used; the page gets the fixed message instead.
        caughtUserMessage(u"error loading letter paper and logo "_s);
        failed = true;
    }
    LetterLogoState next = state();
    // One failed read discards both results, even when the letter paper had already arrived.
    next.letter.current = failed ? std::nullopt : letter;
    next.logo.current = failed ? std::nullopt : logo;
    next.status = failed ? LetterLogoStatus::error : LetterLogoStatus::loaded;
    next.message = failed ? std::optional(kNotLoaded) : std::nullopt;
    next.messageOverride = failed;
    emitState(next);
    // The error is emitted first so that listeners see it, then the status goes on to loaded and
    // does not stay at error.
    if (failed)
        emitStatus(LetterLogoStatus::loaded);
}

void LetterLogoBloc::pick(const std::optional<QString> &path, PickedFile LetterLogoState::*file)
{
    // Without a path nothing is emitted, and an earlier pick stays.
    if (!path)
        return;
    QFile picked(*path);
    // An unreadable file is reported with its path, while the earlier pick and the stored file
    // remain as they were.
    if (!picked.open(QIODevice::ReadOnly)) {
        emitStatus(LetterLogoStatus::error, u"Die Datei konnte nicht gelesen werden: "_s + *path, true);
        return;
    }
    LetterLogoState next = state();
    (next.*file).path = *path;
    (next.*file).bytes = picked.readAll();
    next.status = LetterLogoStatus::loaded;
    next.messageOverride = false;
    emitState(std::move(next));
}

void LetterLogoBloc::drop(PickedFile LetterLogoState::*file)
{
    LetterLogoState next = state();
    PickedFile &changed = next.*file;
    // Deleting works in two stages. With a pick over a stored file, the first delete drops the
    // pick, and a second one clears the shown content and marks the stored file for removal at the
    // next save.
    if (changed.path) {
        // Only the pick goes; the stored file shows again and stays.
        changed.path.reset();
        changed.bytes.reset();
    } else {
        changed.current.reset();
        changed.removeStored = true;
    }
    next.status = LetterLogoStatus::loaded;
    next.messageOverride = false;
    emitState(std::move(next));
}

void LetterLogoBloc::onChangedPdf(const letter_logo::ChangedPdf &event) { pick(event.path, &LetterLogoState::letter); }

void LetterLogoBloc::onChangedLogo(const letter_logo::ChangedLogo &event) { pick(event.path, &LetterLogoState::logo); }

void LetterLogoBloc::onDeletePdf(const letter_logo::DeletePdf &) { drop(&LetterLogoState::letter); }

void LetterLogoBloc::onDeleteLogo(const letter_logo::DeleteLogo &) { drop(&LetterLogoState::logo); }

QCoro::Task<> LetterLogoBloc::onSave(letter_logo::SaveChanges)
{
    emitStatus(LetterLogoStatus::loading);
    // Both files and their marks are taken from this one copy, so the write does not mix values
    // from different moments.
    const LetterLogoState saving = stateSnapshot();
    std::optional<QByteArray> newLetter;
    // The path tells whether there is a pick. Without one the argument stays empty, meaning there
    // is no new content to send.
    if (saving.letter.path)
        newLetter = saving.letter.bytes;
    std::optional<QByteArray> newLogo;
    if (saving.logo.path)
        newLogo = saving.logo.bytes;
    const std::optional<bool> removeLogo = saving.logo.removeStored;
    const std::optional<bool> removeLetter = saving.letter.removeStored;
    try {
        // The new contents go letter first, but the removal marks go logo first. Each pair has one
        // type, so swapping its arguments would compile and affect the wrong file.
        co_await m_stores->updateLetterAndLogo(saving.store, newLetter, newLogo, removeLogo, removeLetter);
    } catch (...) {
        const std::optional<QString> message = caughtUserMessage(u"error saving letter paper and logo "_s);
        // Picks and removal marks are left in place, so the same save can be tried again.
        LetterLogoState failed = state();
        failed.status = LetterLogoStatus::error;
        failed.message = message;
        failed.messageOverride = false;
        emitState(std::move(failed));
        co_return;
    }
    // Read again: the next document and mail take the new files (and the cached logo follows).
    const std::optional<Store> reloaded = co_await m_stores->getCurrentStore();
    LetterLogoState next = state();
    next.status = LetterLogoStatus::saved;
    // If no store comes back, the one already held is kept.
    next.store = reloaded.value_or(next.store);
    for (PickedFile *file : {&next.letter, &next.logo}) {
        // The bytes must become the current content before the resets below clear them. A removed
        // file needs nothing here, as its current content was emptied when it was dropped.
        if (file->path)
            file->current = file->bytes;
        file->path.reset();
        file->bytes.reset();
        // Clearing the mark keeps the next save from asking for the same removal again.
        file->removeStored = false;
    }
    next.message.reset();
    next.messageOverride = false;
    emitState(std::move(next));
}

void LetterLogoBloc::emitStatus(LetterLogoStatus status, std::optional<QString> message, bool messageOverride)
{
    LetterLogoState next = state();
    next.status = status;
    next.message = std::move(message);
    next.messageOverride = messageOverride;
    emitState(std::move(next));
}

} // namespace corvalind
