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
};

class ChangeHub
{
public:
    using Listener = std::function<void(const ChangeEvent &)>;

    void subscribe(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void publish(const ChangeEvent &event) const
    {
        for (const auto &listener : m_listeners)
            listener(event);
    }

private:
    std::vector<Listener> m_listeners;
};

} // namespace corvalind::server
