/*
 * Starts the server program and blocks in the constructor until a port can be read from its
 * standard output; the destructor asks it to end and kills it after ten seconds.
 */
#include "server_process.h"

#include <QRegularExpression>

#include <stdexcept>

namespace corvalind::bench {

ServerProcess::ServerProcess(const QString &program, const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // The slash behind the digits belongs to the pattern, so a port cut between two reads (":80"
    // of ":8080/") does not match yet.
    static const QRegularExpression address(QStringLiteral("http://[^/\\s]+:(\\d+)/"));
    QByteArray output;
    QRegularExpressionMatch found;
    while (!(found = address.match(QString::fromUtf8(output))).hasMatch() && m_process.waitForReadyRead(120000))
        output += m_process.readAllStandardOutput();
    m_port = found.hasMatch() ? quint16(found.captured(1).toUInt()) : 0;
    if (m_port == 0)
        throw std::runtime_error(program.toStdString() + " did not start: " + output.toStdString());
}

ServerProcess::~ServerProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

} // namespace corvalind::bench
