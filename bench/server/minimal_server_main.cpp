// The minimal server of the server benchmarks as a program of its own, so that it sleeps in exec() between
// requests as the server under test does.
//
// server_bench_minimal DOCUMENT CREATED STORE INSERT: the files of the document it answers a GET with and of the
// created document it answers a POST with, the store file, and the file holding the server's INSERT of a create
// as it ran (POST /create runs it as a transaction of its own, as the server does).
//
// server_bench_minimal --intake STORE STATEMENTS ANSWER: the kiosk's intake call. STATEMENTS is a JSON array of
// the statements the server ran for one intake, ANSWER the server's answer to it. Each call reads the request's
// body, stores its signature as a file beside the store file (written as safely as the server writes its files),
// runs the statements on the store and answers ANSWER; POST /reset takes the rows of the last call out again.
//
// server_bench_minimal --list STORE PAGES: list pages. PAGES is a JSON array of {"statements": [...], "answer":
// "..."}, per page the statements the server ran for it and its answer. GET /page/<n> runs the n-th page's
// statements in one read transaction on a reader connection set up as the server's are, every column of every row
// read, and answers its answer.
#include "core/utils/json.h"
#include "minimal_http_server.h"
#include "raw_sqlite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <memory>

using namespace corvalind;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

std::vector<std::string> statementsIn(const QString &path)
{
    std::vector<std::string> statements;
    for (const Json &statement : parseJson(contentOf(path)))
        statements.push_back(statement.get<std::string>());
    return statements;
}

// What any server does with the intake's body besides the statements: read it and keep the signature it brings.
bool storeSignature(const QByteArray &request, const QString &path)
{
    const std::optional<Json> call = tryParseJson(request);
    if (!call || !call->contains("body") || !call->at("body").is_string())
        return false;
    const std::optional<Json> body = tryParseJson(QByteArray::fromStdString(call->at("body").get<std::string>()));
    if (!body || !body->contains("signature") || !body->at("signature").is_string())
        return false;
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(body->at("signature").get<std::string>()));
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
}

int serve(bench::MinimalHttpServer &minimal)
{
    const quint16 port = minimal.listen();
    if (port == 0)
        throw std::runtime_error("cannot listen");
    std::printf("minimal server listening on http://127.0.0.1:%u/\n", unsigned(port));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int serveDocuments(const QStringList &arguments)
{
    // Its writes copy the log back as the server's do, on a thread of their own.
    const bench::RawWriter writer(arguments[3].toStdString());
    bench::RawInsert insert(writer.handle(), contentOf(arguments[4]).toStdString(), "minimal-");
    if (!insert.error().empty())
        throw std::runtime_error(insert.error());
    bench::MinimalHttpServer minimal;
    minimal.serveDocuments(contentOf(arguments[1]), contentOf(arguments[2]), [&insert] { return insert.run(); });
    return serve(minimal);
}

int serveIntake(const QStringList &arguments)
{
    const QString store = arguments[2];
    const bench::RawWriter writer(store.toStdString());
    bench::StatementScript script(writer.handle(), statementsIn(arguments[3]));
    const QString signature = QFileInfo(store).absolutePath() + QStringLiteral("/minimal-signature.png");
    bench::MinimalHttpServer minimal;
    minimal.serveFunctionCall(
        contentOf(arguments[4]),
        [&](const QByteArray &body) {
            if (!storeSignature(body, signature))
                return false;
            if (script.run())
                return true;
            std::fprintf(stderr, "minimal server: %s\n", script.error().c_str());
            return false;
        },
        [&script] { return script.undo(); });
    return serve(minimal);
}

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

int serveList(const QStringList &arguments)
{
    const Connection reader(bench::openLikeServer(arguments[2].toStdString(), server::SqliteDatabase::Mode::Reader),
                            &sqlite3_close);
    std::vector<std::unique_ptr<bench::StatementScript>> reads;
    std::vector<QByteArray> answers;
    for (const Json &page : parseJson(contentOf(arguments[3]))) {
        std::vector<std::string> statements{"BEGIN"};
        for (const Json &statement : page.at("statements"))
            statements.push_back(statement.get<std::string>());
        statements.emplace_back("COMMIT");
        reads.push_back(std::make_unique<bench::StatementScript>(reader.get(), statements));
        answers.push_back(QByteArray::fromStdString(page.at("answer").get<std::string>()));
    }
    bench::MinimalHttpServer minimal;
    minimal.servePages(std::move(answers), [&reads](std::size_t page) {
        if (reads[page]->run())
            return true;
        std::fprintf(stderr, "minimal server: %s\n", reads[page]->error().c_str());
        return false;
    });
    return serve(minimal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    try {
        if (arguments.size() == 5 && arguments[1] == u"--intake")
            return serveIntake(arguments);
        if (arguments.size() == 4 && arguments[1] == u"--list")
            return serveList(arguments);
        if (arguments.size() == 5)
            return serveDocuments(arguments);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "minimal server: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s DOCUMENT CREATED STORE INSERT\n       %s --intake STORE STATEMENTS ANSWER\n"
                 "       %s --list STORE PAGES\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
