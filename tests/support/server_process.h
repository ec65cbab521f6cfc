#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvalind::testing {

// A server program in a process of its own, serving once it printed its address ("http://host:port/…"):
// started with "--port 0" it listens where the kernel lets it, since a port picked before the start could be taken
// by another program meanwhile. Throws std::runtime_error, with what it printed, when it does not start.
// Terminated with this object.
class ServerProcess
{
public:
    // `channels`: MergedChannels keeps what the program wrote to either stream until it listened (output());
    // a long run forwards its error stream instead, so that nothing fills a pipe no one reads.
    ServerProcess(const QString &program, const QStringList &arguments,
                  QProcess::ProcessChannelMode channels = QProcess::MergedChannels);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    quint16 port() const { return m_port; }
    QString endpoint() const;
    qint64 processId() const { return m_process.processId(); }
    // What it printed until it listened.
    const QByteArray &output() const { return m_output; }
    // SIGKILL: no shutdown code runs.
    void kill();

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_output;
};

// Runs a program to its end with `input` on its standard input; what it wrote to either stream.
QString runProgram(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                   int *exitCode = nullptr);

} // namespace corvalind::testing
