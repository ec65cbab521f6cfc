/*
 * Checks the steps that come before the window: reading passwords and settings from a config
 * folder, choosing that folder from the arguments, and resolving a location to a route. The
 * file-based tests write into a scoped application folder and then call the start-up functions on
 * it, so no real installation is touched. Routes needs no files; it matches locations against a
 * small table of its own.
 */
#include "app/installation.h"
#include "app/routes/router.h"
#include "app/startup.h"
#include "core/utils/app_paths.h"

#include "corvalind/backend_ids.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    // The config folder does not exist at first, and QFile does not create missing parent folders
    // when it opens a file for writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

struct AssetCase
{
    const char *name;
    const char *update; // content of the update asset; nullptr: the file is missing
    const char *error; // content of the error asset; nullptr: the file is missing
    const char *failureMentions; // nullptr: start-up goes on
};

class EnvironmentAssets : public ::testing::TestWithParam<AssetCase>
{
protected:
    // A member, so each parameter case gets its own root and no asset written by one case is found
    // by the next.
    ScopedAppPaths m_paths;
    QString config() const { return QDir(m_paths.root()).filePath(u"config"_s); }
};

TEST_P(EnvironmentAssets, StopStartUpWhenAFileOrKeyIsMissing)
{
    const AssetCase &c = GetParam();
    // A null pointer leaves the file out, whereas an empty string still creates an empty file.
    // That is how a table row tells a missing file from a missing key.
    if (c.update)
        writeFile(QDir(config()).filePath(installation_files::kUpdateAsset), c.update);
    if (c.error)
        writeFile(QDir(config()).filePath(installation_files::kErrorAsset), c.error);
    if (!c.failureMentions) {
        ASSERT_NO_THROW(prepareInstallation(config()));
        EXPECT_EQ(updateCorvalindPassword(), u"sender-geheim"_s);
        EXPECT_EQ(errorCorvalindPassword(), u"support=geheim"_s) << "the value is everything after the first '='";
        return;
    }
    // FAIL returns from the test if nothing was thrown. Only InitializationError is caught here;
    // another exception type reaches GoogleTest and is reported as a failure.
    try {
        prepareInstallation(config());
        FAIL() << c.name << ": start-up went on";
    } catch (const InitializationError &error) {
        // The message has to name the file or key concerned, so that whoever installs the program
        // knows what to add.
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.failureMentions))) << error.what();
        EXPECT_FALSE(error.message().contains(u"sender-geheim"_s)) << "a password is never part of the message";
    }
}

// The first row covers a comment line and a value that contains '=' itself: "support=geheim" must
// survive whole. In the last row the error key stands in the update asset and the error asset is
// empty, which must still fail, because each key counts only in its own file.
INSTANTIATE_TEST_SUITE_P(
    Installations, EnvironmentAssets,
    ::testing::Values(
        AssetCase{"both present", "# Absender\nUPDATE_CORVALIND_PASSWORD=sender-geheim\n",
                  "ERROR_CORVALIND_PASSWORD=support=geheim\n", nullptr},
        AssetCase{"update asset missing", nullptr, "ERROR_CORVALIND_PASSWORD=x\n", "update_corvalind.env"},
        AssetCase{"error asset missing", "UPDATE_CORVALIND_PASSWORD=sender-geheim\n", nullptr, "error_corvalind.env"},
        AssetCase{"update key missing", "ANDERER_SCHLUESSEL=sender-geheim\n", "ERROR_CORVALIND_PASSWORD=x\n",
                  "UPDATE_CORVALIND_PASSWORD"},
        AssetCase{"error key only in the other file",
                  "UPDATE_CORVALIND_PASSWORD=sender-geheim\nERROR_CORVALIND_PASSWORD=x\n", "",
                  "ERROR_CORVALIND_PASSWORD"}),
    [](const auto &testCase) {
        std::string name = testCase.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "both
        // present" becomes "both_present".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(InstallationSettings, TheSettingsFileChoosesTheBackendAndDefaultsReachTheLocalServer)
{
    ScopedAppPaths paths;
    const QString config = QDir(paths.root()).filePath(u"config"_s);
    // Read before any settings file has been written, so these values are the built-in defaults.
    const InstallationSettings defaults = readInstallationSettings(config);
    EXPECT_EQ(defaults.client.endpoint, u"http://127.0.0.1:8080/v1"_s);
    EXPECT_EQ(defaults.client.projectId, QString::fromLatin1(backend_ids::kProject));
    // The spaces around the first '=' are deliberate: the endpoint is expected without them. No
    // project id is given, so that setting must keep its default although the file exists.
    writeFile(
        QDir(config).filePath(installation_files::kSettings),
        "ENDPOINT = https://backend.werkstatt.example/v1\nCUSTOMER_FRONTEND_URL=https://status.werkstatt.example/\n"
        "DOWNLOAD_URL=https://werkstatt.example/download\n");
    const InstallationSettings chosen = readInstallationSettings(config);
    EXPECT_EQ(chosen.client.endpoint, u"https://backend.werkstatt.example/v1"_s);
    EXPECT_EQ(chosen.client.projectId, QString::fromLatin1(backend_ids::kProject));
    EXPECT_EQ(chosen.customerFrontendUrl, u"https://status.werkstatt.example/"_s);
    EXPECT_EQ(homeScreenHooks(chosen).downloadPage, QUrl(u"https://werkstatt.example/download"_s));
    // Without a DOWNLOAD_URL the hook carries an invalid QUrl, which is how a missing download
    // page can be told apart.
    EXPECT_FALSE(homeScreenHooks(defaults).downloadPage.isValid());
}

TEST(InstallationSettings, TheConfigFolderComesFromTheCommandLineOrThePlatform)
{
    // Both spellings are accepted, with the folder as the next argument or after '='. Without the
    // option the result is the platform's default folder.
    EXPECT_EQ(configFolderFromArguments({u"corvalind"_s, u"--config"_s, u"/srv/werkstatt"_s}), u"/srv/werkstatt"_s);
    EXPECT_EQ(configFolderFromArguments({u"corvalind"_s, u"--config=/srv/laden"_s}), u"/srv/laden"_s);
    EXPECT_EQ(configFolderFromArguments({u"corvalind"_s}), defaultConfigFolder());
}

struct RouteCase
{
    const char *location;
    const char *pattern; // nullptr: no route
    QHash<QString, QString> params;
    QHash<QString, QString> query;
};

class Routes : public ::testing::TestWithParam<RouteCase>
{ };

TEST_P(Routes, MatchTheirPathAndHandOnTheParameters)
{
    // The routes share one page builder because the tests compare patterns and parameters, not the
    // widget that would be built.
    auto page = [](const RouteMatch &) -> QWidget * { return new QLabel; };
    const Router router({
        Route{u"/"_s, {}, page},
        Route{u"/frontend/kiosk/store/:id"_s, {}, page},
        Route{u"/frontend/worker/store/:store"_s, {}, page},
        Route{u"/frontend/worker/store/:store/:jobNumber/:pin"_s, {}, page},
        Route{u"/404"_s, u"notFound"_s, page},
    });
    const RouteCase &c = GetParam();
    const std::optional<RouteMatch> found = router.match(QString::fromUtf8(c.location));
    ASSERT_EQ(found.has_value(), c.pattern != nullptr) << c.location;
    // Building an unmatched location still returns a widget, held here by the unique_ptr. It is
    // the router's error page and not the "/404" route, although that route is in the table.
    if (!found) {
        std::unique_ptr<QWidget> fallback(router.build(QString::fromUtf8(c.location), {}));
        EXPECT_NE(qobject_cast<RouteErrorPage *>(fallback.get()), nullptr) << "the router's own error page";
        return;
    }
    EXPECT_EQ(found->pattern, QString::fromUtf8(c.pattern));
    EXPECT_EQ(found->params, c.params);
    EXPECT_EQ(found->query, c.query);
    EXPECT_EQ(router.locationOf(u"notFound"_s), u"/404"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Routes,
    ::testing::Values(RouteCase{"/", "/", {}, {}},
                      RouteCase{"/frontend/kiosk/store/s7", "/frontend/kiosk/store/:id", {{u"id"_s, u"s7"_s}}, {}},
                      RouteCase{"/frontend/kiosk/store/s7?email=a%40b.de&code=42",
                                "/frontend/kiosk/store/:id",
                                {{u"id"_s, u"s7"_s}},
                                {{u"email"_s, u"a@b.de"_s}, {u"code"_s, u"42"_s}}},
                      RouteCase{"/frontend/worker/store/s7?errorMessage=Pin%20falsch",
                                "/frontend/worker/store/:store",
                                {{u"store"_s, u"s7"_s}},
                                {{u"errorMessage"_s, u"Pin falsch"_s}}},
                      RouteCase{"/frontend/worker/store/s7/1234/99",
                                "/frontend/worker/store/:store/:jobNumber/:pin",
                                {{u"store"_s, u"s7"_s}, {u"jobNumber"_s, u"1234"_s}, {u"pin"_s, u"99"_s}},
                                {}},
                      RouteCase{"/404", "/404", {}, {}},
                      // The kiosk path without its store id is no route: the router's page, not the not-found page.
                      RouteCase{"/frontend/kiosk/store", nullptr, {}, {}},
                      RouteCase{"/gibt/es/nicht", nullptr, {}, {}}));

} // namespace
