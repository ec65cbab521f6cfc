#pragma once

#include "server/services/accounts.h"
#include "server/storage/document_storage.h"

#include <optional>

namespace corvalind::server {

// What the web program may read of a shop for its kiosk visitors: a public view of a store whose kiosk is
// switched on, and that store's logo. Secrets (the SMTP login, the kiosk exit PIN, team and database ids,
// accounting and mail settings) never leave; the keys the store reader requires come as empty values.
class PublicStore
{
public:
    explicit PublicStore(DocumentStorage &store)
        : m_store(store)
    { }

    // Only the web program, by its key, reads the public view and passes on what its pages show. A plain guest
    // (a browser, anyone on the internet) reads nothing of a shop, not even the public view: a store id must not
    // be enough to learn which shops exist or how they are set up.
    static bool mayRead(const Caller &caller);

    std::optional<Json> view(const QString &storeId) const;
    // Whether the file is the logo of a store with its kiosk on, uploaded by that store's team.
    bool isPublicLogo(const QString &fileId, const QString &teamId) const;

private:
    // The first store with its kiosk on whose key holds the value exactly.
    std::optional<Json> kioskStore(const std::string &key, const QString &value) const;

    DocumentStorage &m_store;
};

} // namespace corvalind::server
