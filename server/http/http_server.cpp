#include "server/http/http_server.h"

#include "core/net/client_address.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <charconv>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace corvalind::server {

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

// A file body leaves in pieces of this size, with no more than kStreamBuffer of it waiting in the socket.
constexpr qint64 kStreamChunk = 64 * 1024;
constexpr qint64 kStreamBuffer = 256 * 1024;

// The status line and headers of an answer; its body leaves in the same write behind them.
// Appended piece by piece into one buffer: every answer makes one, and temporaries would cost an allocation each.
QByteArray serialiseHead(const HttpResponse &response, bool closing)
{
    const auto number = [](QByteArray &out, qint64 value) {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        out.append(digits, end - digits);
    };
    QByteArray out;
    out.reserve(160);
    out.append("HTTP/1.1 ");
    number(out, response.status);
    out.append(' ').append(reasonPhrase(response.status)).append("\r\n");
    if (response.status != 204) {
        out.append("Content-Length: ");
        number(out, response.bodyLength());
        out.append("\r\n");
    }
    for (const auto &[name, value] : response.headers)
        out.append(name).append(": ").append(value).append("\r\n");
    if (closing)
        out.append("Connection: close\r\n");
    out.append("\r\n");
    return out;
}

bool isToken(QByteArrayView text)
{
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
    });
}

bool hasToken(const std::optional<QByteArray> &header, const QByteArray &token)
{
    if (!header)
        return false;
    for (const QByteArray &item : header->split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

struct Refusal
{
    int status;
    const char *type;
    const char *message;
};

constexpr Refusal kBadRequest{400, "general_argument_invalid", "The request could not be read."};
constexpr Refusal kLineTooLong{414, "general_request_uri_too_long", "The request line is too long."};
constexpr Refusal kHeadersTooLarge{431, "general_request_header_fields_too_large",
                                   "The request headers are too large or too many."};
constexpr Refusal kBodyTooLarge{413, "general_request_body_too_large", "The request body is too large."};
constexpr Refusal kLengthRequired{411, "general_length_required", "The request body needs a Content-Length."};
constexpr Refusal kBusy{503, "general_server_busy", "The server is busy. Please try again later."};
constexpr Refusal kTooSlow{408, "general_request_timeout", "The request did not arrive in time."};

HttpResponse refusalResponse(const Refusal &refusal)
{
    return HttpResponse::protocolError(refusal.status, QString::fromLatin1(refusal.type),
                                       QString::fromLatin1(refusal.message));
}

// A connection the server does not keep costs it a write and a close: its answer, made once, goes out if the
// socket takes it at once, and the descriptor is closed without waiting for the client. The kernel resets the
// connection when its request arrived unread, or ends it on its own.
void turnAway(int descriptor)
{
    static const QByteArray busy = [] {
        const HttpResponse response = refusalResponse(kBusy);
        return serialiseHead(response, true) + response.body;
    }();
    ::send(descriptor, busy.constData(), std::size_t(busy.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(descriptor);
}

} // namespace

// One client's socket: reads one request at a time, hands it to the dispatcher and writes its answer.
class HttpServer::Connection : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    Connection(HttpServer &server, QTcpSocket *socket, const QHostAddress &client)
        : QObject(&server)
        , m_server(server)
        , m_socket(socket)
        , m_client(client)
    {
        m_socket->setParent(this);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt stops reading from the network once this much waits unread: a client cannot make us buffer more.
        m_socket->setReadBufferSize(headLimit() + 1);
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { idleTimedOut(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readInput(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_server.remove(this); });
        touch();
    }
    // Hands the body bytes this connection holds back to the server's budget.
    void releaseReservation() { m_server.releaseBody(m_standing, m_client, std::exchange(m_reservedBody, 0)); }

    // Waits for its next request with nothing of it read yet: may be closed to make room.
    bool isIdle() const { return m_phase == Phase::Head && m_socket->bytesAvailable() == 0; }
    // Gives way to a newcomer of its own address: idle after an answer, kept for the client's next request, or
    // opened and unused beyond the grace. One just opened is a newcomer itself with its first request on the way:
    // closing it would lose that request, and newcomers that closed each other would only keep the server busy.
    bool isSpare(Clock::time_point now) const
    {
        return isIdle() && (m_answered || now - m_waitingSince >= m_server.m_limits.shedGrace);
    }
    // Nothing of it is being answered, and it waits for its next request or lags behind with the one on its way.
    bool mayGiveWay(Clock::time_point now) const
    {
        return isIdle() || (requestArriving() && lag(now) >= m_server.m_limits.shedGrace);
    }
    // How far it lags behind a client that sends its request at the minimum rate since it last had its answer (or
    // opened): an idle connection lags by its idle time, one that trickles by nearly its age.
    Clock::duration lag(Clock::time_point now) const
    {
        const qint64 sent = m_requestBytes + (m_phase == Phase::Head ? m_socket->bytesAvailable() : 0);
        return (now - m_waitingSince) - bodyCredit(sent);
    }
    Clock::time_point idleSince() const { return m_lastActivity; }
    const QHostAddress &client() const { return m_client; }
    // Where the server lists it among the connections whose client's end is awaited, once it is one.
    std::optional<std::list<Connection *>::iterator> closingEntry;

    // Sends what is pending, then ends our side and lets the client read the answer before the socket goes:
    // closing with its request still unread would reset the connection and lose the answer. Whatever it sends
    // meanwhile is thrown away; a client that does not close within a moment is cut off.
    void shutDown()
    {
        if (m_phase == Phase::Closing)
            return;
        if (m_stream)
            return abort(); // a file body cut short: the client must not take it for the whole
        m_phase = Phase::Closing;
        m_idle.stop();
        m_idle.disconnect();
        connect(&m_idle, &QTimer::timeout, this, [this] { abort(); });
        m_idle.start(std::chrono::milliseconds(2000));
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { endOurSide(); });
        m_socket->flush();
        endOurSide();
        m_server.startClosing(this);
    }

    // Out of the server's hands: nothing of this connection runs any more.
    void detach()
    {
        m_phase = Phase::Closing;
        m_idle.stop();
        if (m_socket)
            m_socket->disconnect(this);
    }

    void abort()
    {
        if (m_socket)
            m_socket->abort();
        m_server.remove(this);
    }

    void refuse(const Refusal &refusal) { answer(refusalResponse(refusal), true); }

private:
    enum class Phase { Head, Body, Busy, Closing };

    qsizetype headLimit() const { return m_server.m_limits.maxRequestLine + m_server.m_limits.maxHeaderBytes + 4; }

    // The time bytes buy at the minimum rate.
    Clock::duration bodyCredit(qint64 bytes) const
    {
        return std::chrono::microseconds(bytes * 1'000'000 / qMax<qint64>(1, m_server.m_limits.minBodyRate));
    }

    // Marks the connection active. The timer is not moved on every request (that costs the event loop a timer
    // change per request): it fires at its first deadline and is set again for what is left of the idle time.
    void touch()
    {
        m_lastActivity = Clock::now();
        if (!m_idle.isActive())
            m_idle.start(m_server.m_limits.idleTimeout);
    }

    bool requestArriving() const { return m_phase == Phase::Body || (m_phase == Phase::Head && m_headStart); }

    // When the connection is closed unless its client does its part first: the idle time after its last byte,
    // and for a request on its way the earlier deadline of its head or body.
    Clock::time_point deadline() const
    {
        const HttpLimits &limits = m_server.m_limits;
        const Clock::time_point idleEnd = m_lastActivity + limits.idleTimeout;
        if (m_phase == Phase::Head && m_headStart)
            return std::min(idleEnd, *m_headStart + limits.headerTimeout);
        if (m_phase == Phase::Body)
            return std::min(idleEnd, m_bodyDue);
        return idleEnd;
    }

    // Bytes that arrived move the body's deadline on by what they buy, but never beyond bodyTimeout from now:
    // what came long ago is no excuse for a stall or a trickle now.
    void creditBody(qint64 bytes)
    {
        const Clock::time_point now = Clock::now();
        m_bodyDue = std::min(m_bodyDue + bodyCredit(bytes), now + m_server.m_limits.bodyTimeout);
    }

    static std::chrono::milliseconds until(Clock::time_point moment)
    {
        return qMax(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()));
    }

    // A request that is arriving may have an earlier deadline than the timer's idle one.
    void armDeadline()
    {
        const std::chrono::milliseconds left = until(deadline());
        if (!m_idle.isActive() || m_idle.remainingTimeAsDuration() > left)
            m_idle.start(left);
    }

    // Part of a request is here and the rest is on its way. What arrived is acknowledged at once: a client holds
    // a last piece smaller than a segment back until its earlier ones are acknowledged, and the kernel's delayed
    // acknowledgement would keep every request of more than about 16 KiB (an intake with its signature) waiting
    // 40 ms for it.
    void waitForRest()
    {
        const int now = 1;
        ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &now, sizeof now);
        armDeadline();
    }

    void idleTimedOut()
    {
        // A request being worked on is not idle; its answer sets the timer again.
        if (m_phase == Phase::Busy && !m_stream)
            return;
        const Clock::time_point due = deadline();
        if (Clock::now() < due)
            return m_idle.start(until(due));
        if (requestArriving())
            return refuse(kTooSlow);
        shutDown();
    }

    void endOurSide()
    {
        if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }

    void readInput()
    {
        if (m_phase == Phase::Closing)
            m_socket->skip(m_socket->bytesAvailable());
        if (m_socket->bytesAvailable() > 0)
            touch(); // a request that keeps arriving has not stalled, but its deadline stays
        if (m_phase == Phase::Head)
            readHead();
        if (m_phase == Phase::Body)
            readBody();
    }

    // The head is only looked at until it is complete: a WebSocket handshake must reach its handler unread.
    void readHead()
    {
        const HttpLimits &limits = m_server.m_limits;
        if (!m_headStart && m_socket->bytesAvailable() > 0)
            m_headStart = Clock::now();
        // Blank lines between requests are allowed before a request line.
        while (m_socket->bytesAvailable() > 0) {
            char c = 0;
            if (!m_socket->peek(&c, 1) || (c != '\r' && c != '\n'))
                break;
            m_socket->read(&c, 1);
        }
        // Only what arrived: peeking at the whole limit would allocate it for every request. Into a buffer the
        // thread keeps (its connections take turns), so a head costs no allocation of its own.
        thread_local QByteArray peeked;
        peeked.resize(qMin<qint64>(headLimit(), m_socket->bytesAvailable()));
        const QByteArrayView seen = QByteArrayView(peeked).first(
            qMax<qint64>(0, m_socket->peek(peeked.data(), peeked.size())));
        const qsizetype lineEnd = seen.indexOf("\r\n");
        if (lineEnd < 0 ? seen.size() > limits.maxRequestLine : lineEnd > limits.maxRequestLine)
            return refuse(kLineTooLong);
        const qsizetype headEnd = seen.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (lineEnd >= 0 &&
                (seen.size() - lineEnd > limits.maxHeaderBytes || seen.count('\n') > limits.maxHeaderCount + 1))
                return refuse(kHeadersTooLarge);
            return waitForRest();
        }
        if (headEnd - lineEnd > limits.maxHeaderBytes)
            return refuse(kHeadersTooLarge);
        HttpRequest request;
        if (const auto refusal = parseHead(seen.first(headEnd), request))
            return refuse(*refusal);
        request.remoteAddress = m_socket->peerAddress();
        m_headStart.reset();
        if (request.header("Upgrade") && m_server.m_upgrade.accepts && m_server.m_upgrade.accepts(request))
            return handOver();
        m_socket->skip(headEnd + 4);
        m_requestBytes = headEnd + 4;
        startBody(std::move(request));
    }

    // Read in place: only what the request keeps (method, target, each header's name and value) is copied.
    std::optional<Refusal> parseHead(QByteArrayView head, HttpRequest &request)
    {
        if (head.count("\r\n") > m_server.m_limits.maxHeaderCount)
            return kHeadersTooLarge;
        qsizetype start = 0;
        const auto nextLine = [&] {
            const qsizetype end = head.indexOf("\r\n", start);
            const QByteArrayView line = head.sliced(start, (end < 0 ? head.size() : end) - start);
            start = end < 0 ? head.size() + 1 : end + 2;
            return line;
        };
        const QByteArrayView requestLine = nextLine();
        const qsizetype firstSpace = requestLine.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
        if (requestLine.contains('\n') || secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0 ||
            !isToken(requestLine.first(firstSpace)))
            return kBadRequest;
        request.method = requestLine.first(firstSpace).toByteArray();
        const QByteArrayView version = requestLine.sliced(secondSpace + 1);
        if (version == "HTTP/1.1")
            m_keepAlive = true;
        else if (version == "HTTP/1.0")
            m_keepAlive = false;
        else
            return kBadRequest;
        QByteArray target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1).toByteArray();
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype pathStart = target.indexOf('/', target.indexOf("//") + 2);
            target = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        }
        if (!target.startsWith('/'))
            return kBadRequest;
        const qsizetype question = target.indexOf('?');
        // Kept percent-encoded as sent (a segment may hold an encoded '/'); raw bytes beyond ASCII are encoded so
        // the path decodes as UTF-8 like an encoded one.
        const QByteArray path = question < 0 ? target : target.left(question);
        request.path = QString::fromLatin1(path.toPercentEncoding("!$&'()*+,;=:@/%-._~"));
        if (question >= 0)
            request.query = parseQueryString(target.mid(question + 1));
        while (start <= head.size()) {
            const QByteArrayView line = nextLine();
            const qsizetype colon = line.indexOf(':');
            if (line.contains('\n') || line.contains('\r') || colon <= 0 || !isToken(line.first(colon)))
                return kBadRequest;
            request.headers.emplace_back(line.first(colon).toByteArray(),
                                         line.sliced(colon + 1).trimmed().toByteArray());
        }
        if (hasToken(request.header("Connection"), "close"))
            m_keepAlive = false;
        return std::nullopt;
    }

    void startBody(HttpRequest request)
    {
        if (request.header("Transfer-Encoding"))
            return refuse(kLengthRequired);
        qint64 length = 0;
        std::optional<QByteArray> declared;
        for (const auto &[name, value] : request.headers) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
                continue;
            if (declared && *declared != value)
                return refuse(kBadRequest);
            declared = value;
        }
        if (declared) {
            const bool digits = !declared->isEmpty() && declared->size() <= 18 &&
                std::all_of(declared->begin(), declared->end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return refuse(kBadRequest);
            length = declared->toLongLong();
        }
        if (length > m_server.m_limits.maxBodyBytes)
            return refuse(kBodyTooLarge);
        m_standing = length > 0 ? m_server.standingOf(request, length) : CallerStanding::Guest;
        if (length > 0 &&
            request.header("Expect").value_or(QByteArray()).compare("100-continue", Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_request = std::move(request);
        m_request.body.reserve(qMin<qint64>(length, 1024 * 1024));
        m_bodyRemaining = length;
        m_bodyDue = Clock::now() + m_server.m_limits.bodyTimeout;
        m_phase = Phase::Body;
    }

    // Only what arrived is held against the budget, and only once it could be taken.
    void readBody()
    {
        const qint64 arrived = qMin(m_bodyRemaining, m_socket->bytesAvailable());
        if (arrived > 0) {
            if (!m_server.reserveBody(m_standing, m_client, arrived))
                return refuse(kBusy);
            m_reservedBody += arrived;
            // Straight from the socket's buffer into the body, without a piece of its own in between.
            const qsizetype had = m_request.body.size();
            m_request.body.resize(had + arrived);
            m_socket->read(m_request.body.data() + had, arrived);
            m_requestBytes += arrived;
            m_bodyRemaining -= arrived;
            creditBody(arrived);
        }
        if (m_bodyRemaining > 0)
            return waitForRest();
        m_phase = Phase::Busy;
        // HEAD is answered as GET would be, without the body.
        const bool head = m_request.method == "HEAD";
        if (head)
            m_request.method = "GET";
        QCoro::Task<HttpResponse> handling = m_server.m_dispatcher(std::move(m_request));
        m_request = {};
        // Most answers are ready at once (writes, errors): taken straight from the finished task instead of through
        // a continuation, which costs a coroutine of its own.
        if (handling.isReady())
            return answer(handling.operator co_await().await_resume(), !m_keepAlive, head);
        QCoro::connect(std::move(handling), this,
                       [this, head](const HttpResponse &response) { answer(response, !m_keepAlive, head); });
    }

    void answer(const HttpResponse &response, bool close, bool head = false)
    {
        if (m_phase == Phase::Closing)
            return;
        releaseReservation();
        if (response.file && !head)
            return startStream(response, close);
        send(serialiseHead(response, close), head || response.status == 204 ? QByteArray() : response.body);
        answered(close);
    }

    // Head and body leave in one system call straight from their buffers when nothing of an earlier answer waits
    // in the socket (no copy into the socket's buffer, no turn of the event loop for its write notifier); what the
    // kernel does not take at once is queued in the socket's buffer as usual.
    void send(const QByteArray &head, const QByteArray &body)
    {
        qint64 sent = 0;
        if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
            iovec parts[2] = {{const_cast<char *>(head.constData()), std::size_t(head.size())},
                              {const_cast<char *>(body.constData()), std::size_t(body.size())}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = body.isEmpty() ? 1 : 2;
            // A failure (the client went) is left to the socket: its own write below reports it.
            sent = qMax<qint64>(0, ::sendmsg(int(m_socket->socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT));
        }
        if (sent < head.size()) {
            m_socket->write(head.constData() + sent, head.size() - sent);
            sent = head.size();
        }
        if (sent - head.size() < body.size())
            m_socket->write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
    }

    // The head and the first piece of the file leave in one write; the rest follows as the client reads.
    void startStream(const HttpResponse &response, bool close)
    {
        auto file = std::make_unique<QFile>(response.file->path);
        if (!file->open(QIODevice::ReadOnly) || !file->seek(response.file->offset))
            return abort(); // gone since the route looked: nothing true can be answered any more
        m_stream = std::move(file);
        m_streamRemaining = response.file->length;
        m_streamClose = close;
        m_phase = Phase::Busy;
        m_socket->write(serialiseHead(response, close) + readStreamPiece());
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::pumpStream);
        pumpStream();
    }

    QByteArray readStreamPiece()
    {
        const QByteArray piece = m_stream->read(qMin(kStreamChunk, m_streamRemaining));
        m_streamRemaining -= piece.size();
        return piece;
    }

    void pumpStream()
    {
        if (!m_stream)
            return;
        touch(); // a client that stops reading for the idle time is cut off
        while (m_streamRemaining > 0 && m_socket->bytesToWrite() < kStreamBuffer) {
            const QByteArray piece = readStreamPiece();
            if (piece.isEmpty())
                return abort(); // the file shrank under us: the promised length cannot be kept
            m_socket->write(piece);
        }
        if (m_streamRemaining > 0)
            return;
        disconnect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::pumpStream);
        m_stream.reset();
        answered(m_streamClose);
    }

    // The answer is on its way: the connection closes or waits for the next request.
    void answered(bool close)
    {
        if (close)
            return shutDown();
        m_phase = Phase::Head;
        m_answered = true;
        touch();
        m_waitingSince = m_lastActivity;
        m_requestBytes = 0;
        // A request sent right behind the previous one is already waiting in the buffer.
        if (m_socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this] { readInput(); });
    }

    void handOver()
    {
        QTcpSocket *socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->setReadBufferSize(0);
        socket->setParent(nullptr);
        m_server.remove(this);
        m_server.m_upgrade.takeOver(socket);
    }

    HttpServer &m_server;
    QTcpSocket *m_socket;
    QHostAddress m_client;
    QTimer m_idle; // fires at the deadline() in force when it was set, or later
    Phase m_phase = Phase::Head;
    bool m_keepAlive = true;
    HttpRequest m_request;
    std::unique_ptr<QFile> m_stream; // the file body being sent
    qint64 m_streamRemaining = 0;
    bool m_streamClose = false;
    qint64 m_bodyRemaining = 0;
    qint64 m_reservedBody = 0;
    CallerStanding m_standing = CallerStanding::Guest; // of the request whose body arrives
    Clock::time_point m_lastActivity = Clock::now();
    Clock::time_point m_waitingSince = m_lastActivity; // opened, or its last answer went out
    bool m_answered = false; // a request of it was
    qint64 m_requestBytes = 0; // of the request on its way, that were read
    std::optional<Clock::time_point> m_headStart; // the first byte of the request on its way
    Clock::time_point m_bodyDue;
};

// Hands each new connection over as the bare descriptor the kernel gave, before a socket is made of it: one the
// server turns away then costs it nothing more.
class HttpServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpServer &server)
        : m_server(server)
    { }

protected:
    void incomingConnection(qintptr descriptor) override { m_server.takeIn(descriptor); }

private:
    HttpServer &m_server;
};

HttpServer::HttpServer(Dispatcher dispatcher, HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_dispatcher(std::move(dispatcher))
    , m_limits(limits)
    , m_listener(std::make_unique<Listener>(*this))
{
    connect(m_listener.get(), &QTcpServer::acceptError, this, &HttpServer::acceptFailed);
}

HttpServer::~HttpServer() { close(); }

quint16 HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // The kernel holds as many new connections as the server will take while its thread is busy; beyond its
    // queue a client is dropped and tries again only a second later. Each turn of the event loop takes all that
    // wait, since none is left to a pending list.
    m_listener->setListenBacklogSize(m_limits.maxConnections);
    return m_listener->listen(address, port) ? m_listener->serverPort() : 0;
}

void HttpServer::close()
{
    m_listener->close();
    m_addresses.clear();
    m_closing.clear();
    const std::vector<Connection *> open = std::exchange(m_connections, {});
    for (Connection *connection : open) {
        connection->releaseReservation();
        delete connection;
    }
}

// Who the peer is and whether it is let in are settled on the bare descriptor: a connection turned away never
// becomes a socket of the event loop, so a host that opens them as fast as it can costs the others little.
void HttpServer::takeIn(qintptr descriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return void(::close(int(descriptor))); // gone again already
    const QHostAddress client = clientAddressOf(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)));
    if (!admits(client))
        return turnAway(int(descriptor));
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return void(::close(int(descriptor)));
    }
    auto *connection = new Connection(*this, socket, client);
    m_connections.push_back(connection);
    m_addresses[client].open.push_back(connection);
}

// A client at its own limit makes room among its own idle connections, so that it cannot take the room of
// others; at the server's limit the connection that lags most gives way.
bool HttpServer::admits(const QHostAddress &client)
{
    const auto share = m_addresses.constFind(client);
    if (share != m_addresses.cend() && qsizetype(share->open.size()) >= m_limits.maxConnectionsPerAddress &&
        !makeRoom(share->open))
        return false;
    return openCount() < m_limits.maxConnections || shed();
}

// Out of file descriptors: the listener stopped accepting. Room is made by closing the connection that lags most.
void HttpServer::acceptFailed()
{
    shed();
    QTimer::singleShot(100, this, [this] { m_listener->resumeAccepting(); });
}

bool HttpServer::makeRoom(const std::vector<Connection *> &open)
{
    const Connection::Clock::time_point now = Connection::Clock::now();
    Connection *oldest = nullptr;
    for (Connection *connection : open) {
        if (connection->isSpare(now) && (!oldest || connection->idleSince() < oldest->idleSince()))
            oldest = connection;
    }
    if (!oldest)
        return false;
    oldest->abort();
    return true;
}

bool HttpServer::shed()
{
    const Connection::Clock::time_point now = Connection::Clock::now();
    Connection *laggard = nullptr;
    Connection::Clock::duration most{};
    for (Connection *connection : m_connections) {
        if (!connection->mayGiveWay(now))
            continue;
        const Connection::Clock::duration lag = connection->lag(now);
        if (!laggard || lag > most) {
            laggard = connection;
            most = lag;
        }
    }
    if (!laggard)
        return false;
    laggard->abort();
    return true;
}

// Connections whose answer is out and whose client is only awaited hold no slot, but each holds a descriptor:
// those of one address are bounded by its share and all of them by the connection limit, the oldest giving way,
// so that a client that does not close after its answers fills neither.
void HttpServer::startClosing(Connection *connection)
{
    const auto share = m_addresses.find(connection->client());
    std::erase(share->open, connection);
    share->closing.push_back(connection);
    connection->closingEntry = m_closing.insert(m_closing.end(), connection);
    if (qsizetype(share->closing.size()) > m_limits.maxConnectionsPerAddress)
        share->closing.front()->abort();
    if (qsizetype(m_closing.size()) > m_limits.maxConnections)
        m_closing.front()->abort();
}

void HttpServer::remove(Connection *connection)
{
    const auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found == m_connections.end())
        return;
    m_connections.erase(found);
    const auto share = m_addresses.find(connection->client());
    std::erase(connection->closingEntry ? share->closing : share->open, connection);
    if (connection->closingEntry)
        m_closing.erase(*std::exchange(connection->closingEntry, std::nullopt));
    if (share->open.empty() && share->closing.empty())
        m_addresses.erase(share);
    connection->releaseReservation();
    connection->detach();
    connection->deleteLater();
}

// A sign-in is judged by its route and its size alone: a body larger than any sign-in is a guest's.
CallerStanding HttpServer::standingOf(HttpRequest &request, qint64 bodyLength) const
{
    const CallerStanding standing = m_standingOf ? m_standingOf(request) : CallerStanding::Guest;
    if (standing == CallerStanding::SigningIn && bodyLength > m_limits.maxSignInBodyBytes)
        return CallerStanding::Guest;
    return standing;
}

// Signed-in callers draw on the whole budget, so what guests and sign-ins may not take is always theirs.
bool HttpServer::reserveBody(CallerStanding standing, const QHostAddress &client, qint64 bytes)
{
    HeldBodies &held = m_heldBodies;
    const qint64 ofStanding = held.byStanding[std::size_t(standing)] + bytes;
    if (held.total + bytes > m_limits.maxBufferedBodyBytes)
        return false;
    if (standing != CallerStanding::Member) {
        const qint64 share = standing == CallerStanding::Guest ? m_limits.maxGuestBufferedBytes
                                                               : m_limits.maxSignInBufferedBytes;
        if (ofStanding > share || held.byAddress.value(client) + bytes > m_limits.maxBufferedBytesPerAddress)
            return false;
        held.byAddress[client] += bytes;
    }
    held.total += bytes;
    held.byStanding[std::size_t(standing)] = ofStanding;
    return true;
}

void HttpServer::releaseBody(CallerStanding standing, const QHostAddress &client, qint64 bytes)
{
    if (bytes == 0)
        return;
    HeldBodies &held = m_heldBodies;
    held.total -= bytes;
    held.byStanding[std::size_t(standing)] -= bytes;
    if (standing == CallerStanding::Member)
        return;
    const auto found = held.byAddress.find(client);
    if (found != held.byAddress.end() && (*found -= bytes) <= 0)
        held.byAddress.erase(found);
}

} // namespace corvalind::server
