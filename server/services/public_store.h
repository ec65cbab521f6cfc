#pragma once

#include "server/storage/document_store.h"

#include <optional>

namespace corvalind::server {

// What a guest (the web kiosk) may see of a shop: a public view of a store whose kiosk is switched on, and
// that store's logo. Secrets (the SMTP login, the kiosk exit PIN, team and database ids, accounting and mail
// settings) never reach a guest; the keys the store reader requires come as empty values.
class PublicStore
{
public:
    explicit PublicStore(DocumentStore &store)
        : m_store(store)
    { }

    std::optional<Json> view(const QString &storeId) const;
    // Whether the file is the logo of a store with its kiosk on, uploaded by that store's team.
    bool isPublicLogo(const QString &fileId, const QString &teamId) const;

private:
    std::optional<Json> kioskStore(const QString &column, const QString &value) const;

    DocumentStore &m_store;
};

} // namespace corvalind::server
