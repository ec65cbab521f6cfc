#pragma once

#include "features/dashboard/blocs/dashboard_bloc.h"
#include "repositories/statistics_repository/models/statistic_document.h"
#include "repositories/worker_repository/models/worker.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QVBoxLayout;

namespace corvalind {

class StatisticsCard;
class MonthlyGraph;
class WorkerStatsCard;

// What the dashboard reads of the store state and the signed-in user; the page is drawn anew from it on
// every change of either.
struct DashboardInputs
{
    bool mobileMode = false;
    bool reducedColor = false;
    std::optional<QList<Worker>> workers{};
    std::optional<StatisticDocument> statistics{};
    QString firstName{};
    bool admin = false;

    bool operator==(const DashboardInputs &) const = default;
};

// "Guten Morgen Anna 🥐" from 5 to 11 o'clock, "Guten Tag …" from 12 to 17, "Guten Abend …" otherwise; the
// symbol is left out with the store's reduced colours.
QString getGreeting(const QDateTime &time, const QString &name, bool reducedColor);

// The ranked workers that still belong to the shop, with their place among them (1 first) and this month's
// repairs. `month` is 1 to 12.
struct RankedWorker
{
    Worker worker;
    int rank = 0;
    qint64 repairs = 0;
};
QList<RankedWorker> rankedWorkers(const StatisticDocument &statistics, const std::optional<QList<Worker>> &workers,
                                  int month);

// What every catalogue tile shows while the shop has no figure for it (no job counted a manufacturer or a
// fault yet, no postcode counted), so the three tiles look alike when empty.
inline const QString kNoFigureYet = QStringLiteral("Noch keine Daten");
// The figure, or the empty state for a figure that is empty or blank.
QString tileFigure(const QString &figure);

// Whether this device shows the worker statistics (cache "showWorkerStatistics", default on).
bool showWorkerStatistics();

// The first page of the home screen: the greeting, and with the shop's statistics the three catalogue
// cards, the workers' cards for administrators, and the charts of new customers and new jobs.
class Dashboard : public QWidget
{
    Q_OBJECT
public:
    // `openMenu` is the narrow window's menu button (the settings page). The page owns its state holder:
    // it lives while the page is shown, and the page closes it when it goes.
    Dashboard(std::shared_ptr<DashboardBloc> bloc, std::function<void()> openMenu, QWidget *parent = nullptr);
    ~Dashboard() override;

    void setInputs(DashboardInputs inputs);

    QLabel *greetingLabel() const { return m_greeting; }
    QWidget *menuButton() const { return m_menu; }
    QList<StatisticsCard *> statisticCards() const;
    QList<WorkerStatsCard *> workerCards() const;
    QList<MonthlyGraph *> graphs() const;

private:
    void rebuild();
    void buildStatistics(QVBoxLayout *column);
    void buildGraphs();

    std::shared_ptr<DashboardBloc> m_bloc;
    std::function<void()> m_openMenu;
    DashboardInputs m_inputs;
    DashboardState m_state;
    QWidget *m_menu = nullptr;
    QLabel *m_greeting = nullptr;
    QWidget *m_content = nullptr;
    // The charts stand apart from the cards: they are made again only when the figures they show change, as
    // making a chart costs more than all the cards together and the page's state changes several times while it
    // loads.
    QWidget *m_graphs = nullptr;
    std::optional<std::pair<QList<qint64>, QList<qint64>>> m_graphed;
};

} // namespace corvalind
