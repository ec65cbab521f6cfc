/*
 * Maps addresses to pages. match compares an address segment by segment with the routes in table
 * order and collects path and query parameters; build uses that result to call the route's page
 * builder, or creates a RouteErrorPage if there is none. locationOf goes the other way, from a
 * route's name to its pattern.
 */
#include "app/routes/router.h"

#include "components/styles.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

// Keeps an absent key apart from an empty value: for "?a=", "a" yields an empty string and "b"
// yields nothing.
std::optional<QString> RouteMatch::queryValue(const QString &key) const
{
    const auto found = query.constFind(key);
    if (found == query.constEnd())
        return std::nullopt;
    return *found;
}

Router::Router(QList<Route> routes, QString initialLocation)
    : m_routes(std::move(routes))
    , m_initial(std::move(initialLocation))
{ }

std::optional<RouteMatch> Router::match(const QString &location) const
{
    // The scheme makes the location a complete URL: "/store/42?tab=2" is split into the path
    // "/store/42" and the query "tab=2".
    const QUrl url(u"internal:"_s + location);
    const QString path = url.path(QUrl::FullyDecoded);
    // Empty parts are dropped, so "/404/" matches like "/404", and "/" has no segments, just as
    // the pattern "/" has none.
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    for (const Route &route : m_routes) {
        const QStringList pattern = route.pattern.split(u'/', Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        RouteMatch found{path, route.pattern, {}, {}};
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            // The colon is cut off the parameter's name: the pattern "/store/:store" with
            // "/store/42" stores "42" under "store".
            if (pattern.at(i).startsWith(u':'))
                found.params.insert(pattern.at(i).mid(1), segments.at(i));
            else
                matches = pattern.at(i) == segments.at(i);
        }
        if (!matches)
            continue;
        const QUrlQuery query(url);
        // Inserting overwrites, so the last of several equal keys wins: "?a=1&a=2" leaves "2".
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            found.query.insert(key, value);
        return found;
    }
    return std::nullopt;
}

QWidget *Router::build(const QString &location, std::function<void()> goHome) const
{
    if (const std::optional<RouteMatch> found = match(location)) {
        for (const Route &route : m_routes) {
            // Equal patterns match the same addresses, so the first route with this pattern is the
            // one match chose.
            if (route.pattern == found->pattern)
                return route.build(*found);
        }
    }
    return new RouteErrorPage(location, std::move(goHome));
}

std::optional<QString> Router::locationOf(const QString &name) const
{
    for (const Route &route : m_routes) {
        // Unnamed routes carry an empty name, so an empty request must not find one of them. The
        // pattern is returned unfilled, including any ":name" segments.
        if (!name.isEmpty() && route.name == name)
            return route.pattern;
    }
    return std::nullopt;
}

RouteErrorPage::RouteErrorPage(const QString &location, std::function<void()> goHome, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"routeError"_s);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *title = new QLabel(u"Seite nicht gefunden"_s, this);
    title->setFont(headingFont(font()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = new QLabel(this);
    // The address is shown literally, even if it contains something Qt would take for rich text.
    text->setTextFormat(Qt::PlainText);
    text->setText(u"Für die Adresse %1 gibt es keine Seite."_s.arg(location));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *home = new QPushButton(u"Zur Startseite"_s, this);
    home->setObjectName(u"home"_s);
    connect(home, &QPushButton::clicked, this, [goHome = std::move(goHome)] {
        if (goHome)
            goHome();
    });
    column->addWidget(home, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace corvalind
