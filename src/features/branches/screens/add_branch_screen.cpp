/*
 * Builds the form for one branch and turns input into events for the bloc. States come back
 * through two connections: render() redraws the title, delete action, letter paper and overlay,
 * while listen() reports the outcome of a write. The text fields are filled once, at construction,
 * and read again by save() and unsavedChanges(). The letter paper takes another path: choosing or
 * removing it goes to the bloc at once as an event, and its pending change lives in the state, not
 * in the widgets. m_saving links save() and listen(), so that a second write can't start while one
 * is pending.
 */
#include "features/branches/screens/add_branch_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "pdf_api/letter_paper.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Positions in m_fields. The order must match the label list in the constructor and the list of
// stored texts in unsavedChanges(), because both are matched by index; moving one entry alone
// would put texts into the wrong members.
enum Field { number, name, street, plz, city, email, phone };

} // namespace

// The base class is initialised before the members, so inputs.close is copied out before inputs is
// moved into m_inputs.
AddBranchScreen::AddBranchScreen(std::shared_ptr<AddBranchBloc> bloc, AddBranchScreenInputs inputs, QWidget *parent)
    : EditorPage(inputs.close, parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    buildFrame(
        {.title = u"Filiale anlegen"_s, .deleteTooltip = u"Filiale löschen"_s, .onDelete = [this] { deleteBranch(); }});
    QVBoxLayout *column = m_frame.column;
    const QList<std::pair<QString, CustomKeyboardType>> fields = {{u"Filialnummer"_s, CustomKeyboardType::integer},
                                                                  {u"Name"_s, CustomKeyboardType::text},
                                                                  {u"Straße"_s, CustomKeyboardType::text},
                                                                  {u"Plz"_s, CustomKeyboardType::text},
                                                                  {u"Ort"_s, CustomKeyboardType::text},
                                                                  {u"E-Mail-Adresse"_s, CustomKeyboardType::email},
                                                                  {u"Telefonnummer"_s, CustomKeyboardType::phone}};
    // Appends in list order, which is what makes the Field values valid indexes.
    for (const auto &[label, kind] : fields) {
        auto *field = new CustomTextField({.label = label, .keyboardType = kind, .required = true});
        m_fields << field;
        column->addWidget(field);
    }
    auto *heading = new QLabel(u"Briefpapier:"_s);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    column->addWidget(heading);
    column->addWidget(buildSheet(), 0, Qt::AlignLeft);
    column->addWidget(editorSaveButton(this, u"Filiale"_s, [this] { save(); }));
    column->addStretch();

    // The only place that fills the fields. render() leaves them alone, so a state that arrives
    // later, such as the loaded letter paper, doesn't overwrite what the user is typing.
    if (m_bloc->state().branch)
        fill(*m_bloc->state().branch);
    connectBuilder(this, m_bloc, [this](const AddBranchState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddBranchState &state) { listen(state); });
    installEditorKeys(
        this,
        {.leave = [this] { closePage(); }, .unsaved = [this] { return unsavedChanges(); }, .save = [this] { save(); }});
}

bool AddBranchScreen::unsavedChanges() const
{
    const AddBranchState &state = m_bloc->state();
    // A chosen file or a pending removal counts as unsaved even when each text still matches.
    if (state.bytes || state.removeOldPdf)
        return true;
    // A new branch is compared with a default one, but its number is taken as empty text, so an
    // untouched empty form doesn't count as changed. Texts are compared, not values: with a stored
    // number of 7, a typed "07" is a change.
    const Branch stored = state.branch.value_or(Branch{});
    const QStringList shown = {state.branch ? QString::number(stored.number) : QString(),
                               stored.name,
                               stored.street,
                               stored.plz,
                               stored.city,
                               stored.email,
                               stored.telephoneNumber};
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->text() != shown[i])
            return true;
    }
    return false;
}

AddBranchScreen::~AddBranchScreen() { m_bloc->close(); }

void AddBranchScreen::fill(const Branch &branch)
{
    m_fields[number]->setText(QString::number(branch.number));
    m_fields[name]->setText(branch.name);
    m_fields[street]->setText(branch.street);
    m_fields[plz]->setText(branch.plz);
    m_fields[city]->setText(branch.city);
    m_fields[email]->setText(branch.email);
    m_fields[phone]->setText(branch.telephoneNumber);
}

QWidget *AddBranchScreen::buildSheet()
{
    // The holder has no parent yet; it gets one when the constructor adds it to the column.
    auto *holder = new QWidget;
    holder->setFixedSize(210, 297);
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    m_sheet = new QToolButton;
    m_sheet->setObjectName(u"letterPaperSheet"_s);
    m_sheet->setFixedSize(210, 297);
    m_sheet->setIconSize(QSize(210, 297));
    m_sheet->setToolTip(u"Briefpapier wählen"_s);
    m_sheet->setAccessibleName(u"Briefpapier wählen"_s);
    connect(m_sheet, &QToolButton::clicked, this, [this] { choosePdf(); });
    auto *remove = new QToolButton;
    remove->setObjectName(u"removeLetterPaper"_s);
    remove->setIcon(makeIcon(IconKind::Delete, Qt::white));
    remove->setToolTip(u"Briefpapier entfernen"_s);
    remove->setAccessibleName(u"Briefpapier entfernen"_s);
    remove->setStyleSheet(u"QToolButton { background: #d32f2f; border-radius: 12px; padding: 3px; }"_s);
    connect(remove, &QToolButton::clicked, this, [this] { m_bloc->add(add_branch::DeletePdf{}); });
    // Both buttons share cell (0, 0). The remove button is added second and therefore lies on top
    // of the sheet, in its upper right corner.
    grid->addWidget(m_sheet, 0, 0);
    grid->addWidget(remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
    return holder;
}

// Runs for every state, including those that only change the status, so the background is set each
// time but the PDF is rendered only when its bytes differ from the last ones.
void AddBranchScreen::renderSheet(const AddBranchState &state)
{
    const std::optional<QByteArray> pdf = state.shownPdf();
    const bool stored = state.currentPdfBytes.has_value();
    m_sheet->setStyleSheet(u"QToolButton { background: %1; border-radius: 8px; }"_s.arg(
        stored ? u"white"_s : u"rgba(128, 128, 128, 128)"_s));
    if (pdf == m_sheetPdf)
        return;
    // Remembered before rendering, so a PDF that fails is not rendered and logged again with each
    // following state. m_showsPaper starts at false and turns true only once a page is really on
    // the sheet.
    m_sheetPdf = pdf;
    m_showsPaper = false;
    if (!pdf) {
        m_sheet->setIconSize(QSize(48, 48));
        m_sheet->setIcon(makeIcon(IconKind::Camera, Qt::white));
        return;
    }
    try {
        // The page is fitted into the sheet without distortion: an image of 400 by 400 pixels is
        // scaled by 210/400 and becomes 210 by 210.
        const QImage page = pdf::renderFirstPage(*pdf, 1.0);
        m_sheet->setIconSize(QSize(210, 297));
        m_sheet->setIcon(
            QIcon(QPixmap::fromImage(page.scaled(210, 297, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        m_showsPaper = true;
    } catch (const std::exception &error) {
        // An unreadable PDF stays within this method: it is logged and shown as a red error icon,
        // and the rest of the form remains usable.
        logger().error(u"Briefpapier kann nicht angezeigt werden "_s + QString::fromUtf8(error.what()));
        m_sheet->setIconSize(QSize(48, 48));
        m_sheet->setIcon(makeIcon(IconKind::Error, QColor(0xd3, 0x2f, 0x2f)));
    }
}

void AddBranchScreen::render(const AddBranchState &state)
{
    // Whether the state holds a branch decides between editing and creating; a branch that isn't
    // stored offers no delete action.
    m_frame.appBar->setTitle(u"Filiale "_s + (state.branch ? u"bearbeiten"_s : u"anlegen"_s));
    m_frame.deleteAction->setVisible(state.branch.has_value());
    renderSheet(state);
    m_frame.overlay->setLoading(state.status == AddBranchStatus::loading);
}

void AddBranchScreen::listen(const AddBranchState &state)
{
    // Both outcomes release the lock, so the user can try again after a failure. Other statuses,
    // such as loading, leave it as it is.
    if (state.status == AddBranchStatus::saved || state.status == AddBranchStatus::error)
        m_saving = false;
    if (state.status == AddBranchStatus::error)
        showSaveFailure(this, u"Filiale"_s, state.message, state.messageOverride, u"der"_s);
    else if (state.status == AddBranchStatus::saved)
        showNotice(this, u"Gespeichert"_s, add_branch_texts::kSaved);
}

// True means that the event was handed to the bloc, not that the branch is stored; the result
// arrives in listen().
bool AddBranchScreen::save()
{
    if (m_saving)
        return false; // one write at a time: a second press before the first answer would write twice
    if (!CustomTextField::validateAll(m_fields))
        return false;
    bool ok = false;
    // A number above 9223372036854775807 doesn't fit into qint64: ok becomes false, and the user
    // gets a message instead of a wrong number being stored.
    const qint64 value = m_fields[number]->text().toLongLong(&ok);
    if (!ok) {
        showErrorNotice(this, u"Die Filialnummer ist zu groß"_s);
        return false;
    }
    const std::optional<Branch> stored = m_bloc->state().branch;
    Branch branch;
    branch.number = value;
    branch.name = m_fields[name]->text();
    branch.street = m_fields[street]->text();
    branch.plz = m_fields[plz]->text();
    branch.city = m_fields[city]->text();
    branch.email = m_fields[email]->text();
    branch.telephoneNumber = m_fields[phone]->text();
    // The form has no fields for these members, so they are carried over from the stored branch.
    // Without this, an edit would send a branch without its workers, letter paper reference and
    // id.
    if (stored) {
        branch.connectedWorkers = stored->connectedWorkers;
        branch.branchLetter = stored->branchLetter;
        branch.id = stored->id;
    }
    branch.updatedAt = Clock::now();
    branch.createdAt = branch.updatedAt;
    if (stored)
        m_bloc->add(add_branch::EditBranch{branch});
    else
        m_bloc->add(add_branch::AddBranch{branch});
    m_saving = true;
    return true;
}

void AddBranchScreen::choosePdf()
{
    // A cancelled choice is sent as well, with no path; what that means for the paper shown is
    // left to the bloc.
    const std::optional<QString> path = m_inputs.choosePdf
        ? m_inputs.choosePdf(this)
        : chooseFileToOpen(this, u"Briefpapier wählen"_s, u"PDF (*.pdf)"_s);
    m_bloc->add(add_branch::ChangedPdf{path});
}

QCoro::Task<> AddBranchScreen::deleteBranch()
{
    // Copied before the question is asked, so the branch deleted is the one the user was asked
    // about, even if the state changes while the dialog is open.
    const std::optional<Branch> branch = m_bloc->state().branch;
    if (!branch)
        co_return;
    const bool confirmed = co_await confirmDeletion(this, u"Filiale"_s, u"die"_s);
    if (!confirmed)
        co_return;
    m_bloc->add(add_branch::DeleteBranch{*branch});
    closePage();
}

} // namespace corvalind
