#pragma once

#include <QColor>
#include <QIcon>

namespace corvalind {

// The icons of the settings hub's tiles and the general settings' entries.
enum class SettingsIcon {
    Store,
    Mail,
    Document,
    Palette,
    Numbers,
    Money,
    Receipt,
    Repeat,
    Quote,
    Checklist,
    TextFields,
    Percent,
    Scanner,
    BarChart,
    Move,
    Settings,
    Location,
    Person,
    PersonAdd,
    Phone,
    Backup,
    Devices,
    Rule,
    Storage,
    Inbox,
    BrokenImage,
    Error,
    Smartphone,
    Support,
    Connect,
    Television,
    Gesture,
    Eye,
    EyeOff,
};

QIcon makeSettingsIcon(SettingsIcon kind, const QColor &color = {});

} // namespace corvalind
