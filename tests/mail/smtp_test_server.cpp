/*
 * Creates throwaway certificates, starts a Python SMTP server as a child process and reads back
 * the messages it leaves in a temporary folder. The constructor works in a fixed order: folder,
 * certificates, process, then the READY line with the three ports, and it throws when a step
 * fails. A received message is a pair of files, the raw .eml and a .json record with the same base
 * name, which received() joins into one ReceivedMail. The lookup methods work on that loaded copy,
 * so a later clear() does not affect it.
 */
#include "mail/smtp_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace corvalind::testing {

namespace {

// Throws when the file cannot be opened, so a missing file is not mistaken for an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// The working folder matters: makeCertificates passes bare file names such as ca.pem, which
// openssl resolves against it.
void run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Error output is merged in so that readAll() below puts the tool's own complaint into the
    // exception text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be started or runs past 60 seconds fails the first condition. The exit
    // status is checked before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + u' ' + arguments.join(u' ') + u"\n"_s).toStdString() +
                                 process.readAll().toStdString());
}

// The Python that has aiosmtpd: Debian's own first, whatever else is on the path after it.
QString pythonWithAiosmtpd()
{
    QStringList candidates{u"/usr/bin/python3"_s};
    const QString onPath = QStandardPaths::findExecutable(u"python3"_s);
    if (!onPath.isEmpty())
        candidates.append(onPath);
    for (const QString &python : candidates) {
        if (!QFile::exists(python))
            continue;
        // Two interpreters can have different modules installed, so a candidate counts only when
        // the import itself ends with exit code 0. One that hangs for 30 seconds is passed over
        // like one that fails.
        QProcess probe;
        probe.start(python, {u"-c"_s, u"import aiosmtpd"_s});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    throw std::runtime_error("no python3 with aiosmtpd (Debian package python3-aiosmtpd)");
}

// Turns [[name, value], ...] into pairs. A list, unlike a map, keeps the order and any repeated
// headers.
QList<QPair<QString, QString>> headerList(const Json &items)
{
    QList<QPair<QString, QString>> out;
    for (const Json &item : items)
        out.append({toQString(item.at(0).get<std::string>()), toQString(item.at(1).get<std::string>())});
    return out;
}

// The first match wins when a header is repeated, and the case of the name is ignored. An absent
// header gives an empty string, just like a header with an empty value; hasHeader() tells the two
// apart.
QString find(const QList<QPair<QString, QString>> &headers, const QString &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

QString ReceivedMail::header(const QString &name) const { return find(headers, name); }
QString ReceivedMail::rawHeader(const QString &name) const { return find(rawHeaders, name); }

bool ReceivedMail::hasHeader(const QString &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<Json> ReceivedMail::partsOfType(const QString &contentType) const
{
    QList<Json> out;
    for (const Json &part : parts) {
        // A part without the "multipart" key counts as a leaf. The type is compared exactly, so
        // the record has to hold "text/html" without parameters such as a charset.
        if (!part.value("multipart", false) && toQString(part.at("contentType").get<std::string>()) == contentType)
            out.append(part);
    }
    return out;
}

// Takes the first HTML part in message order; further ones are ignored, and a message without one
// gives an empty string.
QString ReceivedMail::htmlBody() const
{
    const auto html = partsOfType(u"text/html"_s);
    return html.isEmpty() ? QString() : jsonString(html.first(), "text");
}

QString ReceivedMail::textBody() const
{
    const auto text = partsOfType(u"text/plain"_s);
    return text.isEmpty() ? QString() : jsonString(text.first(), "text");
}

QList<Json> ReceivedMail::attachments() const
{
    QList<Json> out;
    for (const Json &part : parts) {
        if (jsonString(part, "disposition") == u"attachment"_s)
            out.append(part);
    }
    return out;
}

QByteArray ReceivedMail::partBytes(const Json &part)
{
    // The record carries the content as base64 because JSON strings hold text, not arbitrary
    // bytes.
    return QByteArray::fromBase64(QByteArray::fromStdString(part.at("base64").get<std::string>()));
}

SmtpTestServer::SmtpTestServer(const QList<Account> &accounts, const QString &certificateHost)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(u"out"_s);
    // Has to run before the process starts, since the arguments below name the certificate and key
    // it writes.
    makeCertificates(certificateHost);

    QStringList arguments{QCoreApplication::applicationDirPath() + u"/smtp_server.py"_s,
                          u"--cert"_s,
                          m_dir.filePath(u"server.pem"_s),
                          u"--key"_s,
                          m_dir.filePath(u"server.key"_s),
                          u"--out"_s,
                          m_dir.filePath(u"out"_s)};
    for (const Account &account : accounts)
        arguments << u"--account"_s << account.user + u'=' + account.password;
    m_process = std::make_unique<QProcess>();
    // Errors of the child go straight to the test's own error output, which leaves standard output
    // free for the READY line read below.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(pythonWithAiosmtpd(), arguments);
    if (!m_process->waitForStarted(30000))
        throw std::runtime_error("SMTP test server did not start");
    QByteArray line;
    // Output can arrive in pieces, for example "READY 4001 40" and then "02 4003\n", so it is
    // collected up to the line break. The 60 seconds apply to each wait, not to the whole loop.
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(60000))
            throw std::runtime_error("SMTP test server did not report its ports");
        line += m_process->readAllStandardOutput();
    }
    // "READY 4001 4002 4003" gives four words; the ports stand in the order implicit TLS,
    // STARTTLS, plain.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 4 || words.at(0) != "READY")
        throw std::runtime_error("unexpected SMTP test server output: " + line.toStdString());
    m_implicitPort = quint16(words.at(1).toUInt());
    m_starttlsPort = quint16(words.at(2).toUInt());
    m_plainPort = quint16(words.at(3).toUInt());
}

SmtpTestServer::~SmtpTestServer()
{
    // Asks the child to end and kills it if it is still running after five seconds. This happens
    // before the members are destroyed, so the process is stopped before m_dir removes the folder
    // it writes to.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

void SmtpTestServer::makeCertificates(const QString &certificateHost)
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
    if (openssl.isEmpty())
        throw std::runtime_error("the openssl command is missing");
    const QString folder = m_dir.path();
    // -nodes leaves the private keys unencrypted; otherwise openssl would ask for a passphrase and
    // the run would stall.
    const QStringList ecKey{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s};
    // Writes a self-signed CA as a pair of files: "ca" gives ca.key and ca.pem, valid for two
    // days.
    const auto makeCa = [&](const QString &name, const QString &subject) {
        run(openssl,
            QStringList{u"req"_s, u"-x509"_s} + ecKey +
                QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                            subject, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                            u"keyUsage=critical,keyCertSign,cRLSign"_s},
            folder);
    };
    makeCa(u"ca"_s, u"/CN=Corvalind Test CA"_s);
    makeCa(u"foreign-ca"_s, u"/CN=Fremde Test CA"_s);
    run(openssl,
        QStringList{u"req"_s} + ecKey +
            QStringList{u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s, u"-subj"_s,
                        u"/CN="_s + (certificateHost.isEmpty() ? u"127.0.0.1"_s : certificateHost)},
        folder);
    QFile extensions(m_dir.filePath(u"server.ext"_s));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    const QByteArray names = certificateHost.isEmpty() ? QByteArray("IP:127.0.0.1,DNS:localhost")
                                                       : "DNS:" + certificateHost.toUtf8();
    extensions.write("subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the buffered text; openssl reads this file in the next step.
    extensions.close();
    // Signs with ca, not foreign-ca, which is why a client that trusts just the foreign one
    // rejects the server. -CAcreateserial is needed because a fresh folder has no serial number
    // file yet.
    run(openssl,
        {u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
         u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s},
        folder);
}

QString SmtpTestServer::caFile() const { return m_dir.filePath(u"ca.pem"_s); }
QString SmtpTestServer::foreignCaFile() const { return m_dir.filePath(u"foreign-ca.pem"_s); }

// Sorted by file name, so this is the order of arrival as long as the server's names sort that
// way.
QStringList SmtpTestServer::receivedFiles() const
{
    QDir out(m_dir.filePath(u"out"_s));
    QStringList files;
    for (const QString &name : out.entryList({u"*.eml"_s}, QDir::Files, QDir::Name))
        files.append(out.filePath(name));
    return files;
}

QList<ReceivedMail> SmtpTestServer::received() const
{
    QList<ReceivedMail> mails;
    for (const QString &eml : receivedFiles()) {
        QString jsonPath = eml;
        // Replaces just the last four characters, the extension: "1.eml" becomes "1.json", and an
        // ".eml" elsewhere in the path stays.
        jsonPath.replace(jsonPath.size() - 4, 4, u".json"_s);
        const Json record = parseJson(readFile(jsonPath));
        ReceivedMail mail;
        mail.mailFrom = jsonString(record, "mailFrom");
        mail.rcptTos = jsonStringList(record, "rcptTos");
        mail.tls = jsonBool(record, "tls");
        mail.login = jsonString(record, "login");
        mail.headers = headerList(record.at("headers"));
        mail.rawHeaders = headerList(record.at("rawHeaders"));
        mail.parts = record.at("parts");
        mail.raw = readFile(eml);
        mails.append(mail);
    }
    return mails;
}

void SmtpTestServer::clear()
{
    QDir out(m_dir.filePath(u"out"_s));
    // Removes the .json records along with the .eml files. The name list is complete before the
    // first removal, so deleting inside the loop skips nothing.
    for (const QString &name : out.entryList(QDir::Files))
        out.remove(name);
}

} // namespace corvalind::testing
