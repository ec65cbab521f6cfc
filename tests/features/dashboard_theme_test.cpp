#include "components/styles.h"
#include "components/theme.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/dashboard/screens/monthly_graph.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QValueAxis>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

#include "support/at_rest.h"
#include "support/readability.h"
#include "support/wait_until.h"

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Every test here changes the application's theme; the next test finds the light default again.
class DashboardTheme : public ::testing::Test
{
protected:
    void TearDown() override { applyTheme(lightScheme({})); }
};

void showAt(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // The line animates into place after every change of geometry.
    ASSERT_TRUE(atRest(widget));
}

// What the window shows, read from its backing store: pixels a paint left behind stay in it, while
// QWidget::grab() would paint the widget anew.
QImage onScreen(const QWidget &window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

const QList<qint64> kYear{0, 14, 3, 27, 8, 0, 19, 33, 5, 12, 25, 40};

// The chart's colours as the scheme in force gives them, and its labels readable on its ground.
void expectChartFollows(const MonthlyGraph &graph, const ColorScheme &scheme)
{
    SCOPED_TRACE(scheme.dark ? "dark" : "light");
    const QColor ground = cardColor(scheme.dark ? scheme.onPrimaryContainer : std::optional<QColor>());
    EXPECT_EQ(graph.cardBackground(), ground);
    EXPECT_EQ(graph.chart()->backgroundBrush().color(), ground);
    EXPECT_TRUE(graph.chart()->isBackgroundVisible());
    EXPECT_EQ(graph.chart()->plotAreaBackgroundBrush().color(), ground);
    EXPECT_EQ(graph.chart()->legend()->labelColor(), scheme.onSurface);
    for (const QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(graph.valueAxis()), static_cast<QAbstractAxis *>(graph.monthLabelAxis())}) {
        EXPECT_EQ(axis->labelsBrush().color(), scheme.onSurface);
        EXPECT_GE(contrast(axis->labelsBrush().color(), ground), 4.5);
        EXPECT_EQ(axis->gridLinePen().color().alpha(), 77) << "grid lines faint";
    }
    EXPECT_EQ(graph.line()->pen().color(), scheme.primary);
    EXPECT_EQ(graph.line()->pen().width(), MonthlyGraph::kLineWidth);
    QColor area = scheme.primary;
    area.setAlphaF(0.3f);
    EXPECT_EQ(static_cast<QAreaSeries *>(graph.chart()->series().first())->brush().color(), area);

    // As drawn: the chart's ground has the card's colour, and the left labels' letters stand out from it.
    const QRect plot = graph.chart()->plotArea().toRect().translated(graph.chartView()->pos());
    // A change of scheme reaches the window with its next paint.
    EXPECT_TRUE(waitUntil([&] { return onScreen(graph).pixelColor(plot.left() - 4, plot.top() + 2) == ground; }));
    const QImage image = onScreen(graph);
    EXPECT_EQ(image.pixelColor(plot.left() - 4, plot.top() + 2), ground);
    double best = 1.0;
    for (int y = plot.top(); y < plot.bottom(); ++y) {
        for (int x = graph.chartView()->x(); x < plot.left() - 2; ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
    }
    EXPECT_GE(best, 4.5) << "the axis labels' letters stand out";
}

// Touching a point shows its value and the chart's title on two centred lines, readable in both schemes.
TEST_F(DashboardTheme, PointTooltipsAreCentredAndReadable)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyTheme(schemeFor({}, dark));
        MonthlyGraph graph(kYear, u"Neue Aufträge"_s);
        showAt(graph, {700, MonthlyGraph::kHeight});
        Q_EMIT graph.line()->hovered(graph.line()->at(3), true);
        QWidget *tip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tip = shownTooltip()) != nullptr; }));
        QTextDocument shown;
        shown.setHtml(static_cast<QLabel *>(tip)->text());
        EXPECT_EQ(shown.toPlainText(), u"27\nNeue Aufträge"_s);
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
            EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        const QImage image = tip->grab().toImage();
        const QColor background = image.pixelColor(image.width() / 2, 2);
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        }
        EXPECT_GE(best, 4.5) << "the letters stand out";
        Q_EMIT graph.line()->hovered(graph.line()->at(3), false);
        QToolTip::hideText();
    }
}

TEST_F(DashboardTheme, ChartsTakeTheSchemesColoursAndFollowAChangeWhileShown)
{
    for (const bool darkFirst : {false, true}) {
        const ColorScheme first = schemeFor({}, darkFirst);
        const ColorScheme second = schemeFor({}, !darkFirst);
        applyTheme(first);
        MonthlyGraph graph(kYear, u"Neue Kunden"_s);
        showAt(graph, {700, MonthlyGraph::kHeight});
        expectChartFollows(graph, first);

        applyTheme(second);
        expectChartFollows(graph, second);
        applyTheme(first);
        expectChartFollows(graph, first);
    }
}

// The dashboard stands on the surface colour of every page in both schemes, also after a change while shown,
// and the charts it holds follow the change.
TEST_F(DashboardTheme, TheDashboardStandsOnTheSurfaceColour)
{
    StatisticDocument statistics;
    statistics.newCustomers = kYear;
    statistics.newJobs = kYear;
    applyTheme(darkScheme({}));
    Dashboard page(nullptr, {});
    page.setInputs({.statistics = statistics, .firstName = u"Anna"_s});
    showAt(page, {900, 600});
    for (const bool dark : {true, false, true}) {
        const ColorScheme scheme = schemeFor({}, dark);
        applyTheme(scheme);
        // A change of scheme reaches the window with its next paint.
        EXPECT_TRUE(waitUntil([&] {
            const QImage shown = onScreen(page);
            return shown.pixelColor(4, 4) == scheme.surface &&
                shown.pixelColor(shown.width() - 12, shown.height() / 2) == scheme.surface;
        }));
        const QImage image = onScreen(page);
        EXPECT_EQ(image.pixelColor(4, 4), scheme.surface) << "dark " << dark;
        EXPECT_EQ(image.pixelColor(image.width() - 12, image.height() / 2), scheme.surface) << "dark " << dark;
        ASSERT_EQ(page.graphs().size(), 2);
        EXPECT_EQ(page.graphs()[0]->chart()->backgroundBrush().color(), page.graphs()[0]->cardBackground());
        EXPECT_EQ(page.graphs()[0]->valueAxis()->labelsBrush().color(), scheme.onSurface);
    }
}

// Every point with its marker lies inside the plot: the first and last month, zeros at the bottom and the
// largest value at the top, in a wide and a narrow card and after a resize.
TEST_F(DashboardTheme, PointsAtTheEdgesAreDrawnWhole)
{
    const QList<QList<qint64>> years{
        {}, kYear, {250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
    for (const QList<qint64> &year : years) {
        MonthlyGraph graph(year, u"Neue Aufträge"_s);
        for (const int width : {1300, 650, 360, 900}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << ", largest " << graph.axes().largest);
            showAt(graph, {width, MonthlyGraph::kHeight});
            const QRectF plot = graph.chart()->plotArea();
            ASSERT_GT(plot.width(), 100);
            const double reach = MonthlyGraph::kPointReach;
            for (int month = 0; month < 12; ++month) {
                const QPointF centre = graph.chart()->mapToPosition(graph.line()->at(month), graph.line());
                const QRectF drawn(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
                EXPECT_TRUE(plot.contains(drawn))
                    << "month " << month << ": " << drawn.left() << "," << drawn.top() << " in " << plot.left() << ","
                    << plot.top() << " " << plot.width() << "x" << plot.height();
            }
            // The scale keeps its labels: 0 and the steps up to the largest value are on the axis.
            EXPECT_LE(graph.valueAxis()->min(), 0.0);
            EXPECT_GE(graph.valueAxis()->max(), graph.axes().yMax);
            EXPECT_EQ(graph.monthAxis()->min(), graph.monthLabelAxis()->min()) << "labels stay under their months";
            EXPECT_EQ(graph.monthAxis()->max(), graph.monthLabelAxis()->max());
        }
    }
}

// After a resize the window shows exactly what a chart made at the new size shows: nothing of the old
// geometry (no halves of old markers) is left behind.
TEST_F(DashboardTheme, AResizeLeavesNothingOfTheOldGeometry)
{
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        for (const auto &[from, to] : {std::pair{1300, 700}, std::pair{600, 1100}}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << ", " << from << " to " << to);
            MonthlyGraph resized(kYear, u"Neue Kunden"_s);
            showAt(resized, {from, MonthlyGraph::kHeight});
            resized.resize(to, MonthlyGraph::kHeight);
            MonthlyGraph fresh(kYear, u"Neue Kunden"_s);
            showAt(fresh, {to, MonthlyGraph::kHeight});
            // The chart lays itself out again some turns of the event loop after the resize; a loaded machine
            // takes longer for that, and what is left behind stays for good.
            QImage after;
            QImage expected;
            waitUntil([&] {
                after = onScreen(resized);
                expected = onScreen(fresh);
                return after == expected;
            });
            ASSERT_EQ(after.size(), expected.size());
            int differing = 0;
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x)
                    differing += after.pixel(x, y) != expected.pixel(x, y);
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
