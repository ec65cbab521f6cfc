/*
 * Checks how rows become CSV text and how that text and images land in the Downloads folder. The
 * first tests work on text alone: quoting, the apostrophe before formula-like cells, and file
 * names. The later ones use a fixture that pins the paths and the clock, so that full file names,
 * stored bytes, error messages and permission bits can be compared exactly.
 */
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/csv_reader.h"
#include "core/utils/file_output.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

// The file's permission bits as the system keeps them.
int modeOf(const QString &path)
{
    struct stat status
    { };
    // The mask drops the file type bits that st_mode also holds, so the result compares directly
    // with 0600 or 0700. A path that cannot be read gives -1, which equals no mode, and so fails
    // the comparison.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. The tests compare with non-empty bytes, so a
    // missing file still shows up as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TEST(Csv, QuotesOnlyWhereNeededAndEndsRowsWithCrLf)
{
    // The rows mix value types on purpose. A semicolon, a quote, a line feed or a carriage return
    // makes a cell quoted, with inner quotes doubled. A null value becomes an empty cell, a list
    // is written in square brackets, and the last row ends in CR LF as well.
    const CsvRows rows = {
        {QStringLiteral("auftrag-nummer"), QStringLiteral("auftrag-notiz"), QStringLiteral("auftrag-bezahlt")},
        {1234, QStringLiteral("Akku; Display"), true},
        {QStringLiteral("Er sagte \"sofort\""), QStringLiteral("Zeile 1\nZeile 2"), 12.5},
        {QVariant(), QStringLiteral("a\rb"), QStringLiteral("Groß")},
        {QStringList{QStringLiteral("s1"), QStringLiteral("s2")}, QStringList{}, false},
    };
    EXPECT_EQ(toCsv(rows),
              QStringLiteral("auftrag-nummer;auftrag-notiz;auftrag-bezahlt\r\n"
                             "1234;\"Akku; Display\";true\r\n"
                             "\"Er sagte \"\"sofort\"\"\";\"Zeile 1\nZeile 2\";12.5\r\n"
                             ";\"a\rb\";Groß\r\n"
                             "[s1, s2];[];false\r\n"));
}

// Every export goes through the one writer, so a customer text from the kiosk such as "=HYPERLINK(...)" opens
// as text in a spreadsheet whichever list it was exported from.
TEST(Csv, FormulaLookingTextOpensAsText)
{
    // Text that begins with =, +, - or @ gets an apostrophe, and quoting comes after it, so
    // "=A1;B1" ends up as "'=A1;B1" inside quotes. Real numbers such as -5 keep their sign
    // unguarded, since only text is led by the apostrophe. Text that already starts with one does
    // not get a second, and a sign further in, after a space or within a list changes nothing.
    const std::pair<QVariant, QString> cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"")},
        {QStringLiteral("+49 171 000"), QStringLiteral("'+49 171 000")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("@SUMME(A1)"), QStringLiteral("'@SUMME(A1)")},
        {QStringLiteral("=A1;B1"), QStringLiteral("\"'=A1;B1\"")},
        {QStringLiteral("'=schon entschärft"), QStringLiteral("'=schon entschärft")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
        {QStringLiteral(" =1"), QStringLiteral(" =1")},
        {QString(), QString()},
        {QVariant(-5), QStringLiteral("-5")},
        {QVariant(-2.5), QStringLiteral("-2.5")},
        {QStringList{QStringLiteral("=x")}, QStringLiteral("[=x]")},
    };
    for (const auto &[cell, written] : cases) {
        EXPECT_EQ(toCsv({{cell, QStringLiteral("x")}}), written + QStringLiteral(";x\r\n"))
            << cell.toString().toStdString();
        // The rows handed on for a screen's own use read the same as the text written.
        EXPECT_EQ(toCsv(withoutFormulas({{cell, QStringLiteral("x")}})), toCsv({{cell, QStringLiteral("x")}}));
    }
}

// Some spreadsheets skip a leading tab or carriage return and run what follows as a formula: such a text is
// led by the apostrophe too, and the import reads it back as it was.
TEST(Csv, ALeadingTabOrCarriageReturnIsGuardedLikeAFormulaSign)
{
    // The guard and the quoting are decided separately. A leading tab gets the apostrophe but no
    // quotes, a leading line feed gets quotes but no apostrophe, and a leading carriage return
    // gets both.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\t=HYPERLINK(\"http://x\")"), QStringLiteral("\"'\t=HYPERLINK(\"\"http://x\"\")\"")},
        {QStringLiteral("\tText"), QStringLiteral("'\tText")},
        {QStringLiteral("\r=1+1"), QStringLiteral("\"'\r=1+1\"")},
        {QStringLiteral("\r\n@SUMME(A1)"), QStringLiteral("\"'\r\n@SUMME(A1)\"")},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("\n=1"), QStringLiteral("\"\n=1\"")},
    };
    for (const auto &[cell, written] : cases) {
        const QString csv = toCsv({{QStringLiteral("Notiz"), QStringLiteral("x")}, {cell, QStringLiteral("x")}});
        EXPECT_EQ(csv, QStringLiteral("Notiz;x\r\n") + written + QStringLiteral(";x\r\n")) << cell.toStdString();
        // Guarding twice must equal guarding once: the cell already led by an apostrophe passes
        // through toCsv() without gaining another.
        EXPECT_EQ(toCsv(withoutFormulas({{cell, QStringLiteral("x")}})), toCsv({{cell, QStringLiteral("x")}}));
        const CsvTable read = readCsv(csv.toUtf8());
        // Two rows were written but one comes back, because readCsv() does not count the heading
        // row among the rows.
        ASSERT_EQ(read.rows.size(), 1) << cell.toStdString();
        EXPECT_EQ(read.rows.front().front(), cell) << cell.toStdString();
    }
}

TEST(Csv, FileNameWithoutLeadingZeros)
{
    // Month, day, hour, minute and second are written without padding, so 09:07:03 becomes
    // 9__7__3. The name uses the time exactly as passed in; the conversion to local time is tested
    // with saveCsvFile().
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 3), QTimeZone::utc());
    EXPECT_EQ(csvFileName(QStringLiteral("Aufträge"), at), QStringLiteral("Aufträge_2024_3_5_9__7__3.csv"));
}

TEST(SafeFileName, NeverLeavesTheFolder)
{
    // Slashes, backslashes, line breaks and double dots are taken out, while single dots inside a
    // name stay, as in "v1.2.csv". Where nothing usable remains, as with "..." or " / ", the name
    // becomes "Datei". Removing the dots from "Kunde .. Müller" leaves both spaces around them.
    const std::pair<const char *, const char *> cases[] = {
        {"Aufträge", "Aufträge"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"a/b", "ab"},
        {"...", "Datei"},
        {"..", "Datei"},
        {".", "Datei"},
        {"", "Datei"},
        {" / ", "Datei"},
        {"x\ny", "xy"},
        {"Kunde .. Müller", "Kunde  Müller"},
        {"v1.2.csv", "v1.2.csv"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(safeFileName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

class DownloadsTest : public ::testing::Test
{
protected:
    // Must stay declared before m_downloads: members are built in this order, and m_downloads asks
    // AppPaths for the folder as soon as it is built.
    ScopedAppPaths m_paths;
    // A fixed clock makes the time in each file name predictable, and makes two saves within one
    // test produce the same name.
    ScopedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(8, 7, 3), QTimeZone::utc()),
                        QTimeZone(QByteArrayLiteral("Europe/Berlin"))};
    QDir m_downloads{AppPaths::downloads()};
};

TEST_F(DownloadsTest, SaveCsvFileWritesLocalTimeNameAndReplaces)
{
    const QString first = saveCsvFile(QStringLiteral("Kunden"),
                                      {{QStringLiteral("kunde-name")}, {QStringLiteral("A")}});
    // 08:07:03 UTC is 09:07:03 in Berlin in winter.
    EXPECT_EQ(first, m_downloads.filePath(QStringLiteral("Kunden_2024_3_5_9__7__3.csv")));
    const QString second = saveCsvFile(QStringLiteral("Kunden"),
                                       {{QStringLiteral("kunde-name")}, {QStringLiteral("B")}});
    // The same list name at the same pinned time gives the same path, so the second save replaces
    // the first. The folder listing below also shows that no second file stays behind.
    EXPECT_EQ(second, first);
    EXPECT_EQ(readFile(second), QByteArray("kunde-name\r\nB\r\n"));
    EXPECT_EQ(m_downloads.entryList(QDir::Files), QStringList{QStringLiteral("Kunden_2024_3_5_9__7__3.csv")});
}

TEST_F(DownloadsTest, TypedNamesStayInsideDownloads)
{
    const QString path = saveCsvFile(QStringLiteral("../../outside"), {{QStringLiteral("x")}});
    EXPECT_EQ(QFileInfo(path).absolutePath(), m_downloads.absolutePath());
    // A list name with nothing usable in it falls back to "Export" here, not to the "Datei" that
    // safeFileName() gives by itself.
    EXPECT_EQ(saveCsvFile(QStringLiteral(".."), {{QStringLiteral("x")}}),
              m_downloads.filePath(QStringLiteral("Export_2024_3_5_9__7__3.csv")));
    // Both parts of an image name are cleaned before they are joined: "../1" becomes "1" and
    // "/etc/x" becomes "etcx", which gives historie_1_etcx_0.png.
    const QStringList images = saveLocalImage(QStringLiteral("../1"), QStringLiteral("/etc/x"), {QByteArray("png")});
    EXPECT_EQ(images, QStringList{m_downloads.filePath(QStringLiteral("historie_1_etcx_0.png"))});
    EXPECT_FALSE(QFile::exists(QDir(m_paths.root()).filePath(QStringLiteral("outside_2024_3_5_9__7__3.csv"))));
}

TEST_F(DownloadsTest, SaveLocalImageNamesAndKeepsBytes)
{
    // The explicit length of 6 counts the byte 0x89 and the five characters after it. This byte is
    // not valid UTF-8 by itself, so a detour through text would change the stored bytes.
    const QByteArray a("\x89PNG-a", 6), b("\x89PNG-b", 6);
    // Whichever of the two identifiers is absent is replaced by "ungesichert" at its own place in
    // the name, and the images are numbered from 0 in list order. Without images the result is an
    // empty list.
    EXPECT_EQ(saveLocalImage(QStringLiteral("1234"), std::nullopt, {a, b}),
              (QStringList{m_downloads.filePath(QStringLiteral("historie_1234_ungesichert_0.png")),
                           m_downloads.filePath(QStringLiteral("historie_1234_ungesichert_1.png"))}));
    EXPECT_EQ(readFile(m_downloads.filePath(QStringLiteral("historie_1234_ungesichert_1.png"))), b);
    EXPECT_EQ(saveLocalImage(std::nullopt, QStringLiteral("3569"), {a}),
              QStringList{m_downloads.filePath(QStringLiteral("historie_ungesichert_3569_0.png"))});
    EXPECT_TRUE(saveLocalImage(QStringLiteral("1"), QStringLiteral("2"), {}).isEmpty());
}

TEST_F(DownloadsTest, FailedWriteThrowsGermanMessage)
{
    // A folder in place of the file makes the write fail.
    ASSERT_TRUE(m_downloads.mkpath(QStringLiteral("historie_7_ungesichert_0.png")));
    try {
        saveLocalImage(QStringLiteral("7"), std::nullopt, {QByteArray("x")});
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &failure) {
        // The message must name the file concerned and is read as UTF-8. Only its beginning is
        // compared, so the rest of the wording may change freely.
        EXPECT_TRUE(
            QString::fromUtf8(failure.what()).startsWith(QStringLiteral("Die Datei historie_7_ungesichert_0.png")))
            << failure.what();
    }
}

// A desktop session's usual umask (022) would leave the exports readable by every account on the machine.
TEST_F(DownloadsTest, FilesAndTheFolderMadeForThemAreTheOwnersAlone)
{
    // The umask belongs to the whole process, so the old value is kept and put back once the
    // writing is done. Under 022, ordinary creation modes of 0666 and 0777 would end as 0644 and
    // 0755, which the checks below would catch.
    const mode_t before = ::umask(022);
    ASSERT_TRUE(QDir(m_downloads.path()).removeRecursively()) << "the first write makes the folder";
    // The braces evaluate their entries from left to right, so the CSV export is the write that
    // has to create the removed folder. value(0) gives an empty path if no image was saved, and
    // modeOf() then answers -1.
    const QStringList written{saveCsvFile(QStringLiteral("Kunden"), {{QStringLiteral("x")}}),
                              writeDownloadsFile(QStringLiteral("Auftrag_7.pdf"), QByteArray("%PDF")),
                              saveLocalImage(QStringLiteral("7"), std::nullopt, {QByteArray("png")}).value(0)};
    // Saved again over the first: a file that was there keeps no wider rights either.
    QFile::setPermissions(written[1], QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The file was just widened to 0604. Writing it again must bring it back to 0600, so a writer
    // that merely kept the existing mode would fail here.
    writeDownloadsFile(QStringLiteral("Auftrag_7.pdf"), QByteArray("%PDF-2"));
    ::umask(before);
    for (const QString &path : written)
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    EXPECT_EQ(modeOf(m_downloads.path()), 0700) << "the Downloads folder made for them";
}

} // namespace
