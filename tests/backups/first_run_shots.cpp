// Pictures of the backups page, the first-run wizard's steps and the migration dialog for review, by hand:
// `first_run_shots <folder>`, over a shop of its own on the local server.
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/backups/screens/backup_screen.h"
#include "features/migration/dialogs/migration_dialog.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/migration_repository/appwrite_migration_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A plain pause: the condition never holds, so the wait lasts its full time, 300 ms unless the
// caller names another.
void settle(int ms = 300)
{
    waitUntil([] { return false; }, ms);
}

// Takes three pictures at each of two widths, six in all: the choice, the create form and the
// restore form. The restore form is only shown, its action is not pressed, so the shop's records
// stay for the wizard and the migration that follow.
void backupShots(const QString &folder, const ShotShop &stage, const Store &store)
{
    auto files = std::make_shared<AppwriteFileHandlingRepository>(stage.scope);
    QTemporaryDir temporary;
    // The folder goes when `temporary` leaves scope, so it is declared outside the loop: both
    // widths pick the same file from it.
    const QString path = temporary.filePath(u"backup_ohne_auftraege.cvd"_s);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Holds one settings entry beside empty lists. The raw string's line break falls between two
    // keys, where JSON allows white space.
    file.write(R"({"settings":[{"storeName":"Werkstatt"}],"customers":[],"kvas":[],"invoices":[],"invoiceOpen":[],
        "invoicePayments":[],"storno":[],"devices":[],"status":[],"errors":[]})");
    // Closing flushes the text to disk before the page opens the file by its path.
    file.close();
    for (const int width : {1200, 700}) {
        // A fresh bloc and page for each width, so the second round starts at the choice again
        // instead of the restore form the first one ended on.
        auto bloc = std::make_shared<BackupBloc>(files);
        // Both inputs are answered by lambdas. A real file dialog would wait for a person and hold
        // up the run.
        BackupScreen page(bloc,
                          {.currentStore = [store] { return std::optional(store); },
                           .pickFile = [path](QWidget *) { return std::optional(path); }});
        page.resize(width, 900);
        page.show();
        settle();
        saveShot(page, u"%1/backups-choice-%2.png"_s.arg(folder).arg(width));
        bloc->add(backup::SelectBackupType{BackupType::createBackup});
        settle();
        saveShot(page, u"%1/backups-create-%2.png"_s.arg(folder).arg(width));
        bloc->add(backup::ResetBackup{});
        bloc->add(backup::SelectBackupType{BackupType::loadBackup});
        settle();
        page.fileButton()->click();
        // The file is read after the click returns, so the picture waits until the state holds its
        // contents.
        waitUntil([&] { return bloc->state().contents.has_value(); });
        settle();
        saveShot(page, u"%1/backups-restore-%2.png"_s.arg(folder).arg(width));
    }
}

// Moves through the wizard with events instead of its forward button, so the store step can be
// left although its required fields are not filled in.
void wizardShots(const QString &folder, const ShotShop &stage, const Store &store)
{
    // 600 rounds of 50 ms come to 30 seconds, more than the 20 seconds allowed for the finished
    // step below, so the wait there is the tighter limit.
    auto files = std::make_shared<AppwriteFileHandlingRepository>(
        stage.scope, AppwriteFileHandlingRepository::Polling{.interval = 50ms, .rounds = 600, .firstPause = 10ms});
    const ShopBasicsRepositories basics = ShopBasicsRepositories::over(stage.scope);
    auto bloc = std::make_shared<OnboardingBloc>(files, std::make_shared<AppwriteStoreRepository>(stage.scope), basics,
                                                 store);
    // The closing callback is left empty: the walk ends on the finished step without pressing its
    // button.
    OnboardingPage page(bloc, {});
    page.resize(1200, 900);
    page.show();
    // Walked in this order. The names carry numbers so that the pictures sort the same way, with
    // "3b" falling between 3 and 4.
    const QList<std::pair<OnboardingStatus, QString>> steps = {{OnboardingStatus::welcome, u"1-welcome"_s},
                                                               {OnboardingStatus::generalLayout, u"2-layout"_s},
                                                               {OnboardingStatus::store, u"3-store"_s},
                                                               {OnboardingStatus::numbers, u"3b-numbers"_s},
                                                               {OnboardingStatus::moreSettings, u"4-settings"_s},
                                                               {OnboardingStatus::selectDevicesToLoad, u"5-devices"_s},
                                                               {OnboardingStatus::selectErrorsToLoad, u"6-faults"_s}};
    for (const auto &[status, name] : steps) {
        bloc->add(onboarding::MoveToScreen{status});
        // The init capture copies the structured binding, which not every compiler lets a lambda
        // capture by reference. Waiting for `loading` to end matters too: the device step reads
        // its categories right after this.
        waitUntil([&, status = status] { return bloc->state().status == status && !bloc->state().loading; });
        settle();
        if (status == OnboardingStatus::store)
            page.field(u"Shop-Name"_s)->setText(u"Reparatur Sued"_s);
        // Chooses the first category, so that the picture shows a chosen card and the upload below
        // has something to import.
        if (status == OnboardingStatus::selectDevicesToLoad)
            bloc->add(onboarding::SelectDeviceCategory{bloc->state().deviceCategories->front()});
        settle();
        saveShot(page, u"%1/wizard-%2.png"_s.arg(folder, name));
    }
    // The last event sent: from here the bloc reaches the finished step by itself. The upload on
    // the way gets no picture.
    bloc->add(onboarding::MoveToScreen{OnboardingStatus::uploading});
    waitUntil([&] { return bloc->state().status == OnboardingStatus::finished; }, 20000);
    settle();
    saveShot(page, u"%1/wizard-8-finished.png"_s.arg(folder));
}

void migrationShot(const QString &folder, const ShotShop &stage)
{
    auto bloc = std::make_shared<MigrationBloc>(std::make_shared<AppwriteMigrationRepository>(stage.scope, 20ms),
                                                std::make_shared<AppwriteStatisticsRepository>(stage.scope));
    MigrationDialog dialog(bloc);
    dialog.resize(700, 760);
    dialog.show();
    bloc->add(migration::StartMigration{});
    // An error ends the wait as well, so a failed run does not use up the full 20 seconds.
    waitUntil([&] { return bloc->state().isDone || bloc->state().hasError; }, 20000);
    settle();
    saveShot(dialog, u"%1/migration-done.png"_s.arg(folder));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QApplication is built, because Qt picks its platform plugin in that
    // constructor.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "first_run_shots");
    // Leaves with code 2 before a shop is set up when no folder was given.
    if (!shots)
        return 2;
    ShotShop stage;
    applyTheme(schemeFor({}, false));
    // Read once, before the wizard changes the shop, so the backups page and the wizard both start
    // from the untouched record.
    const Store store = await(AppwriteStoreRepository(stage.scope).getStoreById(stage.scope->storeId()));
    backupShots(*shots, stage, store);
    wizardShots(*shots, stage, store);
    migrationShot(*shots, stage);
    return 0;
}
