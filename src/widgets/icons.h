#pragma once

#include <QColor>
#include <QIcon>

namespace corvalind {

// A small set of line icons drawn in code, so the application looks the same on every desktop
// whatever icon theme (if any) is installed.
enum class IconKind {
    Add,
    ArrowBack,
    ArrowForward,
    ChevronLeft,
    ChevronRight,
    Cancel,
    CheckBox,
    Close,
    Copy,
    Dashboard,
    Dataset,
    Delete,
    DeleteForever,
    Edit,
    Error,
    Menu,
    Person,
    Receipt,
    Refresh,
    Repeat,
    Save,
    Search,
    Settings,
};

// The icon in the given colour; `color` invalid means the current text colour of the application palette.
QIcon makeIcon(IconKind kind, const QColor &color = {});

} // namespace corvalind
