#pragma once

#include "core/utils/json.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace corvalind::server {

// A change that belongs to one user alone (its sessions, its function executions): published once it is
// stored, delivered only to that user's realtime connections.
struct UserEvent
{
    QString userId;
    QStringList events; // the event names, most specific first
    QStringList channels; // e.g. "account", "account.<userId>"
    Json payload; // the REST shape of the resource
};

class UserEventHub
{
public:
    using Listener = std::function<void(const UserEvent &)>;

    void subscribe(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void publish(const UserEvent &event) const
    {
        for (const auto &listener : m_listeners)
            listener(event);
    }

private:
    std::vector<Listener> m_listeners;
};

} // namespace corvalind::server
