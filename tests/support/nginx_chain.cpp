/*
 * Runs nginx as a child process between a test and two local servers. The constructor does the
 * work in a fixed order: find the program, open up the folder, make the certificate, write the
 * configuration, start nginx and wait for its port. The first step that fails puts its reason in
 * m_failure and ends the construction, so an object always comes into being and failure() tells
 * whether it serves. The certificate and both configuration files must exist before the start,
 * because nginx reads them then.
 */
#include "nginx_chain.h"

#include "support/server_process.h"
#include "support/wait_until.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

namespace corvalind::testing {
namespace {

// An unreadable file gives the same empty text as an empty one; for the deployed configuration
// this ends in writeConfiguration()'s check, which then counts no example at all.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &name, const QString &text)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

NginxChain::NginxChain(quint16 first, quint16 second, Listen listen)
{
    // Given a list of folders, findExecutable() searches only these and not PATH.
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (nginx.isEmpty()) {
        m_failure = QStringLiteral("nginx is not installed (scripts/install-deps)");
        return;
    }
    // The workers run as nobody when the program runs as root: they must reach their temporary folders.
    QFile::setPermissions(m_folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (!makeCertificate() || !writeConfiguration(first, second, listen))
        return;
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    // With "daemon off" the process started here stays nginx's master; otherwise it would fork and
    // exit, and state() and terminate() would no longer speak of the running proxy. -e sends
    // errors to the folder even before the configuration is read.
    m_nginx.start(nginx,
                  {QStringLiteral("-p"), m_folder.path(), QStringLiteral("-e"), path(QStringLiteral("error.log")),
                   QStringLiteral("-c"), path(QStringLiteral("nginx.conf")), QStringLiteral("-g"),
                   QStringLiteral("daemon off;")});
    // A dead process ends the wait as well, so a refused configuration does not cost the full ten
    // seconds; the state is therefore asked again below.
    const bool listening = waitUntil(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200) || m_nginx.state() == QProcess::NotRunning;
        },
        10000);
    if (!listening || m_nginx.state() == QProcess::NotRunning)
        m_failure = QStringLiteral("nginx did not start: ") + QString::fromUtf8(m_nginx.readAll()) +
            QString::fromUtf8(readAll(path(QStringLiteral("error.log"))));
}

NginxChain::~NginxChain()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    // SIGTERM lets the master stop its workers; kill() is for a master that has not ended after
    // five seconds. The last wait sees the process end before m_folder removes its files.
    m_nginx.terminate();
    if (!m_nginx.waitForFinished(5000))
        m_nginx.kill();
    m_nginx.waitForFinished(5000);
}

bool NginxChain::makeCertificate()
{
    // Counts as a failure unless the run reports 0.
    int exitCode = -1;
    // Clients that connect to an address compare it with subjectAltName, not with the CN. -nodes
    // leaves the key without a passphrase, which nobody could type for nginx.
    const QString output = runProgram(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
         path(QStringLiteral("chain.key")), QStringLiteral("-out"), certificate()},
        {}, &exitCode);
    if (exitCode != 0)
        m_failure = QStringLiteral("no certificate: ") + output;
    return exitCode == 0;
}

// The deployed file with this proxy's places; every example it replaces must be there once, so that a change of the
// file cannot leave a test or a benchmark running something else.
bool NginxChain::writeConfiguration(quint16 first, quint16 second, Listen listen)
{
    // The system picks the port; it is closed again so that nginx can bind it, and must be known
    // before the listen line is built.
    QTcpServer free;
    free.listen(QHostAddress::LocalHost);
    m_port = free.serverPort();
    free.close();
    QString chain = QString::fromUtf8(readAll(QStringLiteral(CORVALIND_NGINX_CHAIN_CONF)));
    const std::vector<std::pair<QString, QString>> places = {
        {QStringLiteral("server 127.0.0.1:8081 "), QStringLiteral("server 127.0.0.1:%1 ").arg(first)},
        {QStringLiteral("server 127.0.0.1:8082 "), QStringLiteral("server 127.0.0.1:%1 ").arg(second)},
        {QStringLiteral("listen 443 ssl;"),
         QStringLiteral("listen 127.0.0.1:%1%2;")
             .arg(m_port)
             .arg(listen == Listen::Tls ? QStringLiteral(" ssl") : QString())},
        {QStringLiteral("/etc/corvalind/tls/chain.crt"), certificate()},
        {QStringLiteral("/etc/corvalind/tls/chain.key"), path(QStringLiteral("chain.key"))},
    };
    // Each example is counted in the text as the earlier replacements left it, so a new value must
    // not contain a later example.
    for (const auto &[example, place] : places) {
        if (chain.count(example) != 1) {
            m_failure = QStringLiteral("nginx-chain.conf no longer has \"%1\" once").arg(example);
            return false;
        }
        chain.replace(example, place);
    }
    // Room for the benchmarks' 64 connections and their upstream ones.
    QString main = QStringLiteral("pid %1/nginx.pid;\nevents { worker_connections 1024; }\nhttp {\n"
                                  "    access_log off;\n")
                       .arg(m_folder.path());
    // Gives lines such as "proxy_temp_path <folder>/proxy;", so that nginx does not fall back on
    // its built-in folders.
    for (const char *temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        main += QStringLiteral("    %1_temp_path %2/%1;\n").arg(QLatin1String(temporary), m_folder.path());
    // The deployed file is included inside the http block and so can hold only what is allowed
    // there.
    main += QStringLiteral("    include %1;\n}\n").arg(path(QStringLiteral("chain.conf")));
    if (!writeAll(path(QStringLiteral("chain.conf")), chain) || !writeAll(path(QStringLiteral("nginx.conf")), main)) {
        m_failure = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

} // namespace corvalind::testing
