/*
 * Declares the Appwrite-backed version of the job figures, whose public calls build on three
 * private queries that run within one store scope.
 */
#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/invoice_repository/models/invoice.h"

namespace corvalind {

class AppwriteJobInvoiceFigures : public JobInvoiceFigures
{
public:
    explicit AppwriteJobInvoiceFigures(ScopePtr scope);

    QCoro::Task<JobPositions> generateInvoicePositionsJob(QList<Job> jobs, SerialLabel label,
                                                          QMap<QString, Device> devices = {}) override;
    QCoro::Task<QList<InvoicePosition>> generateInvoicePositionsKvas(QList<JobKva> estimates,
                                                                     SerialLabel label) override;
    QCoro::Task<Json> generateCustomerStatistics(CustomerStatisticsRequest request) override;

private:
    // These three feed generateCustomerStatistics in the order they stand: customer ids, then jobs
    // per id, then an invoice per job.
    QCoro::Task<QStringList> customerFamily(QString customerId);
    QCoro::Task<QList<Job>> jobsOf(QString customerId, QDateTime start, QDateTime end);
    QCoro::Task<std::optional<Invoice>> firstInvoiceOf(QString jobId);

    // Supplies the client and database id for each query and is handed on to the device
    // repository.
    ScopePtr m_scope;
};

} // namespace corvalind
