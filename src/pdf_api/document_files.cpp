#include "pdf_api/document_files.h"

#include "core/utils/file_output.h"
#include "pdf_api/layout/paged_document.h"

namespace corvalind::pdf {

QString saveDocument(const QString &fileName, const QByteArray &generatedPdf)
{
    QString name = fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return writeDownloadsFile(safeFileName(name, QStringLiteral("Dokument.pdf")), generatedPdf);
}

QString saveDocument(const QString &fileName, const PagedDocument &pdf) { return saveDocument(fileName, pdf.toPdf()); }

} // namespace corvalind::pdf
