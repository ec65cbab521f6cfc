/*
 * Checks what the logger writes to its file, what it sends to the console, and how secrets are
 * masked. The fixture gives each test its own paths and reads the log back as lines, flushing
 * first so that the lines just logged are there. Further tests cover a log file that was removed,
 * a folder that cannot be written, and a table of texts for redactSecrets(), which is called
 * directly there.
 */
#include "core/logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/redaction.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

class LoggerTest : public ::testing::Test
{
protected:
    QStringList fileLines()
    {
        // Has to come before the file is opened, or lines still waiting to be written could be
        // missing from the result.
        logger().flush();
        QFile file(Logger::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        // Each line ends in a line feed, so without cutting off the last one, split() would add an
        // empty entry and the line counts would be one too high.
        text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    // Tests that count lines rely on starting without a log from earlier ones. Logger::filePath()
    // lies below this root, and GoogleTest builds a new fixture for each test.
    ScopedAppPaths m_paths;
    const QTimeZone m_utcPlus2 = QTimeZone(2 * 3600);
};

TEST_F(LoggerTest, LineInUtcFromAUtcPlus2Zone)
{
    ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 123), QTimeZone(2 * 3600)), m_utcPlus2);
    logger().error(QStringLiteral("Fehler beim Laden des Stores x"), QStringLiteral("#0 main"));
    logger().info(QStringLiteral("saved cache"));
    // A time passed in takes the place of the clock's and is converted to UTC too: 23:59:59.999 at
    // UTC+2 becomes 21:59:59.999Z. The stack trace given with the first message does not appear in
    // the expected lines.
    logger().trace(QStringLiteral("authentication changed"), std::nullopt,
                   QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), m_utcPlus2));
    EXPECT_EQ(Logger::filePath(), m_paths.root() + QStringLiteral("/support/corvalind_logs.log"));
    EXPECT_EQ(fileLines(),
              (QStringList{
                  QStringLiteral("2024-05-01T08:15:30.123Z [ERROR] Fehler beim Laden des Stores x"),
                  QStringLiteral("2024-05-01T08:15:30.123Z [INFO] saved cache"),
                  QStringLiteral("2024-12-31T21:59:59.999Z [TRACE] authentication changed"),
              }));
}

TEST_F(LoggerTest, LevelNames)
{
    // The last case casts a number that matches no level: it is written as "ERROR", so an
    // unexpected value still gives a readable line.
    const std::pair<LogLevel, const char *> cases[] = {
        {LogLevel::all, "ALL"},     {LogLevel::trace, "TRACE"},     {LogLevel::debug, "DEBUG"},
        {LogLevel::info, "INFO"},   {LogLevel::warning, "WARNING"}, {LogLevel::error, "ERROR"},
        {LogLevel::fatal, "FATAL"}, {LogLevel::off, "OFF"},         {static_cast<LogLevel>(42), "ERROR"},
    };
    const QDateTime at(QDate(2024, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc());
    for (const auto &[level, name] : cases)
        EXPECT_EQ(formatLogLine(level, QStringLiteral("m"), at),
                  QStringLiteral("2024-01-02T03:04:05.006Z [") + QString::fromLatin1(name) + QStringLiteral("] m"));
}

// Qt takes a plain function pointer as message handler, which cannot carry state of its own, so
// the messages are collected in this variable. A test has to clear it before installing the
// handler.
QStringList capturedConsole;

void captureConsole(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The handler receives the messages of the whole process. The category keeps those of Qt or of
    // other parts out of the comparison.
    if (QByteArrayView(context.category) == "corvalind.console")
        capturedConsole.append(message);
}

TEST_F(LoggerTest, ConsoleGetsTheStackTraceTheFileDoesNot)
{
    ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    capturedConsole.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureConsole);
    logger().error(QStringLiteral("Fehler A"));
    logger().error(QStringLiteral("Fehler A"), QStringLiteral("#0 loadStore()"));
    // Put back before the checks, so that messages from later code no longer go to the capturing
    // function.
    qInstallMessageHandler(previous);
    // Each error makes two console messages, the text and then its stack trace, with "no
    // stacktrace" standing in when none was given. The file gets one line per error, the same in
    // both cases.
    EXPECT_EQ(capturedConsole,
              (QStringList{QStringLiteral("Fehler A"), QStringLiteral("no stacktrace"), QStringLiteral("Fehler A"),
                           QStringLiteral("#0 loadStore()")}));
    const QString line = QStringLiteral("2024-05-01T08:00:00.000Z [ERROR] Fehler A");
    EXPECT_EQ(fileLines(), (QStringList{line, line}));
}

TEST_F(LoggerTest, AppendsAndRecreatesARemovedFile)
{
    logger().warning(QStringLiteral("eins"));
    // Without this flush, "eins" might only be written after the file is removed, and would then
    // turn up as a third line in the new one.
    logger().flush();
    ASSERT_TRUE(QFile::remove(Logger::filePath()));
    logger().warning(QStringLiteral("zwei"));
    logger().debug(QStringLiteral("drei"));
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" [WARNING] zwei")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [DEBUG] drei")));
}

TEST_F(LoggerTest, UnwritableFolderNeverReachesTheCaller)
{
    // A file where the folder should be: the append fails, the caller carries on.
    QFile blocker(m_paths.root() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Points the application's support folder at a regular file, so that no log file can be
    // created beneath it.
    AppPaths::setApplicationSupport(blocker.fileName());
    logger().fatal(QStringLiteral("nirgendwo"));
    // The failing write has to happen while the path is still blocked. Flushed later, the line
    // could land in the restored folder. The single line expected below also shows that a failed
    // line is dropped and not tried again.
    logger().flush();
    AppPaths::setApplicationSupport(m_paths.root() + QStringLiteral("/support"));
    logger().info(QStringLiteral("wieder da"));
    ASSERT_EQ(fileLines().size(), 1);
    EXPECT_TRUE(fileLines().first().endsWith(QStringLiteral("wieder da")));
}

TEST_F(LoggerTest, SecretsNeverReachTheFile)
{
    logger().error(QStringLiteral("Anmeldung fehlgeschlagen {\"email\":\"a@b.de\",\"password\":\"Geheim123\"}"),
                   QStringLiteral("X-Fallback-Cookies: {\"a_session_p\":\"c2VjcmV0\"}"));
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains(QStringLiteral("Geheim123")));
    // Masking must leave the rest of the line usable: the address next to the password stays, so
    // the log still tells whose login failed.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"email\":\"a@b.de\"")));
}

struct RedactCase
{
    const char *input;
    const char *expected;
};

class RedactionTest : public ::testing::TestWithParam<RedactCase>
{ };

TEST_P(RedactionTest, MasksSecretValuesOnly)
{
    EXPECT_EQ(redactSecrets(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// The cases fix where a secret ends: at the closing quote, even past an escaped one, at "&" in a
// query, at ";" in a cookie, or at a space. Numbers and null become the quoted "***", which keeps
// the JSON well-formed. JSON nested as a string keeps its escaped quotes. Names match regardless
// of case and with a prefix, as in SMTP_PASSWORD. The last two rows must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RedactionTest,
    ::testing::Values(
        RedactCase{R"({"email":"a@b.de","password":"p\"w"})", R"({"email":"a@b.de","password":"***"})"},
        RedactCase{R"({"Passwort": "Sommer2024", "name":"Müller"})", R"({"Passwort": "***", "name":"Müller"})"},
        RedactCase{R"({"access_token":"eyJ.a.b","refresh_token":"r1","expires_in":3600})",
                   R"({"access_token":"***","refresh_token":"***","expires_in":3600})"},
        RedactCase{R"({"smtpPassword":12345,"secret":null})", R"({"smtpPassword":"***","secret":"***"})"},
        RedactCase{R"({"customSMTP":"{\"host\":\"mail.de\",\"password\":\"x y\"}"})",
                   R"({"customSMTP":"{\"host\":\"mail.de\",\"password\":\"***\"}"})"},
        RedactCase{R"(X-Fallback-Cookies: {"a_session_corvalind":"eyJpZCI6IjEifQ=="})", R"(X-Fallback-Cookies: ***)"},
        RedactCase{"Authorization: Bearer abc.def.ghi", "Authorization: ***"},
        RedactCase{"Cookie: a_session_p=c2Vj; other=1", "Cookie: ***; other=1"},
        RedactCase{"GET /oauth?code=1&client_secret=s3cr3t&x=2", "GET /oauth?code=1&client_secret=***&x=2"},
        RedactCase{"token=abc session=def", "token=*** session=***"},
        RedactCase{"SMTP_PASSWORD=geheim Sitzung", "SMTP_PASSWORD=*** Sitzung"},
        RedactCase{"Fehler beim Laden der Aufträge 404", "Fehler beim Laden der Aufträge 404"},
        RedactCase{R"({"status":"offen","number":12})", R"({"status":"offen","number":12})"}));

} // namespace
