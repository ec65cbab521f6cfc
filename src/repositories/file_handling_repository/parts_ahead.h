#pragma once

#include "repositories/file_handling_repository/file_handling_repo.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QFuture>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace corvalind {

// A backup's parts made ready for their upload off the event loop: while one part uploads, the next is taken from
// the source, cut into the texts an upload takes and packed (core/utils/packed_package.h) on a thread of its own.
// The source is called there, one call at a time, and never again once it answered none or threw. Beside the part
// uploading only the next one is held.
class PartsAhead
{
public:
    PartsAhead(FileHandlingRepository::BackupPartSource source, qint64 partBytes);
    // Waits for a part still being made: the source may refer to its caller's frame.
    ~PartsAhead();
    PartsAhead(const PartsAhead &) = delete;
    PartsAhead &operator=(const PartsAhead &) = delete;

    // The packed texts of the next part, none after the last, and starts making the one after; throws what the
    // source threw.
    QCoro::Task<std::optional<std::vector<QByteArray>>> next();
    // Waits until no part is being made any more, without taking it.
    QCoro::Task<void> settle();

private:
    struct Made
    {
        std::optional<std::vector<QByteArray>> texts;
        std::exception_ptr failure;
    };
    struct Source;

    void makeNext();

    std::shared_ptr<Source> m_source;
    QFuture<Made> m_ahead;
};

// The ids of the documents each of `families` holds in a backup file, by family, read part by part off the event loop
// on the thread the restore reads its parts on. Throws UserMessage as BackupFileReader does.
using BackupIds = QHash<QString, QSet<QString>>;
QCoro::Task<BackupIds> readBackupIds(QString path, QStringList families);

} // namespace corvalind
