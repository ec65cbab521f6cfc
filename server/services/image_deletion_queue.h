#pragma once

#include "server/services/files_service.h"
#include "server/storage/document_storage.h"

#include <QTimer>

#include <chrono>

namespace corvalind::server {

// Deletes the history pictures of archived jobs that the shops queued in the main database. Each entry only
// names a database, a job and picture ids, and any member of a shop can write one, so nothing is taken on
// trust: a picture is deleted only when the named database is a shop's, the named job in it is archived
// and lists that picture in its history, and the file belongs to that shop's team. An entry waits a
// retention period first, so a job taken out of the archive soon after (which removes its entries) keeps
// its pictures.
class ImageDeletionQueue
{
public:
    ImageDeletionQueue(DocumentStorage &store, FilesService &files);

    void setRetention(std::chrono::milliseconds retention) { m_retention = retention; }
    // Works through the due entries every `interval` from now on.
    void start(std::chrono::milliseconds interval);
    // One pass over the due entries, oldest first; the number of files deleted.
    int process();

private:
    int processEntry(const DatabaseInfo &main, const Collection &queue, const Json &entry);

    DocumentStorage &m_store;
    FilesService &m_files;
    std::chrono::milliseconds m_retention = std::chrono::hours(24 * 30);
    QTimer m_timer;
};

} // namespace corvalind::server
