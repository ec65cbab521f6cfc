#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/part_repository/entities/part_entity.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

namespace corvalind {

struct PartRecords
{
    using Model = Part;
    // The name every family's traits give it: the shared record machinery reads it.
    // NOLINTNEXTLINE(readability-identifier-naming)
    static constexpr const char *collectionId = backend_ids::collection::kProducts;
    static QStringList order() { return {}; }
    static Part fromJson(const Json &json) { return PartEntity::fromJson(json); }
    static Json toJson(const Part &part, const QString &) { return PartEntity::toJson(part); }
};

// The queries of one page of the product search, in the order they are sent.
QStringList partSearchQueries(const QString &text, const PartQueryOptions &options);

// Which keys a stock recount writes.
enum class StockWrite {
    wholeProduct, // the record as the caller holds it, with the counted stock
    editedProduct, // the same with its tax rate as the editor chose it, none clearing the stored one
    stockOnly, // only the stock, its status and the visibility that follows from it
};

// The product's keys for a write: the whole document, with the stored tax left alone when the record
// carries none (it was read without the tax rates), or only what the stock decides.
Json productWrite(const Part &part, StockWrite write);

// The product the backend returned after a write; the document names only the tax id, so the written
// record's tax is taken over.
Part storedProduct(const Json &stored, const Part &written);

class AppwritePartRepository
    : public RecordRepository<PartRecords>
    , public PartRepository
{
public:
    static constexpr const char *kPiecesCollectionId = backend_ids::collection::kPieces;
    static constexpr const char *kTaxRatesCollectionId = backend_ids::collection::kTaxRates;
    static constexpr const char *kDeliveryNotesBucketId = backend_ids::bucket::kDeliveryNotes;

    explicit AppwritePartRepository(ScopePtr scope);

    QCoro::Task<RecordPage<Part>> queryParts(QString text, PartQueryOptions options = {}) override;
    PartStream *part(QList<Tax> taxes) override;
    QCoro::Task<QList<Part>> listAllParts() override;
    QCoro::Task<QList<Part>> listPartsById(QStringList ids) override;
    QCoro::Task<std::optional<Part>> editPart(Part part, EditPartOptions options = {}) override;
    QCoro::Task<void> deletePart(Part part) override;
    QCoro::Task<void> reloadWarningStatistics() override;
    QCoro::Task<CsvRows> generateInventoryCsvRows() override;

    QCoro::Task<RecordPage<Tax>> listTaxRates() override;
    QCoro::Task<void> updateTaxRates(QList<Tax> stored, QList<Tax> edited, QList<Tax> removed) override;

    QCoro::Task<IndividualPartPage> listIndividualParts(QString partId,
                                                        IndividualPartQueryOptions options = {}) override;
    QCoro::Task<QList<IndividualPart>> listAllIndividualParts() override;
    QCoro::Task<PieceLookup> mapIndividualPartsToPartsById(QStringList ids, bool onlyAvailable = false) override;
    QCoro::Task<PieceLookup> mapPartsToIndividualPartsByPart(QList<Part> parts) override;
    QCoro::Task<bool> validateIndividualPartId(QString partId, QString idOrCode) override;
    QCoro::Task<QStringList> useParts(QStringList ids, UsePartsOptions options = {}) override;
    QCoro::Task<QStringList> useMultipleNonSerializedParts(QString partId, int count, QString targetId,
                                                           QString targetNumber) override;
    QCoro::Task<QStringList> bookForInvoice(InvoicePieces booking) override;
    // Gives back to stock those of the pieces that are still booked on the invoice: one freed already, gone, or booked
    // on another job or invoice since is left as it is. The stock of their products is counted anew, and the warning
    // figure. Every failure is raised; the same call again ends alike, so a refused one can simply be repeated.
    QCoro::Task<void> freeFromInvoice(QString invoiceId, QStringList pieceIds);
    QCoro::Task<Part> deleteIndividualPart(Part part, IndividualPart piece) override;
    QCoro::Task<InventoryCsvTables> generateCsvRows() override;

    QCoro::Task<DeliveryResult> createDelivery(Delivery delivery) override;
    QCoro::Task<QString> uploadDeliveryNote(QByteArray pdf, QString deliveryNoteNumber) override;
    QCoro::Task<QByteArray> downloadDeliveryNote(QString fileId) override;
    QCoro::Task<RecordPage<IndividualPart>> listIndividualPartsFromDeliveryNote(QString deliveryNoteNumber,
                                                                                int offset) override;
    QCoro::Task<QString> getDeliveryNoteNumberFromIndividualPartId(QString pieceId) override;

    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    static QString piecesCollection() { return QString::fromLatin1(kPiecesCollectionId); }

    QCoro::Task<appwrite::DocumentList> listPieceDocuments(QStringList queries);
    QCoro::Task<RecordPage<IndividualPart>> listPieces(QStringList queries);
    QCoro::Task<qint64> countInStock(QString partId);
    // Counts the product's pieces in stock and writes the count; counts again after the write and writes
    // again until the two agree, so a booking made meanwhile on another device cannot leave a stale count
    // behind. Returns the stored document.
    QCoro::Task<Json> writeCountedStock(Part part, StockWrite write);
    // Frees the piece while it is booked on the invoice; its product's id, none when the piece is gone.
    QCoro::Task<std::optional<QString>> freeOneFromInvoice(QString pieceId, QString invoiceId);
    // By document id, or by short code when the text has 8 characters; fails when there is none.
    QCoro::Task<IndividualPart> findPiece(QString idOrCode);

    AppwriteStatisticsRepository m_statistics;
};

} // namespace corvalind
