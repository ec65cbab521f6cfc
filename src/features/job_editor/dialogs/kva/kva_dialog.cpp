/*
 * Edits an estimate for a job, and saves, discards or prints it. The input widgets write each
 * change into m_draft, and save() builds the estimate from that draft alone, without reading the
 * widgets. Printing instead uses the estimate the dialog was opened with. Results leave through
 * the finished signal, which showKVADialog() stores before it closes the window. Saving and
 * printing are coroutines, each with a flag against a second start and a QPointer for the case
 * that the dialog goes away during a wait.
 */
#include "features/job_editor/dialogs/kva/kva_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/document_opener.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"
#include "features/job_editor/dialogs/kva/kva_group_list.h"
#include "features/job_editor/dialogs/kva/kva_status_dialog.h"
#include "features/shell/blocs/caught_failure.h"
#include "pdf_api/pdf_api.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {

constexpr int kDialogWidth = 800;
constexpr int kDescriptionLimit = 1500;

QToolButton *addButton(const QString &name, bool enabled, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(makeIcon(IconKind::Add, currentScheme().primary));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(QStringLiteral("Gruppe hinzufügen"));
    button->setEnabled(enabled);
    return button;
}

// Missing parts become empty values: no customer gives an empty id, no earlier estimates an empty
// list. The values are assigned by position, so their order has to match the members of
// KvaJobContext.
KvaJobContext jobContext(const KVADialogInputs &inputs)
{
    return {inputs.job.id, inputs.customer ? inputs.customer->id : QString(), inputs.job.number,
            inputs.job.kvaData.value_or(QList<Kva>{}), inputs.kvaStatus};
}

} // namespace

// The draft is opened from m_inputs, as the parameter has been moved from by then; m_inputs
// therefore has to be declared before m_draft.
KVADialog::KVADialog(KVADialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_draft(KvaDraft::open(m_inputs.kva, m_inputs.advancedKva))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    QToolButton *close = kva_ui::addTitleRow(column, this, QStringLiteral("Kostenvoranschlag"));
    connect(close, &QToolButton::clicked, this, &KVADialog::closeRequested);
    m_version = new QLabel(
        QStringLiteral("Version: %1").arg(shownKvaVersion(m_inputs.kva, m_inputs.job.kvaData.value_or(QList<Kva>{}))),
        this);
    m_version->setObjectName(QStringLiteral("version"));
    column->addWidget(m_version);
    kva_ui::addGreyText(column, this,
                        QStringLiteral("Erstellen Sie einen Kostenvoranschlag zu diesem Auftrag,\nund holen Sie sich "
                                       "damit eine Rückmeldung Ihres Kunden ein."));
    // Read once for the widgets built here. A draft that is not editable still shows all its
    // values, but its fields and the buttons for adding and saving are disabled.
    const bool editable = m_draft.editable;

    // The draft decides between two forms: a list of required groups, or one price with one
    // description. m_requiredList is created only in the first, which initialFocus() relies on.
    if (m_draft.groupForm) {
        kva_ui::addHeading(column, this, QStringLiteral("Notwendige Reparaturen:"));
        kva_ui::addGreyText(column, this,
                            QStringLiteral("Fügen Sie hier mehrere für die Funktion relevante Reparaturen hinzu, die "
                                           "ein Kunde auswählen muss"));
        // The list gets a pointer into m_draft and edits it in place. Code that changes the draft
        // directly has to call rebuild() so that the rows match again.
        m_requiredList = new KvaGroupList(&m_draft.required, true, this);
        m_requiredList->setObjectName(QStringLiteral("requiredGroups"));
        column->addWidget(m_requiredList);
        QToolButton *add = addButton(QStringLiteral("addRequiredGroup"), editable, this);
        // The group is added to the draft first and the rows are rebuilt from it. The focus then
        // goes to the first row of the new group: with two groups before, that is index 2, row 0.
        connect(add, &QToolButton::clicked, this, [this] {
            m_draft.required.addGroup();
            m_requiredList->rebuild();
            if (KvaPositionRow *row = m_requiredList->positionRow(m_requiredList->groupCount() - 1, 0))
                row->description()->input()->setFocus();
        });
        column->addWidget(add, 0, Qt::AlignLeft);
    } else {
        // While the user types, the raw text goes into the draft, so a save by shortcut has the
        // latest input even if the field never lost the focus.
        m_price = new CustomTextField({.label = QStringLiteral("Kostenvoranschlag Preis (in €)"),
                                       .keyboardType = CustomKeyboardType::decimal,
                                       .onChanged = [this] { m_draft.price = m_price->text(); },
                                       .onFinished =
                                           [this] {
                                               // Once editing ends, the text is read as a number
                                               // and written back in the uniform format. The draft
                                               // is then set explicitly, so field and draft agree
                                               // whether or not setText() reports a change.
                                               m_price->setText(formatDecimal(readDecimal(m_price->text())));
                                               m_draft.price = m_price->text();
                                           }},
                                      this);
        m_price->setObjectName(QStringLiteral("kvaPrice"));
        m_price->setText(m_draft.price);
        m_price->setFieldEnabled(editable);
        column->addWidget(m_price);
        m_description = new CustomTextField({.label = QStringLiteral("Kostenvoranschlag Beschreibung"),
                                             .keyboardType = CustomKeyboardType::multiline,
                                             .minHeight = 80,
                                             .onChanged = [this] { m_draft.description = m_description->text(); },
                                             .maxLength = kDescriptionLimit},
                                            this);
        m_description->setObjectName(QStringLiteral("kvaDescription"));
        m_description->setText(m_draft.description);
        m_description->setFieldEnabled(editable);
        column->addWidget(m_description);
    }

    kva_ui::addHeading(column, this, QStringLiteral("Preisdarstellung:"));
    kva_ui::addGreyText(
        column, this,
        QStringLiteral("Wählen Sie aus, ob der Preis als Bruttopreis oder als Nettopreis dargestellt werden soll"));
    m_gross = new QRadioButton(QStringLiteral("Bruttopreis"), this);
    m_gross->setObjectName(QStringLiteral("grossRadio"));
    m_net = new QRadioButton(QStringLiteral("Nettopreis"), this);
    m_net->setObjectName(QStringLiteral("netRadio"));
    auto *radios = new QButtonGroup(this);
    radios->addButton(m_gross);
    radios->addButton(m_net);
    (m_draft.netto ? m_net : m_gross)->setChecked(true);
    for (QRadioButton *radio : {m_gross, m_net}) {
        radio->setEnabled(editable);
        column->addWidget(radio);
    }
    // One connection covers both radios: they exclude each other, so choosing gross switches net
    // off and arrives here as false. It is made after the initial setChecked(), which therefore
    // does not write to the draft.
    connect(m_net, &QRadioButton::toggled, this, [this](bool on) {
        if (m_draft.editable)
            m_draft.netto = on;
    });

    kva_ui::addHeading(column, this, QStringLiteral("Zusätzliche Optionen:"));
    kva_ui::addGreyText(column, this,
                        QStringLiteral("Fügen Sie zusätzliche Optionen hinzu, die ein Kunde zum Kostenvoranschlag "
                                       "hinzufügen kann"));
    // Optional groups exist in both forms. The flag is false here where the required list passes
    // true.
    m_optionalList = new KvaGroupList(&m_draft.optional, false, this);
    m_optionalList->setObjectName(QStringLiteral("optionalGroups"));
    column->addWidget(m_optionalList);
    QToolButton *addOptional = addButton(QStringLiteral("addOptionalGroup"), editable, this);
    // Same steps as for a required group: change the draft, rebuild the rows, then focus the new
    // one. The row is looked up after rebuild(), so the pointer refers to a current widget.
    connect(addOptional, &QToolButton::clicked, this, [this] {
        m_draft.optional.addGroup();
        m_optionalList->rebuild();
        if (KvaPositionRow *row = m_optionalList->positionRow(m_optionalList->groupCount() - 1, 0))
            row->description()->input()->setFocus();
    });
    column->addWidget(addOptional, 0, Qt::AlignLeft);
    column->addSpacing(12);
    buildButtons(column);
    column->addStretch(1);

    // The shortcut does not go through the save button and so works even when that is disabled;
    // this is why save() checks for itself whether the draft is editable.
    auto *saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { save(); });
}

// Saving is always offered but may be disabled. Discarding appears only for a pending estimate,
// and printing only when there is an estimate to print and a repository to fetch the letter paper
// from.
void KVADialog::buildButtons(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_save = new ContainerIconButton({.enabled = m_draft.editable,
                                      .label = QStringLiteral("Speichern"),
                                      .tooltip = QStringLiteral("Der Kostenvoranschlag\nwird erstellt"),
                                      .expand = false},
                                     this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &ContainerIconButton::activated, this, [this] { save(); });
    row->addWidget(m_save);
    if (m_inputs.pending) {
        auto *discard = new ContainerIconButton({.label = QStringLiteral("Löschen"),
                                                 .tooltip = QStringLiteral("Der Kostenvoranschlag wird gelöscht"),
                                                 .color = QColor::fromRgba(kMaterialRed),
                                                 .textColor = QColor(Qt::white),
                                                 .expand = false},
                                                this);
        discard->setObjectName(QStringLiteral("discardButton"));
        // Deletes nothing itself: the result carries only the action, and the receiver has to act
        // on it.
        connect(discard, &ContainerIconButton::activated, this,
                [this] { Q_EMIT finished({KVADialogResult::Action::discarded}); });
        row->addWidget(discard);
    }
    // print() dereferences both, the repository only for letter paper, so the buttons are not
    // built unless both are there.
    if (m_inputs.kva && m_inputs.storeRepository) {
        const struct
        {
            const char *name;
            QIcon icon;
            QString tooltip;
            bool letterPaper;
        } prints[] = {
            {"printButton", makeIcon(IconKind::Copy, currentScheme().onSurface), QStringLiteral("KVA drucken"), false},
            {"letterPrintButton", kva_ui::kvaIcon(kva_ui::KvaIcon::Document, currentScheme().onSurface),
             QStringLiteral("KVA auf\nBriefpapier drucken"), true},
        };
        for (const auto &entry : prints) {
            auto *button = new QToolButton(this);
            button->setObjectName(QString::fromLatin1(entry.name));
            button->setIcon(entry.icon);
            button->setIconSize(QSize(24, 24));
            button->setToolTip(entry.tooltip);
            nameAfterTooltip(button);
            // The flag is copied into the handler because the table of buttons ends with this
            // function.
            connect(button, &QToolButton::clicked, this, [this, letter = entry.letterPaper] { print(letter); });
            // Kept so that setPrinting() can disable both buttons together.
            m_printButtons.append(button);
            row->addWidget(button);
        }
    }
    row->addStretch(1);
    column->addLayout(row);
}

// Null in the form with a single price, and also when the first group has no row; the caller then
// leaves the focus as it is.
QWidget *KVADialog::initialFocus() const
{
    KvaPositionRow *first = m_requiredList ? m_requiredList->positionRow(0, 0) : nullptr;
    return first ? first->description()->input() : nullptr;
}

// Combines the draft with the estimate being edited and the job's data. The current time is read
// on each call, so two calls can give different results.
Kva KVADialog::builtKva() const { return buildKva(m_draft, m_inputs.kva, jobContext(m_inputs), Clock::now()); }

QCoro::Task<> KVADialog::save()
{
    // m_saving stays set while the status question is open, so another click or shortcut does not
    // open a second one.
    if (!m_draft.editable || m_saving)
        co_return;
    m_saving = true;
    QPointer<KVADialog> self(this);
    // The estimate is built before the question is asked, so it holds the draft as it was when the
    // user chose to save.
    KVADialogResult result{KVADialogResult::Action::saved, builtKva()};
    // A job without an id passes false as the first argument. If no question is offered,
    // changeToKvaStatus keeps its default and the save completes without waiting.
    if (offersKvaStatus(!m_inputs.job.id.isEmpty(), m_inputs.chosenStatus)) {
        result.changeToKvaStatus = co_await showKVAStatusDialog(this);
        // If the dialog was destroyed during the question, nothing is emitted and no member is
        // touched.
        if (!self)
            co_return;
    }
    // Reset before the signal, because a receiver may close the dialog; no member is used after
    // the emit.
    m_saving = false;
    Q_EMIT finished(result);
}

// Sets the flag and the buttons together. The flag alone stops a second call of print(), as that
// can also come from code.
void KVADialog::setPrinting(bool printing)
{
    m_printing = printing;
    for (QToolButton *button : std::as_const(m_printButtons))
        button->setEnabled(!printing);
}

QCoro::Task<> KVADialog::print(bool onLetterPaper)
{
    if (m_printing || !m_inputs.kva)
        co_return;
    QPointer<KVADialog> self(this);
    // Set before the first await, so a second click during the wait finds the buttons disabled.
    // Each path that still has the dialog resets it at the end.
    setPrinting(true);
    // The estimate as it was handed in: unsaved edits are not what the customer gets on paper.
    pdf::KvaInput input{*m_inputs.kva, m_inputs.job, m_inputs.customer.value_or(Customer{}), m_inputs.store,
                        pdf::LetterPaper{onLetterPaper, std::nullopt}};
    // The launcher, the repository and the file id are held as locals, since m_inputs may be gone
    // after the wait.
    std::shared_ptr<Launcher> launcher = m_inputs.launcher;
    try {
        // Only letter paper needs the download and so an await. On plain paper the pdf member
        // stays empty and the coroutine runs through without suspending.
        if (onLetterPaper) {
            std::shared_ptr<StoreRepository> store = m_inputs.storeRepository;
            const std::optional<QString> fileId = m_inputs.store.pdfLetter;
            input.letterPaper.pdf = co_await store->getLetterPaper(fileId);
        }
        // Works on the local input alone and so does not need the dialog; opening the finished
        // document does, hence the check after it.
        const QString path = pdf::PDFApi::generateKvaPdf(input);
        if (self)
            openDocument(self, launcher, path);
    } catch (...) {
        // Exceptions from the download, the PDF and the opening all end here; value_or() supplies
        // a general text when there is none for the user.
        const QString message = caughtUserMessage(QStringLiteral("Fehler beim Erstellen der KVA PDF "))
                                    .value_or(QStringLiteral("Der Kostenvoranschlag konnte nicht gedruckt werden"));
        if (self)
            showErrorNotice(self, message);
    }
    // Reached after success and failure alike, so printing can be tried again.
    if (self)
        setPrinting(false);
}

// Runs the editor in a window and returns what the user chose. The caller has to carry out the
// action, as nothing is stored here.
QCoro::Task<KVADialogResult> showKVADialog(QWidget *parent, KVADialogInputs inputs)
{
    auto *content = new KVADialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    auto result = std::make_shared<KVADialogResult>();
    QObject::connect(content, &KVADialog::finished, window, [window, result](const KVADialogResult &chosen) {
        *result = chosen;
        // Called after the result has been copied, because accept() ends the wait below.
        window->accept();
    });
    QObject::connect(content, &KVADialog::closeRequested, window, &QDialog::reject);
    // Deferred until the event loop runs, when the window has been started. With the content as
    // context, the timer is dropped if the content is destroyed first.
    QTimer::singleShot(0, content, [content] {
        if (QWidget *first = content->initialFocus())
            first->setFocus();
    });
    const int code = co_await runDialog(window);
    // Closing by the icon or in any way other than finished returns a default-constructed result,
    // without an estimate from this dialog.
    if (code != QDialog::Accepted)
        co_return KVADialogResult{};
    co_return *result;
}

} // namespace corvalind
