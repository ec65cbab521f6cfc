/*
 * Builds one backend out of its stores, services and server functions, and opens and closes its
 * HTTP and realtime endpoint. The constructor makes all that needs no network, in order of
 * dependency: private folders, stores, services, functions, then the background parts. listen()
 * puts the HTTP server and the web sockets on top and can be called again, since it closes the
 * former endpoint first. A plain request passes through answer(), which settles the caller's
 * address and checks the shared database before the Api handles it. Whether m_shared is set
 * decides which stores, limiters and bulk writer are used.
 */
#include "server/server_app.h"

#include "server/demo/demo_login.h"
#include "server/functions/accounting_tokens/accounting_tokens.h"
#include "server/functions/back_office/catalogue_actions.h"
#include "server/functions/back_office/customer_actions.h"
#include "server/functions/back_office/invoice_booking_actions.h"
#include "server/functions/back_office/job_booking_actions.h"
#include "server/functions/back_office/kiosk_actions.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/back_office/number_actions.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/data_migration/data_migration.h"
#include "server/functions/functions_service.h"
#include "server/functions/outside_repairer/outside_repairer.h"
#include "server/functions/project_functions.h"
#include "server/functions/record_packages/import_runs.h"
#include "server/functions/record_packages/onboarding_catalogues.h"
#include "server/functions/record_packages/record_packages.h"
#include "server/functions/sqlite_execution_store.h"
#include "server/functions/user_management/user_management.h"
#include "server/http/http_server.h"
#include "server/realtime/change_relay.h"
#include "server/services/image_deletion_queue.h"
#include "server/services/rate_limiter.h"
#include "server/shared_database.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/postgres/pg_bulk_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <sys/resource.h>

namespace corvalind::server {

namespace {

constexpr QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolderMode = kPrivateFileMode | QFileDevice::ExeOwner;

// A folder 0700 or a file 0600 unless it is so already; a link is left alone, so nothing outside is touched.
void makeOwnerOnly(const QFileInfo &entry)
{
    // Qt also reports what the current user may do, as separate bits; without this mask they would
    // make the comparison below fail even for a correct mode. A file at 0644 still shows the read
    // bits of group and others after masking, differs from 0600 and is changed.
    constexpr QFileDevice::Permissions kAnyoneModeBits = kPrivateFolderMode | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    // The link test comes first because exists() and setPermissions() follow links. A missing
    // entry is normal: keepPrivate() also passes journal files that may not be there.
    if (entry.isSymLink() || !entry.exists())
        return;
    const QFileDevice::Permissions wanted = entry.isDir() ? kPrivateFolderMode : kPrivateFileMode;
    if ((entry.permissions() & kAnyoneModeBits) != wanted)
        QFile::setPermissions(entry.filePath(), wanted);
}

// Only the account running the server reads its data: the folder, the store file if it keeps one (before SQLite
// opens it: its journal files take its mode), every stored file and the demo's login, also when an older version, a
// restore or a copy left them readable to others. Only what the server keeps there is walked, never the whole folder:
// it may be one the user keeps other things in.
void keepPrivate(const QString &folder, const QString &storeFile, const QString &filesFolder)
{
    // The folder itself gets its mode without the link test of makeOwnerOnly(), so a data folder
    // reached through a link is closed as well.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, kPrivateFolderMode);
    // The path is empty when a shared database keeps the documents; there is no store file to
    // protect then.
    if (!storeFile.isEmpty()) {
        QFile store(storeFile);
        // SQLite takes an empty file for a new database, so the file can be created here and given
        // its mode before any data is in it.
        if (!store.exists() && store.open(QIODevice::WriteOnly))
            store.close();
        // The empty suffix stands for the store file itself; the other two are the journal files a
        // former run may have left beside it.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            makeOwnerOnly(QFileInfo(storeFile + suffix));
    }
    makeOwnerOnly(QFileInfo(demoLoginPath(folder)));
    makeOwnerOnly(QFileInfo(filesFolder));
    // Hidden and system entries are listed too, so that no stored file is missed by its name or
    // kind. Links to folders are not followed, as FollowSymlinks is not given.
    QDirIterator stored(filesFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (stored.hasNext()) {
        stored.next();
        makeOwnerOnly(stored.fileInfo());
    }
}

} // namespace

// The one place that chooses where the documents, accounts and files' metadata are kept: the data folder's store
// file, or the shared database, where one connection serves all three so that a new shop is one transaction.
void CorvalindServer::makeStores(const ProjectSchema &schema, const QString &storeFile, const QString &contentsFolder)
{
    // This branch leaves m_db and m_sqliteStore null, which is what database() and documents()
    // test before they hand anything out.
    if (m_shared) {
        m_store = m_shared->documentStore(schema);
        m_accounts = std::make_unique<AccountService>(m_shared->accountStore());
        m_accounts->createTables();
        m_files = std::make_unique<FilesService>(m_shared->fileStore(), schema, contentsFolder);
        m_files->createTables();
        return;
    }
    m_db = std::make_unique<SqliteDatabase>(storeFile);
    m_db->checkpointAside();
    auto store = std::make_unique<DocumentStore>(*m_db, schema);
    // Taken before the move below, after which the local pointer is empty. m_store owns the
    // object; m_sqliteStore only keeps its concrete type within reach.
    m_sqliteStore = store.get();
    m_store = std::move(store);
    m_accounts = std::make_unique<AccountService>(*m_db);
    m_files = std::make_unique<FilesService>(*m_db, schema, contentsFolder);
    // The tables of all three are made in one transaction, which works because they stand on the
    // same SqliteDatabase.
    m_db->transaction([&] {
        m_sqliteStore->createSystemTables();
        m_accounts->createTables();
        m_files->createTables();
    });
}

// The order of the steps matters: most take references to what earlier ones made. If a step
// throws, the destructor does not run, but the members built so far are released in reverse order
// of their declaration.
CorvalindServer::CorvalindServer(const QString &dataFolder, const QString &sharedDatabase, const QString &filesFolder)
{
    const ProjectSchema &schema = ProjectSchema::bundled();
    m_projectId = schema.projectId();
    if (!sharedDatabase.isEmpty())
        m_shared = std::make_unique<SharedDatabase>(sharedDatabase);
    // With a shared database the attempts are counted there, so that a caller cannot start afresh
    // at the next server of the chain.
    const AttemptLimiterFactory limiters = m_shared ? m_shared->limiters() : RateLimiter::factory();
    const QString storeFile = m_shared ? QString() : QDir(dataFolder).filePath(QStringLiteral("corvalind.sqlite"));
    m_contentsFolder = filesFolder.isEmpty() ? QDir(dataFolder).filePath(QStringLiteral("files")) : filesFolder;
    // Must come before makeStores(), which opens the store file.
    keepPrivate(dataFolder, storeFile, m_contentsFolder);
    makeStores(schema, storeFile, m_contentsFolder);
    m_store->ensureAllTables();
    m_documents = std::make_unique<DocumentsService>(*m_store, m_changes);
    m_store->transaction([&] { m_documents->mailServers().prepare(); });
    // A guest reads a file only if all three conditions hold: the caller passes the public store's
    // test, the bucket is the logo bucket and the file is a public logo of that team. The rule is
    // set here, not in makeStores(), because it needs m_documents.
    m_files->setGuestReadRule(
        [this](const Caller &caller, const std::string &bucketId, const QString &fileId, const QString &teamId) {
            return PublicStore::mayRead(caller) && bucketId == ProjectSchema::logoBucketId &&
                m_documents->publicStore().isPublicLogo(fileId, teamId);
        });
    m_provisioning = std::make_unique<Provisioning>(*m_accounts, *m_store);
    m_provisioning->seedInstallation();
    m_store->transaction([&] { seedOnboardingCatalogues(*m_store); });
    m_api = std::make_unique<Api>(m_projectId, *m_accounts, *m_documents, *m_files, m_userEvents, limiters);
    registerProjectFunctions(m_functionRegistry);
    // The door and the limits are made before the functions that receive references to them. They
    // are also declared before the registry, so they outlive the functions kept in it.
    m_kioskDoor = std::make_unique<back_office::KioskDoor>(*m_store);
    m_visitorLimits = std::make_unique<back_office::VisitorLimits>(limiters);
    registerCatalogueActions(m_functionRegistry, *m_documents, *m_files, *m_kioskDoor);
    registerCustomerActions(m_functionRegistry, *m_documents, *m_kioskDoor, m_visitorLimits->businessCustomers);
    registerKioskActions(m_functionRegistry, *m_store, *m_documents, *m_files, *m_kioskDoor, *m_visitorLimits);
    registerJobBookingActions(m_functionRegistry, *m_store, *m_documents);
    registerNumberActions(m_functionRegistry, *m_store, *m_documents);
    registerOutsideRepairer(m_functionRegistry, *m_store, *m_documents, m_visitorLimits->outsideRepairer);
    registerInvoiceBookingActions(m_functionRegistry, *m_store, *m_documents);
    registerUserManagement(m_functionRegistry, *m_store, *m_accounts, *m_documents);
    m_accountingTokens = registerAccountingTokens(m_functionRegistry, *m_store, *m_documents,
                                                  AccountingServiceSettings::fromEnvironment());
    // m_db can be dereferenced here because makeStores() fills it whenever m_shared is null.
    std::unique_ptr<ExecutionStore> executions = m_shared ? m_shared->executionStore()
                                                          : std::make_unique<SqliteExecutionStore>(*m_db);
    m_functions = std::make_unique<FunctionsService>(std::move(executions), schema, m_functionRegistry, m_userEvents,
                                                     limiters);
    m_functions->createTables();
    if (m_shared) {
        m_functions->failRunsOfGoneServers();
        m_bulkWriter = std::make_unique<PgBulkWriter>(m_shared->uri(), schema);
    } else {
        m_bulkWriter = std::make_unique<BulkWriter>(*m_db);
    }
    m_importRuns = std::make_unique<ImportRuns>(*m_store);
    m_store->transaction([&] { m_importRuns->createTables(); });
    // Runs once the tables exist and before registerRecordPackages() is given the import runs, so
    // what an earlier process left is dealt with before a new import can begin.
    m_importRuns->undoInterrupted();
    m_backupReader = m_store->readers(1);
    // This and the data migration come after m_functions is made, since their registration takes
    // it as an argument.
    registerRecordPackages(m_functionRegistry,
                           {*m_bulkWriter, *m_importRuns, *m_documents, *m_files, m_backupLimits, *m_backupReader},
                           *m_functions);
    registerDataMigration(m_functionRegistry, *m_documents, *m_functions);
    registerShopMail(m_functionRegistry, *m_documents, m_shopMail, limiters);
    m_functions->addRoutes(*m_api);
    m_imageDeletions = std::make_unique<ImageDeletionQueue>(*m_store, *m_files);
    m_imageDeletions->start(std::chrono::hours(1));
    // The hub gets the credential of a request through the Api rather than reading it itself.
    // m_api is declared earlier than m_realtime and so outlives this callback.
    m_realtime = std::make_unique<RealtimeHub>(
        m_projectId, *m_accounts, *m_store, m_changes, m_userEvents,
        [this](const HttpRequest &request) { return m_api->credentialOf(request); });
    // A server on its own SQLite file has no others to exchange changes with, so it gets no relay.
    if (m_shared)
        m_relay = std::make_unique<ChangeRelay>(m_shared->uri(), m_changes);
}

CorvalindServer::~CorvalindServer() { close(); }

DocumentStore &CorvalindServer::documents()
{
    if (!m_sqliteStore)
        throw std::logic_error("the documents of this server are kept on the shared database");
    return *m_sqliteStore;
}

SqliteDatabase &CorvalindServer::database()
{
    if (!m_db)
        throw std::logic_error("this server keeps no SQLite file: it shares a PostgreSQL database");
    return *m_db;
}

BulkWriter &CorvalindServer::bulkWriter() { return *m_bulkWriter; }

SharedDatabase &CorvalindServer::shared()
{
    if (!m_shared)
        throw std::logic_error("this server shares no database");
    return *m_shared;
}

namespace {

// A waiting connection costs a descriptor: the server takes all the system grants it, so that clients that
// hold connections open do not run it out of them.
rlimit raisedDescriptorLimit()
{
    rlimit limit{};
    // An unreadable limit counts as no limit: descriptorBudget() then leaves the configured caps
    // as they are.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {RLIM_INFINITY, RLIM_INFINITY};
    // A process may raise its soft limit up to the hard one without privileges. If the system
    // still refuses, the old limit is returned and the budget is reckoned from that.
    if (limit.rlim_cur != limit.rlim_max) {
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised;
    }
    return limit;
}

// Sockets the process may still open beside its files: with more connections than descriptors, accepting
// would fail for everyone.
int descriptorBudget()
{
    const rlimit limit = raisedDescriptorLimit();
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    // 64 descriptors are held back for files and the like, and the result is at least 8. A limit
    // of 1024 gives 960; a limit of 50 would give -14 and becomes 8. Capping at 1 << 20 first
    // keeps the wide rlim_t within an int.
    return qMax(8, int(qMin<rlim_t>(limit.rlim_cur, 1 << 20)) - 64);
}

} // namespace

quint16 CorvalindServer::listen(const QHostAddress &address, quint16 port)
{
    close();
    const int budget = descriptorBudget();
    // The limits are lowered in copies, so the configured values survive for the next listen().
    // HTTP and realtime get at most half the budget each: with 960 descriptors, neither takes more
    // than 480 connections.
    HttpLimits limits = m_httpLimits;
    limits.maxConnections = qMax(1, qMin(limits.maxConnections, budget / 2));
    RealtimeLimits realtimeLimits = m_realtimeLimits;
    realtimeLimits.maxConnections = qMax(1, qMin(realtimeLimits.maxConnections, budget / 2));
    m_realtime->setLimits(realtimeLimits);

    // This server opens no port of its own; it gets its sockets from the upgrade handler below,
    // which is why it must exist before the HTTP server listens.
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("corvalind-server"),
                                                      QWebSocketServer::NonSecureMode);
    m_realtime->attach(*m_webSockets);
    m_http = std::make_unique<HttpServer>([this](HttpRequest request) { return answer(std::move(request)); }, limits);
    // A refused upgrade (foreign origin, unknown path) goes the way of any request and gets its error. While the
    // shared database is away, that is a 503: a socket opened then would take its caller for a guest.
    m_http->setUpgradeHandler({[this](const HttpRequest &request) {
                                   return RealtimeHub::isUpgrade(request) && m_api->originAllowed(request) &&
                                       (!m_shared || m_shared->reachable());
                               },
                               [this](QTcpSocket *socket) { m_webSockets->handleConnection(socket); }});
    m_http->setStandingRule([this](HttpRequest &request) { return m_api->standingOf(request); });
    const quint16 bound = m_http->listen(address, port);
    if (bound == 0) {
        // Without m_http, http() returns null and close() has nothing to do.
        m_http.reset();
        return 0;
    }
    // A copy, so that repeated calls do not pile up origins. The server's own origin is added for
    // a concrete address only: a wildcard names no host a browser could show.
    QStringList origins = m_allowedOrigins;
    if (!address.isLoopback() && address != QHostAddress::Any && address != QHostAddress::AnyIPv4 &&
        address != QHostAddress::AnyIPv6) {
        // An IPv6 host needs brackets in an origin, or its colons would run into the port. The
        // bound port is used because the requested one may be 0.
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                                 : address.toString();
        origins.append(QStringLiteral("http://%1:%2").arg(host).arg(bound));
        origins.append(QStringLiteral("https://%1:%2").arg(host).arg(bound));
    }
    m_api->setAllowedOrigins(origins);
    return bound;
}

namespace {

// The address a proxy on this machine names last; none when the request did not come over the loopback or names
// no address.
std::optional<QHostAddress> forwardedCaller(const HttpRequest &request)
{
    // From anywhere else the header is only the client's own word, so it is ignored.
    if (!request.remoteAddress.isLoopback())
        return std::nullopt;
    const QByteArray hops = request.header("X-Forwarded-For").value_or(QByteArray());
    // Only the last entry was added by the proxy; those before it came with the request. "a, b"
    // gives "b", and without a comma lastIndexOf() returns -1, so the whole value is taken. Text
    // that is no address parses to a null one.
    const QHostAddress last(QString::fromLatin1(hops.mid(hops.lastIndexOf(',') + 1).trimmed()));
    if (last.isNull())
        return std::nullopt;
    return last;
}

} // namespace

// The request is taken by value because the coroutine outlives the call that started it.
QCoro::Task<HttpResponse> CorvalindServer::answer(HttpRequest request)
{
    if (m_behindTlsProxy) {
        if (const std::optional<QHostAddress> caller = forwardedCaller(request))
            request.remoteAddress = *caller;
    }
    // The count is compared again after the wait: if it moved, the connection was lost meanwhile
    // and the response is replaced by an error, even if the Api produced one.
    const quint64 losses = m_shared ? m_shared->losses() : 0;
    if (m_shared) {
        try {
            m_shared->connection();
        } catch (const ApiError &error) {
            co_return HttpResponse::error(error);
        }
    }
    QCoro::Task<HttpResponse> handled = m_api->handle(std::move(request));
    HttpResponse response = co_await std::move(handled);
    // The caller may have been read as nobody while the database was away.
    if (m_shared && m_shared->losses() != losses)
        co_return HttpResponse::error(SharedDatabase::awayError());
    co_return response;
}

// Ends the endpoint only; stores and services stay, so listen() may follow. The sockets are closed
// first, and the HTTP server goes before m_webSockets because its upgrade handler uses that
// pointer. A second call does nothing.
void CorvalindServer::close()
{
    if (!m_http)
        return;
    m_realtime->closeAll();
    m_http.reset();
    m_webSockets.reset();
}

} // namespace corvalind::server
