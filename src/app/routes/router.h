#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalind {

// What a page builder receives: the path parameters of the matched route (all present) and the query
// parameters of the address (each may be absent).
struct RouteMatch
{
    QString path;
    QString pattern;
    QHash<QString, QString> params;
    QHash<QString, QString> query;

    std::optional<QString> queryValue(const QString &key) const;
};

struct Route
{
    QString pattern; // "/frontend/worker/store/:store"; a ":name" segment matches one non-empty segment
    QString name; // empty for unnamed routes
    std::function<QWidget *(const RouteMatch &)> build;
};

// The table of addresses, tried in order. An address that matches no route gets the router's own error
// page, which offers a way back to "/".
class Router
{
public:
    explicit Router(QList<Route> routes, QString initialLocation = QStringLiteral("/"));

    const QString &initialLocation() const { return m_initial; }
    std::optional<RouteMatch> match(const QString &location) const;
    // The page of the address; the error page when nothing matches. `goHome` is what its button does.
    QWidget *build(const QString &location, std::function<void()> goHome) const;
    // The location of a named route ("notFound" gives "/404").
    std::optional<QString> locationOf(const QString &name) const;

private:
    QList<Route> m_routes;
    QString m_initial;
};

// The router's own page for an address without a route.
class RouteErrorPage : public QWidget
{
    Q_OBJECT
public:
    RouteErrorPage(const QString &location, std::function<void()> goHome, QWidget *parent = nullptr);
};

} // namespace corvalind
