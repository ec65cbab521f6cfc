#pragma once

#include "core/utils/json.h"

#include <QString>

namespace corvalind {

// The shop's own outgoing mail server. The server keeps its password and never sends it: a loaded store has
// `passwordSet` instead. `password` holds only what an administrator typed to replace it; it is a secret, never
// logged or shown, and a settings backup that leaves the shop drops it (see StoreEntity::toJson).
struct CustomSMTP
{
    QString userName;
    QString password;
    QString host;
    qint64 port = 0;
    bool ssl = false;
    bool passwordSet = false;

    static CustomSMTP fromJson(const Json &json);
    // Keys "userName", "password" (only a typed one: without it the server keeps its own), "host", "port",
    // "ssl", "passwordSet" (when set).
    Json toJson() const;

    bool operator==(const CustomSMTP &) const = default;
};

} // namespace corvalind
