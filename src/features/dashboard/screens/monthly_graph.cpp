#include "features/dashboard/screens/monthly_graph.h"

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
#include <QPainter>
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

// A plain tooltip text, its lines centred (a plain text tooltip aligns them left).
QString centredLines(const QString &text)
{
    return u"<div align=\"center\">%1</div>"_s.arg(text.toHtmlEscaped().replace(u'\n', u"<br>"_s));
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
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    // The card's inset (its shadow) plus the padding inside it.
    column->setContentsMargins(3 + 16, 3 + 12, 3 + 16, 4 + 8);
    column->setSpacing(2);
    auto *heading = new QLabel(m_title, this);
    heading->setFont(scaledFont(font(), 1.2, true));
    column->addWidget(heading);
    column->addWidget(new QLabel(u"(Im aktuellen Jahr)"_s, this));

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setMargins(QMargins(0, 4, 8, 0));
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(kAnimationMs);
    m_chart->setAnimationEasingCurve(QEasingCurve::Linear);

    m_line = new QLineSeries;
    for (int month = 0; month < kMonths; ++month)
        m_line->append(month, double(m_values.value(month, 0)));
    m_line->setPointsVisible(true);
    m_line->setMarkerSize(kMarkerSize);
    m_area = new QAreaSeries(m_line);
    m_area->setPen(Qt::NoPen);
    m_chart->addSeries(m_area);
    m_chart->addSeries(m_line);

    m_xAxis = new QValueAxis;
    m_xAxis->setRange(0, kMonths - 1);
    m_xAxis->setTickType(QValueAxis::TicksDynamic);
    m_xAxis->setTickAnchor(0);
    m_xAxis->setTickInterval(1);
    m_xAxis->setLabelsVisible(false);
    m_months = new QCategoryAxis;
    m_months->setRange(0, kMonths - 1);
    m_months->setStartValue(-1);
    m_months->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int month = 0; month < kMonths; month += 2)
        m_months->append(monthLabel(month), month);
    m_months->setLabelsFont(boldFont(16));
    m_months->setGridLineVisible(false);
    m_months->setLineVisible(false);
    m_yAxis = new QValueAxis;
    m_yAxis->setRange(0, m_axes.yMax);
    m_yAxis->setTickType(QValueAxis::TicksDynamic);
    m_yAxis->setTickAnchor(0);
    m_yAxis->setTickInterval(double(m_axes.step));
    m_yAxis->setLabelFormat(u"%d"_s);
    m_yAxis->setLabelsFont(boldFont(15));
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_months, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : m_chart->series()) {
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    }
    // The frame on all four sides.
    m_chart->setPlotAreaBackgroundVisible(true);
    applyColors();
    // Queued: the plot area changes in the middle of the chart's layout, and new axis ranges set right there
    // leave the series and the axis labels laid out for the old, degenerate area (a chart built in a window
    // that is already shown drew its line as a dot in a corner and its labels as "...").
    connect(
        m_chart, &QChart::plotAreaChanged, this, [this] { keepPointsInside(); }, Qt::QueuedConnection);

    connect(m_line, &QLineSeries::hovered, this, [this](const QPointF &point, bool state) {
        if (state)
            QToolTip::showText(QCursor::pos(), centredLines(pointTooltip(qRound(point.x()))), this);
        else
            QToolTip::hideText();
    });

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setStyleSheet(u"background: transparent;"_s);
    // The animated line moves its points after every resize, and a point's marker reaches beyond the part
    // of the scene the series reports as changed: repainting only that part left halves of old markers
    // behind. The whole chart is small, so it is drawn anew on every change.
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    column->addWidget(m_view, 1);
}

QColor MonthlyGraph::cardBackground() const { return cardColor(containerColor()); }

void MonthlyGraph::applyColors()
{
    const ColorScheme &scheme = currentScheme();
    const QColor background = cardBackground();
    m_chart->setBackgroundBrush(background);
    m_chart->setPlotAreaBackgroundBrush(background);
    const QPen grid(faded(Qt::gray, 0.3), 1);
    m_chart->setPlotAreaBackgroundPen(grid);
    m_chart->legend()->setLabelColor(scheme.onSurface);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_xAxis), static_cast<QAbstractAxis *>(m_months),
                                static_cast<QAbstractAxis *>(m_yAxis)}) {
        axis->setLabelsBrush(scheme.onSurface);
        axis->setGridLinePen(grid);
        axis->setLinePen(grid);
    }

    QPen pen(scheme.primary, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    m_line->setPen(pen);
    m_area->setBrush(faded(scheme.primary, 0.3));
    update();
}

void MonthlyGraph::keepPointsInside()
{
    const QRectF plot = m_chart->plotArea();
    const double reach = kPointReach;
    if (plot.width() <= 2 * reach + kMonths || plot.height() <= 2 * reach + 1)
        return;
    // Month 0 and month 11 sit `reach` inside the left and right edges.
    const double monthWidth = (plot.width() - 2 * reach) / (kMonths - 1);
    const double xMargin = reach / monthWidth;
    // Zero sits `reach` above the bottom edge; the top stays at the scale's top unless the largest value
    // would come closer to it than `reach`.
    double unit = (plot.height() - reach) / m_axes.yMax;
    double yTop = m_axes.yMax;
    const double largest = double(m_axes.largest);
    if ((yTop - largest) * unit < reach) {
        unit = (plot.height() - 2 * reach) / largest;
        yTop = largest + reach / unit;
    }
    m_xAxis->setRange(-xMargin, kMonths - 1 + xMargin);
    m_months->setRange(-xMargin, kMonths - 1 + xMargin);
    m_yAxis->setRange(-reach / unit, yTop);
}

void MonthlyGraph::changeEvent(QEvent *event)
{
    // applyTheme changes the application's palette and style sheet; either reaches every shown widget.
    if (m_chart && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        applyColors();
    QWidget::changeEvent(event);
}

void MonthlyGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), cardBackground());
}

QString MonthlyGraph::pointTooltip(int month) const { return u"%1\n%2"_s.arg(m_values.value(month, 0)).arg(m_title); }

} // namespace corvalind
