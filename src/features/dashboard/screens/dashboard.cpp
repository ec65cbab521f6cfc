/*
 * Builds the dashboard page once as a fixed frame (menu button, greeting, a container for the
 * cards, one for the charts) and refills the containers when something changes. Changes come from
 * two sides, the state holder's states and setInputs; both are stored in members first and then
 * lead to rebuild, which reads only those members. Cards are thrown away and made anew on each
 * rebuild, while the charts are kept as long as their figures stay equal. The free functions turn
 * raw data into what is shown: greeting, worker ranks and tile texts.
 */
#include "features/dashboard/screens/dashboard.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/statistics_card.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "features/dashboard/screens/monthly_graph.h"
#include "features/dashboard/screens/worker_stats_card.h"
#include "widgets/data_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

const QColor kDeepOrange(0xFF, 0x57, 0x22);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kDeepPurple(0x67, 0x3A, 0xB7);
const QColor kGrey(0x9E, 0x9E, 0x9E);

template <typename T>
QList<T *> findAll(const QWidget *root)
{
    return root ? root->findChildren<T *>() : QList<T *>{};
}

// The catalogue entry counted most often is no "most repaired" one while no job has counted it: a shop
// without jobs shows the empty state, not the first manufacturer of its catalogue.
template <typename Entry>
bool countedAtAll(const std::optional<Entry> &entry)
{
    return entry && entry->timesUsed > 0;
}

// The scrolling page's ground: the surface colour every page of the home screen stands on, read at each
// paint so it follows a change of theme.
class SurfacePage : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), currentScheme().surface); }
};

} // namespace

QString getGreeting(const QDateTime &time, const QString &name, bool reducedColor)
{
    // Only the hour counts, so 11:59 is still morning and 12:00 is not. Hours 18 to 4 fall through
    // to the evening, as does an invalid time, whose hour is -1.
    const int hour = time.time().hour();
    QString text;
    QString symbol;
    if (hour >= 5 && hour <= 11) {
        text = u"Guten Morgen "_s;
        symbol = u" 🥐"_s;
    } else if (hour >= 12 && hour <= 17) {
        text = u"Guten Tag "_s;
        symbol = u" 👋"_s;
    } else {
        text = u"Guten Abend "_s;
        symbol = u" 🌙"_s;
    }
    return text + name + (reducedColor ? QString() : symbol);
}

QList<RankedWorker> rankedWorkers(const StatisticDocument &statistics, const std::optional<QList<Worker>> &workers,
                                  int month)
{
    QList<RankedWorker> ranked;
    if (!workers)
        return ranked;
    // The order comes from the ranking, the names from the worker list. An id without a worker is
    // skipped and leaves no gap: for the ranking a, b, c with b gone, a gets rank 1 and c rank 2.
    for (const QString &id : statistics.workerRanking) {
        const auto found = std::find_if(workers->begin(), workers->end(), [&](const Worker &w) { return w.id == id; });
        if (found == workers->end())
            continue;
        // The list starts with January at index 0, so March (3) reads index 2. A worker without
        // figures, or a list too short for the month, gives 0.
        const qint64 repairs = statistics.workerStatistics.value(id).value(month - 1, 0);
        ranked.append({*found, int(ranked.size()) + 1, repairs});
    }
    return ranked;
}

// Trimming serves the test only; a figure that is not blank is returned as it came.
QString tileFigure(const QString &figure) { return figure.trimmed().isEmpty() ? kNoFigureYet : figure; }

bool showWorkerStatistics() { return cache().get<bool>(cache_keys::showWorkerStatistics).value_or(true); }

Dashboard::Dashboard(std::shared_ptr<DashboardBloc> bloc, std::function<void()> openMenu, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_openMenu(std::move(openMenu))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The page takes the width of the viewport; with the horizontal bar off, anything wider would
    // be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *page = new SurfacePage;
    page->setObjectName(u"dashboardPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    auto *menu = new QToolButton(page);
    menu->setIcon(makeIcon(IconKind::Menu));
    menu->setIconSize({24, 24});
    menu->setAutoRaise(true);
    connect(menu, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page made without a menu action ignores the
        // click.
        if (m_openMenu)
            m_openMenu();
    });
    m_menu = menu;
    top->addWidget(menu);
    m_greeting = new QLabel(page);
    m_greeting->setObjectName(u"greeting"_s);
    m_greeting->setFont(scaledFont(font(), 2.0, true));
    top->addWidget(m_greeting, 1);
    column->addLayout(top);
    m_content = new QWidget(page);
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(16);
    column->addWidget(m_content);
    m_graphs = new QWidget(page);
    auto *graphColumn = new QVBoxLayout(m_graphs);
    graphColumn->setContentsMargins(0, 0, 0, 0);
    graphColumn->setSpacing(16);
    column->addWidget(m_graphs);
    // Takes up the spare height, so a short page stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(page);

    if (m_bloc) {
        connectBuilder(this, m_bloc, [this](const DashboardState &state) {
            // Stored before the rebuild, because the tiles read their figures from m_state.
            m_state = state;
            rebuild();
        });
        connectListener(
            this, m_bloc,
            [this](const DashboardState &state) {
                generateCustomFlushBar(this, state.message.value_or(u"Ein unbekannter Fehler ist aufgetreten"_s),
                                       u"Fehler"_s, true)
                    ->display();
            },
            [](const DashboardState &previous, const DashboardState &next) {
                // An error state equal to the one before it raises no second notice.
                return next.status == DashboardStatus::error && previous != next;
            });
    }
    // Fills the page from the default inputs, also when there is no state holder: a greeting
    // without a name, no cards and no charts.
    rebuild();
}

Dashboard::~Dashboard()
{
    if (m_bloc)
        m_bloc->close();
}

void Dashboard::setInputs(DashboardInputs inputs)
{
    // Equal inputs would only destroy the cards and make the same ones again.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    rebuild();
}

void Dashboard::rebuild()
{
    m_menu->setVisible(m_inputs.mobileMode);
    // The time is read only here, so an open page keeps its greeting past noon until the next
    // rebuild.
    m_greeting->setText(getGreeting(Clock::now(), m_inputs.firstName, m_inputs.reducedColor));
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item. Deleting at once, not later, keeps old cards out of
    // the lookups at the end.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *old = item->widget())
            delete old;
        delete item;
    }
    // The catalogue figures alone show nothing; their tiles wait for the shop's statistics.
    if (m_inputs.statistics)
        buildStatistics(column);
    buildGraphs();
}

void Dashboard::buildGraphs()
{
    std::optional<std::pair<QList<qint64>, QList<qint64>>> figures;
    if (m_inputs.statistics)
        figures.emplace(m_inputs.statistics->newCustomers, m_inputs.statistics->newJobs);
    // No statistics and two empty lists are different values here: the first hides the charts, the
    // second draws them with zeros. On the first call without statistics both sides are empty and
    // nothing is done.
    if (figures == m_graphed)
        return;
    m_graphed = figures;
    auto *column = static_cast<QVBoxLayout *>(m_graphs->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A hidden container takes no room in the page's column, nor the spacing around it.
    m_graphs->setVisible(figures.has_value());
    if (!figures)
        return;
    column->addWidget(new MonthlyGraph(figures->first, u"Neue Kunden"_s, m_graphs));
    column->addWidget(new MonthlyGraph(figures->second, u"Neue Aufträge"_s, m_graphs));
}

void Dashboard::buildStatistics(QVBoxLayout *column)
{
    // Needs statistics to be present; rebuild checks that before calling.
    const StatisticDocument &statistics = *m_inputs.statistics;
    const bool grey = m_inputs.reducedColor;
    auto *cards = new QWidget(m_content);
    auto *cardFlow = new FlowLayout(cards, 10);
    // Reduced colours replace each tile's own colour with the same grey. The lambda captures
    // locals by reference and must not outlive this call.
    const auto card = [&](QString title, QColor color, QIcon icon, QString explanation) {
        cardFlow->addWidget(new StatisticsCard({.title = std::move(title),
                                                .color = grey ? kGrey : color,
                                                .icon = std::move(icon),
                                                .explanation = std::move(explanation)},
                                               cards));
    };
    const auto &manufacturer = m_state.mostCommonManufacturer;
    const auto &fault = m_state.mostCommonError;
    // An entry that is absent or has a count of 0 becomes an empty text, which tileFigure turns
    // into the placeholder. The check also guards the access to the optional.
    card(tileFigure(countedAtAll(manufacturer) ? manufacturer->manufacturer : QString()), kDeepOrange,
         makeDataIcon(DataIcon::Devices), u"Die insgesamt meist\nreparierte Gerätemarke"_s);
    card(tileFigure(countedAtAll(fault) ? fault->name : QString()), kAmber, makeIcon(IconKind::Error),
         u"Das insgesamt meist\nreparierte Fehlerbild"_s);
    card(tileFigure(statistics.mostCommonPlz), kDeepPurple, makeDataIcon(DataIcon::City),
         u"Die insgesamt am häufigsten\nvorkommende Postleitzahl"_s);
    column->addWidget(cards);

    if (m_inputs.admin && showWorkerStatistics()) {
        const QList<RankedWorker> ranked = rankedWorkers(statistics, m_inputs.workers, Clock::now().date().month());
        // Without a ranked worker no container is added, as an empty one would still bring the
        // column's spacing with it.
        if (!ranked.isEmpty()) {
            auto *workers = new QWidget(m_content);
            auto *workerFlow = new FlowLayout(workers, 10);
            for (const RankedWorker &entry : ranked)
                workerFlow->addWidget(new WorkerStatsCard(entry.worker, entry.rank, entry.repairs, workers));
            column->addWidget(workers);
        }
    }
}

// The cards are looked up in the widget tree, so no list has to be kept in step with rebuilds. The
// pointers returned hold only until the next rebuild deletes the cards.
QList<StatisticsCard *> Dashboard::statisticCards() const { return findAll<StatisticsCard>(m_content); }
QList<WorkerStatsCard *> Dashboard::workerCards() const { return findAll<WorkerStatsCard>(m_content); }
QList<MonthlyGraph *> Dashboard::graphs() const { return findAll<MonthlyGraph>(m_graphs); }

} // namespace corvalind
