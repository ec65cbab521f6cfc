/*
 * Checks colour schemes first as plain values, then as the look of a running application.
 * schemeFor, lightScheme and darkScheme turn optional shop colours into a ColorScheme, and
 * applyTheme puts one in force for the whole QApplication. That state is shared by the process, so
 * the tests that apply a theme end by going back to the default light scheme. The tooltip and menu
 * tests grab the drawn widget into an image and judge its pixels by contrast.
 */
#include "components/theme.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/readability.h"
#include "support/wait_until.h"

using namespace corvalind;
using namespace corvalind::testing;

namespace {

// Takes 0xAARRGGBB and keeps the alpha byte; the QColor constructor for a QRgb would drop it and
// make the colour opaque.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

struct SchemeCase
{
    const char *name;
    // Initialised as primary, secondary, loading. A colour left out is nullopt and is expected to
    // come back as the default.
    ThemeColors colors;
    bool dark;
    QColor primary;
    QColor secondary;
};

class ThemeSchemes : public ::testing::TestWithParam<SchemeCase>
{ };

TEST_P(ThemeSchemes, TakeTheShopColoursOrTheDefaults)
{
    const SchemeCase &c = GetParam();
    const ColorScheme s = schemeFor(c.colors, c.dark);
    EXPECT_EQ(s.dark, c.dark);
    // Compares whole QColor objects, so the colour model has to match as well as the channel
    // values.
    EXPECT_EQ(s.primary, c.primary);
    EXPECT_EQ(s.secondary, c.secondary);
}

// Both shop colours differ from the default primary 4042E2 and secondary E73A60 in red, green and
// blue, so a colour taken from the wrong source cannot match.
const QColor kShopPrimary = argb(0xFF112233);
const QColor kShopSecondary = argb(0xFF445566);

// The loading flag counts in the dark scheme alone: with primary 112233 and loading set, dark
// gives white while light keeps 112233. The light loading case also leaves the secondary out,
// which shows that each colour falls back on its own: shop primary beside default secondary
// E73A60.
INSTANTIATE_TEST_SUITE_P(
    Both, ThemeSchemes,
    ::testing::Values(
        SchemeCase{
            "light with shop colours", {kShopPrimary, kShopSecondary, false}, false, kShopPrimary, kShopSecondary},
        SchemeCase{"light defaults", {}, false, argb(0xFF4042E2), argb(0xFFE73A60)},
        SchemeCase{"light ignores loading", {kShopPrimary, std::nullopt, true}, false, kShopPrimary, argb(0xFFE73A60)},
        SchemeCase{"dark with shop colours", {kShopPrimary, kShopSecondary, false}, true, kShopPrimary, kShopSecondary},
        SchemeCase{"dark defaults", {}, true, argb(0xFF4042E2), argb(0xFFE73A60)},
        SchemeCase{"dark while loading is white",
                   {kShopPrimary, kShopSecondary, true},
                   true,
                   argb(0xFFFFFFFF),
                   kShopSecondary}));

TEST(ThemeSchemes, FixedRolesDifferByBrightness)
{
    const ColorScheme light = lightScheme({});
    const ColorScheme dark = darkScheme({});
    struct Role
    {
        const char *name;
        // A pointer to the data member lets one loop read the same role from both schemes, so a
        // further role needs just one more row.
        QColor ColorScheme::*member;
        QRgb light;
        QRgb dark;
    };
    const Role roles[] = {
        {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFFFF, 0xFFFFFFFF},
        {"onSecondary", &ColorScheme::onSecondary, 0xFFFFFFFF, 0xFFFFFFFF},
        {"error", &ColorScheme::error, 0xFFF44336, 0xFFF44336},
        {"onError", &ColorScheme::onError, 0xFFFFFFFF, 0xFF000000},
        {"surface", &ColorScheme::surface, 0xFFFAFAFA, 0xFF303030},
        {"onSurface", &ColorScheme::onSurface, 0xFF000000, 0xFFFFFFFF},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0xFFEEEEEE, 0xFF212121},
        {"tertiary", &ColorScheme::tertiary, 0xFFFFC107, 0xFFFFC107},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xE2F3F3F3, 0xE12B2B2B},
        {"outline", &ColorScheme::outline, 0xFF424242, 0xFF424242},
        {"onInverseSurface", &ColorScheme::onInverseSurface, 0xFFFFFFFF, 0xFF212121},
        {"surfaceTint", &ColorScheme::surfaceTint, 0x00000000, 0x00000000},
        {"background", &ColorScheme::background, 0xFFFFFFFF, 0xFF121212},
        {"onBackground", &ColorScheme::onBackground, 0xFF000000, 0xFFFFFFFF},
    };
    for (const Role &role : roles) {
        // rgba() includes alpha, which matters here: surfaceContainerHighest is translucent (E2
        // light, E1 dark) and surfaceTint is fully transparent.
        EXPECT_EQ((light.*role.member).rgba(), role.light) << role.name;
        EXPECT_EQ((dark.*role.member).rgba(), role.dark) << role.name;
    }
}

TEST(ThemeApply, SwitchesTheWholeApplicationAtOnce)
{
    // Shown before a theme is applied, so the palette checks below prove that a widget already
    // open is updated too.
    QWidget open;
    open.show();
    const ThemeColors shop{argb(0xFF00897B), argb(0xFFFF7043), false};
    applyTheme(darkScheme(shop));
    EXPECT_TRUE(currentScheme().dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), argb(0xFF303030));
    EXPECT_EQ(open.palette().color(QPalette::Highlight), argb(0xFF00897B)) << "open widgets follow";
    // An exact text match: the same rule written with other spacing would fail.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("border-radius: 10px")));

    // Going from dark to light on the same open widget shows that the dark palette does not stick.
    applyTheme(lightScheme(shop));
    EXPECT_FALSE(currentScheme().dark);
    EXPECT_EQ(open.palette().color(QPalette::Window), argb(0xFFFAFAFA));
    applyTheme(lightScheme({}));
}

} // namespace

namespace {

TEST(ThemeApply, AnimatedChangeFadesTheOldLookOutAndCleansUp)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    // Sets the starting look without naming a window, so the fade below begins from light and the
    // window still has no children.
    applyTheme(lightScheme({}));
    applyTheme(darkScheme({}), &window);
    EXPECT_TRUE(currentScheme().dark) << "the new scheme is in force at once";
    // The window starts without children, so the count goes from 0 to 1 while the old look fades
    // and back to 0 afterwards.
    EXPECT_EQ(window.children().size(), 1) << "the old look lies over the window";
    EXPECT_TRUE(corvalind::testing::waitUntil([&] {
        // An object released with deleteLater stays a child until its DeferredDelete event is
        // handled, which event processing from a test body may leave undone. Each poll therefore
        // delivers these events, for all receivers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.children().isEmpty();
    })) << "and is gone after the fade";
    applyTheme(lightScheme({}));
}

} // namespace

namespace {

// A tooltip as drawn on screen: its background differs from the page under it, and its letters stand out
// from its background, in both schemes.
TEST(ThemeApply, TooltipsAreReadableInBothSchemes)
{
    for (const bool dark : {false, true}) {
        const ColorScheme scheme = schemeFor({}, dark);
        applyTheme(scheme);
        QWidget page;
        page.resize(300, 200);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QToolTip::showText(page.mapToGlobal(QPoint(20, 20)), QStringLiteral("Hilfe zum Umsatz"), &page);
        QWidget *tip = nullptr;
        // The lambda stores the tooltip while testing for it, so tip is set once this assertion
        // has passed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tip = shownTooltip()) != nullptr; })) << "dark " << dark;
        const QImage image = tip->grab().toImage();
        // The third pixel row at mid-width stands for the background. It has to lie above the
        // letters, or the contrasts below would be measured against the wrong colour.
        const QColor background = image.pixelColor(image.width() / 2, 2);
        EXPECT_GT(contrast(background, scheme.surface), 3.0) << "dark " << dark;
        // A colour against itself has ratio 1.0, the lowest possible, so the search starts there.
        // Scanning the whole image finds the letters without knowing their place; blended edge
        // pixels score lower than solid strokes, so the maximum is what counts.
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        }
        EXPECT_GT(best, 4.5) << "the letters stand out (AA contrast), dark " << dark;
        QToolTip::hideText();
    }
    applyTheme(lightScheme({}));
}

} // namespace

namespace {

// A menu has the page's colour, so only its border tells it from the page it opens over, in both schemes.
TEST(ThemeApply, MenusHaveABorderThatStandsOutInBothSchemes)
{
    for (const bool dark : {false, true}) {
        const ColorScheme scheme = schemeFor({}, dark);
        applyTheme(scheme);
        QMenu menu;
        menu.addAction(QStringLiteral("Profil bearbeiten"));
        menu.addAction(QStringLiteral("Logout"));
        // popup() returns at once, where exec() would block the test until the menu closed.
        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        // The fourth row at mid-width has to be past the border, since it must equal the surface
        // colour exactly.
        const QColor inside = image.pixelColor(image.width() / 2, 3);
        EXPECT_EQ(inside, scheme.surface) << "dark " << dark;
        // The middle of each side, on the outermost pixels: the last column is width - 1 and the
        // last row height - 1. Corners are left out because a rounded border need not cover them.
        for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
                                  QPoint(image.width() / 2, 0), QPoint(image.width() / 2, image.height() - 1)}) {
            const QColor line = image.pixelColor(edge);
            EXPECT_GT(contrast(line, scheme.surface), 3.0) << "dark " << dark << " at " << edge.x() << "," << edge.y();
        }
        menu.hide();
    }
    applyTheme(lightScheme({}));
}

} // namespace
