/*
 * Runs a CSV import as a sequence of states. Choosing a file parses it and replaces header and
 * rows in one step, while column and switch events alter only the assignment or the wipe flag.
 * Upload then goes either straight to the repository or, with the switch on and not yet confirmed,
 * through a count that ends in confirmWipe and waits for the next event. m_runId links the
 * handlers: an upload creates it if empty, a failed upload leaves it for the retry, and success or
 * a changed input clears it.
 */
#include "features/csv_import/blocs/csv_import_bloc.h"

#include "core/utils/csv_reader.h"
#include "core/utils/document_id.h"
#include "features/shell/blocs/caught_failure.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
// A failure without a German text of its own (no connection, an unexpected answer); its detail is logged.
const QString kUnknownFailure = u"unbekannter Fehler, Details stehen im Protokoll"_s;

QString rowsText(qint64 rows) { return u"%1 %2"_s.arg(rows).arg(rows == 1 ? u"Zeile"_s : u"Zeilen"_s); }
} // namespace

QString csv_import_texts::readFailed(const QString &detail) { return u"Fehler beim Verarbeiten der Datei "_s + detail; }

QString csv_import_texts::importFailed(const QString &detail)
{
    return u"Fehler beim Importieren der Datei ("_s + detail + u')';
}

QString csv_import_texts::imported(qint64 rows)
{
    return u"die CSV-Datei wurde erfolgreich importiert ("_s + rowsText(rows) + u')';
}

QString csv_import_texts::importedWithoutRecount(qint64 rows)
{
    return imported(rows) +
        u". Die Anzahl der Kunden und Lieferanten in der Statistik konnte nicht neu gezählt "
        u"werden; sie wird später nachgezählt. Bitte importieren Sie die Datei nicht erneut."_s;
}

// The sentence has to agree in number twice: 1 existing and 3 incoming give "Der bestehende
// Eintrag (...) wird gelöscht und durch die 3 Zeilen ...", while 0 or 2 existing take the plural
// form.
QString csv_import_texts::wipeQuestion(const QString &plural, qint64 existing, qint64 incoming)
{
    const QString goes = existing == 1 ? u"Der bestehende Eintrag (%1) wird"_s.arg(plural)
                                       : u"Alle %1 bestehenden Einträge (%2) werden"_s.arg(existing).arg(plural);
    return goes + u" gelöscht und durch die "_s + rowsText(incoming) +
        u" der CSV-Datei ersetzt. Dies kann nicht rückgängig gemacht werden."_s;
}

CsvImportBloc::CsvImportBloc(CsvImportRequest request, std::shared_ptr<FileHandlingRepository> files)
    : Bloc(CsvImportState{.attributes = request.attributes})
    , m_request(std::move(request))
    , m_files(std::move(files))
{
    on(&CsvImportBloc::onSelectedFile);
    on(&CsvImportBloc::onChangeColumn);
    on(&CsvImportBloc::onSetWipe);
    on(&CsvImportBloc::onCancelWipe);
    on(&CsvImportBloc::onUpload);
}

// Changes only status and message; with the default argument the message is emptied, so an old
// error text does not survive into the next status.
void CsvImportBloc::emitStatus(CsvImportStatus status, QString message)
{
    CsvImportState next = state();
    next.status = status;
    next.message = std::move(message);
    emitState(std::move(next));
}

void CsvImportBloc::onSelectedFile(csv_import::SelectedFile event)
{
    CsvTable table;
    try {
        table = readCsvFile(event.path);
    } catch (const CsvReadError &failure) {
        qWarning().noquote() << u"Fehler beim Laden einer CSV Datei "_s + failure.message();
        emitStatus(CsvImportStatus::error, csv_import_texts::readFailed(failure.message()));
        return;
    }
    // Reached only after a successful read: a failed one returns above with table, assignment and
    // run id untouched.
    m_runId.clear();
    CsvImportState next = state();
    // Columns chosen for an earlier file stay where the new header is long enough.
    next.attributes = withColumnsWithin(std::move(next.attributes), table.header.size());
    next.status = CsvImportStatus::loaded;
    next.message.clear();
    next.filePath = event.path;
    next.columns = std::move(table.header);
    next.rows = std::move(table.rows);
    next.encoding = table.encoding;
    next.separator = table.separator;
    emitState(std::move(next));
}

void CsvImportBloc::onChangeColumn(csv_import::ChangeSelectedColumn event)
{
    CsvImportState next = state();
    // An index outside the attribute list is dropped without emitting, which also leaves the run
    // id in place.
    if (event.attributeIndex < 0 || event.attributeIndex >= next.attributes.size())
        return;
    m_runId.clear();
    next.attributes[event.attributeIndex].dataColumn = event.dataColumn;
    next.status = CsvImportStatus::loaded;
    next.message.clear();
    emitState(std::move(next));
}

void CsvImportBloc::onSetWipe(csv_import::SetWipe event)
{
    m_runId.clear();
    CsvImportState next = state();
    next.wipe = event.wipe;
    next.status = CsvImportStatus::loaded;
    next.message.clear();
    emitState(std::move(next));
}

// Leaves the wipe flag and the run id as they are; only the pending question goes away, so the
// next unconfirmed upload asks again.
void CsvImportBloc::onCancelWipe(csv_import::CancelWipe) { emitStatus(CsvImportStatus::loaded); }

// Ends in a state, not in an import: confirmWipe carries the count and the question, and a failed
// count becomes error, so the question is not asked without a known number.
QCoro::Task<> CsvImportBloc::askBeforeWipe()
{
    emitStatus(CsvImportStatus::loading);
    try {
        const qint64 existing = co_await m_files->countRecords(m_request.collectionId);
        CsvImportState next = state();
        next.status = CsvImportStatus::confirmWipe;
        next.existingCount = existing;
        next.message = csv_import_texts::wipeQuestion(m_request.plural, existing, next.rows.size());
        emitState(std::move(next));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Zählen der bestehenden Daten "_s);
        emitStatus(CsvImportStatus::error, csv_import_texts::importFailed(detail.value_or(kUnknownFailure)));
    }
}

QCoro::Task<> CsvImportBloc::onUpload(csv_import::UploadCsvFile event)
{
    // A copy, not a reference, since its values are still read after the co_await below, when the
    // bloc may hold another state.
    const CsvImportState current = stateSnapshot();
    // One import at a time, and a file once: after its success only another file or assignment imports again.
    if (current.status == CsvImportStatus::loading || current.status == CsvImportStatus::success)
        co_return;
    if (!current.filePath) {
        emitStatus(CsvImportStatus::error, csv_import_texts::importFailed(u"Es wurde keine Datei gewählt"_s));
        co_return;
    }
    if (current.wipe && !event.wipeConfirmed) {
        co_await askBeforeWipe();
        co_return;
    }
    // Must be emitted before the wait: this status is what makes the guard above turn away a
    // second upload.
    emitStatus(CsvImportStatus::loading, csv_import_texts::kUploading);
    if (m_runId.isEmpty())
        m_runId = newDocumentId();
    try {
        const CsvImportOutcome outcome = co_await m_files->uploadCsvFile(m_request.category, m_request.collectionId,
                                                                         current.attributes, current.columns,
                                                                         current.rows, current.wipe, m_runId);
        // Done only on success. After an exception the id stays, so pressing import again with the
        // same input sends the same id.
        m_runId.clear();
        CsvImportState done = state();
        done.status = CsvImportStatus::success;
        // Counts the rows that were sent, not those the state holds by now.
        done.imported = current.rows.size();
        done.message = outcome.figuresRecounted ? csv_import_texts::imported(done.imported)
                                                : csv_import_texts::importedWithoutRecount(done.imported);
        emitState(std::move(done));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Hochladen einer CSV Datei "_s);
        emitStatus(CsvImportStatus::error, csv_import_texts::importFailed(detail.value_or(kUnknownFailure)));
    }
}

} // namespace corvalind
