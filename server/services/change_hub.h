#pragma once

#include "core/utils/json.h"

#include <functional>
#include <string>
#include <vector>

namespace corvalind::server {

// A committed change of one document; published only after its transaction committed, so a listener
// (realtime, function triggers) never sees a write that could still roll back.
struct ChangeEvent
{
    enum class Kind { Create, Update, Delete };
    Kind kind = Kind::Create;
    std::string databaseId;
    std::string collectionId;
    std::string documentId;
    Json document; // the REST shape; for a delete its last state
    QStringList readTeams; // teams whose members may read it (empty: no team restriction applies)
    // The document as the JSON text its writer answered with, when it wrote one: then it stands for `document`.
    QByteArray documentText{};

    // The document's JSON text, whichever of the two holds it.
    QByteArray text() const { return documentText.isNull() ? dumpJson(document) : documentText; }
};

class ChangeHub
{
public:
    using Listener = std::function<void(const ChangeEvent &)>;

    // Whose changes a listener hears. Work that must run once per change (function triggers, the relay that tells
    // the other servers) listens to this server's changes; what the clients of every server must see (realtime)
    // listens to the other servers' changes as well, which a ChangeRelay brings when servers share a database.
    enum class Origin { ThisServer, OtherServers };

    void subscribe(Listener listener, Origin origin = Origin::ThisServer)
    {
        (origin == Origin::ThisServer ? m_local : m_relayed).push_back(std::move(listener));
    }
    // A change this server committed.
    void publish(const ChangeEvent &event) const { tell(m_local, event); }
    // A change another server on the same database committed.
    void publishFromOtherServer(const ChangeEvent &event) const { tell(m_relayed, event); }

private:
    static void tell(const std::vector<Listener> &listeners, const ChangeEvent &event)
    {
        for (const auto &listener : listeners)
            listener(event);
    }

    std::vector<Listener> m_local;
    std::vector<Listener> m_relayed;
};

} // namespace corvalind::server
