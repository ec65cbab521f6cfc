#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/store_repository/entities/store_page_keys.h"
#include "repositories/store_repository/store_repo.h"
#include "repositories/user_repository/appwrite_user_repository.h"

#include <QHash>
#include <QPointer>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The cache's "profilePictures": user id to picture bytes.
using ProfilePictures = QHash<QString, QByteArray>;

// The staff of the team through the user-management function, with the statuses each may not set. An answer
// with "error" gives an empty list; an empty answer raises EmptyAnswer.
QCoro::Task<QList<Worker>> listStoreWorkers(ScopePtr scope, QString teamId);

// Writes the store document's "userProfilePics": "<user id>:<file id>" per worker with a picture.
QCoro::Task<void> updateStoreProfilePictures(ScopePtr scope, QStringList entries);

// The loader of the shop: loading it fills the scope's ids, leaving it clears them.
class AppwriteStoreRepository : public StoreRepository
{
public:
    explicit AppwriteStoreRepository(std::shared_ptr<StoreScope> scope);
    ~AppwriteStoreRepository() override;
    AppwriteStoreRepository(const AppwriteStoreRepository &) = delete;
    AppwriteStoreRepository &operator=(const AppwriteStoreRepository &) = delete;

    QCoro::Task<std::optional<Store>> getCurrentStore() override;
    QCoro::Task<Store> getStoreById(QString id) override;
    void leaveStore() override;
    StoreStream *store() override;
    void cancelSubscription() override;

    QCoro::Task<std::optional<QByteArray>> getStoreLogo(std::optional<QString> fileId) override;
    QCoro::Task<std::optional<QByteArray>> getLetterPaper(std::optional<QString> fileId) override;
    QCoro::Task<void> loadProfilePics(Store store) override;
    QCoro::Task<void> updateProfilePictures(QStringList entries) override;
    QCoro::Task<void> updateLetterAndLogo(Store store, std::optional<QByteArray> letterPaper,
                                          std::optional<QByteArray> logo, std::optional<bool> removeOldLogo,
                                          std::optional<bool> removeOldPdf) override;

    QCoro::Task<void> updateStoreData(Store store) override;
    QCoro::Task<void> updateKioskMode(Store store) override;
    QCoro::Task<void> updateExtraFields(QList<ExtraField> fields) override;
    QCoro::Task<void> updateChecklist(Store store) override;
    QCoro::Task<void> updateFooter(Store store) override;
    QCoro::Task<void> updateMaintenances(Store store) override;
    QCoro::Task<void> updateKvaInfo(Store store) override;
    QCoro::Task<void> updateInvoiceText(Store store) override;
    QCoro::Task<void> updateStyles(Store store) override;
    QCoro::Task<void> updateSMTPData(std::optional<CustomSMTP> smtp) override;
    QCoro::Task<void> checkoutVersion(QString version) override;
    QCoro::Task<void> updateEmailTemplates(Store store, QList<EmailTemplate> templates) override;

    QCoro::Task<StoreNumbers> getNumbers() override;
    QCoro::Task<void> updateNumbers(qint64 customerStart, qint64 supplierStart, qint64 jobStart, qint64 invoiceStart,
                                    bool force) override;

    QCoro::Task<QList<Worker>> listWorkers(QString teamId) override;
    QCoro::Task<std::optional<AvailableVersion>> getMostCurrentVersion() override;
    QCoro::Task<std::optional<QString>> allowDisableStoragePlaces() override;

private:
    QCoro::Task<Store> loadCurrentStore();
    QCoro::Task<void> refreshLogo(std::optional<QString> logo);
    QCoro::Task<void> loadEmailTemplatesOnce();
    QCoro::Task<void> updateStore(Json data);
    // Writes exactly the page's keys of the store.
    QCoro::Task<void> updatePage(Store store, store_page_keys::Keys keys);
    QCoro::Task<std::optional<QString>> uploadFile(QString bucket, std::optional<QByteArray> bytes, QString name);
    // Deletes a file the store no longer names; a failure is only logged.
    QCoro::Task<void> deleteFileQuietly(QString bucket, std::optional<QString> fileId);
    QCoro::Task<qint64> highestNumberInUse(QString collection, QStringList conditions);

    std::shared_ptr<StoreScope> m_scope;
    AppwriteUserRepository m_users;
    QPointer<StoreStream> m_stream;
};

} // namespace corvalind
