/*
 * Reads CSV bytes into a header and rows, and throws CsvReadError with a German message for input
 * it refuses. The bytes pass a size check, are decoded to text, have their separator guessed from
 * the first line, and go through Parser; the cells and column counts are checked afterwards. The
 * first record that is not blank becomes the header, and each later row must have as many columns.
 * Parser notes the file line each row starts on, so messages name the right line even after blank
 * lines or cells with line breaks.
 */
#include "core/utils/csv_reader.h"

#include "core/utils/formula_guard.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace corvalind {

namespace {

// Some spreadsheets and tools write UTF-16 with a byte order mark; read as UTF-8 or Latin-1 its text would hold
// NUL characters or "ÿþ" and never be found.
QString decodedUtf16(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder utf16(encoding, QStringDecoder::Flag::Stateless);
    QString text = utf16.decode(bytes.sliced(2));
    // An odd byte count means half a character at the end, which is refused too.
    if (utf16.hasError() || bytes.size() % 2 != 0)
        throw CsvReadError(QStringLiteral("Die Datei ist als UTF-16 gekennzeichnet, aber nicht gültig kodiert."));
    return text;
}

QString decoded(QByteArray bytes, QString &encoding)
{
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringLiteral("UTF-16LE");
        return decodedUtf16(bytes, QStringConverter::Utf16LE);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringLiteral("UTF-16BE");
        return decodedUtf16(bytes, QStringConverter::Utf16BE);
    }
    // Left in place, the mark would stick to the first header cell.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to the QString, so hasError() is meaningful
    // only after this line.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        encoding = QStringLiteral("UTF-8");
        return text;
    }
    // Any byte sequence is valid Latin-1, so this cannot fail. It must stay the last choice,
    // because it would also accept UTF-8 and garble its umlauts.
    encoding = QStringLiteral("ISO-8859-1");
    return QString::fromLatin1(bytes);
}

// The separator the first line uses more often outside quotes; "," when it uses neither more.
QChar separatorOf(const QString &text)
{
    qsizetype semicolons = 0;
    qsizetype commas = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote toggles twice and leaves the state as it was. For "a,b";c the comma is
        // inside quotes, so one semicolon against no comma picks ";".
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    return semicolons > commas ? u';' : u',';
}

QString withoutFormulaGuard(QString cell)
{
    // The apostrophe goes only when startsLikeFormula accepts what follows it; one that belongs to
    // the text stays.
    if (cell.startsWith(u'\'') && startsLikeFormula(QStringView(cell).sliced(1)))
        cell.remove(0, 1);
    return cell;
}

// Walks the text once with m_pos; each read method leaves it on the first character it did not
// consume. Call rows() once, and before lineOf(), which reads what rows() collected.
class Parser
{
public:
    Parser(const QString &text, QChar separator)
        : m_text(text)
        , m_separator(separator)
    { }

    QList<QStringList> rows()
    {
        while (m_pos < m_text.size())
            readRow();
        // Still set only if readQuoted() ran out of text before a closing quote; m_quoteLine is
        // the line where that quote opened.
        if (m_quoteOpen)
            throw CsvReadError(
                QStringLiteral("Ein Anführungszeichen in Zeile %1 wird nicht geschlossen.").arg(m_quoteLine));
        return m_rows;
    }

    // The line of the file that row i of rows() starts on.
    qsizetype lineOf(qsizetype row) const { return m_lines.at(row); }

private:
    void readRow()
    {
        QStringList row;
        // Taken before the cells are read, because a quoted cell with line breaks moves m_line on.
        const qsizetype startLine = m_line;
        for (;;) {
            row << withoutFormulaGuard(readCell());
            if (m_pos >= m_text.size() || m_text.at(m_pos) != m_separator)
                break;
            // Having passed a separator, the loop always reads another cell, so "a;" gives "a" and
            // an empty cell.
            ++m_pos;
        }
        skipLineEnd();
        // An empty line, or a spreadsheet's line of separators alone (";;;;"), holds no record.
        if (std::ranges::all_of(row, [](const QString &cell) { return cell.trimmed().isEmpty(); }))
            return;
        m_rows << row;
        m_lines << startLine;
    }

    QString readCell()
    {
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'"')
            return readQuoted();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) != m_separator && !isLineEnd(m_text.at(m_pos)))
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

    QString readQuoted()
    {
        m_quoteOpen = true;
        m_quoteLine = m_line;
        ++m_pos;
        QString cell;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote character: "a""b" gives a"b.
                if (m_pos < m_text.size() && m_text.at(m_pos) == u'"') {
                    cell += u'"';
                    ++m_pos;
                    continue;
                }
                // The next character is no quote here, so readCell() takes its unquoted path:
                // "ab"cd gives abcd.
                m_quoteOpen = false;
                // Text after the closing quote belongs to the cell, as spreadsheets read it.
                return cell + readCell();
            }
            // Counts CR LF once, at its LF, and a lone CR by itself. The line break stays part of
            // the cell.
            if (c == u'\n' || (c == u'\r' && (m_pos >= m_text.size() || m_text.at(m_pos) != u'\n')))
                ++m_line;
            cell += c;
        }
        return cell;
    }

    static bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

    // Takes CR, LF or CR LF as one line end. At the end of the text it moves only the line count.
    void skipLineEnd()
    {
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'\r')
            ++m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'\n')
            ++m_pos;
        ++m_line;
    }

    // A reference, so the text must outlive the parser.
    const QString &m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    qsizetype m_line = 1;
    bool m_quoteOpen = false;
    qsizetype m_quoteLine = 0;
    QList<QStringList> m_rows;
    QList<qsizetype> m_lines; // the file line each row starts on
};

// No text holds a NUL character: it is a file in another encoding (UTF-16 without its mark), and a stored text
// with one is never found by a search.
void refuseNulCharacters(const QList<QStringList> &rows, const Parser &parser)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (const QString &cell : rows.at(i)) {
            if (cell.contains(QChar(u'\0')))
                throw CsvReadError(QStringLiteral("Zeile %1 enthält ein Nullzeichen. Bitte speichern Sie die Datei "
                                                  "als CSV (UTF-8) und wählen Sie sie erneut.")
                                       .arg(parser.lineOf(i)));
        }
    }
}

void refuseOversized(qint64 size)
{
    if (size > kMaxCsvBytes)
        throw CsvReadError(
            QStringLiteral("Die Datei ist größer als %1 MB und wird nicht gelesen.").arg(kMaxCsvBytes / (1024 * 1024)));
}

} // namespace

CsvTable readCsv(const QByteArray &bytes)
{
    refuseOversized(bytes.size());
    CsvTable table;
    const QString text = decoded(bytes, table.encoding);
    table.separator = separatorOf(text);
    Parser parser(text, table.separator);
    QList<QStringList> rows = parser.rows();
    if (rows.isEmpty())
        throw CsvReadError(QStringLiteral("Die Datei enthält keine Zeile."));
    // Must run before the header is taken out: only then do the indexes of rows match those of
    // lineOf().
    refuseNulCharacters(rows, parser);
    table.header = rows.takeFirst();
    // The header was row 0 for the parser, so row i here is its row i + 1.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).size() != table.header.size())
            throw CsvReadError(QStringLiteral("Zeile %1 hat %2 Spalten, die Kopfzeile hat %3.")
                                   .arg(parser.lineOf(i + 1))
                                   .arg(rows.at(i).size())
                                   .arg(table.header.size()));
    }
    table.rows = std::move(rows);
    return table;
}

CsvTable readCsvFile(const QString &path)
{
    QFile file(path);
    // Checked before reading, so an oversized file is not loaded into memory; readCsv() checks the
    // bytes actually read again.
    refuseOversized(file.size());
    if (!file.open(QIODevice::ReadOnly))
        throw CsvReadError(QStringLiteral("Die Datei konnte nicht geöffnet werden (%1).").arg(file.errorString()));
    return readCsv(file.readAll());
}

} // namespace corvalind
