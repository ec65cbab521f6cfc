/*
 * Shows the shop's processes in a list and edits one of them on a page of its own. The list screen
 * describes its columns, cells and actions to the shared list page and opens the editor with the
 * list's own repository. In the editor the two text fields hold their text themselves, while the
 * default switch lives in the bloc's state. Saving and deleting only add events to the bloc; the
 * answer comes back as a state, which render puts on the page and listen reports.
 */
#include "features/customers/screens/processes_screen.h"

#include "bloc/bloc_connections.h"
#include "components/catalogue_editor.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/styles.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"
#include "widgets/page_stack.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

// Only the environment is moved out for the base class, so inputs.csvImport is still intact when
// the body moves it into the list description.
ProcessesScreen::ProcessesScreen(std::shared_ptr<ProcessBloc> bloc, ProcessesScreenInputs inputs, QWidget *parent)
    : ProcessListPage(std::move(bloc), std::move(inputs.environment), parent)
{
    const auto cells = [](const Process &process) {
        const QColor tick = process.main ? QColor(0x2E, 0x7D, 0x32) : containerColor();
        // The cell for the default comes last because its column is appended last below; cells and
        // columns have to keep the same order. A process that is not the default gets the same
        // icon in the container colour and no tooltip.
        return indexNameCells(process) << DataCell{.icon = makeIcon(IconKind::CheckBox, tick),
                                                   .alignment = Qt::AlignCenter,
                                                   .tooltip = process.main ? u"Standardabwicklung"_s : QString()};
    };
    showList({.singular = u"Auftragsabwicklung"_s,
              .plural = u"Auftragsabwicklungen"_s,
              .columns = indexNameColumns() << DataColumn{u"Standard"_s, ColumnSize::Small},
              .cells = cells,
              .exportName = u"Auftragsabwicklungen"_s,
              .open = [this](std::optional<Process> process) { openProcess(std::move(process)); },
              .csvImport = std::move(inputs.csvImport)});
}

QCoro::Task<> ProcessesScreen::openProcess(std::optional<Process> process)
{
    // Without a page stack around the screen there is nowhere to push the editor, so the call ends
    // without creating a bloc.
    if (!PageStack::of(this))
        co_return;
    // An empty process makes the editor start a new record; a filled one is edited.
    auto editor = std::make_shared<AddProcessBloc>(bloc()->repository(), std::move(process));
    co_await pushEditor(new AddProcessScreen(editor));
}

AddProcessScreen::AddProcessScreen(std::shared_ptr<AddProcessBloc> bloc, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    QPointer<AddProcessScreen> self(this);
    m_main = new ToggleSwitch;
    m_main->setAccessibleName(u"Standardabwicklung"_s);
    // The switch reports each change to the bloc at once, and save and currentForm read the value
    // back from the state, not from the switch.
    connect(m_main, &ToggleSwitch::toggled, this, [self](bool on) {
        if (self)
            self->m_bloc->add(add_process::ChangeMain{.main = on});
    });
    auto *mainText = new QLabel(u"<b>Standardabwicklung</b><br>Es kann immer nur eine Standardabwicklung ausgewählt "
                                u"sein (andere Standardabwicklungen werden abgewählt)"_s);
    mainText->setWordWrap(true);
    auto *mainRow = new QHBoxLayout;
    mainRow->addWidget(m_main, 0, Qt::AlignTop);
    mainRow->addWidget(mainText, 1);
    m_frame = buildCatalogueEditor(this,
                                   {.singular = u"Auftragsabwicklung"_s,
                                    .save = [this] { save(); },
                                    .remove = [this] { deleteProcess(); },
                                    .leave = [this] { closePage(); },
                                    .extraRows = mainRow});
    // The fields are filled once, here. render never writes to them, so text being typed survives
    // later state changes.
    if (const std::optional<Process> &process = m_bloc->state().process)
        m_frame.form.fill(process->index, process->name);
    connectBuilder(this, m_bloc, [this](const AddProcessState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddProcessState &state) { listen(state); });
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddProcessStatus::saved});
}

ProcessForm AddProcessScreen::currentForm() const
{
    // The texts come from the fields and the switch value from the state; the unsaved check
    // compares this mixture through formChanged.
    return {.texts = {m_frame.form.index->text(), m_frame.form.name->text()}, .main = m_bloc->state().main};
}

AddProcessScreen::~AddProcessScreen() { m_bloc->close(); }

void AddProcessScreen::render(const AddProcessState &state)
{
    if (m_main->isChecked() != state.main) {
        // Setting the switch from the state would otherwise emit toggled and send the same value
        // back to the bloc as a new ChangeMain event.
        const QSignalBlocker quiet(m_main);
        m_main->setChecked(state.main);
    }
    showCatalogueEditorState(m_frame, u"Auftragsabwicklung"_s, state.process.has_value(),
                             state.status == AddProcessStatus::loading);
}

void AddProcessScreen::listen(const AddProcessState &state)
{
    reportCatalogueEditorOutcome(
        this, state, u"Auftragsabwicklung"_s, u"die Auftragsabwicklung wurde erfolgreich gespeichert"_s,
        [this] { closePage(); }, u"der"_s);
}

// True means that the write was handed to the bloc, not that it succeeded; the outcome arrives
// later in listen. False means that nothing was sent.
bool AddProcessScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    if (!m_frame.form.validate())
        return false;
    bool whole = false;
    // The conversion fails for a number beyond 64 bits: 9223372036854775807 is still accepted,
    // 9223372036854775808 is refused with the notice.
    const qint64 index = m_frame.form.index->text().toLongLong(&whole);
    if (!whole) {
        showErrorNotice(this, u"Der Index ist zu groß."_s);
        return false;
    }
    // One snapshot supplies the switch value, the id and the choice between edit and add, so the
    // three cannot come from different states.
    const AddProcessState state = m_bloc->stateSnapshot();
    Process process;
    process.index = index;
    process.name = m_frame.form.name->text();
    process.main = state.main;
    // A new process goes out with an empty id; an existing one keeps its id so that the edit
    // concerns the same record.
    process.id = state.process ? state.process->id : QString();
    if (state.process)
        m_bloc->add(add_process::EditProcess{.process = process});
    else
        m_bloc->add(add_process::AddProcess{.process = process});
    return true;
}

QCoro::Task<> AddProcessScreen::deleteProcess()
{
    // This is no coroutine itself: it returns the task of the confirmation dialogue, and the
    // delete event is added from the callback given to it.
    QPointer<AddProcessScreen> self(this);
    return confirmCatalogueDeletion<Process>(
        this, m_bloc->state().process, u"Auftragsabwicklung"_s, u"die"_s,
        [self](Process process) { self->m_bloc->add(add_process::DeleteProcess{.process = process}); });
}

void AddProcessScreen::closePage() { leavePage(this, m_close); }

} // namespace corvalind
