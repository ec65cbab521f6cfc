#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace corvalind {

// A CSV file read for an import: every cell as the text it holds, nothing turned into a number, so "01067"
// and "+49 351 …" stay as they were typed.
struct CsvTable
{
    QStringList header;
    QList<QStringList> rows;
    QChar separator;
    QString encoding; // "UTF-8", "UTF-16LE", "UTF-16BE" or "ISO-8859-1"
};

// Thrown with a German message the user can act on.
class CsvReadError : public std::runtime_error
{
public:
    explicit CsvReadError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Larger files are refused before they are read: an import of that size is a wrong file, and reading it would
// stall the page.
inline constexpr qint64 kMaxCsvBytes = 10 * 1024 * 1024;

// Reads a CSV file as spreadsheets and older tools write it: UTF-16 (little or big endian) or UTF-8 by its byte
// order mark, UTF-8 without one, else Latin-1; ";" or "," between cells, whichever the header line uses more
// outside quotes; rows ended by CR LF, LF or CR; cells in double quotes may hold separators, line breaks and
// doubled quotes. Empty lines are skipped. A text cell our own exports led by an apostrophe to keep a
// spreadsheet from running it as a formula (see formula_guard.h) is read back without it. Throws CsvReadError
// for an empty or oversized file, a UTF-16 file that does not decode, a quote left open, a cell holding a NUL
// character, or a row whose cell count differs from the header's.
CsvTable readCsv(const QByteArray &bytes);
// The same for a file on disk; also refuses a file it cannot open.
CsvTable readCsvFile(const QString &path);

} // namespace corvalind
