/*
 * Turns the command line into a WebSettings, builds the WebApp from it and hands control to the Qt
 * event loop. The program's key comes from a file, not from an option's value. The key, the visit
 * limits and the customer front-end's address are checked before the WebApp exists, so a bad one
 * ends the process with exit code 1 before a port is opened. Complaints go to stderr; the bound
 * address goes to stdout once listening has succeeded.
 */
#include "web/web_app.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

using namespace corvalind;

namespace {

// The key file holds the secret that create-api-key printed, and nothing else.
std::optional<QString> readKey(const QString &path)
{
    // Without --key-file the path is empty and opening fails, so a forgotten option and an
    // unreadable file end in the same empty result.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // This only warns: a file with wider permissions is still read and the program starts.
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        std::fprintf(stderr, "corvalind-web: the key file can be read by others; make it owner-only (chmod 600)\n");
    // Trimming drops the line break that an editor or a shell redirect leaves at the end. A file
    // of blanks alone counts as no key.
    const QString key = QString::fromLatin1(file.readAll()).trimmed();
    return key.isEmpty() ? std::nullopt : std::optional(key);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalind-web"));
    // Qt's own request logging would write addresses, which carry PINs.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver*=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Browser pages of Corvalind (outside repairers)"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("address"), QStringLiteral("Address to bind (default 127.0.0.1)"),
                      QStringLiteral("address"), QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port (default 8090; 0 picks a free one)"),
                      QStringLiteral("port"), QStringLiteral("8090")});
    parser.addOption({QStringLiteral("endpoint"), QStringLiteral("Backend endpoint (default the local server)"),
                      QStringLiteral("url"), appwrite::ClientSettings::defaultEndpoint()});
    parser.addOption({QStringLiteral("project"), QStringLiteral("Backend project id"), QStringLiteral("id"),
                      appwrite::ClientSettings::defaultProjectId()});
    parser.addOption({QStringLiteral("key-file"),
                      QStringLiteral("File holding the program's key (corvalind-server create-api-key --name web)"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("max-visits"), QStringLiteral("Live visits at most (default 2000)"),
                      QStringLiteral("count"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("visit-minutes"), QStringLiteral("Minutes an idle visit lasts (default 30)"),
                      QStringLiteral("minutes"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("behind-tls-proxy"),
                      QStringLiteral("Served through a TLS reverse proxy: secure cookies, and the visitor's address "
                                     "taken from the proxy's X-Forwarded-For")});
    parser.addOption({QStringLiteral("info-address"), QStringLiteral("Address behind \"Powered by Corvalind\""),
                      QStringLiteral("url"), QStringLiteral("https://corvalind.de/thirdparty")});
    parser.addOption({QStringLiteral("customer-frontend"),
                      QStringLiteral("Base address of the customer front-end, where tracking links lead"),
                      QStringLiteral("url")});
    // For --help and for unknown options process() ends the program itself, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    const std::optional<QString> key = readKey(parser.value(QStringLiteral("key-file")));
    if (!key) {
        std::fprintf(stderr, "corvalind-web: --key-file must name a file with the program's key\n");
        return 1;
    }
    bool validVisits = false;
    bool validMinutes = false;
    const int maxVisits = parser.value(QStringLiteral("max-visits")).toInt(&validVisits);
    const int minutes = parser.value(QStringLiteral("visit-minutes")).toInt(&validMinutes);
    // toInt gives 0 for text that is no number, which the flags tell apart. Values below 1 must
    // stop here, as the cast to size_t further down would turn -1 into a huge limit.
    if (!validVisits || maxVisits <= 0 || !validMinutes || minutes <= 0) {
        std::fprintf(stderr, "corvalind-web: --max-visits and --visit-minutes need positive numbers\n");
        return 1;
    }
    web::WebSettings settings;
    settings.backend.endpoint = parser.value(QStringLiteral("endpoint"));
    settings.backend.projectId = parser.value(QStringLiteral("project"));
    settings.backend.apiKey = *key;
    settings.maxVisits = std::size_t(maxVisits);
    settings.visitIdleTime = std::chrono::minutes(minutes);
    settings.secureCookies = parser.isSet(QStringLiteral("behind-tls-proxy"));
    settings.trustForwardedFor = settings.secureCookies;
    // Behind the proxy every connection is the proxy's: the proxy bounds each visitor's connections.
    if (settings.trustForwardedFor)
        settings.limits.maxConnectionsPerAddress = 0;
    settings.infoAddress = parser.value(QStringLiteral("info-address"));
    settings.customerFrontendUrl = parser.value(QStringLiteral("customer-frontend"));
    // StrictMode refuses a malformed address, where the default mode would try to repair it. A
    // bare host name parses as a path, has no host and is refused too. An empty value is allowed,
    // since the option has no default.
    const QUrl frontend(settings.customerFrontendUrl, QUrl::StrictMode);
    if (!settings.customerFrontendUrl.isEmpty() &&
        (!frontend.isValid() || frontend.host().isEmpty() ||
         (frontend.scheme() != u"https" && frontend.scheme() != u"http"))) {
        std::fprintf(stderr, "corvalind-web: --customer-frontend must be an http or https address\n");
        return 1;
    }

    web::WebApp web(settings);
    const QHostAddress address(parser.value(QStringLiteral("address")));
    // The result is the port in use, so with --port 0 the line printed below tells which one was
    // picked. A result of 0 means that listening failed.
    const quint16 port = web.listen(address, parser.value(QStringLiteral("port")).toUShort());
    if (port == 0) {
        std::fprintf(stderr, "corvalind-web: cannot listen on %s:%s\n", qPrintable(address.toString()),
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    std::printf("corvalind-web listening on http://%s:%u\n", qPrintable(address.toString()), unsigned(port));
    // Piped output is buffered in blocks and exec() does not return until the program ends, so
    // without the flush a waiting parent process would not see the line.
    std::fflush(stdout);
    return app.exec();
}
