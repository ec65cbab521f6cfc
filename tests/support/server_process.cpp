/*
 * Starts a program, reads its output until an address with a port shows up, and ends it again with
 * the object. The constructor blocks until that port is known, so an object that exists has one
 * for endpoint(). runProgram() is the one-shot counterpart: it feeds the input, waits for the end
 * and returns the output.
 */
#include "server_process.h"

#include <QRegularExpression>

#include <stdexcept>

namespace corvalind::testing {

ServerProcess::ServerProcess(const QString &program, const QStringList &arguments,
                             QProcess::ProcessChannelMode channels)
{
    m_process.setProcessChannelMode(channels);
    m_process.start(program, arguments);
    // The slash after the digits matters because output arrives in pieces: of ":8081/" a first
    // read may hold only ":80", which does not match yet, so no half port is taken.
    static const QRegularExpression address(QStringLiteral("http://[^/\\s]+:(\\d+)/"));
    QRegularExpressionMatch found;
    // A large store takes its time to open; a program that ends stops the wait at once.
    while (!(found = address.match(QString::fromUtf8(m_output))).hasMatch() && m_process.waitForReadyRead(120000))
        m_output += m_process.readAllStandardOutput();
    m_port = found.hasMatch() ? quint16(found.captured(1).toUInt()) : 0;
    if (m_port == 0)
        throw std::runtime_error(program.toStdString() + " did not start: " + m_output.toStdString());
}

ServerProcess::~ServerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Ten seconds to end by itself, then it is killed; the last wait collects the killed process.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString ServerProcess::endpoint() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

QString runProgram(const QString &program, const QStringList &arguments, const QByteArray &input, int *exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the program an end of input, without which one that reads to the
    // end would wait on.
    process.closeWriteChannel();
    // A program still running, or one that crashed, has no exit code of its own: -1, never the 0 QProcess reports.
    const bool ended = process.waitForFinished(120000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    if (!ended)
        output += QStringLiteral("\n(did not end within two minutes and was stopped)");
    return output;
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace corvalind::testing
