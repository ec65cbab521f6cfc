/*
 * Runs readCsv over files built in memory and compares the whole outcome: header, rows, separator
 * and encoding for a file it accepts, the exact German message for one it refuses. Each case is an
 * aggregate in a value list, and two fixtures without state of their own hand the cases to one
 * test body each, so a new case needs no new code. latin1, utf16 and bytes make the inputs a plain
 * literal can't express; a plain literal reaches the reader as the UTF-8 bytes of this source.
 * Expected texts are built from UTF-8 as well, so decoded texts are compared, not bytes.
 */
#include "core/utils/csv_reader.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstddef>

namespace corvalind {
namespace {

// Goes through QString because the literal is UTF-8 in the source: "ß" comes in as the two bytes
// C3 9F and leaves as the single byte DF. The text must stay within Latin-1, since toLatin1 has no
// byte for other characters.
QByteArray latin1(const char *utf8) { return QString::fromUtf8(utf8).toLatin1(); }

// The text as UTF-16 of that byte order, led by its byte order mark.
QByteArray utf16(const char *utf8, QStringConverter::Encoding order)
{
    // Without WriteBom the encoder would write no mark. The refusal cases alter this output:
    // sliced(2) cuts off the mark FF FE, so the file starts with 4E 00 for "N", and one appended
    // 'x' leaves half a UTF-16 unit at the end.
    QStringEncoder encoder(order, QStringEncoder::Flag::WriteBom);
    // encode() gives a lazy result that refers to the encoder and to the temporary string.
    // Converting it to the declared QByteArray does the work while both still exist; with an auto
    // return type it would outlive them.
    return encoder.encode(QString::fromUtf8(utf8));
}

// Every byte of the literal, a NUL too, which a C string would end at.
template <std::size_t Size>
QByteArray bytes(const char (&literal)[Size])
{
    // The array size counts the closing NUL of the literal, hence the minus one:
    // "a\0;b\r\n1;2\r\n" is an array of 12 and gives 11 bytes. An octal digit right after \0 would
    // become part of the escape.
    return QByteArray(literal, qsizetype(Size - 1));
}

// One file that is read and the table expected from it. The cases fill the fields by position, so
// their order here is the order in every case below.
struct ReadCase
{
    const char *what;
    // A plain literal converts to QByteArray only up to its first NUL; input holding one has to
    // come from utf16 or bytes.
    QByteArray bytes;
    QStringList header;
    // The rows below the header; lines the reader skips don't appear here.
    QList<QStringList> rows;
    char separator;
    const char *encoding;
};

// A row written as UTF-8 literals.
struct S : QStringList
{
    // S adds no data to QStringList, so copying it into a QStringList field of a case loses
    // nothing.
    S(std::initializer_list<const char *> cells)
    {
        for (const char *cell : cells)
            append(QString::fromUtf8(cell));
    }
};

class CsvReaderTest : public ::testing::TestWithParam<ReadCase>
{ };

TEST_P(CsvReaderTest, ReadsEveryCellAsText)
{
    // EXPECT rather than ASSERT below, so one failing case shows every part of the table that
    // differs, each with the name of the case.
    const ReadCase &c = GetParam();
    const CsvTable table = readCsv(c.bytes);
    EXPECT_EQ(table.header, c.header) << c.what;
    EXPECT_EQ(table.rows, c.rows) << c.what;
    EXPECT_EQ(table.separator, QChar::fromLatin1(c.separator)) << c.what;
    EXPECT_EQ(table.encoding, QLatin1String(c.encoding)) << c.what;
}

// A line counts as a row once a cell holds more than blanks: ";x;" gives three cells, two of them
// empty, while ";;;;" is skipped, though its five cells would not fit a header of three. The
// separator follows the header: "a,b" has one comma and no semicolon, so "1;2,3" splits into "1;2"
// and "3". In the literals with a mark, the escape \xBF ends because the next letter, P or N, is
// no hex digit; a text starting with A to F would be swallowed by it.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvReaderTest,
    ::testing::Values(ReadCase{"UTF-8 with byte order mark, semicolons, CR LF",
                               "\xEF\xBB\xBFPLZ;Stadt\r\n01067;Dresden\r\n",
                               S{"PLZ", "Stadt"},
                               {S{"01067", "Dresden"}},
                               ';',
                               "UTF-8"},
                      ReadCase{"UTF-8 without mark, commas, umlauts, LF",
                               "Name,Ort\nMüller,Görlitz\n",
                               S{"Name", "Ort"},
                               {S{"Müller", "Görlitz"}},
                               ',',
                               "UTF-8"},
                      ReadCase{"Latin-1 with umlauts",
                               latin1("Straße;Ort\r\nHauptstraße 5;Köln\r\n"),
                               S{"Straße", "Ort"},
                               {S{"Hauptstraße 5", "Köln"}},
                               ';',
                               "ISO-8859-1"},
                      ReadCase{"quoted separators, line breaks and doubled quotes",
                               "a;b;c\r\n\"x;y\";\"Zeile 1\r\nZeile 2\";\"sagt \"\"ja\"\"\"\r\n",
                               S{"a", "b", "c"},
                               {S{"x;y", "Zeile 1\r\nZeile 2", "sagt \"ja\""}},
                               ';',
                               "UTF-8"},
                      ReadCase{"commas win when the header has more of them; semicolons then stay in the cell",
                               "a,b\n1;2,3\n",
                               S{"a", "b"},
                               {S{"1;2", "3"}},
                               ',',
                               "UTF-8"},
                      ReadCase{"empty lines and trailing line breaks give no rows",
                               "a;b\r\n\r\n1;2\r\n\r\n\r\n",
                               S{"a", "b"},
                               {S{"1", "2"}},
                               ';',
                               "UTF-8"},
                      ReadCase{"lone CR ends a row; leading zeros, plus signs and 007 stay text",
                               "Nr;Tel;Code\r007;+49 351 1234;0049\r",
                               S{"Nr", "Tel", "Code"},
                               {S{"007", "+49 351 1234", "0049"}},
                               ';',
                               "UTF-8"},
                      ReadCase{"the apostrophe our exports put before formula signs is read back without it",
                               "Tel;Notiz\n'+49 30;'=1+1\n",
                               S{"Tel", "Notiz"},
                               {S{"+49 30", "=1+1"}},
                               ';',
                               "UTF-8"},
                      ReadCase{"a header alone gives no rows", "a;b\r\n", S{"a", "b"}, {}, ';', "UTF-8"},
                      ReadCase{
                          "empty cells stay empty", "a;b;c\n;x;\n", S{"a", "b", "c"}, {S{"", "x", ""}}, ';', "UTF-8"},
                      ReadCase{"lines of separators alone hold no record, whatever their count",
                               "a;b;c\r\n;;\r\n1;2;3\r\n;;;;\r\n ; ;\r\n",
                               S{"a", "b", "c"},
                               {S{"1", "2", "3"}},
                               ';',
                               "UTF-8"}));

// Text stored from a UTF-16 file read as UTF-8 or Latin-1 holds NUL characters and is never found.
INSTANTIATE_TEST_SUITE_P(Utf16Files, CsvReaderTest,
                         ::testing::Values(ReadCase{"UTF-16 little endian with byte order mark",
                                                    utf16("Name;Ort;Notiz\r\nMüller;Görlitz;\"Akku; 🔋\"\r\n",
                                                          QStringConverter::Utf16LE),
                                                    S{"Name", "Ort", "Notiz"},
                                                    {S{"Müller", "Görlitz", "Akku; 🔋"}},
                                                    ';',
                                                    "UTF-16LE"},
                                           ReadCase{"UTF-16 big endian with byte order mark",
                                                    utf16("Name,Ort\nGroß,Köln\n", QStringConverter::Utf16BE),
                                                    S{"Name", "Ort"},
                                                    {S{"Groß", "Köln"}},
                                                    ',',
                                                    "UTF-16BE"},
                                           ReadCase{"UTF-8 with byte order mark still reads as UTF-8",
                                                    "\xEF\xBB\xBFName;Ort\r\nMüller;Görlitz\r\n",
                                                    S{"Name", "Ort"},
                                                    {S{"Müller", "Görlitz"}},
                                                    ';',
                                                    "UTF-8"}));

// One file that must be refused. The message is compared as a whole, so a change of wording in the
// reader has to be repeated here.
struct RefusalCase
{
    const char *what;
    QByteArray bytes;
    const char *message;
};

class CsvRefusalTest : public ::testing::TestWithParam<RefusalCase>
{ };

TEST_P(CsvRefusalTest, RefusesWithAGermanMessage)
{
    const RefusalCase &c = GetParam();
    try {
        readCsv(c.bytes);
        // Reached only when readCsv returns normally. An exception of another type passes the
        // catch below and GoogleTest reports it as a failure.
        FAIL() << c.what << ": no refusal";
    } catch (const CsvReadError &error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRefusalTest,
    ::testing::Values(RefusalCase{"quote left open", "a;b\r\n1;\"offen\r\n2;3\r\n",
                                  "Ein Anführungszeichen in Zeile 2 wird nicht geschlossen."},
                      RefusalCase{"row with more cells than the header", "a;b\r\n1;2\r\n1;2;3\r\n",
                                  "Zeile 3 hat 3 Spalten, die Kopfzeile hat 2."},
                      RefusalCase{"row with fewer cells, counted after a quoted line break",
                                  "a;b\r\n\"x\r\ny\";2\r\n1\r\n", "Zeile 4 hat 1 Spalten, die Kopfzeile hat 2."},
                      RefusalCase{"empty file", "", "Die Datei enthält keine Zeile."},
                      RefusalCase{"only blank lines", "\r\n\r\n", "Die Datei enthält keine Zeile."},
                      RefusalCase{"11 MB", QByteArray(11 * 1024 * 1024, 'a'),
                                  "Die Datei ist größer als 10 MB und wird nicht gelesen."}));

// A NUL character is no text: the row is named, and a UTF-16 file without its mark shows it in its first line.
INSTANTIATE_TEST_SUITE_P(
    NulCharacters, CsvRefusalTest,
    ::testing::Values(
        RefusalCase{"a NUL in a cell of the third line", bytes("a;b\r\n1;2\r\nx\0y;3\r\n"),
                    "Zeile 3 enthält ein Nullzeichen. Bitte speichern Sie die Datei als CSV (UTF-8) und wählen Sie sie "
                    "erneut."},
        RefusalCase{"a NUL in the header", bytes("a\0;b\r\n1;2\r\n"),
                    "Zeile 1 enthält ein Nullzeichen. Bitte speichern Sie die Datei als CSV (UTF-8) und wählen Sie sie "
                    "erneut."},
        RefusalCase{"UTF-16 without byte order mark",
                    utf16("Name;Ort\r\nMüller;Görlitz\r\n", QStringConverter::Utf16LE).sliced(2),
                    "Zeile 1 enthält ein Nullzeichen. Bitte speichern Sie die Datei als CSV (UTF-8) und wählen Sie sie "
                    "erneut."},
        RefusalCase{"UTF-16 mark before an odd number of bytes",
                    utf16("a;b\r\n1;2\r\n", QStringConverter::Utf16LE) + 'x',
                    "Die Datei ist als UTF-16 gekennzeichnet, aber nicht gültig kodiert."}));

} // namespace
} // namespace corvalind
