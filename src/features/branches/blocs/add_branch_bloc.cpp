/*
 * Handles the events of the editor for one branch: loading, choosing and removing its letter
 * paper, and creating, changing or deleting the branch through the repository. The state keeps the
 * stored letter paper (`currentPdfBytes`) apart from a newly chosen file (`pdfFile`, `bytes`).
 * Choosing or removing a paper changes only the state; the repository learns of it when the branch
 * is saved. After a save the choice is cleared and the letter paper is loaded again.
 */
#include "features/branches/blocs/add_branch_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace corvalind {

QString add_branch_texts::fileUnreadable(const QString &detail)
{
    return u"Die gewählte Datei kann nicht gelesen werden ("_s + detail + u')';
}

AddBranchBloc::AddBranchBloc(std::optional<Branch> branch, std::shared_ptr<AppwriteBranchRepository> branches)
    : Bloc(AddBranchState{.branch = std::move(branch)})
    , m_branches(std::move(branches))
{
    on(&AddBranchBloc::onLoadPdf);
    on(&AddBranchBloc::onChangedPdf);
    on(&AddBranchBloc::onDeletePdf);
    on(&AddBranchBloc::onAdd);
    on(&AddBranchBloc::onEdit);
    on(&AddBranchBloc::onDelete);
}

void AddBranchBloc::emitFailure(std::optional<QString> message, bool messageOverride)
{
    emitState(withEditorFailure(state(), std::move(message), messageOverride));
}

QCoro::Task<> AddBranchBloc::onLoadPdf(add_branch::LoadPdf)
{
    const std::optional<Branch> branch = state().branch;
    // A new branch or one without letter paper leaves the state as it is, without a change to
    // loading. The dereference of `branchLetter` below relies on this check.
    if (!branch || !branch->hasLetterPaper())
        co_return;
    emitState(withEditorStatus(state(), AddBranchStatus::loading));
    try {
        QByteArray bytes = co_await m_branches->getLetterPaper(*branch->branchLetter);
        // Starts from the state as it is after the wait, not from a copy taken before it.
        AddBranchState loaded = withEditorStatus(state(), AddBranchStatus::loaded);
        loaded.currentPdfBytes = std::move(bytes);
        emitState(std::move(loaded));
    } catch (...) {
        caughtUserMessage(u"Fehler beim Laden des Briefpapiers einer Filiale "_s);
        AddBranchState failed = withEditorFailure(state(), add_branch_texts::kLetterPaperNotLoaded, false);
        failed.currentPdfBytes = std::nullopt;
        emitState(failed);
        // The message stays in the state; the editor goes on with an empty sheet.
        emitState(withEditorStatus(std::move(failed), AddBranchStatus::loaded));
    }
}

// The content is read at once, so a save sends the file as it was when chosen. `removeOldPdf` is
// not reset: after a removal and a new choice, onEdit() passes both the bytes and the flag.
void AddBranchBloc::onChangedPdf(const add_branch::ChangedPdf &event)
{
    if (!event.path)
        return;
    QFile file(*event.path);
    if (!file.open(QIODevice::ReadOnly)) {
        emitFailure(add_branch_texts::fileUnreadable(file.errorString()), true);
        return;
    }
    AddBranchState chosen = withEditorStatus(state(), AddBranchStatus::loaded);
    chosen.pdfFile = event.path;
    chosen.bytes = file.readAll();
    emitState(std::move(chosen));
}

void AddBranchBloc::onDeletePdf(const add_branch::DeletePdf &)
{
    AddBranchState changed = withEditorStatus(state(), AddBranchStatus::loaded);
    // Tests whether a file was chosen, not its length, so an empty file counts too. With a choice
    // on top of a stored paper, the first removal drops the choice and the second marks the stored
    // one.
    if (changed.bytes) {
        // Only the unsaved choice goes; the stored letter paper is shown again.
        changed.pdfFile = std::nullopt;
        changed.bytes = std::nullopt;
    } else {
        changed.currentPdfBytes = std::nullopt;
        changed.removeOldPdf = true;
    }
    emitState(std::move(changed));
}

void AddBranchBloc::emitSaved(Branch branch)
{
    AddBranchState saved = withEditorStatus(state(), AddBranchStatus::saved);
    saved.branch = std::move(branch);
    saved.pdfFile = std::nullopt;
    saved.bytes = std::nullopt;
    saved.removeOldPdf = false;
    saved.message = std::nullopt;
    emitState(std::move(saved));
    // Must follow the emit, because onLoadPdf() takes the branch from the state and would
    // otherwise see the one from before the save.
    add(add_branch::LoadPdf{});
}

// The event is taken by value: the coroutine's own copy outlives the suspension, which a reference
// might not.
QCoro::Task<> AddBranchBloc::onAdd(add_branch::AddBranch event)
{
    emitState(withEditorStatus(state(), AddBranchStatus::loading));
    const std::optional<QByteArray> bytes = state().bytes;
    try {
        emitSaved(co_await m_branches->createBranch(std::move(event.branch), bytes));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Erstellen einer Filiale "_s));
    }
}

QCoro::Task<> AddBranchBloc::onEdit(add_branch::EditBranch event)
{
    emitState(withEditorStatus(state(), AddBranchStatus::loading));
    // Bytes and flag are copied before the wait, so both belong to the moment of saving.
    const std::optional<QByteArray> bytes = state().bytes;
    const bool remove = state().removeOldPdf;
    try {
        emitSaved(co_await m_branches->updateBranch(std::move(event.branch), bytes, remove));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Bearbeiten einer Filiale "_s));
    }
}

// Only the event's branch is moved away; the one in the state is not touched here.
QCoro::Task<> AddBranchBloc::onDelete(add_branch::DeleteBranch event)
{
    emitState(withEditorStatus(state(), AddBranchStatus::loading));
    try {
        co_await m_branches->deleteBranch(std::move(event.branch));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Löschen einer Filiale "_s));
    }
}

} // namespace corvalind
