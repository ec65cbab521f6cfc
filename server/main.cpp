/*
 * Starts the server process: reads the command line, opens the backend on a data folder or a
 * shared PostgreSQL database, applies the limits, and then either runs one admin command and exits
 * or serves HTTP until the event loop ends. startBackend() creates the one server object, and
 * main() configures it through its setters. The settings come before listen(), so no request is
 * answered under limits other than those asked for. A refused option or start prints its reason to
 * standard error and ends with exit code 1.
 */
#include "core/utils/clock.h"
#include "server/admin/admin_cli.h"
#include "server/demo/demo_shop.h"
#include "server/functions/functions_service.h"
#include "server/http/api_error.h"
#include "server/server_app.h"
#include "server/storage/postgres/pg_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <memory>

using namespace corvalind;

namespace {

// The password of the shared database comes from libpq's own places (~/.pgpass, PGPASSFILE, PGPASSWORD): a command
// line is visible to every user of the machine and often ends up in logs.
bool carriesPassword(const QString &uri)
{
    const QUrl url(uri);
    return !url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password"));
}

// Null, after saying why, when the shared database given cannot be used.
std::unique_ptr<server::CorvalindServer> startBackend(const QString &dataFolder, const QString &database,
                                                      const QString &filesFolder)
{
    // Both option checks run before the server object exists, so a refused command line has opened
    // no database.
    if (!filesFolder.isEmpty() && database.isEmpty()) {
        std::fprintf(stderr,
                     "corvalind-server: --files gilt nur mit --database: ohne gemeinsame Datenbank liegen die "
                     "Dateien im Datenordner.\n");
        return nullptr;
    }
    if (carriesPassword(database)) {
        std::fprintf(stderr,
                     "corvalind-server: --database darf kein Passwort enthalten. Legen Sie es in die "
                     "Passwortdatei von PostgreSQL (~/.pgpass oder PGPASSFILE) oder in PGPASSWORD.\n");
        return nullptr;
    }
    try {
        // An empty database text is passed on as it is and stands for the data folder alone. The
        // object lives on the heap because it must outlive this function, and a null pointer is
        // how main() learns of a failure.
        return std::make_unique<server::CorvalindServer>(dataFolder, database, filesFolder);
    } catch (const server::PgError &error) {
        std::fprintf(stderr, "corvalind-server: Die gemeinsame Datenbank ist nicht nutzbar. %s\n", error.what());
        return nullptr;
    }
}

} // namespace

// The backend is created before the numeric options are checked, so a bad limit is reported only
// after the database could be opened.
int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // What a long write frees on its thread goes back to the system as it is freed. glibc would otherwise raise the
    // trim threshold after the first large block and never trim a worker thread's heap below it again (malloc_trim()
    // leaves those heaps' tops alone): the bulk writer's heap kept the peak of its page cache after every import.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    // Declared before the backend, so it is destroyed after it: the server's Qt objects have an
    // application for their whole life.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalind-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend of Corvalind"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("address"), QStringLiteral("Address to bind (default 127.0.0.1)"),
                      QStringLiteral("address"), QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port (default 8080)"), QStringLiteral("port"),
                      QStringLiteral("8080")});
    // filePath() only joins the names, so the default may name a folder that does not exist yet.
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder"), QStringLiteral("folder"),
                      QDir::home().filePath(QStringLiteral(".local/share/corvalind-server"))});
    // main() reads neither this option nor the others whose help starts with a command's name.
    // They are declared because process() ends the program on an option it does not know;
    // runAdminCommand() gets the raw arguments instead.
    parser.addOption({QStringLiteral("name"), QStringLiteral("create-shop: shop name"), QStringLiteral("name")});
    parser.addOption({QStringLiteral("email"), QStringLiteral("create-shop, reset-password: account e-mail"),
                      QStringLiteral("email")});
    parser.addOption(
        {QStringLiteral("owner-name"), QStringLiteral("create-shop: owner's display name"), QStringLiteral("name")});
    parser.addOption({QStringLiteral("execution-timeout"),
                      QStringLiteral("Seconds an awaited function execution may take before it fails (default 120)"),
                      QStringLiteral("seconds"), QStringLiteral("120")});
    parser.addOption({QStringLiteral("allowed-origin"),
                      QStringLiteral("Web origin (scheme://host:port) whose pages may write and listen, besides "
                                     "loopback ones; repeatable"),
                      QStringLiteral("origin")});
    parser.addOption({QStringLiteral("idle-timeout"),
                      QStringLiteral("Seconds an idle HTTP connection stays open (default 30)"),
                      QStringLiteral("seconds"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("max-connections"),
                      QStringLiteral("Open HTTP connections at most (default 4096; realtime ones apart)"),
                      QStringLiteral("count"), QStringLiteral("4096")});
    parser.addOption({QStringLiteral("max-connections-per-address"),
                      QStringLiteral("Open HTTP connections of one client address at most (default 32; raise it "
                                     "behind a proxy, whose address all clients share)"),
                      QStringLiteral("count"), QStringLiteral("32")});
    // The help text, the default and the later check of the parsed value use the same constants,
    // so a bound changed in RealtimeLimits reaches them together.
    parser.addOption({QStringLiteral("max-realtime-connections"),
                      QStringLiteral("Open realtime connections at most, one per running application (default %1, "
                                     "at most %2): a server of a chain must hold all of the chain's")
                          .arg(server::RealtimeLimits::kDefaultMaxConnections)
                          .arg(server::RealtimeLimits::kMaxConnectionsBound),
                      QStringLiteral("count"), QString::number(server::RealtimeLimits::kDefaultMaxConnections)});
    parser.addOption({QStringLiteral("max-realtime-connections-per-address"),
                      QStringLiteral("Open realtime connections of one client address at most (default 16; raise "
                                     "it behind a proxy)"),
                      QStringLiteral("count"), QStringLiteral("16")});
    parser.addOption({QStringLiteral("smtp-ca-file"),
                      QStringLiteral("Certificates in PEM to trust for the shops' own mail servers (default: the "
                                     "system's)"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("scopes"),
                      QStringLiteral("create-api-key: the key's scopes, comma-separated (default execution.write)"),
                      QStringLiteral("scopes"), QStringLiteral("execution.write")});
    parser.addOption({QStringLiteral("store-number"), QStringLiteral("export-shop: the shop's store number"),
                      QStringLiteral("number")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("export-shop: the new folder to write the shop to"),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("import-shop: the folder of an exported shop"),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("PostgreSQL database shared by the servers of a chain (postgresql://host:port/"
                                     "name?user=…, the password from ~/.pgpass, PGPASSFILE or PGPASSWORD); default: "
                                     "none, the server keeps everything in its data folder"),
                      QStringLiteral("uri")});
    parser.addOption({QStringLiteral("files"),
                      QStringLiteral("With --database: the folder of the files' contents, which every server of the "
                                     "chain must share (default <data>/files)"),
                      QStringLiteral("folder")});
    // No value name is given, which makes this a plain switch that is asked for with isSet().
    parser.addOption({QStringLiteral("behind-tls-proxy"),
                      QStringLiteral("A TLS proxy on this machine passes the clients' requests on: the caller of a "
                                     "request over the loopback is the last address of its X-Forwarded-For")});
    parser.addOption({QStringLiteral("demo"),
                      QStringLiteral("Create (once) and serve a demo shop; its login goes to <data>/demo-login.txt")});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("Optional: create-shop | reset-password | list-shops | create-api-key --name N | export-shop "
                       "--store-number N --to <folder> | import-shop --from <folder> (passwords are read from stdin)"));
    // Ends the process by itself for --help, an unknown option or a missing value, so the lines
    // below see only a command line that parsed. Option values are still plain text at this point,
    // which is why the numbers are tested below.
    parser.process(app);

    // Zone-less datetimes in documents are the shop's local time.
    Clock::setTimeZone(
        QTimeZone(qEnvironmentVariable("CORVALIND_TIMEZONE", QStringLiteral("Europe/Berlin")).toLatin1()));

    const std::unique_ptr<server::CorvalindServer> started = startBackend(parser.value(QStringLiteral("data")),
                                                                          parser.value(QStringLiteral("database")),
                                                                          parser.value(QStringLiteral("files")));
    // startBackend() has already printed the reason.
    if (!started)
        return 1;
    server::CorvalindServer &backend = *started;
    bool validTimeout = false;
    // Fractions are allowed: 0.5 becomes 500 milliseconds and the default of 120 becomes 120000.
    const double timeoutSeconds = parser.value(QStringLiteral("execution-timeout")).toDouble(&validTimeout);
    if (!validTimeout || timeoutSeconds <= 0) {
        std::fprintf(stderr, "corvalind-server: --execution-timeout needs a positive number of seconds\n");
        return 1;
    }
    backend.executions().setTimeLimit(std::chrono::milliseconds(qint64(timeoutSeconds * 1000)));
    server::HttpLimits limits;
    bool validIdle = false;
    bool validCount = false;
    const double idleSeconds = parser.value(QStringLiteral("idle-timeout")).toDouble(&validIdle);
    bool validShare = false;
    const int maxConnections = parser.value(QStringLiteral("max-connections")).toInt(&validCount);
    const int perAddress = parser.value(QStringLiteral("max-connections-per-address")).toInt(&validShare);
    bool validRealtimeShare = false;
    const int realtimePerAddress =
        parser.value(QStringLiteral("max-realtime-connections-per-address")).toInt(&validRealtimeShare);
    bool validRealtimeCount = false;
    const int realtimeConnections = parser.value(QStringLiteral("max-realtime-connections")).toInt(&validRealtimeCount);
    // One message covers five options, but each parse has its own flag: with a shared one, a later
    // good number would hide an earlier bad one. toInt() fails on a fraction, so 30.5 is accepted
    // for --idle-timeout and refused for a connection count.
    if (!validIdle || idleSeconds <= 0 || !validCount || maxConnections <= 0 || !validShare || perAddress <= 0 ||
        !validRealtimeShare || realtimePerAddress <= 0 || !validRealtimeCount || realtimeConnections <= 0) {
        std::fprintf(stderr, "corvalind-server: --idle-timeout and the connection limits need positive numbers\n");
        return 1;
    }
    // Tested apart from the sign so that a number that is too large gets a message naming the
    // bound. The bound itself is still accepted.
    if (realtimeConnections > server::RealtimeLimits::kMaxConnectionsBound) {
        std::fprintf(stderr, "corvalind-server: --max-realtime-connections takes at most %d\n",
                     server::RealtimeLimits::kMaxConnectionsBound);
        return 1;
    }
    // Multiplied before the conversion to an integer, so that 1.5 seconds become 1500 milliseconds
    // and not 1000.
    limits.idleTimeout = std::chrono::milliseconds(qint64(idleSeconds * 1000));
    limits.maxConnections = maxConnections;
    limits.maxConnectionsPerAddress = perAddress;
    backend.setHttpLimits(limits);
    server::RealtimeLimits realtimeLimits;
    realtimeLimits.maxConnections = realtimeConnections;
    realtimeLimits.maxConnectionsPerAddress = realtimePerAddress;
    backend.setRealtimeLimits(realtimeLimits);
    // values() returns what every occurrence of the option gave, where value() would return only
    // the last one. Without the option the list is empty.
    backend.setAllowedOrigins(parser.values(QStringLiteral("allowed-origin")));
    backend.setBehindTlsProxy(parser.isSet(QStringLiteral("behind-tls-proxy")));
    const QString smtpCaFile = parser.value(QStringLiteral("smtp-ca-file"));
    // An empty path means that the option was not given, and skips the test. A mistyped path stops
    // the start here; whether the file really holds certificates is not looked at.
    if (!smtpCaFile.isEmpty() && !QFileInfo(smtpCaFile).isReadable()) {
        std::fprintf(stderr, "corvalind-server: --smtp-ca-file %s cannot be read\n", qPrintable(smtpCaFile));
        return 1;
    }
    backend.shopMailSettings().caFile = smtpCaFile;
    // With a command the process does that one task and returns its exit code: --demo is ignored,
    // listen() is not called and the event loop does not run. The streams are locals, so text
    // still in their buffers is written when they are destroyed on the way out.
    if (!parser.positionalArguments().isEmpty()) {
        QTextStream input(stdin);
        QTextStream output(stdout);
        QTextStream errors(stderr);
        return server::runAdminCommand(backend, QCoreApplication::arguments(), input, output, errors);
    }

    // The password goes only into the owner-only file: standard output may end up in a log others read.
    if (parser.isSet(QStringLiteral("demo"))) {
        const QString dataFolder = parser.value(QStringLiteral("data"));
        server::DemoLogin login;
        // Runs before listen(), so the shop exists by the time the first client can connect.
        try {
            login = server::ensureDemoShop(backend, dataFolder);
        } catch (const server::ApiError &error) {
            std::fprintf(stderr, "corvalind-server: Das Demo-Geschäft konnte nicht angelegt werden: %s\n",
                         qPrintable(error.message()));
            return 1;
        }
        // An empty password means that the login cannot be given from this data folder, as on a
        // second server of a chain whose demo shop another server created. The text then points to
        // that server instead of naming a file in this folder.
        if (login.password.isEmpty())
            std::printf("Demo-Geschäft vorhanden. Die Anmeldung steht im Datenordner des Servers, der es angelegt "
                        "hat; ein neues Passwort setzt reset-password.\n");
        else
            std::printf("%s Die Anmeldung steht in %s (nur für Sie lesbar).\n",
                        login.created ? "Demo-Geschäft angelegt." : "Demo-Geschäft vorhanden.",
                        qPrintable(server::demoLoginPath(dataFolder)));
    }

    const QHostAddress address(parser.value(QStringLiteral("address")));
    // listen() answers with a port, and 0 stands for failure. The success line prints this
    // returned number, the error line the texts as they were typed.
    const quint16 port = backend.listen(address, parser.value(QStringLiteral("port")).toUShort());
    if (port == 0) {
        std::fprintf(stderr, "corvalind-server: cannot listen on %s:%s\n",
                     qPrintable(parser.value(QStringLiteral("address"))),
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    std::printf("corvalind-server listening on http://%s:%u/v1\n", qPrintable(address.toString()), unsigned(port));
    // Standard output is buffered in blocks when it is a pipe or a file. Without the flush this
    // line could stay in the buffer for as long as the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
