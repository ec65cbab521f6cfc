#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace corvalind {

// The scale of a year's chart: the y axis runs from 0 to `yMax`; grid lines and labels stand every `step`.
struct MonthlyAxes
{
    qint64 largest = 0;
    double yMax = 10;
    qint64 step = 20;

    bool operator==(const MonthlyAxes &) const = default;
};

// M is the largest value (0 for an empty list): up to max(10, M × 1.1), steps of max(M / 5, 20).
MonthlyAxes monthlyAxes(const QList<qint64> &values);
// The values at which the left axis carries a label: the multiples of the step up to the top.
QList<qint64> leftAxisLabels(const MonthlyAxes &axes);
// "Jan", "Mär", "Mai", "Jul", "Sep", "Nov" at the even months 0 to 10; nothing at the others.
QString monthLabel(int month);

// A card with a line chart of twelve monthly figures, January first, with its title and the line
// "(Im aktuellen Jahr)". Touching a point shows its value and the title. The chart draws with the colours
// of the current theme and follows a change of theme while it is shown.
class MonthlyGraph : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 320;
    static constexpr int kLineWidth = 5;
    static constexpr int kMarkerSize = 10;
    // How far a drawn point reaches from its centre (its marker and the line's pen around it): the plot
    // keeps this much room inside its edges so the first and last month and a zero are drawn whole.
    static constexpr int kPointReach = kMarkerSize / 2 + kLineWidth + 1;

    MonthlyGraph(QList<qint64> values, QString title, QWidget *parent = nullptr);

    const MonthlyAxes &axes() const { return m_axes; }
    QString title() const { return m_title; }
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_view; }
    QLineSeries *line() const { return m_line; }
    QValueAxis *valueAxis() const { return m_yAxis; }
    QValueAxis *monthAxis() const { return m_xAxis; }
    QCategoryAxis *monthLabelAxis() const { return m_months; }
    // The card's colour, which is also the chart's background.
    QColor cardBackground() const;
    // The text a point's tooltip shows.
    QString pointTooltip(int month) const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    void keepPointsInside();

    QList<qint64> m_values;
    QString m_title;
    MonthlyAxes m_axes;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QLineSeries *m_line = nullptr;
    QAreaSeries *m_area = nullptr;
    QValueAxis *m_xAxis = nullptr;
    QCategoryAxis *m_months = nullptr;
    QValueAxis *m_yAxis = nullptr;
};

} // namespace corvalind
