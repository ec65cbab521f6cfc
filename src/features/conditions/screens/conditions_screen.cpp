#include "features/conditions/screens/conditions_screen.h"

#include "bloc/bloc_connections.h"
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
    auto editor = std::make_shared<AddConditionBloc>(std::move(condition), bloc()->repository());
    co_await pushEditor(new AddConditionScreen(editor));
}

AddConditionScreen::AddConditionScreen(std::shared_ptr<AddConditionBloc> bloc, std::function<void()> close,
                                       QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    setAutoFillBackground(true);
    QPointer<AddConditionScreen> self(this);
    m_delete = appBarDeleteAction(u"Zustand löschen"_s, IconKind::Delete, this, [this] { deleteCondition(); });
    m_appBar = editorAppBar(this, u"Zustand anlegen"_s, {m_delete}, [this] { closePage(); });
    m_form = buildCatalogueEntryForm(this, m_appBar,
                                     {.saveLabel = u"Zustand"_s,
                                      .submit =
                                          [self] {
                                              if (self)
                                                  self->save();
                                          },
                                      .leave = [this] { closePage(); },
                                      .indexProblem = catalogueIndexProblem,
                                      .nameProblem = catalogueNameProblem});
    if (const std::optional<Condition> &condition = m_bloc->state().condition)
        m_form.fill(condition->index, condition->name);
    connectBuilder(this, m_bloc, [this](const AddConditionState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddConditionState &state) { listen(state); });
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddConditionStatus::saved});
}

AddConditionScreen::~AddConditionScreen() { m_bloc->close(); }

IndexNameForm AddConditionScreen::currentForm() const { return {m_form.index->text(), m_form.name->text()}; }

void AddConditionScreen::render(const AddConditionState &state)
{
    m_appBar->setTitle(u"Zustand "_s + (state.condition ? u"bearbeiten"_s : u"anlegen"_s));
    m_delete->setVisible(state.condition.has_value());
    m_form.overlay->setLoading(state.status == AddConditionStatus::loading);
}

void AddConditionScreen::listen(const AddConditionState &state)
{
    if (state.status == AddConditionStatus::error)
        showSaveFailure(this, u"Zustands"_s, state.message, false);
    else if (state.status == AddConditionStatus::saved)
        showNotice(this, u"Gespeichert"_s, add_condition_texts::kSaved);
    else if (state.status == AddConditionStatus::deleted)
        closePage();
}

bool AddConditionScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    if (!m_form.validate())
        return false;
    const std::optional<Condition> stored = m_bloc->stateSnapshot().condition;
    const Condition condition = AddConditionBloc::fromForm(currentForm(), stored, QDateTime::currentDateTimeUtc());
    if (stored)
        m_bloc->add(add_condition::EditCondition{.condition = condition});
    else
        m_bloc->add(add_condition::AddCondition{.condition = condition});
    return true;
}

QCoro::Task<> AddConditionScreen::deleteCondition()
{
    QPointer<AddConditionScreen> self(this);
    const std::optional<Condition> condition = m_bloc->state().condition;
    if (!condition)
        co_return;
    const bool confirmed = co_await showDeleteDialog(this, u"Zustand"_s, u"der"_s);
    if (self && confirmed)
        self->m_bloc->add(add_condition::DeleteCondition{.condition = *condition});
}

void AddConditionScreen::closePage() { m_closer.close(this, m_close); }

} // namespace corvalind
