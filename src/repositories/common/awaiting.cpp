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

} // namespace corvalind
