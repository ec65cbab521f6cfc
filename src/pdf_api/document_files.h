#pragma once

#include <QByteArray>
#include <QString>

namespace corvalind::pdf {

class PagedDocument;

// Writes a finished PDF into the Downloads folder under the name, or with a running number after it when a file of
// that name is there already (it is never replaced), and returns its path. Path separators that record texts bring into
// the name become "_", so the file always lands directly in the folder; the name always ends in ".pdf", also when the
// record text before it ends in "." (the dots at its end are dropped rather than run into the extension). Throws
// std::runtime_error with a German message when the folder is missing or the write fails.
QString saveDocument(const QString &fileName, const QByteArray &generatedPdf);
// The same for a laid-out document; a page-limit failure throws before anything is written.
QString saveDocument(const QString &fileName, const PagedDocument &pdf);

} // namespace corvalind::pdf
