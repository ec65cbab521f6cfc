/*
 * Puts together the repositories through which the job editor reaches its data, all backed by
 * Appwrite. Each call makes a fresh set, and every repository in it is given the same scope, so
 * they all work for the same shop. The caller gets a plain struct and can exchange single fields
 * before handing it on.
 */
#include "features/job_editor/blocs/add_job/add_job_repositories.h"

#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"

namespace corvalind {

AddJobRepositories appwriteJobEditorRepositories(const ScopePtr &scope)
{
    // Designated initializers must stand in the order in which the struct declares its fields, or
    // this does not compile. The editor's handlers call repositories such as `jobs` and `statuses`
    // without a null check, so a pointer field added to the struct has to be filled here as well;
    // leaving it out still compiles and gives a null pointer.
    return {.jobs = std::make_shared<AppwriteJobRepository>(scope),
            .customers = std::make_shared<AppwriteCustomerRepository>(scope),
            .statuses = std::make_shared<AppwriteStatusRepository>(scope),
            .storagePlaces = std::make_shared<AppwriteStoragePlaceRepository>(scope),
            .devices = std::make_shared<AppwriteDeviceRepository>(scope),
            .conditions = std::make_shared<AppwriteConditionRepository>(scope),
            .errors = std::make_shared<AppwriteErrorRepository>(scope),
            .loaners = std::make_shared<AppwriteLoanerRepository>(scope),
            .processes = std::make_shared<AppwriteProcessRepository>(scope),
            .signatures = std::make_shared<AppwriteSignatureRepository>(scope),
            .parts = std::make_shared<AppwritePartRepository>(scope),
            .kvas = std::make_shared<AppwriteKvaRepository>(scope),
            .invoices = std::make_shared<AppwriteInvoiceRepository>(scope),
            .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope),
            // The editor only reads the shop's letter paper through it; the repository type asks for the scope
            // it may also update, which the editor never does.
            .stores = std::make_shared<AppwriteStoreRepository>(std::const_pointer_cast<StoreScope>(scope))};
}

} // namespace corvalind
