#pragma once

#include "server/storage/file_store.h"

namespace corvalind::server {

class PgDatabase;

// The files' metadata in the PostgreSQL database servers share, in the table the SQLite side keeps. A chunk is
// counted under the file's row lock, so an upload whose chunks reach different servers counts each of them.
class PgFileStore final : public FileStore
{
public:
    explicit PgFileStore(PgDatabase &db);

    void createTables() override;
    std::vector<StoredFile> filesWithId(const QString &bucketId, const QString &fileId) const override;
    std::optional<StoredFile> file(const FileKey &key) const override;
    bool insert(const StoredFile &file) override;
    void setContentType(const FileKey &key, const QString &mimeType, const QString &signature) override;
    bool remove(const FileKey &key) override;
    std::optional<StoredFile> changeChunks(const FileKey &key,
                                           const std::function<bool(StoredFile &)> &change) override;

private:
    std::optional<StoredFile> firstFile(const std::string &sql, const FileKey &key) const;

    PgDatabase &m_db;
};

} // namespace corvalind::server
