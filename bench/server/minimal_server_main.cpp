// The minimal server of the server benchmark as a program of its own, so that it sleeps in exec() between
// requests as the server under test does. Arguments: the file of the document it answers a GET with, the file of
// the created document it answers a POST with, the store file, and the file holding the server's INSERT of a
// create as it ran (POST /create runs it in a transaction of its own).
#include "minimal_http_server.h"
#include "raw_sqlite.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

using namespace corvalind;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: %s DOCUMENT CREATED STORE INSERT\n", argv[0]);
        return 2;
    }
    try {
        const bench::RawWriter writer(arguments[3].toStdString());
        bench::RawInsert insert(writer.handle(), contentOf(arguments[4]).toStdString(), "minimal-");
        if (!insert.error().empty())
            throw std::runtime_error(insert.error());
        bench::MinimalHttpServer minimal(contentOf(arguments[1]), contentOf(arguments[2]),
                                         [&insert] { return insert.run(); });
        const quint16 port = minimal.listen();
        if (port == 0)
            throw std::runtime_error("cannot listen");
        std::printf("minimal server listening on http://127.0.0.1:%u/doc\n", unsigned(port));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "minimal server: %s\n", error.what());
        return 1;
    }
}
