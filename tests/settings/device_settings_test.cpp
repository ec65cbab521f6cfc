// This device's own settings, offscreen: they live in the preferences of the installation named by --config,
// so two installations on one machine keep their own pad number, theme and figures.
#include "app/installation.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "core/preferences.h"
#include "core/utils/app_paths.h"
#include "features/settings/blocs/device_settings/local_settings_bloc.h"
#include "features/settings/screens/device_settings/local_settings_screen.h"
#include "support/wait_until.h"
#include "widgets/toggle_switch.h"

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the real page and bloc against preference files in two temporary folders, each standing for
// one installation. A test may open pages repeatedly: every opening builds a new bloc, so what it
// shows was loaded again and not left over from the page before.
class DeviceSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_paths = std::make_unique<ScopedAppPaths>();
        cache().clearForTests();
    }
    void TearDown() override
    {
        // The page has no parent widget, so the fixture has to delete it; for a test that opened
        // none this deletes a null pointer, which does nothing.
        delete m_page;
        cache().clearForTests();
        m_paths.reset();
    }

    // Starts as `corvalind --config <folder>` does and opens the page as the home area does.
    LocalSettingsScreen *openPageIn(const QString &folder, bool admin = true)
    {
        // The folder has to be switched before the bloc loads, or the page would show the previous
        // installation's settings.
        useInstallationFolders(configFolderFromArguments({u"corvalind"_s, u"--config"_s, folder}));
        // Pointers from an earlier call dangle from here on, which is why the tests assign the
        // returned page anew.
        delete m_page;
        m_themes.clear();
        m_bloc = std::make_shared<LocalSettingsBloc>([this](bool dark) { m_themes << dark; });
        m_bloc->add(local_settings::LoadLocalSettings{});
        m_page = new LocalSettingsScreen(m_bloc, {.isAdmin = admin});
        m_page->resize(800, 700);
        m_page->show();
        // Loading counts as done once the field shows something other than 0, so a stored pad
        // number of 0 would run into the timeout. EXPECT is used because ASSERT cannot return from
        // a function with a result.
        EXPECT_TRUE(waitUntil([this] { return m_page->keypadField()->text() != u"0"_s; }));
        return m_page;
    }
    bool saveAndWait()
    {
        if (!m_page->save())
            return false;
        return waitUntil([this] { return m_bloc->state().status == LocalSettingsStatus::saved; });
    }
    // Reads the file directly, past the page and its bloc. A missing key gives an invalid
    // QVariant, whose toBool() is false and toInt() is 0, so only isValid() tells absence from a
    // stored false.
    static QVariant storedIn(const QString &folder, const QString &key)
    {
        return QSettings(QDir(folder).filePath(u"preferences.ini"_s), QSettings::IniFormat).value(key);
    }

    std::unique_ptr<ScopedAppPaths> m_paths;
    QTemporaryDir m_first;
    QTemporaryDir m_second;
    std::shared_ptr<LocalSettingsBloc> m_bloc;
    LocalSettingsScreen *m_page = nullptr;
    QList<bool> m_themes;
};

// Opens the first folder, the second and the first again: the last opening shows that the saved
// values survive and that visiting the other installation did not touch them.
TEST_F(DeviceSettingsTest, EachConfigFolderKeepsItsOwnSettings)
{
    LocalSettingsScreen *page = openPageIn(m_first.path());
    // Nothing stored yet: pad 1, light, both figures shown.
    EXPECT_EQ(page->keypadField()->text(), u"1"_s);
    EXPECT_FALSE(page->darkSwitch()->isChecked());
    EXPECT_TRUE(page->workerStatisticsSwitch()->isChecked());
    EXPECT_TRUE(page->revenueSwitch()->isChecked());

    page->keypadField()->setText(u"3"_s);
    page->darkSwitch()->click();
    page->revenueSwitch()->click();
    EXPECT_TRUE(m_themes.isEmpty()) << "a switch alone changes no theme";
    ASSERT_TRUE(saveAndWait());
    // Exactly one entry: loading reported no theme, and saving reported dark once.
    EXPECT_EQ(m_themes, QList<bool>{true});
    // The dark theme is stored as its opposite.
    EXPECT_EQ(storedIn(m_first.path(), u"corvalindLight"_s).toBool(), false);
    EXPECT_EQ(storedIn(m_first.path(), u"corvalindSignature"_s).toInt(), 3);
    EXPECT_EQ(storedIn(m_first.path(), u"corvalindShowIncomeStat"_s).toBool(), false);

    page = openPageIn(m_second.path());
    EXPECT_EQ(page->keypadField()->text(), u"1"_s) << "another installation starts from the defaults";
    EXPECT_FALSE(page->darkSwitch()->isChecked());
    EXPECT_TRUE(page->revenueSwitch()->isChecked());
    // Showing the default 1 does not store it; the key stays absent until a save.
    EXPECT_FALSE(storedIn(m_second.path(), u"corvalindSignature"_s).isValid());

    page = openPageIn(m_first.path());
    EXPECT_EQ(page->keypadField()->text(), u"3"_s);
    EXPECT_TRUE(page->darkSwitch()->isChecked());
    EXPECT_FALSE(page->revenueSwitch()->isChecked());
}

TEST_F(DeviceSettingsTest, APadNumberOfLettersIsStoredAsOneAndAnEmptyOneIsRefused)
{
    LocalSettingsScreen *page = openPageIn(m_first.path());
    page->keypadField()->setText(QString());
    EXPECT_FALSE(page->save());
    EXPECT_EQ(page->keypadField()->errorText(), u"Unterschriftenpad (Nummer) kann nicht leer sein"_s);
    page->keypadField()->setText(u"zwei"_s);
    ASSERT_TRUE(saveAndWait());
    // The replacement shows in the field too, so the page agrees with what was stored.
    EXPECT_EQ(page->keypadField()->text(), u"1"_s);
    EXPECT_EQ(storedIn(m_first.path(), u"corvalindSignature"_s).toInt(), 1);
}

TEST_F(DeviceSettingsTest, ANonAdministratorKeepsTheStoredWorkerFigureSwitch)
{
    useInstallationFolders(m_first.path());
    // Stored before the page opens so that the bloc loads it. The value is false because the
    // default is true: a save that fell back to the default would show up below.
    Preferences::setBool(u"corvalindShowUserStat"_s, false);
    LocalSettingsScreen *page = openPageIn(m_first.path(), false);
    // Without administrator rights the accessor returns null, so the switch must not be
    // dereferenced here.
    EXPECT_EQ(page->workerStatisticsSwitch(), nullptr);
    page->keypadField()->setText(u"2"_s);
    ASSERT_TRUE(saveAndWait());
    EXPECT_EQ(storedIn(m_first.path(), u"corvalindShowUserStat"_s).toBool(), false);
    // Every persisted entry is written, also those the page does not show.
    EXPECT_TRUE(storedIn(m_first.path(), u"corvalindShowIncomeStat"_s).isValid());
}

} // namespace
