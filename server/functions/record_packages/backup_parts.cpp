/*
 * Fits a caller's part size into the limits and words the refusal of too large a backup.
 */
#include "server/functions/record_packages/backup_parts.h"

#include <algorithm>

namespace corvalind::server {

qint64 BackupLimits::partBytesFor(qint64 asked) const
{
    // std::clamp needs ordered bounds, hence the max; by default 1000 gives 4096 and 0 gives 32
    // MiB.
    const qint64 upper = std::max(partBytes, kMinPartBytes);
    return asked > 0 ? std::clamp(asked, kMinPartBytes, upper) : upper;
}

std::string backupTooLargeText(const BackupLimits &limits)
{
    return "Der Datenbestand ist zu groß für ein Backup: ein Backup fasst höchstens " +
        std::to_string(limits.maxDocuments) + " Datensätze in " + std::to_string(limits.maxParts) +
        " Teilen. Bitte wählen Sie weniger Daten aus.";
}

} // namespace corvalind::server
