#pragma once

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// Asks whether a new invoice goes to the accounting service as a draft: true for "Entwurf", false for "Final",
// none when the question was closed without an answer (then nothing is saved).
QCoro::Task<std::optional<bool>> showDraftDialog(QWidget *parent);

// Asks before an invoice is cancelled: true only for "Stornieren". The caller sends the cancellation. Money
// already received (`paid`, the sum of the invoice's payments, with their means) is named, so the clerk settles
// whether it is paid back or kept.
struct StornoQuestion
{
    double paid = 0.0;
    QStringList means{};
};
QCoro::Task<bool> showStornoDialog(QWidget *parent, StornoQuestion question = {});

} // namespace corvalind
