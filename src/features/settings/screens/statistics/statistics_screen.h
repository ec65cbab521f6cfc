#pragma once

#include "features/settings/blocs/statistics/statistics_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include "repositories/common/store_scope.h"

#include <QMap>

#include <functional>
#include <memory>

class QLabel;

namespace corvalind {

// The page "Statistiken": one card per category with its value and the button that recalculates it. It has no
// save button: a recalculation stores its result itself.
class StatisticsScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    // `workers`: the shop's workers, whose figures the worker card lists.
    StatisticsScreen(std::shared_ptr<StatisticsBloc> bloc, std::function<QList<Worker>()> workers,
                     QWidget *parent = nullptr);
    ~StatisticsScreen() override;

    // The card of a category (none before the first load), its value line and its button.
    QWidget *card(StatisticsCategory category) const;
    QString valueLine(StatisticsCategory category) const;
    ContainerIconButton *recalculateButton(StatisticsCategory category) const;

private:
    struct Card
    {
        QWidget *cell = nullptr;
        QLabel *value = nullptr;
        ContainerIconButton *button = nullptr;
    };

    void render(const StatisticsState &state);
    void listen(const StatisticsState &state);
    void buildCards();

    std::shared_ptr<StatisticsBloc> m_bloc;
    std::function<QList<Worker>()> m_workers;
    QMap<StatisticsCategory, Card> m_cards;
};

// The page with new state holders over the shop's records, loading the figures at once.
QWidget *openStatisticsPage(ScopePtr scope, std::function<QList<Worker>()> workers);

} // namespace corvalind
