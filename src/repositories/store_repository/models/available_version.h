#pragma once

#include "core/utils/json.h"

#include <QString>

namespace corvalind {

// The newest published application version and the platforms it is out for.
struct AvailableVersion
{
    QString version; // dotted numbers, "2.9.2"
    bool mac = false;
    bool windows = false;
    bool ios = false;
    bool android = false;

    static AvailableVersion fromJson(const Json &json);

    bool operator==(const AvailableVersion &) const = default;
};

} // namespace corvalind
