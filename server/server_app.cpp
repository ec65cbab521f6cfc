#include "server/server_app.h"

#include "server/functions/back_office/catalogue_actions.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/functions/user_management/user_management.h"
#include "server/http/http_server.h"
#include "server/realtime/realtime_hub.h"

#include <QDir>
#include <QTcpServer>

namespace corvalind::server {

CorvalindServer::CorvalindServer(const QString &dataFolder)
{
    const ProjectSchema &schema = ProjectSchema::bundled();
    m_projectId = schema.projectId();
    QDir().mkpath(dataFolder);
    m_db = std::make_unique<SqliteDatabase>(QDir(dataFolder).filePath(QStringLiteral("corvalind.sqlite")));
    m_documentStore = std::make_unique<DocumentStore>(*m_db, schema);
    m_accounts = std::make_unique<AccountService>(*m_db);
    m_files = std::make_unique<FilesService>(*m_db, schema, QDir(dataFolder).filePath(QStringLiteral("files")));
    m_db->transaction([&] {
        m_documentStore->createSystemTables();
        m_accounts->createTables();
        m_files->createTables();
    });
    m_documentStore->ensureAllTables();
    m_documents = std::make_unique<DocumentsService>(*m_documentStore, m_changes);
    m_files->setGuestReadRule([this](const std::string &bucketId, const QString &fileId, const QString &teamId) {
        return bucketId == ProjectSchema::logoBucketId && m_documents->publicStore().isPublicLogo(fileId, teamId);
    });
    m_provisioning = std::make_unique<Provisioning>(*m_db, *m_accounts, *m_documentStore);
    m_provisioning->seedInstallation();
    m_api = std::make_unique<Api>(m_projectId, *m_accounts, *m_documents, *m_files, m_userEvents);
    registerProjectFunctions(m_functionRegistry);
    registerCatalogueActions(m_functionRegistry, *m_documents, *m_files);
    registerUserManagement(m_functionRegistry, *m_db, *m_accounts, *m_documents);
    m_functions = std::make_unique<FunctionsService>(*m_db, schema, m_functionRegistry, m_userEvents);
    m_functions->createTables();
    m_functions->addRoutes(*m_api);
    m_realtime = std::make_unique<RealtimeHub>(
        m_projectId, *m_accounts, *m_db, m_changes, m_userEvents,
        [this](const HttpRequest &request) { return m_api->credentialOf(request); });
}

CorvalindServer::~CorvalindServer() { close(); }

quint16 CorvalindServer::listen(const QHostAddress &address, quint16 port)
{
    close();
    m_http = std::make_unique<HttpServer>([this](HttpRequest request) { return m_api->handle(std::move(request)); });
    m_realtime->attach(*m_http);
    const quint16 bound = m_http->listen(address, port);
    if (bound == 0)
        m_http.reset();
    return bound;
}

void CorvalindServer::close()
{
    if (!m_http)
        return;
    m_realtime->closeAll();
    for (QTcpServer *server : m_http->servers())
        server->close();
    m_http.reset();
}

} // namespace corvalind::server
