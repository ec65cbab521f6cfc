#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace corvalind {

// A small set of line icons drawn in code, so the application looks the same on every desktop
// whatever icon theme (if any) is installed.
enum class IconKind {
    Add,
    ArrowBack,
    ArrowForward,
    Camera,
    ChevronLeft,
    ChevronRight,
    Cancel,
    Check,
    CheckBox,
    Close,
    Copy,
    Dashboard,
    Dataset,
    Delete,
    DeleteForever,
    Edit,
    Error,
    Folder,
    Image,
    Menu,
    Person,
    Phone,
    Pin,
    Receipt,
    Refresh,
    Remove,
    Repeat,
    Save,
    Search,
    Settings,
    Upload,
};

// The icon in the given colour; `color` invalid means the current text colour of the application palette.
QIcon makeIcon(IconKind kind, const QColor &color = {});

// A line icon of the same kind drawn by `draw` on a 48 × 48 canvas with round 4-point strokes in the colour
// (invalid: the palette's text colour); the other icon sets draw theirs with it.
QIcon strokedIcon(const QColor &color, const std::function<void(QPainter &)> &draw);

} // namespace corvalind
