#pragma once

#include "core/logger.h"

#include <QFile>
#include <QString>

namespace corvalind::testing {

// Everything the application's log file holds so far.
inline QString loggedText()
{
    logger().flush();
    QFile file(Logger::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace corvalind::testing
