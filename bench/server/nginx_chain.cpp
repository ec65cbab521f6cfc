/*
 * Runs nginx as a child process on a rewritten copy of the deployment configuration, all its files
 * in one temporary folder. The constructor goes through steps that build on each other: find the
 * program, open up the folder, make the certificate, write the configuration, start nginx and wait
 * until its port answers. writeConfiguration() also picks `m_port`, which the probe and port() use
 * afterwards. A step that fails throws, and the destructor stops the process while the folder
 * still exists.
 */
#include "nginx_chain.h"

#include "support/server_process.h"
#include "support/wait_until.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>
#include <utility>
#include <vector>

namespace corvalind::bench {
namespace {

// A file that cannot be read counts as empty. For the configuration this ends in the exception
// about its first missing example; for the error log it just leaves the message shorter.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &name, const QString &text)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + name.toStdString());
}

// The socket closes on return, as it must: nginx has to bind the same port itself.
quint16 freePort()
{
    QTcpServer free;
    free.listen(QHostAddress::LocalHost);
    return free.serverPort();
}

} // namespace

NginxChain::NginxChain(quint16 first, quint16 second)
{
    // Given a list of folders, findExecutable() searches these and not PATH.
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (nginx.isEmpty() || !m_folder.isValid())
        throw std::runtime_error("nginx is not installed (scripts/install-deps) or no temporary folder");
    // The workers run as nobody when the benchmark runs as root: they must reach their temporary folders.
    QFile::setPermissions(m_folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // The configuration names a certificate; nginx loads it even where no address of its is served with TLS.
    int exitCode = -1;
    // -nodes leaves the key without a passphrase, since nobody is there to type one when nginx
    // loads it.
    const QString made = testing::runProgram(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-keyout"), path(QStringLiteral("chain.key")), QStringLiteral("-out"),
         path(QStringLiteral("chain.crt"))},
        {}, &exitCode);
    if (exitCode != 0)
        throw std::runtime_error("no certificate: " + made.toStdString());
    writeConfiguration(first, second);
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    // "daemon off;" keeps nginx the child that QProcess started. As a daemon it would fork away,
    // and neither its state nor terminate() would reach it.
    m_nginx.start(nginx,
                  {QStringLiteral("-p"), m_folder.path(), QStringLiteral("-e"), path(QStringLiteral("error.log")),
                   QStringLiteral("-c"), path(QStringLiteral("nginx.conf")), QStringLiteral("-g"),
                   QStringLiteral("daemon off;")});
    // An nginx that has ended also stops the wait, so a bad configuration is reported without
    // using up the time limit. That is why the state is asked again below.
    const bool listening = testing::waitUntil(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200) || m_nginx.state() == QProcess::NotRunning;
        },
        10000);
    if (!listening || m_nginx.state() == QProcess::NotRunning)
        throw std::runtime_error("nginx did not start: " + m_nginx.readAll().toStdString() +
                                 readAll(path(QStringLiteral("error.log"))).toStdString());
}

NginxChain::~NginxChain()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    // On SIGTERM the nginx master stops its workers too, so SIGKILL is kept for one that has not
    // ended after five seconds.
    m_nginx.terminate();
    if (!m_nginx.waitForFinished(5000))
        m_nginx.kill();
    // Collects a killed process; for one that has already finished it returns at once.
    m_nginx.waitForFinished(5000);
}

// Every example the file's places replace must be there once, so that a change of the file cannot leave the
// benchmark measuring something else.
void NginxChain::writeConfiguration(quint16 first, quint16 second)
{
    // Chosen first, because the listen line among the places below is built from it.
    m_port = freePort();
    QString chain = QString::fromUtf8(readAll(QStringLiteral(CORVALIND_NGINX_CHAIN_CONF)));
    const std::vector<std::pair<QString, QString>> places = {
        {QStringLiteral("server 127.0.0.1:8081 "), QStringLiteral("server 127.0.0.1:%1 ").arg(first)},
        {QStringLiteral("server 127.0.0.1:8082 "), QStringLiteral("server 127.0.0.1:%1 ").arg(second)},
        {QStringLiteral("listen 443 ssl;"), QStringLiteral("listen 127.0.0.1:%1;").arg(m_port)},
        {QStringLiteral("/etc/corvalind/tls/chain.crt"), path(QStringLiteral("chain.crt"))},
        {QStringLiteral("/etc/corvalind/tls/chain.key"), path(QStringLiteral("chain.key"))},
    };
    for (const auto &[example, place] : places) {
        if (chain.count(example) != 1)
            throw std::runtime_error("nginx-chain.conf no longer has \"" + example.toStdString() + "\" once");
        chain.replace(example, place);
    }
    QString main = QStringLiteral("pid %1/nginx.pid;\nevents { worker_connections 1024; }\nhttp {\n"
                                  "    access_log off;\n")
                       .arg(m_folder.path());
    // "proxy" becomes "proxy_temp_path <folder>/proxy;". Without these lines nginx would use the
    // folders it was built with, which an ordinary user often cannot write.
    for (const char *temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        main += QStringLiteral("    %1_temp_path %2/%1;\n").arg(QLatin1String(temporary), m_folder.path());
    main += QStringLiteral("    include %1;\n}\n").arg(path(QStringLiteral("chain.conf")));
    writeAll(path(QStringLiteral("chain.conf")), chain);
    writeAll(path(QStringLiteral("nginx.conf")), main);
}

} // namespace corvalind::bench
