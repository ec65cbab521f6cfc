#pragma once

#include "features/settings/page_frame/settings_page_frame.h"
#include "features/settings/statistics/blocs/statistics_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace corvalind {

// The page "Statistiken": one card per category with its value and the button that recalculates it.
class StatisticsScreen : public QWidget
{
    Q_OBJECT
public:
    // `workers`: the shop's workers, whose figures the worker card lists. `close` leaves the page; when empty
    // the page leaves its page stack.
    StatisticsScreen(std::shared_ptr<StatisticsBloc> bloc, std::function<QList<Worker>()> workers,
                     std::function<void()> close = {}, QWidget *parent = nullptr);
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
    std::function<void()> m_close;
    SettingsPageFrame m_frame;
    QMap<StatisticsCategory, Card> m_cards;
    PageCloser m_closer;
};

} // namespace corvalind
