#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The cost estimates of the jobs. Each write keeps the projected sales in step with the prices.
class KvaRepository
{
public:
    using Page = RecordPage<Kva>;

    virtual ~KvaRepository() = default;

    // The job's current estimate (the highest version), or none.
    virtual QCoro::Task<std::optional<Kva>> getMostRecentKva(QString jobId) = 0;
    // Highest version first.
    virtual QCoro::Task<Page> listJobKvas(QString jobId, int count = kPageSize) = 0;
    virtual QCoro::Task<Kva> getKvaById(QString id) = 0;
    virtual QCoro::Task<Kva> createKva(Kva kva) = 0;
    // `id` is the estimate's own id; the stored price is read first so only the difference is booked.
    virtual QCoro::Task<Kva> updateKva(Kva kva, QString id) = 0;
    // A declined estimate leaves the projected sales.
    virtual QCoro::Task<Kva> changeKvaStatus(Kva kva, Status status) = 0;
    // Per job with asked or accepted estimates, the one of the highest version among them.
    virtual QCoro::Task<QList<Kva>> listAllPotentialKvas() = 0;
};

} // namespace corvalind
