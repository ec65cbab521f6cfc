#pragma once

// What the picture tools (run by hand for review, not tests) share: drawing offscreen unless told otherwise,
// the output folder from the command line, and a small shop of their own on the local server.

#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QDir>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

namespace corvalind::testing {

// Before the application starts: offscreen unless QT_QPA_PLATFORM names a platform.
inline void preferOffscreen()
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
}

// The folder named on the command line, made; none, with the usage printed, when it is missing.
inline std::optional<QString> shotFolder(int argc, char **argv, const char *tool)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", tool);
        return std::nullopt;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    return folder;
}

// App paths and a cache of the tool's own, and a shop on the local server with its owner signed in.
class ShotShop
{
public:
    ShotShop()
        : m_cacheLoaded(freshCache())
        , shop(server.createShop(QStringLiteral("Werkstatt"), QStringLiteral("chef@example.com"),
                                 QStringLiteral("geheim-123")))
        , scope(server.ownerScope(shop))
    { }

private:
    static bool freshCache()
    {
        cache().clearForTests();
        loadCache();
        return true;
    }

    ScopedAppPaths m_paths;
    bool m_cacheLoaded;

public:
    TestServer server;
    const TestShop shop;
    const std::shared_ptr<StoreScope> scope;
};

// Lets the widget settle, saves its picture as `name` and prints the path.
inline void saveShot(QWidget &widget, const QString &name)
{
    waitUntil([] { return false; }, 300);
    widget.grab().save(name);
    std::printf("%s\n", qPrintable(name));
}

} // namespace corvalind::testing
