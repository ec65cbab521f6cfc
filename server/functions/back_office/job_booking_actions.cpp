/*
 * Moves storage places, loaners and stock pieces to or from a job, and deletes a job together with
 * what it holds. Both actions fill the same Request, one from the body and the other from the
 * stored job, and a Booking carries it out through the BookingDesk. Giving back comes before
 * taking for each kind, and the stock recount comes last. Giving back skips what is missing or
 * belongs elsewhere, whereas taking something another job holds throws a Refusal. The answer lists
 * what was moved, by kind and direction.
 */
#include "server/functions/back_office/job_booking_actions.h"

#include "corvalind/backend_ids.h"
#include "repositories/common/job_link.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/booking_support.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/services/documents_service.h"
#include "server/storage/document_store.h"

#include <optional>

namespace corvalind::server {

namespace {

using back_office::BookingDesk;
using back_office::bookingIds;
using back_office::bookingSection;
using back_office::Refusal;
using back_office::refuseBooking;

constexpr const char *kJobs = backend_ids::collection::kJobs;
constexpr const char *kPlaces = backend_ids::collection::kStoragePlaces;
constexpr const char *kLoaners = backend_ids::collection::kLoaners;
constexpr const char *kPieces = backend_ids::collection::kPieces;

// Measured on the UTF-8 text, so in bytes; an umlaut counts twice.
constexpr qsizetype kMaxEntryLength = 20000;

// The lists on the giving side may name things that are gone or have moved on; Booking sorts that
// out. One history entry serves all loaners of its direction.
struct Request
{
    QString jobId;
    QString jobNumber;
    QStringList placesToRelease, placesToTake;
    QStringList loanersToReturn, loanersToTake;
    std::string returnEntry, takeEntry;
    QStringList piecesToFree, piecesToBook;
};

// An absent entry is refused only when loaners move in that direction, but an entry that is
// present is checked even if none do. It must be a string holding parseable JSON, and it is
// returned as the text it came in, not parsed.
std::string entryOf(const Json &part, const char *key, bool needed)
{
    if (!part.contains(key) || part.at(key).is_null()) {
        if (needed)
            refuseBooking();
        return {};
    }
    const Json &entry = part.at(key);
    // The type test has to come first, because reading another JSON type as a string would throw
    // instead of refusing the booking.
    if (!entry.is_string() || qsizetype(entry.get<std::string>().size()) > kMaxEntryLength ||
        !tryParseJson(QByteArray::fromStdString(entry.get<std::string>())))
        refuseBooking();
    return entry.get<std::string>();
}

Request requestOf(const Json &body)
{
    Request request;
    request.jobId = back_office::bookingTarget(body, "jobID");
    request.jobNumber = back_office::bookingNumber(body, "jobNumber");
    const Json &places = bookingSection(body, "places");
    request.placesToRelease = bookingIds(places, "release");
    request.placesToTake = bookingIds(places, "take");
    const Json &loaners = bookingSection(body, "loaners");
    request.loanersToReturn = bookingIds(loaners, "return");
    request.loanersToTake = bookingIds(loaners, "take");
    // The loaner lists must be read before the entries, as they decide whether an entry is
    // required.
    request.returnEntry = entryOf(loaners, "returnEntry", !request.loanersToReturn.isEmpty());
    request.takeEntry = entryOf(loaners, "takeEntry", !request.loanersToTake.isEmpty());
    const Json &pieces = bookingSection(body, "pieces");
    request.piecesToFree = bookingIds(pieces, "free");
    request.piecesToBook = bookingIds(pieces, "book");
    return request;
}

// The stored job's own link of `key` when it reads as an id; a text that is none links nothing.
QStringList storedIds(const Json &job, const char *key)
{
    QStringList ids;
    // The link may be stored as a list or as a single text; both are brought into one list here.
    // An empty text, the sign of no link, is dropped below.
    const QStringList texts = job.contains(key) && job.at(key).is_array() ? jsonStringList(job, key)
                                                                          : QStringList{jsonString(job, key)};
    for (const QString &text : texts)
        if (!text.isEmpty() && text.size() <= back_office::kMaxBookingIdLength && DocumentStore::isValidId(text))
            ids << text;
    return ids;
}

// What deleting the stored job gives back: its place, its loaner and its pieces, each only while it holds them.
Request releaseOf(const Json &job, const Json &body)
{
    // The taking lists stay empty, so the taking steps of Booking::run() find nothing to do.
    Request request;
    request.jobId = jsonString(job, "$id");
    request.jobNumber = jsonString(job, "number");
    request.placesToRelease = storedIds(job, "storagePlaceID");
    request.loanersToReturn = storedIds(job, "loanerID");
    // For a delete the entry stands at the top of the body, not in a "loaners" section. It is
    // required as soon as the stored job links a loaner, even if that loaner turns out to be gone.
    request.returnEntry = entryOf(body, "returnEntry", !request.loanersToReturn.isEmpty());
    request.piecesToFree = storedIds(job, "usedParts");
    return request;
}

Json nullable(const QString &text) { return text.isEmpty() ? Json() : toJson(text); }

// A place or loaner is held by the job its link names; the answer names that job by its number when it can.
std::string heldBy(const Json &document)
{
    // Continues a sentence that starts with the thing's name, hence the leading blank: "Das
    // Lagerfach A3" becomes "Das Lagerfach A3 ist bereits Auftrag 1042 zugeordnet."
    const QString number = jsonString(document, "connectedJob");
    return number.isEmpty() ? std::string(" ist bereits einem anderen Auftrag zugeordnet.")
                            : " ist bereits Auftrag " + number.toStdString() + " zugeordnet.";
}

// The writes of one call, all with the caller's rights on the store's database.
class Booking
{
public:
    Booking(BookingDesk &desk, const Request &request)
        : m_desk(desk)
        , m_request(request)
    { }

    // The order matters when one id stands in both lists of a kind: a place that is released and
    // taken in the same call ends up linked to the job. Taking first would leave it free.
    Json run()
    {
        Json answer = Json::object();
        answer["places"]["released"] = toJson(releasePlaces());
        answer["places"]["taken"] = toJson(takePlaces());
        answer["loaners"]["returned"] = toJson(returnLoaners());
        answer["loaners"]["taken"] = toJson(takeLoaners());
        answer["pieces"]["freed"] = toJson(freePieces());
        answer["pieces"]["booked"] = toJson(bookPieces());
        answer["warningParts"] = m_desk.recountStock();
        return answer;
    }

private:
    // Both link fields are always written together, so that a released place or loaner keeps no
    // trace of the job under either its id or its number. A job without a number stores null for
    // it.
    Json link(bool linked) const
    {
        return Json{{"jobID", linked ? toJson(m_request.jobId) : Json()},
                    {"connectedJob", linked ? nullable(m_request.jobNumber) : Json()}};
    }

    // A free document has to be ruled out separately, since one that links no job does not link
    // another either. It counts as free only if both the id and the number are empty.
    bool holdsThisJob(const Json &document) const
    {
        const bool free = jsonString(document, "jobID").isEmpty() && jsonString(document, "connectedJob").isEmpty();
        return !free && !linksAnotherJob(document, m_request.jobId, m_request.jobNumber);
    }

    // This is the test for a conflict: a document that is free or already linked to this job
    // passes, so taking a place again for the same job is no error.
    bool linksAnother(const Json &document) const
    {
        return linksAnotherJob(document, m_request.jobId, m_request.jobNumber);
    }

    QStringList releasePlaces()
    {
        QStringList released;
        for (const QString &id : m_request.placesToRelease) {
            const std::optional<Json> place = m_desk.find(kPlaces, id);
            if (!place || !holdsThisJob(*place))
                continue;
            m_desk.write(kPlaces, id, link(false));
            // Only places actually unlinked are answered, so the list can be shorter than the one
            // requested.
            released << id;
        }
        return released;
    }

    QStringList takePlaces()
    {
        for (const QString &id : m_request.placesToTake) {
            const std::optional<Json> place = m_desk.find(kPlaces, id);
            if (!place)
                throw Refusal("Das Lagerfach wurde nicht gefunden.");
            // The job that holds the place keeps it; this save learns so and books nothing.
            if (linksAnother(*place))
                throw Refusal("Das Lagerfach " + jsonString(*place, "name").toStdString() + heldBy(*place));
            m_desk.write(kPlaces, id, link(true));
        }
        // Each id was either linked or ended the call with a refusal, so the request's own list is
        // the answer.
        return m_request.placesToTake;
    }

    // Puts the new entry in front of the loaner's history: "c" added to ["b", "a"] gives ["c",
    // "b", "a"]. The whole list is written back, so the earlier entries have to be copied. A
    // missing "historie", or one that is no array, starts a new list.
    void moveLoaner(const QString &id, const Json &current, bool issue, const std::string &entry)
    {
        Json history = Json::array({entry});
        if (current.contains("historie") && current.at("historie").is_array())
            for (const Json &earlier : current.at("historie"))
                history.push_back(earlier);
        Json data = link(issue);
        data["historie"] = std::move(history);
        // "issued" changes in the same write as the link, so a loaner cannot be marked as handed
        // out without its job.
        data["issued"] = issue;
        m_desk.write(kLoaners, id, std::move(data));
    }

    QStringList returnLoaners()
    {
        QStringList returned;
        for (const QString &id : m_request.loanersToReturn) {
            const std::optional<Json> loaner = m_desk.find(kLoaners, id);
            // Handed out for another job since: its return for this job must not unlink that one.
            if (!loaner || linksAnother(*loaner))
                continue;
            moveLoaner(id, *loaner, false, m_request.returnEntry);
            returned << id;
        }
        return returned;
    }

    QStringList takeLoaners()
    {
        for (const QString &id : m_request.loanersToTake) {
            const std::optional<Json> loaner = m_desk.find(kLoaners, id);
            // A missing loaner is a refusal here but is skipped on return: the job cannot hand out
            // what does not exist, while a return has nothing left to undo.
            if (!loaner)
                throw Refusal("Das Leihgerät wurde nicht gefunden.");
            if (linksAnother(*loaner))
                throw Refusal("Das Leihgerät " + jsonString(*loaner, "name").toStdString() + heldBy(*loaner));
            moveLoaner(id, *loaner, true, m_request.takeEntry);
        }
        return m_request.loanersToTake;
    }

    // Freeing sets all three target fields to null, so nothing of the old booking stays on the
    // piece. "jobTarget" true marks the target id as a job's, where an invoice writes false.
    Json pieceBooking(bool used) const
    {
        return Json{{"targetNumber", used ? nullable(m_request.jobNumber) : Json()},
                    {"targetId", used ? toJson(m_request.jobId) : Json()},
                    {"jobTarget", used ? Json(true) : Json()},
                    {"used", used}};
    }

    QStringList freePieces()
    {
        QStringList freed;
        for (const QString &idOrCode : m_request.piecesToFree) {
            const auto found = m_desk.pieceWithProduct(idOrCode);
            if (!found)
                continue;
            const auto &[piece, product] = *found;
            const QString id = jsonString(piece, "$id");
            // An empty target passes the test below, so a piece that is already free is written as
            // free again and reported as freed. A repeated call therefore gives the same answer.
            const QString target = jsonString(piece, "targetId");
            // Booked on another job or an invoice since: that booking stays.
            if (!target.isEmpty() && target != m_request.jobId)
                continue;
            // A service's piece skips the write and the recount but is still listed as freed, so
            // the caller sees its request as done.
            if (!jsonBool(product, "service")) {
                m_desk.write(kPieces, id, pieceBooking(false));
                m_desk.touched(product);
            }
            freed << id;
        }
        return freed;
    }

    QStringList bookPieces()
    {
        QStringList booked;
        for (const QString &idOrCode : m_request.piecesToBook) {
            const auto found = m_desk.pieceWithProduct(idOrCode);
            if (!found)
                continue;
            const auto &[piece, product] = *found;
            const QString id = jsonString(piece, "$id");
            // A service's one piece is never used up.
            if (!jsonBool(product, "service")) {
                // A piece already used by this job passes and gets the same booking again, which
                // lets a job be saved repeatedly with its parts.
                if (jsonBool(piece, "used") && jsonString(piece, "targetId") != m_request.jobId)
                    throw Refusal("Produkt mit der ID " + idOrCode.toStdString() + " nicht verfügbar");
                m_desk.write(kPieces, id, pieceBooking(true));
                m_desk.touched(product);
            }
            // The list may name a piece both by id and by short code. Both resolve to the same
            // "$id", which is answered once.
            if (!booked.contains(id))
                booked << id;
        }
        return booked;
    }

    // Both references must outlive run(); the callers keep the Request as a local beside the
    // Booking.
    BookingDesk &m_desk;
    const Request &m_request;
};

// Deletes the job with what it holds: one transaction, so a delete either happened whole or not at all, and a
// retry after a lost answer finds the job gone and nothing left to give back.
Json deleteJob(BookingDesk &desk, const Json &body)
{
    // The job is read before anything is given back, because its stored links, not the body, say
    // what it holds. If it is gone, the answer is "deleted": false alone, without the lists.
    const QString jobId = back_office::bookingTarget(body, "jobID");
    const std::optional<Json> job = desk.find(kJobs, jobId);
    if (!job)
        return Json{{"deleted", false}};
    const Request request = releaseOf(*job, body);
    Json answer = Booking(desk, request).run();
    // Removed only after everything was given back: a refusal in run() leaves by exception and
    // never reaches this step.
    desk.remove(kJobs, jobId);
    answer["deleted"] = true;
    return answer;
}

} // namespace

// Both actions go through bookingTransaction, which hands them the desk for their reads and
// writes. deleteJob already has the handler's signature and is passed as it is; bookForJob needs
// the lambda to parse the body first.
void registerJobBookingActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents)
{
    const QString backOffice = QLatin1String(functions::kBackOfficeId);
    registry.addAction(backOffice, QStringLiteral("bookForJob"),
                       back_office::bookingTransaction(store, documents, [](BookingDesk &desk, const Json &body) {
                           const Request request = requestOf(body);
                           return Booking(desk, request).run();
                       }));
    registry.addAction(backOffice, QStringLiteral("deleteJob"),
                       back_office::bookingTransaction(store, documents, deleteJob));
}

} // namespace corvalind::server
