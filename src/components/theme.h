#pragma once

#include "core/utils/colors.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace corvalind {

// The colour roles every screen draws with, for one brightness.
struct ColorScheme
{
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onPrimaryContainer;
    QColor tertiary;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor onInverseSurface;
    QColor surfaceTint;
    QColor background;
    QColor onBackground;

    bool operator==(const ColorScheme &) const = default;
};

// What the theme needs of the shop: its two colours (absent: the defaults) and whether it is still loading.
struct ThemeColors
{
    std::optional<QColor> appColor{};
    std::optional<QColor> secondaryColor{};
    bool storeLoading = false;
};

inline constexpr QRgb kMaterialRed = 0xFFF44336;
inline constexpr QRgb kMaterialAmber = 0xFFFFC107;
inline constexpr int kButtonRadius = 10;

ColorScheme lightScheme(const ThemeColors &colors);
ColorScheme darkScheme(const ThemeColors &colors);
inline ColorScheme schemeFor(const ThemeColors &colors, bool dark)
{
    return dark ? darkScheme(colors) : lightScheme(colors);
}

QPalette paletteFor(const ColorScheme &scheme);
// Tooltips: dark on a light scheme and light on a dark one, so they stand out from the page below.
QColor tooltipBackground(const ColorScheme &scheme);
QColor tooltipText(const ColorScheme &scheme);
// The line around menus and other popups: apart from both the popup and the page under it in either lightness.
QColor popupBorder(const ColorScheme &scheme);
QString styleSheetFor(const ColorScheme &scheme);
// The focus ring: a dark line with a light one inside on a light scheme, the reverse on a dark one, so the
// ring stands out from the page around a widget and from the widget's own fill (a button in the shop colour).
struct FocusRingColors
{
    QColor outer;
    QColor inner;
};
FocusRingColors focusRingColors(const ColorScheme &scheme);

// Hints and notes in the theme's muted grey, which reads on the surface of either scheme and follows a change of
// theme (a fixed mid grey is faint on the dark one).
void setMutedText(QWidget *widget);

// Makes `scheme` the scheme of the whole application at once: palette, style sheet and currentScheme().
// Every open widget repaints with the new colours.
void applyTheme(const ColorScheme &scheme);
// The same, and `window` (when shown) fades from its old look to the new one over kThemeFadeMs.
inline constexpr int kThemeFadeMs = 200;
void applyTheme(const ColorScheme &scheme, QWidget *window);
// The scheme last applied (the light default scheme before any).
const ColorScheme &currentScheme();

} // namespace corvalind
