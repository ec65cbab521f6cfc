/*
 * Shows stored statistics, one card per category, and lets the user have a category recalculated.
 * The cards are built when the first state with a document arrives, and later states only refresh
 * them. A button press sends an event to the bloc, whose states come back through render() for the
 * cards and listen() for the notices. Until that first document the lookup methods return null or
 * an empty text.
 */
#include "features/settings/screens/statistics/statistics_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/notifications.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

StatisticsScreen::StatisticsScreen(std::shared_ptr<StatisticsBloc> bloc, std::function<QList<Worker>()> workers,
                                   QWidget *parent)
    : SettingsPageFrame({.title = statistics_texts::kTitle,
                         .saveLabel = QString(),
                         .failureName = statistics_texts::kTitle,
                         .savedText = statistics_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
    , m_workers(std::move(workers))
{
    setObjectName(u"statisticsScreen"_s);
    saveButton()->hide();
    auto *intro = new QLabel(u"Hier können Sie, wenn die Statistiken nicht korrekt scheinen, einen Neuberechnung "
                             u"erzweingen."_s);
    intro->setWordWrap(true);
    form()->addWidget(intro);
    connectBuilder(this, m_bloc, [this](const StatisticsState &state) { render(state); });
    connectListener(this, m_bloc, [this](const StatisticsState &state) { listen(state); });
}

// The page ends the bloc explicitly, even if someone else still holds a share of it.
StatisticsScreen::~StatisticsScreen() { m_bloc->close(); }

// Must run once only, as each call adds a full set of cards to the form; render() ensures this by
// checking `m_cards`.
void StatisticsScreen::buildCards()
{
    for (StatisticsCategory category : allStatisticsCategories()) {
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(4, 4, 4, 4);
        auto *title = new QLabel(attributeToGerman(category));
        QFont font = title->font();
        font.setBold(true);
        // Scales the default size instead of fixing one: 10 points become 11.
        font.setPointSizeF(font.pointSizeF() * 1.1);
        title->setFont(font);
        rows->addWidget(title);
        Card card;
        card.value = new QLabel;
        card.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(card.value);
        // `category` is captured by value, so each button keeps its own after the loop has moved
        // on.
        card.button = new ContainerIconButton(
            {.onPressed = [this, category] { m_bloc->add(statistics::RecalculateCategory{category}); },
             .label = u"Neu berechnen"_s,
             .icon = makeIcon(IconKind::Refresh, Qt::white),
             .expand = false});
        rows->addWidget(card.button, 0, Qt::AlignLeft);
        card.cell = new CustomDataCell(content);
        form()->addWidget(card.cell);
        // The map holds plain pointers; the widgets themselves belong to the form's widget tree.
        m_cards.insert(category, card);
    }
}

void StatisticsScreen::render(const StatisticsState &state)
{
    const bool busy = state.status == StatisticsStatus::loading;
    // Set before the check for a document, so the first load already shows as busy while there are
    // no cards yet.
    setBusy(busy);
    if (!state.statisticDocument)
        return;
    if (m_cards.isEmpty())
        buildCards();
    // Asked anew on each render, so the figures go with the workers known at that time. Without a
    // function the list is empty.
    const QList<Worker> workers = m_workers ? m_workers() : QList<Worker>();
    for (auto card = m_cards.cbegin(); card != m_cards.cend(); ++card) {
        // A missing or empty value hides the line rather than leaving a gap between title and
        // button.
        const std::optional<QString> value = statisticsValueText(state, card.key(), workers);
        card->value->setText(value.value_or(QString()));
        card->value->setVisible(value.has_value() && !value->isEmpty());
        card->button->setActive(!busy);
    }
}

void StatisticsScreen::listen(const StatisticsState &state)
{
    // An error without a message of its own gets the general text. Other statuses show no notice.
    if (state.status == StatisticsStatus::error)
        showErrorNotice(this, state.message.value_or(statistics_texts::kRecalculationFailed));
    else if (state.status == StatisticsStatus::saved)
        showNotice(this, u"Angepasst"_s, statistics_texts::kSaved);
}

// value() returns a default Card for an unknown category, so the result is null, not an error.
QWidget *StatisticsScreen::card(StatisticsCategory category) const { return m_cards.value(category).cell; }

QString StatisticsScreen::valueLine(StatisticsCategory category) const
{
    const Card card = m_cards.value(category);
    // isVisibleTo() asks whether the line would show if the page did, so the text is also
    // available before the page is on screen.
    return card.value && card.value->isVisibleTo(this) ? card.value->text() : QString();
}

ContainerIconButton *StatisticsScreen::recalculateButton(StatisticsCategory category) const
{
    return m_cards.value(category).button;
}

// The three repositories share one scope and thus read the same shop's records. The page is
// returned without a parent, so the caller takes it over; the page's share keeps the bloc alive
// after this function ends.
QWidget *openStatisticsPage(ScopePtr scope, std::function<QList<Worker>()> workers)
{
    auto bloc = std::make_shared<StatisticsBloc>(std::make_shared<AppwriteDeviceRepository>(scope),
                                                 std::make_shared<AppwriteErrorRepository>(scope),
                                                 std::make_shared<AppwriteStatisticsRepository>(scope));
    bloc->add(statistics::LoadStatistics{});
    return new StatisticsScreen(bloc, std::move(workers));
}

} // namespace corvalind
