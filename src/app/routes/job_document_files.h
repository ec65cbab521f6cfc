#pragma once

// The printed documents of a job, called with plain records. The document layer names a few records of its own
// (a loaner among them) that clash with the repositories' records of the same name, so it is reached only from
// the source file behind this header.

#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/user_repository/models/my_user.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace corvalind::job_document_files {

struct Paper
{
    bool draw = false;
    std::optional<QByteArray> pdf{};
};

// What the job sheet prints of a loaner out with the job.
struct LoanerLine
{
    QString name;
    QString imei;
};

QString jobSheet(const Job &job, const Customer &customer, const std::optional<Device> &device, const Paper &paper,
                 const Store &store, const std::optional<QByteArray> &createdSignature,
                 const std::optional<QByteArray> &finishedSignature, const std::optional<LoanerLine> &loaner);
QString historySheet(const Job &job, const Customer &customer, const Paper &paper, const Store &store,
                     const QHash<QString, QByteArray> &images);
// Shows the system print dialog.
void labels(const Job &job, const Customer &customer, const std::optional<Branch> &branch, const Store &store,
            bool fullSet);
QString estimateSheet(const Kva &kva, const Job &job, const Customer &customer, const Store &store, const Paper &paper);
QString deliveryNoteSheet(const DeliveryNote &note, const Job &job, const QString &pin, const QString &freeText,
                          const Store &store, const MyUser &user);

} // namespace corvalind::job_document_files
