/*
 * Runs whole installations one after another in a single process and checks that each keeps its
 * state in its own config folder. A run is built as settings, store scope, store bloc and window,
 * and is taken down from the window back; a test signs in through the real form against the local
 * server. Runs share the process-wide cache, paths and logger, so one has to end before the next
 * begins. What a run left behind is then read from its folder on disk. A second test checks only
 * how the paths follow from the config folder, without starting a window.
 */
#include "shell_fixture.h"

#include "app/app_view.h"
#include "app/corvalind.h"
#include "app/installation.h"
#include "app/startup.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/common/store_scope.h"
#include "widgets/page_stack.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Creates missing parent folders and replaces existing content. A failed open ends only this
// helper and marks the test as failed; the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened gives an empty list, the same as an empty file. Skipping empty
// parts drops the piece after the final newline.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Group permissions count as well as those of others: on Unix, mode 0700 gives false and 0640
// gives true.
bool readableByOthers(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFile::permissions(path) & others) != 0;
}

// Collects what reaches the message handler while it lives: the console traces and the toolkit's warnings.
class Messages
{
public:
    Messages()
    {
        // Debug output of this category has to be switched on, or the traces would be filtered out
        // before they reach the handler.
        QLoggingCategory::setFilterRules(u"corvalind.console.debug=true"_s);
        s_seen = &m_seen;
        // The handler is a plain function pointer, so the lambda can capture nothing and finds its
        // list through the static pointer. Only one Messages object may therefore live at a time.
        // Messages are collected, not passed on to the previous handler.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // Messages can come from any thread, so the list is touched under the lock.
            std::lock_guard lock(s_mutex);
            if (s_seen)
                s_seen->append({type, text});
        });
    }
    ~Messages()
    {
        // The old handler goes back first, then the pointer is cleared under the lock. A message
        // already on its way through the handler either finishes its append or finds null.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules({});
        std::lock_guard lock(s_mutex);
        s_seen = nullptr;
    }
    // The toolkit's complaints about devices: a read or peek on something closed.
    QStringList deviceWarnings() const
    {
        QStringList found;
        std::lock_guard lock(s_mutex);
        for (const auto &[type, text] : m_seen)
            if (type == QtWarningMsg && text.contains(u"QIODevice"_s))
                found.append(text);
        return found;
    }
    // Compares the whole text, unlike the device warnings, which match on a part of it.
    qsizetype count(const QString &text) const
    {
        std::lock_guard lock(s_mutex);
        return std::count_if(m_seen.begin(), m_seen.end(), [&](const auto &seen) { return seen.second == text; });
    }

private:
    static inline std::mutex s_mutex;
    static inline QList<std::pair<QtMsgType, QString>> *s_seen = nullptr;
    QList<std::pair<QtMsgType, QString>> m_seen;
    QtMessageHandler m_previous = nullptr;
};

// One run of an installation, made the way main() makes it, and closed in main()'s order when it goes.
class InstallationRun
{
public:
    explicit InstallationRun(const QString &configFolder)
    {
        // The cache belongs to the process, so it is emptied here and again at the end; otherwise
        // data from one installation could answer for another.
        cache().clearForTests();
        const InstallationSettings settings = prepareInstallation(configFolder);
        m_scope = createStoreScope(settings);
        m_store = createStoreBloc(m_scope);
        m_view = createAppView(m_scope, m_store);
        m_view->resize(1200, 800);
        m_view->show();
    }
    ~InstallationRun()
    {
        // The window goes first because it was built on the scope and the store. Objects marked
        // for deferred deletion are then really deleted before the store and scope are released,
        // and a second pass collects what those releases left.
        m_view.reset();
        m_store->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
        m_scope.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cache().clearForTests();
    }
    InstallationRun(const InstallationRun &) = delete;
    InstallationRun &operator=(const InstallationRun &) = delete;

    const std::shared_ptr<StoreBloc> &store() const { return m_store; }

    template <class W>
    W *waitForPage()
    {
        W *found = nullptr;
        waitUntil([&] {
            // The top page may be the gate, in which case the widget inside it is what counts, or
            // it may be the wanted page itself. The pointer is looked up anew at each poll and is
            // null if the wait runs out.
            auto *gate = qobject_cast<Corvalind *>(m_view->pages()->top());
            found = gate ? qobject_cast<W *>(gate->contentWidget()) : qobject_cast<W *>(m_view->pages()->top());
            return found != nullptr;
        });
        return found;
    }

    // Returns null if either the welcome or the home screen fails to appear. The window keeps
    // ownership of the returned screen.
    HomeScreen *signIn(const TestShop &shop)
    {
        auto *welcome = waitForPage<WelcomeScreen>();
        if (!welcome)
            return nullptr;
        welcome->form()->emailField()->lineEdit()->setText(shop.ownerEmail);
        welcome->form()->passwordField()->lineEdit()->setText(shop.ownerPassword);
        welcome->form()->signInButton()->click();
        return waitForPage<HomeScreen>();
    }

private:
    std::shared_ptr<StoreScope> m_scope;
    std::shared_ptr<StoreBloc> m_store;
    std::unique_ptr<AppView> m_view;
};

class Installations : public ShellTest
{
protected:
    // A complete config folder of its own whose backend is the local server.
    QString makeInstallation(const QString &name)
    {
        // Each name gets its own folder under the test's root. Nothing is started here, so the
        // data folder does not exist yet.
        const QDir folder(QDir(paths().root()).filePath(name));
        writeFile(folder.filePath(installation_files::kSettings),
                  "ENDPOINT=" + server().endpoint().toUtf8() + "\nPROJECT_ID=" + server().projectId().toUtf8() + '\n');
        writeFile(folder.filePath(installation_files::kUpdateAsset), "UPDATE_CORVALIND_PASSWORD=\n");
        writeFile(folder.filePath(installation_files::kErrorAsset), "ERROR_CORVALIND_PASSWORD=\n");
        return folder.path();
    }

    // Worked out from the given config folder, not from the installation in use, so a test can
    // look into the folder of one that is closed.
    static QString dataFile(const QString &config, const QString &name)
    {
        return QDir(AppPaths::dataFolderOf(config)).filePath(name);
    }

    // Values read from an INI file come back as strings, which is why the tests compare with the
    // text "true" and not with a boolean. A missing key gives an invalid value that matches
    // neither.
    static QVariant storedPreference(const QString &config, const QString &key)
    {
        return QSettings(QDir(config).filePath(u"preferences.ini"_s), QSettings::IniFormat).value(key);
    }
};

TEST_F(Installations, TwoConfigFoldersKeepTheirOwnPreferencesSessionsAndLogs)
{
    const TestShop first = createShop();
    const TestShop second = createShop();
    const QString configA = makeInstallation(u"laden-a"_s);
    const QString configB = makeInstallation(u"laden-b"_s);

    {
        // The block ends this run before its files are checked and before the second installation
        // starts.
        InstallationRun a(configA);
        ASSERT_NE(a.signIn(first), nullptr);
    }
    EXPECT_TRUE(QFile::exists(dataFile(configA, u"session"_s)));
    EXPECT_FALSE(readableByOthers(AppPaths::dataFolderOf(configA))) << "the folder holding the session";
    EXPECT_FALSE(readableByOthers(dataFile(configA, u"session"_s)));
    EXPECT_EQ(storedPreference(configA, preference_keys::signedIn), QVariant(u"true"_s));
    EXPECT_FALSE(QFile::exists(AppPaths::dataFolderOf(configB)));

    {
        // Declared before the run, so the handler is in place while the window is built and is
        // removed only after the run is gone.
        Messages messages;
        InstallationRun b(configB);
        ASSERT_NE(b.waitForPage<WelcomeScreen>(), nullptr) << "the other installation's session is not this one's";
        // The log is read from disk, so buffered lines have to be written out first.
        logger().flush();
        const QString logB = dataFile(configB, QString::fromLatin1(Logger::fileName));
        EXPECT_FALSE(readLines(logB).isEmpty()) << "the log lives with its installation";
        for (const QString &line : readLines(logB))
            EXPECT_FALSE(line.contains(u"[ERROR]"_s))
                << "starting without a session is no failure: " << line.toStdString();

        HomeScreen *home = b.signIn(second);
        ASSERT_NE(home, nullptr);
        // Signing out only once the store is being followed means there is a live connection for
        // the sign-out to end.
        ASSERT_TRUE(waitUntil([&] { return b.store()->followsStore(); }));
        home->triggerOption(u"Abmelden"_s);
        ASSERT_NE(b.waitForPage<WelcomeScreen>(), nullptr);
        // What the sign-out ends (requests, the realtime connection) has time to wind down.
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(messages.deviceWarnings(), QStringList{});
        EXPECT_EQ(messages.count(u"building Corvalind"_s), 1) << "once per window, not once per store state";
    }
    // Signing out removes the session file, while the preference stays in the file with the value
    // "false".
    EXPECT_FALSE(QFile::exists(dataFile(configB, u"session"_s)));
    EXPECT_EQ(storedPreference(configB, preference_keys::signedIn), QVariant(u"false"_s));
    EXPECT_EQ(storedPreference(configA, preference_keys::signedIn), QVariant(u"true"_s));

    // Signing in and out with the second installation left the first one signed in.
    InstallationRun again(configA);
    // No sign-in is made here, so the home screen can only come from the session stored by the
    // first run.
    ASSERT_NE(again.waitForPage<HomeScreen>(), nullptr);
    // The screen can be there before the store is loaded, and the id below is read through an
    // optional that must hold a value.
    ASSERT_TRUE(waitUntil([&] { return again.store()->state().store.has_value(); }));
    EXPECT_EQ(again.store()->state().store->id, first.storeId);
}

TEST_F(Installations, ThePlatformsConfigFolderKeepsThePlatformsFolders)
{
    const QString platformConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString platformSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString own = QDir(paths().root()).filePath(u"werkstatt"_s);
    struct Case
    {
        QString config;
        QString preferences;
        QString support;
    };
    // A folder of its own keeps its data in a subfolder, while the platform's config folder uses
    // the platform's data location. The third case shows that a trailing slash does not hide the
    // platform's folder, the fourth that a path with ".." is still treated as a folder of its own.
    const QList<Case> cases{
        {own, own + u"/preferences.ini"_s, own + u"/data"_s},
        {platformConfig, platformConfig + u"/preferences.ini"_s, platformSupport},
        {platformConfig + u"/"_s, platformConfig + u"/preferences.ini"_s, platformSupport},
        {own + u"/../werkstatt"_s, own + u"/../werkstatt/preferences.ini"_s, own + u"/../werkstatt/data"_s},
    };
    for (const Case &c : cases) {
        AppPaths::setConfigFolder(c.config);
        // Both sides are cleaned because the same folder can be spelled in several ways:
        // werkstatt/../werkstatt/data becomes werkstatt/data.
        EXPECT_EQ(QDir::cleanPath(AppPaths::preferencesFile()), QDir::cleanPath(c.preferences))
            << c.config.toStdString();
        EXPECT_EQ(QDir::cleanPath(AppPaths::applicationSupport()), QDir::cleanPath(c.support))
            << c.config.toStdString();
        EXPECT_EQ(QDir::cleanPath(AppPaths::sessionFile()), QDir::cleanPath(c.support + u"/session"_s));
        // Compared without cleaning, so the log path must be built from the support folder exactly
        // as it is spelled.
        EXPECT_EQ(Logger::filePath(), QDir(AppPaths::applicationSupport()).filePath(u"corvalind_logs.log"_s));
    }
}

} // namespace
