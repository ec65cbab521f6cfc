#pragma once

#include "bloc/bloc.h"
#include "repositories/common/csv_import_attribute.h"
#include "repositories/file_handling_repository/file_handling_repo.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// What a list page imports: the family's data key ("customers", "devices", ...), its collection, its nouns
// and its importable columns with their preset CSV columns.
struct CsvImportRequest
{
    QString category;
    QString collectionId;
    QString singular;
    QString plural;
    QList<CsvImportAttribute> attributes;
};

// confirmWipe: the overwrite switch is on and the import waits for the user to accept that `existingCount`
// records go away.
enum class CsvImportStatus { initial, loading, loaded, confirmWipe, error, success };

struct CsvImportState
{
    CsvImportStatus status = CsvImportStatus::initial;
    QList<CsvImportAttribute> attributes{};
    bool wipe = false;
    std::optional<QString> filePath{};
    QStringList columns{}; // the file's header row
    QList<QStringList> rows{}; // the data rows, every cell as text
    QString encoding{};
    QChar separator{};
    QString message{};
    qint64 existingCount = 0;
    qint64 imported = 0; // rows of the last successful import

    bool operator==(const CsvImportState &) const = default;
};

namespace csv_import {
struct SelectedFile
{
    QString path;
};
struct ChangeSelectedColumn
{
    int attributeIndex = 0;
    std::optional<int> dataColumn; // none: no column
};
struct SetWipe
{
    bool wipe = false;
};
// The "Importieren" button. With the overwrite switch on, the first press only counts what would be
// deleted and asks (confirmWipe); the import runs on a second event with `wipeConfirmed`.
struct UploadCsvFile
{
    bool wipeConfirmed = false;
};
struct CancelWipe
{ };
} // namespace csv_import

using CsvImportEvent = std::variant<csv_import::SelectedFile, csv_import::ChangeSelectedColumn, csv_import::SetWipe,
                                    csv_import::UploadCsvFile, csv_import::CancelWipe>;

// The CSV import wizard: reads a file (every cell as text), keeps the assignment of file columns to the
// family's properties, and hands the rows to the file-handling repository, whose server run writes all rows or
// none. Reading and import failures keep the file and the assignment, so the user corrects and tries again.
class CsvImportBloc : public Bloc<CsvImportEvent, CsvImportState>
{
public:
    CsvImportBloc(CsvImportRequest request, std::shared_ptr<FileHandlingRepository> files);

    const CsvImportRequest &request() const { return m_request; }

private:
    void onSelectedFile(csv_import::SelectedFile event);
    void onChangeColumn(csv_import::ChangeSelectedColumn event);
    void onSetWipe(csv_import::SetWipe event);
    void onCancelWipe(csv_import::CancelWipe event);
    QCoro::Task<> onUpload(csv_import::UploadCsvFile event);
    QCoro::Task<> askBeforeWipe();
    void emitStatus(CsvImportStatus status, QString message = {});

    CsvImportRequest m_request;
    std::shared_ptr<FileHandlingRepository> m_files;
    // Names the import across the user's tries, made before the first: a retry whose first try the server wrote
    // writes nothing again. A new file, column or switch makes another import.
    QString m_runId;
};

namespace csv_import_texts {
inline const QString kUploading = QStringLiteral("CSV-Datei wird hochgeladen\n(Dies kann einige Minuten benötigen)");
QString readFailed(const QString &detail);
QString importFailed(const QString &detail);
QString imported(qint64 rows);
// The rows were written, the customer and supplier counts not recounted.
QString importedWithoutRecount(qint64 rows);
QString wipeQuestion(const QString &plural, qint64 existing, qint64 incoming);
} // namespace csv_import_texts

} // namespace corvalind
