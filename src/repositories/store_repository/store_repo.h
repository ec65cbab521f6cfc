#pragma once

#include "repositories/common/record_stream.h"
#include "repositories/store_repository/models/available_version.h"
#include "repositories/store_repository/models/custom_smtp.h"
#include "repositories/store_repository/models/email_template.h"
#include "repositories/store_repository/models/extra_field.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/worker_repository/models/worker.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// Every message of the store document's channel: the store, or none when the payload could not be read.
using StoreStream = RecordStream<Store>;

// The next free number of each kind: "customerNumber", "vendorNumber", "jobNumber", "invoiceNumber".
using StoreNumbers = QMap<QString, qint64>;

// The signed-in user's shop: loading it (which fills the scope's database and store ids), following it,
// its files, every settings slice, the staff list and the number counters.
class StoreRepository
{
public:
    virtual ~StoreRepository() = default;

    // Never fails: every failure is logged and gives none.
    virtual QCoro::Task<std::optional<Store>> getCurrentStore() = 0;
    virtual QCoro::Task<Store> getStoreById(QString id) = 0;
    // Forgets the loaded shop: the scope's ids are empty until the next load.
    virtual void leaveStore() = 0;
    virtual StoreStream *store() = 0;
    virtual void cancelSubscription() = 0;

    virtual QCoro::Task<std::optional<QByteArray>> getStoreLogo(std::optional<QString> fileId) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> getLetterPaper(std::optional<QString> fileId) = 0;
    virtual QCoro::Task<void> loadProfilePics(Store store) = 0;
    virtual QCoro::Task<void> updateProfilePictures(QStringList entries) = 0;
    virtual QCoro::Task<void> updateLetterAndLogo(Store store, std::optional<QByteArray> letterPaper,
                                                  std::optional<QByteArray> logo, std::optional<bool> removeOldLogo,
                                                  std::optional<bool> removeOldPdf) = 0;

    virtual QCoro::Task<void> updateStoreData(Store store) = 0;
    virtual QCoro::Task<void> updateKioskMode(Store store) = 0;
    virtual QCoro::Task<void> updateExtraFields(QList<ExtraField> fields) = 0;
    virtual QCoro::Task<void> updateChecklist(Store store) = 0;
    virtual QCoro::Task<void> updateFooter(Store store) = 0;
    virtual QCoro::Task<void> updateMaintenances(Store store) = 0;
    // The cost-estimate slice: note, fee for a declined estimate, extended estimates. Never the invoice text.
    virtual QCoro::Task<void> updateKvaInfo(Store store) = 0;
    // The note under every invoice, and no other key.
    virtual QCoro::Task<void> updateInvoiceText(Store store) = 0;
    virtual QCoro::Task<void> updateStyles(Store store) = 0;
    virtual QCoro::Task<void> updateSMTPData(std::optional<CustomSMTP> smtp) = 0;
    virtual QCoro::Task<void> checkoutVersion(QString version) = 0;
    virtual QCoro::Task<void> updateEmailTemplates(Store store, QList<EmailTemplate> templates) = 0;

    virtual QCoro::Task<StoreNumbers> getNumbers() = 0;
    // Throws NumbersError (and writes nothing) when a wanted number is not above the highest in use.
    virtual QCoro::Task<void> updateNumbers(qint64 customerStart, qint64 supplierStart, qint64 jobStart,
                                            qint64 invoiceStart, bool force) = 0;

    // A function answer with "error" gives an empty list.
    virtual QCoro::Task<QList<Worker>> listWorkers(QString teamId) = 0;
    // None when the published version cannot be read: an update notice is not worth a failed start.
    virtual QCoro::Task<std::optional<AvailableVersion>> getMostCurrentVersion() = 0;
    // The name of a storage place that still holds a job, or none when all are empty.
    virtual QCoro::Task<std::optional<QString>> allowDisableStoragePlaces() = 0;
};

} // namespace corvalind
