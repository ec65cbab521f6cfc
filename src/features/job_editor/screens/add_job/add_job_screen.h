#pragma once

#include "components/custom_dialog.h"
#include "components/text_field_rules.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/extra_fields/custom_field_controller.h"
#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"
#include "features/job_editor/blocs/job_dialogs/loaner_choice.h"
#include "features/job_editor/blocs/kva/kva_option_selection.h"
#include "features/job_editor/dialogs/delivery_note/third_party_dialog.h"
#include "features/job_editor/dialogs/invoice_selection/invoice_selection_dialog.h"
#include "features/job_editor/dialogs/job_sum/job_sum_dialog.h"
#include "features/job_editor/dialogs/kva/external_kva_dialog.h"
#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/job_editor/dialogs/kva/kva_select_option_dialog.h"
#include "features/job_editor/dialogs/kva/kva_selection_dialog.h"
#include "features/job_editor/dialogs/loaner/loaner_dialog.h"
#include "features/job_editor/dialogs/parts/part_dialog.h"
#include "features/job_editor/dialogs/signature_help/signature_help_dialog.h"
#include "features/job_editor/dialogs/tracking/tracking_dialog.h"
#include "features/job_editor/screens/add_job/add_job_form_rules.h"
#include "features/job_editor/screens/checklist/checklist.h"
#include "features/shell/blocs/route_hooks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CustomAppBar;
class CustomDataCell;
class CustomTextField;
class ExtraFieldsSection;
class FlowLayout;
class HistoryEntryRow;
class HistoryRowSlot;
class LoadingOverlay;
class SignatureAnimation;

// What the editor reads of the signed-in session when it opens.
struct AddJobScreenInputs
{
    Store store;
    MyUser user;
    std::optional<QList<Worker>> workers{};
    bool mobile = false;
    bool isEdit = false; // an existing job is edited (opened with a job or its id)
    RouteToInvoice routeToInvoice{}; // empty while the invoice editor is not part of the application
    RouteToCustomer routeToCustomer{}; // empty while the customer editor is not part of the application
    RouteToDevice routeToDevice{}; // empty while the device editor is not part of the application
    RouteToError routeToError{}; // empty while the fault editor is not part of the application
    RouteToMaintenance routeToMaintenance{}; // empty while the maintenance editor is not part of the application
    OpenDeliveryNote openDeliveryNote{}; // a used piece's delivery; empty while the inventory is not part of it
    QString webAppAddress{}; // where the outside repairer's pages are served
    std::shared_ptr<Launcher> launcher{}; // opens what the editor's dialogs print; the desktop's when none
};

// The dialogs and pages the editor opens; the real ones unless a test answers in their place.
struct AddJobDialogs
{
    std::function<QCoro::Task<job_dialogs::LoanerAnswer>(QWidget *, Loaner)> loanerReturned =
        showLoanerNotReturnedDialog;
    std::function<QCoro::Task<std::optional<job_dialogs::TrackingData>>(QWidget *, job_dialogs::TrackingData)>
        tracking = showTrackingDialog;
    std::function<QCoro::Task<std::optional<KvaOptionSelection>>(QWidget *, KvaOptionSelection)> kvaOptions =
        showKvaSelectOptionDialog;
    std::function<QCoro::Task<KVADialogResult>(QWidget *, KVADialogInputs)> kvaEditor = showKVADialog;
    std::function<QCoro::Task<KVASelectionDialogResult>(QWidget *, KVASelectionDialogInputs)> kvaList =
        showKVASelectionDialog;
    std::function<QCoro::Task<std::optional<bool>>(QWidget *, ExternalKVADialogInputs)> externalKva =
        showExternalKVADialog;
    std::function<QCoro::Task<bool>(QWidget *, InvoiceSelectionInputs)> invoiceSelection = showInvoiceSelectionDialog;
    std::function<QCoro::Task<QList<ChecklistItem>>(QWidget *, QList<ChecklistItem>)> checklist = openChecklist;
    std::function<QCoro::Task<std::optional<job_dialogs::LoanerChoice>>(QWidget *, LoanerDialogInputs)> loaner =
        showLoanerDialog;
    std::function<QCoro::Task<std::optional<job_dialogs::DeliveryNoteChange>>(QWidget *, ThirdPartyDialogInputs)>
        sendDevice = showThirdPartyDialog;
    std::function<QCoro::Task<std::optional<JobSumChoice>>(QWidget *, std::optional<double>)> jobSum = showJobSumDialog;
    std::function<QCoro::Task<bool>(QWidget *, QString, QString, QString)> confirmDelete = showDeleteDialog;
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, PartDialogInputs)> usedParts = showPartDialog;
    std::function<QCoro::Task<>(QWidget *)> signatureHelp = showSignatureHelpDialog;
};

// The page on which a repair job is created or edited: every field of the job drawn from the editor's state,
// each action turned into an event, and the editor's one-shot answers turned into notices, dialogs and the
// follow-up saves.
class AddJobScreen : public QWidget
{
    Q_OBJECT
public:
    AddJobScreen(std::shared_ptr<AddJobBloc> bloc, AddJobScreenInputs inputs, AddJobDialogs dialogs = {},
                 QWidget *parent = nullptr);
    ~AddJobScreen() override;

    // Saves from the form: validates, builds the job and asks for the signature (new job) or saves the change.
    // Answers whether an event was sent.
    bool saveJob(job_dialogs::LoanerAnswer loaner = job_dialogs::LoanerAnswer::unasked);
    // "Keine Unterschrift": the job is stored without the customer's signature.
    void skipSignatureRequest();
    // The job the form would save now.
    Job jobForSaving() const;
    std::optional<Customer> quickCustomer() const;
    // What the form holds now, for the editor's "changed since loaded".
    JobEditorForm currentForm() const { return {.job = jobForSaving(), .quickCustomer = quickCustomer()}; }

    // Inspection, for tests and the page around the screen.
    CustomAppBar *appBar() const { return m_appBar; }
    CustomTextField *field(const QString &name) const;
    QList<CustomTextField *> formFields() const;
    QPushButton *priceChip() const;
    QList<QWidget *> faultChips() const;
    QList<add_job_form::SecondaryTile> shownTiles() const { return m_tileKinds; }
    QAbstractButton *tileButton(add_job_form::SecondaryTile tile) const;
    // Every history row, built now where it was not yet.
    QList<HistoryEntryRow *> historyRows() const;
    QPushButton *saveButton() const { return m_saveButton; }
    QToolButton *deleteButton() const { return m_delete; }
    QComboBox *workerBox() const { return m_workerBox; }
    ExtraFieldsSection *extraFields() const { return m_extraSection; }
    QWidget *signatureOverlay() const { return m_signatureOverlay; }
    SignatureAnimation *signatureAnimation() const { return m_signatureAnimation; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool busyShown() const;

    // ← and Escape: closes the page, after asking when the form holds unsaved changes.
    void requestLeave();

Q_SIGNALS:
    // The page is to close (after a deletion, or a leave the user agreed to).
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // building
    void buildForm();
    QWidget *buildQuickCustomer();
    QWidget *buildCustomerAndStatus();
    QWidget *buildDevice();
    QWidget *buildFaults();
    QWidget *buildProcessAndWorker();
    QWidget *buildHistory();
    QWidget *buildOutsideEstimateBar();
    QWidget *buildSignatureOverlay();
    void buildAppBarActions(const AddJobState &state);
    CustomTextField *textField(const QString &name, const QString &label, bool multiLine = false,
                               std::optional<int> maxLength = std::nullopt);
    // A catalogue field. `onCreate` adds the "<label> erstellen" row; `trailing` adds an element at a row's end.
    struct SearchFieldExtras
    {
        bool clearsOnLeave = true;
        std::function<void()> onCreate{};
        std::function<QWidget *(const QVariant &)> trailing{};
        // Shown in the box before the mark of a choice.
        QWidget *beforeMark = nullptr;
        Genus labelGenus = Genus::masculine;
    };
    template <class Record>
    CustomTextField *searchField(const QString &name, const QString &label, bool required, const QString &markTooltip,
                                 std::function<QCoro::Task<QList<Record>>(QString)> search, bool showNone,
                                 SearchFieldExtras extras);
    void fillWorkerMenu();
    // Icon-only buttons where the window is narrow or the shop works in mobile mode.
    void applyNarrow(bool narrow);
    void placeTabOrder();
    void tidyRepairLimit();
    // Escape closes an open suggestion list first, and the page only when none is open.
    bool closeSuggestionList();

    // drawing the state
    void render(const AddJobState &state);
    void fillTexts(const AddJobState &state);
    void renderChoices(const AddJobState &state);
    void renderFaults(const AddJobState &state);
    void renderPriceChip(const AddJobState &state);
    void renderHistory(const AddJobState &state);
    HistoryEntryRow *makeHistoryRow(int index, bool archived, QWidget *parent);
    std::optional<JobHistorie> historyEntryAt(int index) const;
    void renderTiles(const AddJobState &state);
    void renderOverlays(const AddJobState &state);
    void renderOutsideEstimate(const AddJobState &state);
    void layoutTiles();

    // the listener
    void listen(const AddJobState &state);
    QCoro::Task<> answerTracking();
    QCoro::Task<> answerLoanerNotReturned(Loaner loaner);
    QCoro::Task<> answerKvaDialog();
    QCoro::Task<> answerInvoiceDialog();
    QCoro::Task<> answerKvaOptions();
    QCoro::Task<> answerExternalKva(ExternalKVA kva);
    void notice(const QString &title, const QString &message);
    void showHistoryImages();

    // actions
    QCoro::Task<> runTile(add_job_form::SecondaryTile tile);
    QCoro::Task<> editJobSum();
    QCoro::Task<> editUsedParts();
    // Keeps the field that takes the focus in the middle of the view.
    void followFocus(QWidget *now);
    // Scrolls to the field and gives it the focus.
    void focusField(CustomTextField *target);
    // A save the form refused: the bar names the first field in error and what it lacks (or what an extra
    // field lacks), and that field takes the focus.
    void reportInvalidForm(const QList<CustomTextField *> &fields, const std::optional<QString> &extraProblem);
    // Once the editor put a record into the form, tells it that the form shows it unchanged; so too once a
    // notification stored its history entry with the job while the form held nothing unsaved.
    void settleFormAfter(const AddJobState &state);
    QCoro::Task<> deleteJob();
    QCoro::Task<> editCustomer();
    // The create rows of the catalogue fields: the record's editor opens, and what it created is chosen.
    QCoro::Task<> createCustomer();
    QCoro::Task<> createDevice();
    QCoro::Task<> createError();
    QCoro::Task<> configureMaintenance();
    QCoro::Task<> explainSignaturePad();
    void requestSaveWhenJob();
    void send(AddJobEvent event);
    bool awaitingSignature() const;
    QList<ExtraFieldValue> extraFieldValues() const;
    add_job_form::JobFormTexts formTexts() const;

    std::shared_ptr<AddJobBloc> m_bloc;
    AddJobScreenInputs m_inputs;
    AddJobDialogs m_dialogs;
    ExtraFieldControllers m_extraControllers;

    CustomAppBar *m_appBar = nullptr;
    QList<QWidget *> m_appBarActions;
    QToolButton *m_delete = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QHash<QString, CustomTextField *> m_fields;
    QWidget *m_quickSection = nullptr;
    QWidget *m_quickOnly = nullptr;
    QList<QWidget *> m_fullModeOnly;
    QWidget *m_storageRow = nullptr;
    QPushButton *m_editCustomer = nullptr;
    QLabel *m_customerParents = nullptr;
    QLabel *m_customerNotice = nullptr;
    QPushButton *m_notify = nullptr;
    QLabel *m_faultDescription = nullptr;
    QWidget *m_faultChipHost = nullptr;
    FlowLayout *m_faultChips = nullptr;
    QList<QWidget *> m_faultChipWidgets;
    QWidget *m_priceHost = nullptr;
    QPushButton *m_priceChip = nullptr;
    QToolButton *m_usedParts = nullptr;
    QWidget *m_workerRow = nullptr;
    QComboBox *m_workerBox = nullptr;
    ExtraFieldsSection *m_extraSection = nullptr;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_cardButton = nullptr;
    QWidget *m_tileHost = nullptr;
    QGridLayout *m_tileGrid = nullptr;
    QList<QAbstractButton *> m_tiles;
    QList<add_job_form::SecondaryTile> m_tileKinds;
    int m_tileColumns = 0;
    QPushButton *m_historyToggle = nullptr;
    QWidget *m_historyButtons = nullptr;
    QVBoxLayout *m_historyColumn = nullptr;
    QList<HistoryRowSlot *> m_historySlots;
    QList<JobHistorie> m_renderedHistory;
    bool m_renderedShowHistory = true;
    std::optional<Job> m_renderedJob;
    bool m_historyRendered = false;
    LoadingOverlay *m_busy = nullptr;
    QWidget *m_outsideEstimateBar = nullptr;
    QLabel *m_outsideEstimateText = nullptr;
    QString m_offeredEstimate;
    QWidget *m_signatureOverlay = nullptr;
    QWidget *m_signaturePanel = nullptr;
    SignatureAnimation *m_signatureAnimation = nullptr;
    QPushButton *m_appBarSave = nullptr;
    std::optional<bool> m_narrow;
    QPushButton *m_cardSave = nullptr;
    QToolButton *m_cardClose = nullptr;
    CustomTextField *m_cardField = nullptr;
    bool m_textsFilled = false;
    bool m_painted = false;
    bool m_historyPending = false;
    int m_recordsSettled = 0;
    // The form held nothing unsaved when "Benachrichtigen" was pressed.
    bool m_settleAfterNotification = false;
};

} // namespace corvalind
