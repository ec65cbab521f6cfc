// corvalind-demo-seed: fills the local server's demo shop with its customers and jobs, once, through the
// same repositories the application saves with. ./run calls it after the server answers.

#include "app/demo_seed/demo_seed.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace corvalind;

namespace {

struct Outcome
{
    DemoSeedResult result;
    QString failure; // German, for the terminal
};

// QCoro::waitFor loses an exception thrown after the task's first suspension and never returns: the seeding's
// failure comes back as a value instead.
QCoro::Task<Outcome> seedCaught(appwrite::ClientSettings settings, QString dataFolder)
{
    Outcome outcome;
    const QString failed = QStringLiteral("Das Demo-Geschäft konnte nicht gefüllt werden: ");
    try {
        outcome.result = co_await seedDemoShopOf(settings, dataFolder);
    } catch (const UserMessage &message) {
        outcome.failure = message.message();
    } catch (const Unreachable &) {
        outcome.failure = failed + QStringLiteral("der Server unter ") + settings.endpoint +
            QStringLiteral(" antwortet nicht.");
    } catch (const std::exception &error) {
        outcome.failure = failed + QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Legt die Kunden und Aufträge des Demo-Geschäfts einmalig über die Anwendung an."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("endpoint"), QStringLiteral("Adresse des lokalen Servers"), QStringLiteral("url"),
                      QStringLiteral("http://127.0.0.1:8080/v1")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Datenordner des Servers (mit demo-login.txt)"),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Das Protokoll der Speichervorgänge ausgeben")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("verbose")))
        QLoggingCategory::setFilterRules(QStringLiteral("corvalind.console.debug=false"));
    if (!parser.isSet(QStringLiteral("data"))) {
        std::fputs("--data fehlt: der Datenordner des Servers\n", stderr);
        return 2;
    }
    // The seeding keeps nothing of its own: its log and cached files go to a folder that goes with it.
    const QTemporaryDir scratch;
    AppPaths::setApplicationSupport(scratch.path());
    AppPaths::setTemporary(scratch.path());
    AppPaths::setDownloads(scratch.path());
    AppPaths::setPreferencesFile(scratch.filePath(QStringLiteral("preferences.ini")));

    appwrite::ClientSettings settings;
    settings.endpoint = parser.value(QStringLiteral("endpoint"));
    settings.projectId = QString::fromLatin1(backend_ids::kProject);
    const Outcome outcome = QCoro::waitFor(seedCaught(settings, parser.value(QStringLiteral("data"))));
    if (!outcome.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.failure));
        return 1;
    }
    if (outcome.result.customers == 0 && outcome.result.jobs == 0)
        std::printf("Demo-Geschäft hat schon Kunden: nichts angelegt.\n");
    else
        std::printf("Demo-Geschäft gefüllt: %d Kunden, %d Aufträge.\n", outcome.result.customers, outcome.result.jobs);
    return 0;
}
