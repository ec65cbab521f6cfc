// corvalind-demo-seed: sets the local server's demo shop up as its first run would and fills it with customers
// and jobs, through the same repositories the application saves with. ./run calls it after the server answers;
// once the shop is set up, later calls leave it as it is.

#include "app/demo_seed/demo_seed.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

#include <QCommandLineParser>
#include <QGuiApplication>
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
QCoro::Task<Outcome> seedCaught(appwrite::ClientSettings settings, QString dataFolder, DemoSeedOptions options)
{
    Outcome outcome;
    const QString failed = QStringLiteral("Das Demo-Geschäft konnte nicht eingerichtet werden: ");
    try {
        outcome.result = co_await seedDemoShopOf(settings, dataFolder, std::move(options));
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

QString summary(const DemoSeedResult &made)
{
    const QList<std::pair<int, const char *>> counts = {
        {made.statuses, "Status"},       {made.processes, "Abwicklung"},
        {made.taxRates, "Steuersätze"},  {made.storagePlaces, "Lagerfächer"},
        {made.loaners, "Leihgeräte"},    {made.pieces, "Teile im Lager"},
        {made.checklists, "Checkliste"}, {made.letterPapers, "Briefpapier"},
        {made.customers, "Kunden"},      {made.jobs, "Aufträge"}};
    QStringList parts;
    for (const auto &[count, what] : counts) {
        if (count > 0)
            parts << QString::number(count) + u' ' + QString::fromUtf8(what);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    // The letter paper is drawn with the application's own fonts; the seeding opens no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Richtet das Demo-Geschäft einmalig über die Anwendung ein und legt seine Kunden und Aufträge an."));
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
    DemoSeedOptions options;
    if (parser.isSet(QStringLiteral("verbose")))
        options.afterStep = [](DemoSeedStep step) {
            std::printf("Fertig: %s\n", qPrintable(demoSeedStepName(step)));
            std::fflush(stdout);
        };
    const Outcome outcome = QCoro::waitFor(seedCaught(settings, parser.value(QStringLiteral("data")), options));
    if (!outcome.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.failure));
        return 1;
    }
    if (!outcome.result.finished)
        std::printf("Demo-Geschäft ist schon eingerichtet: nichts angelegt.\n");
    else if (const QString made = summary(outcome.result); made.isEmpty())
        std::printf("Demo-Geschäft eingerichtet.\n");
    else
        std::printf("Demo-Geschäft eingerichtet: %s.\n", qPrintable(made));
    return 0;
}
