/*
 * Runs one administration command against a server object the caller has made. runAdminCommand
 * declares the options of all commands on one parser, takes the single positional argument as the
 * command and hands over to that command's function, which reads its options, calls the server's
 * services and writes its result. A function reports wrong options by throwing; runAdminCommand
 * turns this into a line on the error stream. The exit code is 0 when the command was carried out,
 * 1 when it was refused or failed, and 2 when the command line itself was not understood.
 */
#include "server/admin/admin_cli.h"

#include "server/admin/shop_move.h"
#include "server/http/api_error.h"
#include "server/server_app.h"

#include <QCommandLineParser>

namespace corvalind::server {

namespace {

// Takes the whole line without its line end, spaces included. At the end of the input the result
// is a null string, which goes on to the service as it is.
QString readPassword(QTextStream &input) { return input.readLine(); }

int createShop(CorvalindServer &server, const QCommandLineParser &parser, QTextStream &input, QTextStream &output)
{
    const QString name = parser.value(QStringLiteral("name"));
    const QString email = parser.value(QStringLiteral("email"));
    // An option that was not given reads as an empty string, so this one test covers a missing and
    // an empty value alike. It comes before the password is read from the input.
    if (name.isEmpty() || email.isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("create-shop needs --name and --email"));
    // The owner's name is optional: without --owner-name an empty string is passed on.
    const ShopInfo shop = server.provisioning().createShop(name, email, readPassword(input),
                                                           parser.value(QStringLiteral("owner-name")));
    output << "Shop " << shop.storeNumber << " \"" << shop.storeName << "\" created\n"
           << "  store id:    " << shop.storeId << "\n"
           << "  database id: " << shop.databaseId << "\n"
           << "  team id:     " << shop.teamId << "\n"
           << "  owner:       " << shop.ownerEmail << " (" << shop.ownerUserId << ")\n";
    return 0;
}

int resetPassword(CorvalindServer &server, const QCommandLineParser &parser, QTextStream &input, QTextStream &output,
                  QTextStream &errors)
{
    const QString email = parser.value(QStringLiteral("email"));
    // An unknown e-mail comes back as false rather than as an exception, so the message and the
    // exit code are given here.
    if (!server.provisioning().resetPassword(email, readPassword(input))) {
        errors << "No account with the e-mail " << email << "\n";
        return 1;
    }
    // Shown trimmed and in small letters, whereas the refusal above repeats the address as it was
    // typed.
    output << "Password of " << email.trimmed().toLower() << " changed\n";
    return 0;
}

// One line for each shop, its fields separated by tabs in a fixed order for scripts to split. The
// first field is the number export-shop takes as --store-number.
int listShops(CorvalindServer &server, QTextStream &output)
{
    for (const ShopInfo &shop : server.provisioning().listShops())
        output << shop.storeNumber << '\t' << shop.storeName << '\t' << shop.storeId << '\t' << shop.databaseId << '\t'
               << shop.teamId << '\t' << shop.ownerEmail << '\n';
    return 0;
}

// The secret is the one line on standard output, so a script can write it straight into the program's key file;
// it is never shown again.
int createApiKey(CorvalindServer &server, const QCommandLineParser &parser, QTextStream &output, QTextStream &errors)
{
    // Empty parts drop out, so "a,,b" gives two scopes, but a space after a comma stays part of
    // its scope. Without --scopes the text is the default declared in runAdminCommand.
    const QStringList scopes = parser.value(QStringLiteral("scopes")).split(u',', Qt::SkipEmptyParts);
    const AccountService::NewKey key = server.accounts().createApiKey(parser.value(QStringLiteral("name")), scopes);
    output << key.secret << '\n';
    errors << "Key " << key.id << " created with the scopes " << scopes.join(u',') << '\n';
    return 0;
}

// Counts only: the export holds password hashes and secrets, none of which goes to a terminal or a log.
void reportMove(const ShopMoveReport &report, const char *done, QTextStream &output, QTextStream &errors)
{
    for (const QString &warning : report.warnings)
        errors << warning << '\n';
    output << "Shop " << report.storeNumber << " \"" << report.storeName << "\" " << done << ": " << report.documents
           << " documents, " << report.files << " files, " << report.accounts << " accounts\n";
}

int runExport(CorvalindServer &server, const QCommandLineParser &parser, QTextStream &output, QTextStream &errors)
{
    bool validNumber = false;
    const qint64 storeNumber = parser.value(QStringLiteral("store-number")).toLongLong(&validNumber);
    const QString folder = parser.value(QStringLiteral("to"));
    // A missing number is an empty string, which toLongLong refuses just as it refuses "12a"; both
    // end here, before the export touches the disk.
    if (!validNumber || folder.isEmpty())
        throw ShopMoveRefusal("export-shop needs --store-number and --to");
    reportMove(exportShop(server, storeNumber, folder), "exported", output, errors);
    return 0;
}

int runImport(CorvalindServer &server, const QCommandLineParser &parser, QTextStream &output, QTextStream &errors)
{
    const QString folder = parser.value(QStringLiteral("from"));
    if (folder.isEmpty())
        throw ShopMoveRefusal("import-shop needs --from");
    reportMove(importShop(server, folder), "imported", output, errors);
    return 0;
}

} // namespace

// These are the words runAdminCommand compares the command with, in the same exact spelling; a new
// command belongs in both places.
bool isAdminCommand(const QString &word)
{
    return word == u"create-shop" || word == u"reset-password" || word == u"list-shops" || word == u"create-api-key" ||
        word == u"export-shop" || word == u"import-shop";
}

int runAdminCommand(CorvalindServer &server, const QStringList &arguments, QTextStream &input, QTextStream &output,
                    QTextStream &errors)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("create-shop | reset-password | list-shops | create-api-key | "
                                                "export-shop | import-shop"));
    parser.addOption({QStringLiteral("name"), QStringLiteral("Shop name"), QStringLiteral("name")});
    parser.addOption({QStringLiteral("email"), QStringLiteral("Account e-mail"), QStringLiteral("email")});
    parser.addOption({QStringLiteral("owner-name"), QStringLiteral("Owner's display name"), QStringLiteral("name")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder"), QStringLiteral("folder")});
    // The server was started on these already: what a command makes goes there.
    parser.addOption({QStringLiteral("database"), QStringLiteral("Shared PostgreSQL database"), QStringLiteral("uri")});
    parser.addOption(
        {QStringLiteral("files"), QStringLiteral("Shared folder of the files' contents"), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("scopes"), QStringLiteral("Key scopes, comma-separated"), QStringLiteral("scopes"),
                      QStringLiteral("execution.write")});
    parser.addOption({QStringLiteral("store-number"), QStringLiteral("The shop to export"), QStringLiteral("number")});
    parser.addOption(
        {QStringLiteral("to"), QStringLiteral("New folder the shop is exported to"), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("from"), QStringLiteral("Folder of an exported shop to import"), QStringLiteral("folder")});
    // The first argument has to be the program's name, which the parser skips. parse() leaves the
    // reaction to the caller, where process() would end the program by itself. With a wrong number
    // of positional arguments, as in "list-shops now", the parser has no error text, hence the
    // text of our own.
    if (!parser.parse(arguments) || parser.positionalArguments().size() != 1) {
        errors << (parser.errorText().isEmpty() ? QStringLiteral("Exactly one command expected") : parser.errorText())
               << '\n';
        return 2;
    }
    try {
        const QString command = parser.positionalArguments().front();
        if (command == u"create-shop")
            return createShop(server, parser, input, output);
        if (command == u"reset-password")
            return resetPassword(server, parser, input, output, errors);
        if (command == u"list-shops")
            return listShops(server, output);
        if (command == u"create-api-key")
            return createApiKey(server, parser, output, errors);
        if (command == u"export-shop")
            return runExport(server, parser, output, errors);
        if (command == u"import-shop")
            return runImport(server, parser, output, errors);
        errors << "Unknown command " << command << '\n';
        return 2;
    } catch (const ApiError &error) {
        errors << error.message() << '\n';
        return 1;
    } catch (const std::exception &failure) {
        // A refused move, or a store that failed under a command (its transaction rolled back): said, not aborted.
        errors << failure.what() << '\n';
        return 1;
    }
}

} // namespace corvalind::server
