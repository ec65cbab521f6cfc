#pragma once

#include "bloc/bloc.h"
#include "repositories/part_repository/models/individual_part.h"
#include "repositories/part_repository/models/part.h"
#include "repositories/part_repository/part_repo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddPartJobStatus { loading, loaded, error, deviceError };

// Whether the pieces the job stores have been read. Until they are, the list is not the job's and must not
// replace its used parts: those left off would be freed in stock. Pieces that are gone count as read.
enum class StoredPiecesRead { pending, done, failed };

// The pieces of stock used on one job while its parts dialog is open, each with its product, in the order
// they were added; the products the last search found; the piece added last (for taking it back when it does
// not fit the job's device).
struct AddPartJobState
{
    AddPartJobStatus status = AddPartJobStatus::loaded;
    PiecesOfParts individualPartsMap{};
    QList<Part> queryResults{};
    std::optional<IndividualPart> lastPart{};
    std::optional<QString> deviceId{}; // the job's catalogue device; fixed for the state holder's life
    std::optional<QString> message{};
    StoredPiecesRead storedRead = StoredPiecesRead::pending;

    // The status always; a field not given keeps its value.
    struct Changes
    {
        std::optional<PiecesOfParts> individualPartsMap{};
        std::optional<QList<Part>> queryResults{};
        std::optional<IndividualPart> lastPart{};
        std::optional<QString> message{};
        std::optional<StoredPiecesRead> storedRead{};
    };
    AddPartJobState copyWith(AddPartJobStatus next, const Changes &changes) const;
    AddPartJobState copyWith(AddPartJobStatus next) const;

    // The ids of the listed pieces in list order: what the job stores as its used parts.
    QStringList pieceIds() const;
    // The listed piece with that document id or short code.
    std::optional<IndividualPart> listedPiece(const QString &idOrCode) const;

    bool operator==(const AddPartJobState &) const = default;
};

namespace add_part_job {

struct LoadInitialParts
{
    QStringList ids{};
};

// Reads the job's stored pieces again after that failed; pieces listed meanwhile stay, after them.
struct ReloadStoredParts
{ };

// A search of the catalogue as the user types; only the newest text is asked, once typing pauses.
struct QueryParts
{
    QString text{};
};

// A search opened afresh: the products an earlier search found are no longer shown.
struct ClearQuery
{ };

// A piece by its document id or its 8-character short code, typed or scanned.
struct AddPartByEnteredId
{
    QString text{};
};

// A free piece of a product found by the search.
struct AddPartBySearchedPart
{
    Part part{};
};

struct RemovePartFromList
{
    IndividualPart piece{};
};

// Takes back the piece added last, when the user declines it for not fitting the job's device.
struct RemoveLastPartFromList
{ };

} // namespace add_part_job

using AddPartJobEvent =
    std::variant<add_part_job::LoadInitialParts, add_part_job::ReloadStoredParts, add_part_job::QueryParts,
                 add_part_job::ClearQuery, add_part_job::AddPartByEnteredId, add_part_job::AddPartBySearchedPart,
                 add_part_job::RemovePartFromList, add_part_job::RemoveLastPartFromList>;

// The used parts of one job. Nothing is written to the backend here: the list reaches the job only when the
// dialog is confirmed and the editor saves. A piece already listed is refused with a message rather than
// listed twice or asked about again.
class AddPartJobBloc : public Bloc<AddPartJobEvent, AddPartJobState>
{
public:
    static constexpr std::chrono::milliseconds kQueryPause{300};

    AddPartJobBloc(std::optional<QString> deviceId, std::shared_ptr<PartRepository> parts,
                   std::chrono::milliseconds queryPause = kQueryPause);

private:
    QCoro::Task<> onLoadInitialParts(add_part_job::LoadInitialParts event);
    QCoro::Task<> onReloadStoredParts(add_part_job::ReloadStoredParts event);
    QCoro::Task<> loadStoredPieces();
    QCoro::Task<> onQueryParts(add_part_job::QueryParts event);
    void onClearQuery(const add_part_job::ClearQuery &);
    QCoro::Task<> onAddPartByEnteredId(add_part_job::AddPartByEnteredId event);
    QCoro::Task<> onAddPartBySearchedPart(add_part_job::AddPartBySearchedPart event);
    void onRemovePartFromList(const add_part_job::RemovePartFromList &event);
    void onRemoveLastPartFromList(const add_part_job::RemoveLastPartFromList &);

    // Lists the piece found, or refuses it when it is listed already; asks when it does not fit the device.
    void addFound(const PieceOfPart &found);
    void refuseListed(const IndividualPart &piece);
    bool fitsDevice(const Part &part) const;

    std::shared_ptr<PartRepository> m_parts;
    std::chrono::milliseconds m_queryPause;
    QStringList m_storedIds; // the ids of the pieces the job stores
    PiecesOfParts m_storedPieces; // the pieces the job stores, as loaded
};

} // namespace corvalind
