#pragma once

// Helpers the handler files of the job editor's state holder share.

#include "repositories/job_repository/models/job_historie.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace corvalind::add_job_support {

// Waits on the event loop; other handlers run meanwhile.
QCoro::Task<> pause(std::chrono::milliseconds duration);

// `text` between double quotes.
QString quoted(const QString &text);

// The history entries the editor works on: the stored ones, newest first.
QList<JobHistorie> workingHistory(const std::optional<QList<JobHistorie>> &stored);

} // namespace corvalind::add_job_support
