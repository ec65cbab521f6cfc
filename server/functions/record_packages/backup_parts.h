#pragma once

#include <QtGlobal>

#include <string>

namespace corvalind::server {

// How large the parts of a backup are and how large a backup may be. A part must fit the record-package bucket;
// the count of parts bounds what one restore reads. A caller may ask for smaller parts, never for larger ones.
struct BackupLimits
{
    static constexpr qint64 kMinPartBytes = 4 * 1024;
    qint64 partBytes = 32 * 1024 * 1024;
    int maxParts = 4096;
    // A whole backup at most, counted before anything is read. A shop's documents are a few kilobytes each, so a
    // backup this large still fits the parts.
    qint64 maxDocuments = 10'000'000;

    // The part size for a caller's wish (0 or less: none), kept within the limits.
    qint64 partBytesFor(qint64 asked) const;
};

// The German refusal of a backup past the limits.
std::string backupTooLargeText(const BackupLimits &limits);

} // namespace corvalind::server
