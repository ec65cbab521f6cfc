/*
 * Copies workers with selected changes, and writes and reads the index texts that tie a worker to
 * a picture file.
 */
#include "repositories/worker_repository/models/worker.h"

namespace corvalind {

namespace {
const QString entrySeparator = QStringLiteral(";;;");
}

Worker Worker::copyWith(const Changes &c) const
{
    Worker copy = *this;
    copy.blockedStatuses = c.blockedStatuses.value_or(blockedStatuses);
    copy.id = c.id.value_or(id);
    // A field left out of the changes keeps the copied value.
    if (c.profilePicture)
        copy.profilePicture = *c.profilePicture;
    if (c.profilePictureId)
        copy.profilePictureId = *c.profilePictureId;
    copy.updatedAt = c.updatedAt.value_or(updatedAt);
    return copy;
}

QString profilePictureFileName(const QString &workerId) { return QStringLiteral("profile_picture_") + workerId; }

std::optional<ProfilePictureEntry> ProfilePictureEntry::parse(const QString &entry)
{
    const qsizetype at = entry.indexOf(entrySeparator);
    // Both halves must be non-empty. "w1;;;f1" has the separator at 2, and 2 + 3 is below the
    // length 7, so it parses; ";;;f1", "w1;;;" and a text without separator give none.
    if (at <= 0 || at + entrySeparator.size() >= entry.size())
        return std::nullopt;
    return ProfilePictureEntry{entry.left(at), entry.mid(at + entrySeparator.size())};
}

QString ProfilePictureEntry::toString() const { return workerId + entrySeparator + fileId; }

} // namespace corvalind
