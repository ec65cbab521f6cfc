#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QFileDevice;

namespace corvalind {

// Opens a file the application writes for writing, readable by its owner alone whatever the session's umask: the
// exports, documents and backups carry customers' addresses. A folder it must make for them is owner-only too.
bool openOwnerOnly(QFileDevice &file);
bool makeOwnerOnlyPath(const QString &folder);

using CsvRow = QList<QVariant>;
using CsvRows = QList<CsvRow>;

// The rows with every text cell that a spreadsheet would run as a formula ("=", "+", "-", "@", a tab or a
// carriage return first, see formula_guard.h) led by an apostrophe, so the export opens as text. Customer texts reach
// the exports from the kiosk, unchecked. Cells that are numbers stay numbers; a cell already led by an apostrophe stays
// as it is.
CsvRows withoutFormulas(CsvRows rows);

// CSV text: cells separated by ";", rows ended by CR LF, a cell quoted only when it holds ";", a double quote
// or a line break (a double quote inside doubled); non-text cells in their plain text form (lists as "[a, b]"),
// nothing as "". Text cells are written as withoutFormulas() leaves them.
QString toCsv(const CsvRows &rows);

// "<name>_<year>_<month>_<day>_<hour>__<minute>__<second>.csv", numbers without leading zeros.
QString csvFileName(const QString &name, const QDateTime &localTime);

// A file name built from typed or outside text that cannot leave the folder it is written to: path separators,
// control characters and ".." are removed; a name left empty (or only dots) becomes the fallback.
QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("Datei"));

// The path of a file of that (sanitised) name in the Downloads folder, which is created when missing.
// Throws std::runtime_error with a German message when the platform has no Downloads folder.
QString downloadsFilePath(const QString &fileName);

// A file name that is free in the Downloads folder: the (sanitised) stem with the extension, else with a running
// number before the extension ("Auftrag_7_1.pdf"), so a document saved again never replaces the one before it.
QString freeDownloadsName(const QString &stem, const QString &extension, const QString &fallback);

// Writes bytes to a file in the Downloads folder, replacing one of the same name, and returns its path.
// Throws std::runtime_error with a German message when that fails.
QString writeDownloadsFile(const QString &fileName, const QByteArray &bytes);

// Writes the rows as CSV under csvFileName(name, now) into the Downloads folder and returns the path. The
// screen that asked offers the file in the share sheet when it is still shown.
QString saveCsvFile(const QString &name, const CsvRows &rows);

// Saves history images unchanged as "historie_<number>_<serial>_<position>.png" in the Downloads folder; a
// missing or empty job number or serial number is written "ungesichert". Returns the paths written; a
// failed write throws and leaves the images before it saved.
QStringList saveLocalImage(const std::optional<QString> &jobNumber, const std::optional<QString> &imei,
                           const QList<QByteArray> &images);

} // namespace corvalind
