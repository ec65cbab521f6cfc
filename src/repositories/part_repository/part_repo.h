#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/part_repository/models/individual_part.h"
#include "repositories/part_repository/models/part.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

struct PartQueryOptions
{
    PageStart start{};
    bool onlyAvailable = false; // leaves out sold-out products, keeps warnings
    bool showHidden = true;
    bool noService = false;
    QList<Tax> taxes{}; // resolves the products' tax ids
};

struct EditPartOptions
{
    bool reloadStatistics = true;
    bool returnNewPart = true;
    // The product editor chose the tax rate: a product without one is written without, not left as stored.
    bool chosenTax = false;
};

struct IndividualPartQueryOptions
{
    int count = kPageSize;
    int offset = 0;
    QString query{};
    bool used = false; // the used pieces instead of the ones in stock
};

// One page of a product's pieces in one state.
struct IndividualPartPage
{
    qint64 total = 0; // the product's pieces in the requested state
    QList<IndividualPart> pieces;
    qint64 totalBothStates = 0;
};

// Pieces found with their products, and how many could not be found. `unread` names those among them that may
// well exist: their read failed for another reason than their being gone (no answer, a refusal).
struct PieceLookup
{
    qint64 failed = 0;
    PiecesOfParts pieces;
    QStringList unread;
};

struct UsePartsOptions
{
    bool free = false; // gives the pieces back to stock and clears their target
    std::optional<bool> jobTarget{}; // true: a job; false: an invoice
    std::optional<QString> targetId{};
    std::optional<QString> targetNumber{};
    // false: the caller recomputes the shop's warning figure itself once it is done (a job save does so after
    // its write, with its other figures).
    bool reloadStatistics = true;
};

// The pieces one invoice sells: by id or short code, and by count of products without serial numbers.
struct InvoicePieces
{
    QString invoiceId;
    QString invoiceNumber;
    QStringList pieces{};
    QList<std::pair<QString, qint64>> counts{}; // product id, pieces; the counts of one product add up
};

// The goods of one delivery: counts[i] pieces of parts[i]. A product without id is new to the catalogue.
// The caller may name the documents before its first attempt: `newPartIds[i]` the product of entry i when it
// is new, `pieceIds[i]` its pieces (as many as its count, one for a service). A retry with the same names
// finds what an earlier attempt stored and creates only what is missing.
struct Delivery
{
    QList<Part> parts{};
    QList<qint64> counts{};
    QStringList newPartIds{};
    QList<QStringList> pieceIds{};
    QString supplier{};
    QString deliveryNoteNumber{};
    std::optional<QString> deliveryNoteId{}; // the uploaded delivery note's file
    std::optional<QDateTime> orderedOn{};
    std::optional<QDateTime> deliveredOn{};
};

struct DeliveryResult
{
    QList<Part> parts; // the delivered products, the new ones with their ids
    QList<IndividualPart> pieces; // in the order they were created
};

// The inventory export: the product table and the piece table.
using InventoryCsvTables = std::pair<CsvRows, CsvRows>;

// Every message of the product collection: the product, or none when unreadable.
using PartStream = RecordStream<Part>;

// The shop's inventory: products and tax rates, the individual pieces and their bookings onto jobs and
// invoices, and deliveries. Every change of pieces recounts the product's stock from its pieces and
// recomputes the warning statistic.
class PartRepository
{
public:
    virtual ~PartRepository() = default;

    // Products: sold-out first, then warnings, then available ones, each by article number.
    virtual QCoro::Task<RecordPage<Part>> queryParts(QString text, PartQueryOptions options = {}) = 0;
    virtual PartStream *part(QList<Tax> taxes) = 0;
    virtual QCoro::Task<QList<Part>> listAllParts() = 0; // without tax rates
    virtual QCoro::Task<QList<Part>> listPartsById(QStringList ids) = 0; // in the order of the ids
    // Writes the product with the stock counted from its pieces; none when `returnNewPart` is off.
    virtual QCoro::Task<std::optional<Part>> editPart(Part part, EditPartOptions options = {}) = 0;
    // Its pieces first, then the product.
    virtual QCoro::Task<void> deletePart(Part part) = 0;
    virtual QCoro::Task<void> reloadWarningStatistics() = 0;
    virtual QCoro::Task<CsvRows> generateInventoryCsvRows() = 0;

    virtual QCoro::Task<RecordPage<Tax>> listTaxRates() = 0; // the first 100
    // The tax-rate editor's save: removed rates deleted, changed rates updated, new ones created.
    virtual QCoro::Task<void> updateTaxRates(QList<Tax> stored, QList<Tax> edited, QList<Tax> removed) = 0;

    // Pieces. A look-up text of 8 characters is a short code, any other an id.
    virtual QCoro::Task<IndividualPartPage> listIndividualParts(QString partId,
                                                                IndividualPartQueryOptions options = {}) = 0;
    virtual QCoro::Task<QList<IndividualPart>> listAllIndividualParts() = 0;
    // Pieces that cannot be found are counted and skipped. With `onlyAvailable`, a used piece of a product
    // that is no service fails the whole look-up.
    virtual QCoro::Task<PieceLookup> mapIndividualPartsToPartsById(QStringList ids, bool onlyAvailable = false) = 0;
    // One piece in stock of each product; the products without one are counted.
    virtual QCoro::Task<PieceLookup> mapPartsToIndividualPartsByPart(QList<Part> parts) = 0;
    // Whether the piece exists, belongs to the product and is in stock; never fails.
    virtual QCoro::Task<bool> validateIndividualPartId(QString partId, QString idOrCode) = 0;
    // books (or frees) pieces by document id or 8-character short code; returns the ids booked. A booking onto
    // an invoice (`jobTarget` false) is one `bookForInvoice` and needs the invoice's id.
    virtual QCoro::Task<QStringList> useParts(QStringList ids, UsePartsOptions options = {}) = 0;
    // Books pieces in stock of one product onto an invoice until it holds `count` of them (fewer when the stock
    // has fewer): one `bookForInvoice`.
    virtual QCoro::Task<QStringList> useMultipleNonSerializedParts(QString partId, int count, QString targetId,
                                                                   QString targetNumber) = 0;
    // Books an invoice's pieces in one transaction of the back office: a piece booked on another job or invoice
    // refuses all of them (a UserMessage "Produkt mit der ID … nicht verfügbar"), and what the invoice holds
    // already is no conflict and not booked again, so a repeated booking ends as the first one did. Returns the
    // ids of the pieces the invoice holds from this booking; the warning figure follows.
    virtual QCoro::Task<QStringList> bookForInvoice(InvoicePieces booking) = 0;
    // Deletes the piece and returns the product as written with its new stock.
    virtual QCoro::Task<Part> deleteIndividualPart(Part part, IndividualPart piece) = 0;
    virtual QCoro::Task<InventoryCsvTables> generateCsvRows() = 0;

    // Deliveries.
    virtual QCoro::Task<DeliveryResult> createDelivery(Delivery delivery) = 0;
    virtual QCoro::Task<QString> uploadDeliveryNote(QByteArray pdf, QString deliveryNoteNumber) = 0;
    virtual QCoro::Task<QByteArray> downloadDeliveryNote(QString fileId) = 0;
    virtual QCoro::Task<RecordPage<IndividualPart>> listIndividualPartsFromDeliveryNote(QString deliveryNoteNumber,
                                                                                        int offset) = 0;
    virtual QCoro::Task<QString> getDeliveryNoteNumberFromIndividualPartId(QString pieceId) = 0;

    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
