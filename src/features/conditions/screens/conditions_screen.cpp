/*
 * Holds the list of conditions and the editor for one of them. The list is set up by a single
 * showList() call, and opening an entry pushes an editor with a new bloc on the same repository.
 * The editor reads its form as plain texts, checks them, has fromForm() build the condition and
 * sends an add or edit event. The bloc's states return through render() for the look of the page
 * and listen() for the outcome.
 */
#include "features/conditions/screens/conditions_screen.h"

#include "bloc/bloc_connections.h"
#include "components/catalogue_editor.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "core/utils/catalogue_entry_checks.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QDateTime>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

ConditionsScreen::ConditionsScreen(std::shared_ptr<ConditionBloc> bloc, ConditionsScreenInputs inputs, QWidget *parent)
    : ConditionListPage(std::move(bloc), std::move(inputs.environment), parent)
{
    // The base class has already taken the bloc and inputs.environment; csvImport is a separate
    // member of inputs and can still be moved here.
    showList({.singular = u"Zustand"_s,
              .plural = u"Zustände"_s,
              .columns = indexNameColumns(),
              .cells = indexNameCells<Condition>,
              .editTooltip = u"Zustand bearbeiten"_s,
              .exportName = u"Zustände"_s,
              .open = [this](std::optional<Condition> condition) { openCondition(std::move(condition)); },
              .csvImport = std::move(inputs.csvImport)});
}

QCoro::Task<> ConditionsScreen::openCondition(std::optional<Condition> condition)
{
    // Each opening gets its own bloc, so nothing typed or failed in an earlier editor carries
    // over. Without a condition the editor starts empty, for a new one.
    auto editor = std::make_shared<AddConditionBloc>(std::move(condition), bloc()->repository());
    co_await pushEditor(new AddConditionScreen(editor));
}

AddConditionScreen::AddConditionScreen(std::shared_ptr<AddConditionBloc> bloc, std::function<void()> close,
                                       QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    // The frame comes first because the lines below, currentForm() and render() use its fields.
    m_frame = buildCatalogueEditor(this,
                                   {.singular = u"Zustand"_s,
                                    .save = [this] { save(); },
                                    .remove = [this] { deleteCondition(); },
                                    .leave = [this] { closePage(); },
                                    .indexProblem = catalogueIndexProblem,
                                    .nameProblem = catalogueNameProblem});
    // Fills the form once; render() doesn't write to the fields, so a failed save leaves the typed
    // texts in place.
    if (const std::optional<Condition> &condition = m_bloc->state().condition)
        m_frame.form.fill(condition->index, condition->name);
    connectBuilder(this, m_bloc, [this](const AddConditionState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddConditionState &state) { listen(state); });
    // Both lambdas read the form when they are called, so they see the texts of that moment and
    // not those from construction. Only the saved status is named for settling the form, not
    // error.
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddConditionStatus::saved});
}

AddConditionScreen::~AddConditionScreen() { m_bloc->close(); }

IndexNameForm AddConditionScreen::currentForm() const
{
    return {m_frame.form.index->text(), m_frame.form.name->text()};
}

void AddConditionScreen::render(const AddConditionState &state)
{
    showCatalogueEditorState(m_frame, u"Zustand"_s, state.condition.has_value(),
                             state.status == AddConditionStatus::loading);
}

void AddConditionScreen::listen(const AddConditionState &state)
{
    // Closing is handed over as a callback, so the page is left as part of reporting an outcome.
    reportCatalogueEditorOutcome(this, state, u"Zustands"_s, add_condition_texts::kSaved, [this] { closePage(); });
}

bool AddConditionScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    if (!m_frame.form.validate())
        return false;
    // The condition held by the state decides between the two events: with one it is an edit that
    // keeps its id, without one a new condition is created.
    const std::optional<Condition> stored = m_bloc->stateSnapshot().condition;
    const Condition condition = AddConditionBloc::fromForm(currentForm(), stored, QDateTime::currentDateTimeUtc());
    if (stored)
        m_bloc->add(add_condition::EditCondition{.condition = condition});
    else
        m_bloc->add(add_condition::AddCondition{.condition = condition});
    // Says only that the event was sent; success or failure is reported by listen().
    return true;
}

// Not a coroutine itself: it returns the helper's task. The page isn't closed here, because the
// result of the deletion comes back through listen(), and a refused one must still be visible.
QCoro::Task<> AddConditionScreen::deleteCondition()
{
    QPointer<AddConditionScreen> self(this);
    return confirmCatalogueDeletion<Condition>(
        this, m_bloc->state().condition, u"Zustand"_s, u"der"_s,
        [self](Condition condition) { self->m_bloc->add(add_condition::DeleteCondition{.condition = condition}); });
}

void AddConditionScreen::closePage() { m_closer.close(this, m_close); }

} // namespace corvalind
