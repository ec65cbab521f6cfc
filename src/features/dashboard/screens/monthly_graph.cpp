#include "features/dashboard/screens/monthly_graph.h"

#include "components/card_panel.h"
#include "components/styles.h"
#include "components/theme.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEasingCurve>
#include <QLabel>
#include <QLineSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kMonths = 12;
constexpr int kAnimationMs = 150;

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QFont boldFont(int pointSize)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(pointSize);
    return font;
}

} // namespace

MonthlyAxes monthlyAxes(const QList<qint64> &values)
{
    MonthlyAxes axes;
    for (const qint64 value : values)
        axes.largest = std::max(axes.largest, value);
    axes.yMax = std::max(10.0, double(axes.largest) * 1.1);
    axes.step = std::max<qint64>(axes.largest / 5, 20);
    return axes;
}

QList<qint64> leftAxisLabels(const MonthlyAxes &axes)
{
    QList<qint64> labels;
    for (qint64 value = 0; double(value) <= axes.yMax; value += axes.step)
        labels.append(value);
    return labels;
}

QString monthLabel(int month)
{
    static const QStringList labels = {u"Jan"_s, u"Mär"_s, u"Mai"_s, u"Jul"_s, u"Sep"_s, u"Nov"_s};
    if (month < 0 || month > 10 || month % 2 != 0)
        return {};
    return labels.at(month / 2);
}

MonthlyGraph::MonthlyGraph(QList<qint64> values, QString title, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_title(std::move(title))
    , m_axes(monthlyAxes(m_values))
{
    const ColorScheme &scheme = currentScheme();
    setFixedHeight(kHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardPanel(this, scheme.onPrimaryContainer);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(2);
    auto *heading = new QLabel(m_title, card);
    heading->setFont(scaledFont(font(), 1.2, true));
    column->addWidget(heading);
    column->addWidget(new QLabel(u"(Im aktuellen Jahr)"_s, card));

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 4, 8, 0));
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(kAnimationMs);
    m_chart->setAnimationEasingCurve(QEasingCurve::Linear);

    m_line = new QLineSeries;
    for (int month = 0; month < kMonths; ++month)
        m_line->append(month, double(m_values.value(month, 0)));
    QPen pen(scheme.primary, 5);
    pen.setCapStyle(Qt::RoundCap);
    m_line->setPen(pen);
    m_line->setPointsVisible(true);
    auto *area = new QAreaSeries(m_line);
    area->setPen(Qt::NoPen);
    area->setBrush(faded(scheme.primary, 0.3));
    m_chart->addSeries(area);
    m_chart->addSeries(m_line);

    const QPen grid(faded(Qt::gray, 0.3), 1);
    auto *xGrid = new QValueAxis;
    xGrid->setRange(0, kMonths - 1);
    xGrid->setTickType(QValueAxis::TicksDynamic);
    xGrid->setTickAnchor(0);
    xGrid->setTickInterval(1);
    xGrid->setLabelsVisible(false);
    xGrid->setGridLinePen(grid);
    xGrid->setLinePen(grid);
    auto *months = new QCategoryAxis;
    months->setRange(0, kMonths - 1);
    months->setStartValue(-1);
    months->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int month = 0; month < kMonths; month += 2)
        months->append(monthLabel(month), month);
    months->setLabelsFont(boldFont(16));
    months->setGridLineVisible(false);
    months->setLineVisible(false);
    m_yAxis = new QValueAxis;
    m_yAxis->setRange(0, m_axes.yMax);
    m_yAxis->setTickType(QValueAxis::TicksDynamic);
    m_yAxis->setTickAnchor(0);
    m_yAxis->setTickInterval(double(m_axes.step));
    m_yAxis->setLabelFormat(u"%d"_s);
    m_yAxis->setLabelsFont(boldFont(15));
    m_yAxis->setGridLinePen(grid);
    m_yAxis->setLinePen(grid);
    m_chart->addAxis(xGrid, Qt::AlignBottom);
    m_chart->addAxis(months, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : m_chart->series()) {
        series->attachAxis(xGrid);
        series->attachAxis(m_yAxis);
    }
    // The frame on all four sides.
    m_chart->setPlotAreaBackgroundVisible(true);
    m_chart->setPlotAreaBackgroundPen(grid);
    m_chart->setPlotAreaBackgroundBrush(Qt::NoBrush);

    connect(m_line, &QLineSeries::hovered, this, [this](const QPointF &point, bool state) {
        if (state)
            QToolTip::showText(QCursor::pos(), pointTooltip(qRound(point.x())), this);
        else
            QToolTip::hideText();
    });

    auto *view = new QChartView(m_chart, card);
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(u"background: transparent;"_s);
    column->addWidget(view, 1);
}

QString MonthlyGraph::pointTooltip(int month) const { return u"%1\n%2"_s.arg(m_values.value(month, 0)).arg(m_title); }

} // namespace corvalind
