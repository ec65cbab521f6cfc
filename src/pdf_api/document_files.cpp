#include "pdf_api/document_files.h"

#include "core/utils/file_output.h"
#include "pdf_api/layout/paged_document.h"

namespace corvalind::pdf {

namespace {
const QString kPdfExtension = QStringLiteral(".pdf");
} // namespace

QString saveDocument(const QString &fileName, const QByteArray &generatedPdf)
{
    // The record text is cleaned on its own, so a number ending in "." cannot run into the extension and lose it.
    QString stem = fileName.endsWith(kPdfExtension) ? fileName.chopped(kPdfExtension.size()) : fileName;
    stem.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    stem = safeFileName(stem, QStringLiteral("Dokument"));
    while (stem.endsWith(QLatin1Char('.')))
        stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("Dokument");
    // A second print of the same record (say, once on letter paper and once plain) is kept beside the first.
    return writeDownloadsFile(freeDownloadsName(stem, kPdfExtension, QStringLiteral("Dokument")), generatedPdf);
}

QString saveDocument(const QString &fileName, const PagedDocument &pdf) { return saveDocument(fileName, pdf.toPdf()); }

} // namespace corvalind::pdf
