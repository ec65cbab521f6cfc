#pragma once

#include "bloc/bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddBranchStatus { initial, loading, loaded, saved, error };

// The branch editor: the stored branch (none for a new one), a newly chosen letter paper not yet saved, the
// stored letter paper and whether it is to be removed on the next save.
struct AddBranchState
{
    AddBranchStatus status = AddBranchStatus::initial;
    std::optional<Branch> branch{};
    std::optional<QString> pdfFile{}; // path of the chosen file
    std::optional<QByteArray> bytes{};
    std::optional<QByteArray> currentPdfBytes{};
    bool removeOldPdf = false;
    std::optional<QString> message{};
    bool messageOverride = false;

    // What the sheet shows: the new file when one is chosen, else the stored letter paper.
    std::optional<QByteArray> shownPdf() const { return bytes ? bytes : currentPdfBytes; }

    bool operator==(const AddBranchState &) const = default;
};

namespace add_branch {
struct LoadPdf
{ };
// The file picker's choice; none when it was cancelled.
struct ChangedPdf
{
    std::optional<QString> path{};
};
struct DeletePdf
{ };
struct AddBranch
{
    Branch branch;
};
struct EditBranch
{
    Branch branch;
};
struct DeleteBranch
{
    Branch branch;
};
} // namespace add_branch

using AddBranchEvent = std::variant<add_branch::LoadPdf, add_branch::ChangedPdf, add_branch::DeletePdf,
                                    add_branch::AddBranch, add_branch::EditBranch, add_branch::DeleteBranch>;

// Creates, changes and deletes one branch with its own letter paper. The editor never changes the branch's
// workers: it writes back the list it read.
class AddBranchBloc : public Bloc<AddBranchEvent, AddBranchState>
{
public:
    AddBranchBloc(std::optional<Branch> branch, std::shared_ptr<AppwriteBranchRepository> branches);

private:
    QCoro::Task<> onLoadPdf(add_branch::LoadPdf event);
    void onChangedPdf(const add_branch::ChangedPdf &event);
    void onDeletePdf(const add_branch::DeletePdf &event);
    QCoro::Task<> onAdd(add_branch::AddBranch event);
    QCoro::Task<> onEdit(add_branch::EditBranch event);
    QCoro::Task<> onDelete(add_branch::DeleteBranch event);
    void emitSaved(Branch branch);
    void emitFailure(std::optional<QString> message, bool messageOverride = false);

    std::shared_ptr<AppwriteBranchRepository> m_branches;
};

namespace add_branch_texts {
inline const QString kLetterPaperNotLoaded = QStringLiteral("Briefpapier konnte nicht geladen werden");
inline const QString kSaved = QStringLiteral("die Filiale wurde erfolgreich gespeichert");
QString fileUnreadable(const QString &detail);
} // namespace add_branch_texts

} // namespace corvalind
