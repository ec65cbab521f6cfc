#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvalind::testing {

// One HTTP request as it passed through the proxy.
struct ProxiedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as on the request line
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header of that name (case-insensitive); empty when there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// A loopback HTTP proxy in front of the local server: what a slow or busy link does to the application,
// without touching the server. Every request is handed to a gate, which lets it through now or later (the
// requests of one connection keep their order); answers and upgraded connections (realtime) pass unchanged.
class ForwardingProxy : public QObject
{
    Q_OBJECT
public:
    // Lets the request go on to the server; call it once, now or later.
    using Release = std::function<void()>;
    using Gate = std::function<void(const ProxiedRequest &request, Release release)>;

    explicit ForwardingProxy(quint16 upstreamPort, QObject *parent = nullptr);
    ~ForwardingProxy() override;

    // "http://127.0.0.1:<port>/v1"
    QString endpoint() const;
    // Without a gate every request passes at once.
    void setGate(Gate gate) { m_gate = std::move(gate); }
    // Holds every request for `delayMs` before it goes on.
    void delayEveryRequest(int delayMs);
    // The requests `lose` picks reach the server, but their answer never reaches the client: the connection
    // closes once the server answered, as a link that breaks after the server did the work.
    void loseAnswersOf(std::function<bool(const ProxiedRequest &request)> lose) { m_lose = std::move(lose); }
    // Every request that reached the proxy so far, in arrival order.
    const std::vector<ProxiedRequest> &requests() const { return m_requests; }

private:
    struct Connection;
    void accept();
    void readFromClient(Connection &connection);
    void forwardNext(Connection &connection);

    QTcpServer m_listener;
    quint16 m_upstreamPort;
    Gate m_gate;
    std::function<bool(const ProxiedRequest &)> m_lose;
    std::vector<ProxiedRequest> m_requests;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

} // namespace corvalind::testing
