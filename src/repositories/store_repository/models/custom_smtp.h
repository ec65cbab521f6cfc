#pragma once

#include "core/utils/json.h"

#include <QString>

namespace corvalind {

// The shop's own outgoing mail server. `password` is a secret: it is never logged or shown, and a
// settings backup that leaves the shop must drop it (see StoreEntity::toJson).
struct CustomSMTP
{
    QString userName;
    QString password;
    QString host;
    qint64 port = 0;
    bool ssl = false;

    static CustomSMTP fromJson(const Json &json);
    Json toJson() const; // keys "userName", "password", "host", "port", "ssl"

    bool operator==(const CustomSMTP &) const = default;
};

} // namespace corvalind
