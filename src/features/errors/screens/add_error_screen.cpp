/*
 * Shows the editor for one fault and connects it to its bloc. Presses on save and delete become
 * events; the resulting states come back through render, which updates the frame, and listen,
 * which shows notices or closes the page. The typed text lives in the form's fields, while the
 * bloc's state decides whether a save creates a fault or changes one.
 */
#include "features/errors/screens/add_error_screen.h"

#include "bloc/bloc_connections.h"
#include "components/catalogue_editor.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "features/errors/blocs/error_form.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

AddErrorScreen::AddErrorScreen(std::shared_ptr<AddErrorBloc> bloc, AddErrorScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    // Built first, because everything after it reads the fields in m_frame.
    m_frame = buildCatalogueEditor(this,
                                   {.singular = u"Fehler"_s,
                                    .save = [this] { save(); },
                                    .remove = [this] { deleteError(); },
                                    .leave = [this] { closePage(); },
                                    .indexProblem = error_form::indexProblem,
                                    .nameProblem = error_form::nameProblem});
    // The stored fault fills the form once; later states never overwrite what is typed.
    if (const std::optional<Error> &error = m_bloc->state().error)
        m_frame.form.fill(error->index, error->name);
    connectBuilder(this, m_bloc, [this](const AddErrorState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddErrorState &state) { listen(state); });
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddErrorStatus::saved});
}

IndexNameForm AddErrorScreen::currentForm() const { return {m_frame.form.index->text(), m_frame.form.name->text()}; }

// The page closes the bloc even though it holds it as a shared pointer, so a bloc given to this
// page should not be needed after it.
AddErrorScreen::~AddErrorScreen() { m_bloc->close(); }

QWidget *AddErrorScreen::overlay() const { return m_frame.form.overlay; }

void AddErrorScreen::render(const AddErrorState &state)
{
    // Whether a fault is stored is read from each state, so a page opened for a new fault is drawn
    // as an edit page once the first save has succeeded.
    showCatalogueEditorState(m_frame, u"Fehler"_s, state.error.has_value(), state.status == AddErrorStatus::loading);
}

void AddErrorScreen::listen(const AddErrorState &state)
{
    switch (state.status) {
    case AddErrorStatus::error:
        showSaveFailure(this, u"Fehlers"_s, state.message, state.messageOverride);
        break;
    case AddErrorStatus::saved:
        // closeOnSave matters for saves alone; a deletion closes the page in either case, as there
        // is nothing left to edit.
        if (m_inputs.closeOnSave)
            closePage();
        else
            showNotice(this, u"Gespeichert"_s, add_error_texts::kSaved);
        break;
    case AddErrorStatus::deleted:
        closePage();
        break;
    default:
        break;
    }
}

// True means that the event was sent, not that the fault is stored; the outcome arrives later in
// listen.
bool AddErrorScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    // Must come before errorFromForm, which converts the index without checking it.
    if (!m_frame.form.validate())
        return false;
    // The state decides, not the way the page was opened. On a page for a new fault the first save
    // finds none here and sends AddError; after it succeeds, the next one finds the stored fault
    // and sends EditError with its id and counter.
    const std::optional<Error> stored = m_bloc->stateSnapshot().error;
    const Error error = error_form::errorFromForm(m_frame.form.index->text(), m_frame.form.name->text(), stored,
                                                  QDateTime::currentDateTimeUtc());
    if (stored)
        m_bloc->add(add_error::EditError{.error = error});
    else
        m_bloc->add(add_error::AddError{.error = error});
    return true;
}

QCoro::Task<> AddErrorScreen::deleteError()
{
    QPointer<AddErrorScreen> self(this);
    // The callback only sends the event. The page stays open until listen sees the deleted status,
    // and a failed deletion leaves it open with a notice.
    return confirmCatalogueDeletion<Error>(this, m_bloc->state().error, u"Fehler"_s, u"der"_s, [self](Error error) {
        self->m_bloc->add(add_error::DeleteError{.error = error});
    });
}

void AddErrorScreen::closePage() { m_closer.close(this, m_inputs.close); }

void AddErrorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange sets the flag and returns its old value, so the first show goes on and later ones
    // stop here. Showing the page again thus leaves the focus where the user had it.
    if (std::exchange(m_focusedOnce, true))
        return;
    // After the first frame, so the page stack's own focus handling does not take it back.
    QPointer<AddErrorScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_frame.form.index->input()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace corvalind
