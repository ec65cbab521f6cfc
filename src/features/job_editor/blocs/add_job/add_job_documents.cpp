// The editor's documents, the customer's notification and the job's invoices.

#include "bloc/bloc_support.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include "core/utils/clock.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using add_job_support::quoted;
using add_job_support::workingHistory;

namespace {

// Turns what the job editor currently holds into printed papers, a customer mail or an invoice
// dialog. Each handler first emits loading, then checks its inputs through required, which throws
// a UserMessage when an optional is empty and otherwise returns a reference into it, so the
// optional must outlive that reference. The PDF handlers fill a sheet, pass it to the documents
// service and finish in openDocument; the label handler ends with a plain loaded status. A throw
// inside their try blocks ends in documentFailed. onNotifyCustomer works in two stages, the mail
// first and the storing second, each with its own failure message.
template <class T>
const T &required(const std::optional<T> &value, const QString &what)
{
    if (!value)
        throw UserMessage(what);
    return *value;
}

const QString kNoJob = u"Der Auftrag ist noch nicht gespeichert."_s;
const QString kNoCustomer = u"Für den Auftrag ist kein Kunde gewählt."_s;
const QString kNoDevice = u"Für den Auftrag ist kein Gerät gewählt."_s;
const QString kNoDocuments = u"Dokumente können hier nicht erstellt werden."_s;

// Builds the history line for a sent mail. The status is always named; tracking number and carrier
// each add a line of their own only when present, so a mail with both gives three lines and one
// with neither gives a single line.
QString notificationText(const Status &status, const std::optional<QString> &trackingNumber,
                         const std::optional<QString> &carrier)
{
    QString text = u"Der Kunde wurde über den Status "_s + quoted(status.name) + u" benachrichtigt"_s;
    if (trackingNumber)
        text += u"\nTrackingnummer: "_s + *trackingNumber;
    if (carrier)
        text += u"\nDienstleister: "_s + *carrier;
    return text;
}

// Picks the estimate with the highest version, whatever the list order: versions 1, 3, 2 give 3.
// If two share the highest version, the earlier one in the list wins.
std::optional<Kva> newestEstimate(const std::optional<QList<Kva>> &estimates)
{
    // An empty list must leave here, because max_element would return the end iterator and the
    // dereference below would be invalid.
    if (!estimates || estimates->isEmpty())
        return std::nullopt;
    return *std::max_element(estimates->cbegin(), estimates->cend(),
                             [](const Kva &a, const Kva &b) { return a.version < b.version; });
}

} // namespace

// Meant to be called from inside a catch block: caughtUserMessage receives only the log text, so
// it depends on the exception being handled at that moment. An exception that yields no user
// message is shown as "unbekannter Fehler".
void AddJobBloc::documentFailed(const QString &logText)
{
    const QString text = caughtUserMessage(logText).value_or(u"unbekannter Fehler"_s);
    emitState(state().failed(u"Fehler beim Erstellen der PDF ("_s + text + u")"_s, true));
}

// Ends a PDF handler in one of two ways, an error for a missing or empty path, or opening the
// document followed by loaded. The handlers have already checked that m_services.documents is set,
// and this method relies on that.
void AddJobBloc::openDocument(const std::optional<QString> &path)
{
    // The clerk waits for a document to open: one that was not written is said, never passed over.
    if (!path || path->isEmpty()) {
        emitState(state().failed(u"Fehler beim Erstellen der PDF (Das Dokument wurde nicht gespeichert und kann nicht "
                                 u"geöffnet werden)"_s,
                                 true));
        return;
    }
    m_services.documents->open(*path);
    emitState(state().withStatus(AddJobStatus::loaded));
}

// Fetches the store's letter paper only if it was asked for and the store names one. Otherwise the
// result is empty and no request is made, so a sheet can have withLetterPaper set to true and
// still carry no letterPaper.
QCoro::Task<std::optional<QByteArray>> AddJobBloc::letterPaper(bool wanted)
{
    if (!wanted || !m_store.pdfLetter || m_store.pdfLetter->isEmpty())
        co_return std::nullopt;
    co_return co_await m_repositories.stores->getLetterPaper(m_store.pdfLetter);
}

QCoro::Task<> AddJobBloc::onGenerateJobPdf(add_job::GenerateJobPdf event)
{
    const bool withLetter = event.withLetterPaper;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.documents)
            throw UserMessage(kNoDocuments);
        // One snapshot feeds the whole sheet. The handler suspends during the downloads below, and
        // the editor's state may change in that time; reading it again later could mix two jobs on
        // one page.
        const AddJobState now = stateSnapshot();
        // Braced initialisers are evaluated in the order written, so with several things missing
        // the clerk is told about the job first, then the customer, then the device. A missing
        // loaner is no error.
        JobDocuments::JobSheet sheet{.job = required(now.job, kNoJob),
                                     .customer = required(now.customer, kNoCustomer),
                                     .device = required(now.device, kNoDevice),
                                     .withLetterPaper = withLetter,
                                     .store = m_store,
                                     .loaner = now.loaner};
        // An empty signature id means there is nothing to download, and the sheet's field keeps
        // its default. The two signatures are checked separately, so a job signed only at intake
        // still gets its sheet.
        if (!sheet.job.signatureIDCreated.isEmpty())
            sheet.createdSignature = co_await m_repositories.jobs->downloadSignature(sheet.job.signatureIDCreated);
        if (!sheet.job.signatureIDFinished.isEmpty())
            sheet.finishedSignature = co_await m_repositories.jobs->downloadSignature(sheet.job.signatureIDFinished);
        sheet.letterPaper = co_await letterPaper(withLetter);
        const std::optional<QString> path = co_await m_services.documents->jobSheet(sheet);
        openDocument(path);
    } catch (...) {
        documentFailed(u"Fehler beim Erstellen der PDF im Auftrag "_s);
    }
}

QCoro::Task<> AddJobBloc::onGenerateHistoriePdf(add_job::GenerateHistoriePdf event)
{
    const bool withLetter = event.withLetterPaper;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.documents)
            throw UserMessage(kNoDocuments);
        const AddJobState now = stateSnapshot();
        JobDocuments::HistorySheet sheet{.job = required(now.job, kNoJob),
                                         .customer = required(now.customer, kNoCustomer),
                                         .withLetterPaper = withLetter,
                                         .store = m_store};
        // The document shows the stored history, not the entries the editor has not saved yet.
        QStringList ids;
        // Image ids of all entries are gathered into one list, so a single download call serves
        // the whole document. Two entries with 2 and 3 images ask for 5 ids at once.
        for (const JobHistorie &entry : workingHistory(sheet.job.historie))
            ids << entry.imageIDs;
        sheet.images = co_await m_repositories.jobs->downloadHistorieImages(ids);
        sheet.letterPaper = co_await letterPaper(withLetter);
        const std::optional<QString> path = co_await m_services.documents->historySheet(sheet);
        // Throwing here sends a missing path through documentFailed, with this handler's log text.
        // A path that is present but empty passes this test and is reported by openDocument
        // instead.
        if (!path)
            throw UserMessage(u"Es wurde keine Datei erstellt."_s);
        openDocument(path);
    } catch (...) {
        documentFailed(u"Fehler beim Erstellen der Historien PDF im Auftrag "_s);
    }
}

QCoro::Task<> AddJobBloc::onGenerateJobLables(add_job::GenerateJobLables request)
{
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.documents)
            throw UserMessage(kNoDocuments);
        // Nothing is awaited before this point, so the state is read directly without a snapshot.
        // The labels are complete before the service call suspends the handler.
        const JobDocuments::Labels labels{.job = required(state().job, kNoJob),
                                          .customer = required(state().customer, kNoCustomer),
                                          .branch = request.branch,
                                          .store = m_store,
                                          .fullSet = request.fullSet};
        co_await m_services.documents->labels(labels);
        // The labels call gives no path to open, so openDocument is not involved and the handler
        // has to leave the loading status itself.
        emitState(state().withStatus(AddJobStatus::loaded));
    } catch (...) {
        documentFailed(u"Fehler beim Drucken der Etiketten im Auftrag "_s);
    }
}

QCoro::Task<> AddJobBloc::onGenerateKvaPdf(add_job::GenerateKvaPdf request)
{
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.documents)
            throw UserMessage(kNoDocuments);
        // The estimate comes from the event, not from the state, so the one the clerk picked is
        // printed even if the job has a newer version. Job and customer still have to be present
        // in the state.
        JobDocuments::EstimateSheet sheet{.kva = request.kva,
                                          .job = required(state().job, kNoJob),
                                          .customer = required(state().customer, kNoCustomer),
                                          .store = m_store,
                                          .withLetterPaper = request.withLetterPaper};
        sheet.letterPaper = co_await letterPaper(request.withLetterPaper);
        const std::optional<QString> path = co_await m_services.documents->estimateSheet(sheet);
        openDocument(path);
    } catch (...) {
        documentFailed(u"Fehler beim Erstellen der KVA PDF im Auftrag "_s);
    }
}

QCoro::Task<> AddJobBloc::onGenerateDeliveryNotePdf(add_job::GenerateDeliveryNotePdf event)
{
    const MyUser user = event.user;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.documents)
            throw UserMessage(kNoDocuments);
        const DeliveryNote note = required(state().deliveryNote, u"Der Auftrag hat keinen Lieferschein."_s);
        // A missing PIN or free text becomes an empty string and does not stop the document; only
        // the delivery note and the job are required.
        const JobDocuments::DeliveryNoteSheet sheet{.deliveryNote = note,
                                                    .job = required(state().job, kNoJob),
                                                    .pin = state().pin ? QString::number(*state().pin) : QString(),
                                                    .freeText = note.deliveryNoteFreetext.value_or(QString()),
                                                    .store = m_store,
                                                    .user = user};
        const std::optional<QString> path = co_await m_services.documents->deliveryNoteSheet(sheet);
        if (!path)
            throw UserMessage(u"Es wurde keine Datei erstellt."_s);
        openDocument(path);
    } catch (...) {
        documentFailed(u"Fehler beim Erstellen der Lieferschein PDF im Auftrag "_s);
    }
}

QCoro::Task<> AddJobBloc::onNotifyCustomer(add_job::NotifyCustomer notify)
{
    emitState(state().withStatus(AddJobStatus::loading));
    // Taken once, before anything suspends. The same status selects the mail, is named in the
    // history entry and is stored with the job, so a different choice made while the mail is on
    // its way cannot separate the three.
    const std::optional<Status> chosen = state().statusElement;
    // Only a missing tracking number stops the notification here; a missing carrier does not.
    // onGotTrackingData fills in both and raises NotifyCustomer again, which then passes this
    // test.
    if (chosen && chosen->type == StatusType::deviceSend && !state().trackingNumber) {
        // Asked by the notification, so entering the data continues the notification, not a save.
        emitState(state().copyWith({.status = AddJobStatus::awaitingTrackingDetails, .save = false}));
        co_return;
    }
    const AddJobState now = stateSnapshot();
    try {
        if (!m_services.notifier)
            throw UserMessage(u"Der E-Mail-Versand ist nicht eingerichtet."_s);
        const Status status = required(chosen, u"Für den Auftrag ist kein Status gewählt."_s);
        const Job job = required(now.job, kNoJob);
        const Customer customer = required(now.customer, kNoCustomer);
        bool sent = false;
        // The order of the branches matters: a status of type kvaAsked gets the estimate mail even
        // if it is also the first status. The first status then gets the job mail, and the
        // remaining ones get the general status mail, the only one given carrier and tracking
        // number.
        if (status.type == StatusType::kvaAsked) {
            std::optional<Kva> kva = newestEstimate(job.kvaData);
            // The job's own estimate list may never have been loaded, so the repository is asked
            // only when that list gives nothing.
            if (!kva)
                kva = co_await m_repositories.kvas->getMostRecentKva(job.id);
            sent = co_await m_services.notifier->sendKVAEmail(kva, job, customer, notify.store);
        } else if (now.firstStatus && status.id == now.firstStatus->id) {
            sent = co_await m_services.notifier->sendJobEmail(job, customer, now.device, notify.store);
        } else {
            sent = co_await m_services.notifier->sendStatusNotificationEmail(job, customer, status, notify.store,
                                                                             now.deliveryService, now.trackingNumber);
        }
        // A false result is turned into an exception so that it takes the same path as a mail
        // failure: an error is shown, and no history entry is written.
        if (!sent)
            throw UserMessage(u"Für den Kunden ist keine E-Mail-Adresse hinterlegt"_s);
    } catch (...) {
        // The mail layer's failures carry the cause in German (server unreachable, login refused, …); the log
        // gets the technical detail with it.
        const QString cause = caughtUserMessage(u"Fehler beim Versenden einer Benachrichtigung "_s)
                                  .value_or(u"Die E-Mail konnte nicht gesendet werden"_s);
        emitState(state().failed(u"Fehler beim Versenden der Benachrichtigung: "_s + cause, true));
        co_return;
    }

    // The mail left: its entry goes into the history and is stored with the job straight away.
    JobHistorie entry = JobHistorie::empty();
    entry.datum = Clock::now();
    entry.worker = notify.workerName;
    // The dereference is valid because required(chosen) above would have thrown for an empty
    // status, and that catch block returns.
    entry.message = notificationText(*chosen, now.trackingNumber, now.deliveryService);
    entry.autogenerated = true;
    // Read from the current state rather than from the snapshot taken before the mail, so entries
    // added while it was being sent are kept. The new entry goes to the front.
    QList<JobHistorie> entries = state().jobHistorie;
    entries.prepend(entry);
    emitState(state().copyWith({.jobHistorie = entries}));
    try {
        const AddJobState current = stateSnapshot();
        Job job = required(current.job, kNoJob);
        job.status = chosen;
        job.statusId = chosen->id;
        // The whole working history is stored, including entries the clerk has added but not yet
        // saved.
        job.historie = current.jobHistorie;
        const JobUpdate update{.worker = notify.workerName,
                               .previous = *current.job,
                               .customer = required(current.customer, kNoCustomer),
                               .store = notify.store,
                               .carrier = current.deliveryService,
                               .imageTrash = current.imageTrash,
                               .trackingNumber = current.trackingNumber};
        const Job stored = co_await m_repositories.jobs->updateJob(job, update);
        // The stored job replaces the edited one, and the history is rebuilt from it. The image
        // trash was handed over with the update, so it is emptied here; after a failure it stays
        // in the state for a later save.
        emitState(state().copyWith({.status = AddJobStatus::emailSuccess,
                                    .job = stored,
                                    .jobHistorie = workingHistory(stored.historie),
                                    .imageTrash = QStringList()}));
    } catch (...) {
        // At this point the mail has already gone out. The fallback text says so, to keep the
        // clerk from sending it a second time.
        const QString text = caughtUserMessage(u"Fehler beim Bearbeiten eines Auftrags nach der Benachrichtigung "_s)
                                 .value_or(u"Die Benachrichtigung wurde versendet, aber der Auftrag konnte nicht "
                                           u"gespeichert werden."_s);
        emitState(state().failed(text, false));
    }
}

QCoro::Task<> AddJobBloc::onLoadInvoices(add_job::LoadInvoices request)
{
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const Job job = required(state().job, kNoJob);
        const QList<Invoice> invoices = co_await m_repositories.invoices->listAllJobInvoices(job.id);
        std::optional<QList<InvoicePosition>> positions;
        // Positions are proposed only for a job without invoices. The device is therefore required
        // only in this branch, and a job that already has invoices opens the dialog without one.
        if (invoices.isEmpty()) {
            const Device device = required(state().device, kNoDevice);
            const SerialLabel label{.imei = request.showImei, .custom = request.serialNumberLabel};
            // The figures are computed for lists of jobs, with devices looked up by id; a single
            // job is passed as a list of one and a map with one entry.
            QMap<QString, Device> devices;
            devices.insert(device.id, device);
            const QList<Job> jobs{job};
            const JobPositions proposal = co_await m_repositories.invoiceFigures->generateInvoicePositionsJob(
                jobs, label, devices);
            positions = proposal.positions;
        }
        emitState(state().copyWith(
            {.status = AddJobStatus::showInvoiceDialog, .invoices = invoices, .positions = positions}));
    } catch (...) {
        const QString text =
            caughtUserMessage(u"Fehler beim Laden der Rechnungen im Auftrag "_s).value_or(u"unbekannter Fehler"_s);
        emitState(state().failed(u"Fehler beim Laden der Rechnungen ("_s + text + u")"_s, true));
    }
}

} // namespace corvalind
