/*
 * Runs steps whose failures end in the log instead of reaching the caller, singly or as a ledger
 * in reverse.
 */
#include "repositories/common/awaiting.h"

#include "core/logger.h"

#include <exception>

namespace corvalind {

QCoro::Task<bool> logged(QCoro::Task<void> step, QString context)
{
    QString failure;
    try {
        co_await std::move(step);
        co_return true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    logger().error(context + failure);
    co_return false;
}

QCoro::Task<void> undoBackwards(UndoLedger ledger)
{
    // Steps recorded as A, B, C run as C, B, A, so a later step is undone before the one it built
    // on.
    for (auto step = ledger.rbegin(); step != ledger.rend(); ++step)
        co_await logged(step->run(), QStringLiteral("Rücknahme fehlgeschlagen (") + step->what + QStringLiteral("): "));
}

} // namespace corvalind
