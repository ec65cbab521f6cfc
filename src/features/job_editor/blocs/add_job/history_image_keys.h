#pragma once

#include "repositories/job_repository/models/job_historie.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace corvalind {

// A history entry's pictures not yet uploaded are known by their position among the entry's new pictures, as
// "unsaved_<position>"; when one is taken out, those after it move up and their keys with them.
QString unsavedImageKey(qsizetype position);
// The position such a key names; none for a stored picture's file id.
std::optional<qsizetype> unsavedImagePosition(const QString &key);

// The entry's loaded pictures in the order they were taken: the stored ones as the entry lists them, then the
// new ones by position.
QList<std::pair<QString, QByteArray>> historyImagesInOrder(const JobHistorie &entry,
                                                           const QMap<QString, QByteArray> &loaded);

} // namespace corvalind
