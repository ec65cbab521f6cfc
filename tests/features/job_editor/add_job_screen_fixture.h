#pragma once

// The job editor page over its state holder, offscreen, against the local server: the shop of the editor's
// fixture with two faults and a device priced for them, the page in a window of its own, and waits on the
// statuses the editor passes through.

#include "add_job_fixture.h"

#include "bloc/bloc_connections.h"
#include "components/custom_text_field.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "support/wait_until.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

class AddJobScreenTest : public AddJobTest
{
protected:
    void SetUp() override
    {
        AddJobTest::SetUp();
        AppwriteErrorRepository errors(scope());
        Error broken;
        broken.name = u"Display defekt"_s;
        m_display = await(errors.createError(broken));
        Error battery;
        battery.name = u"Akku schwach"_s;
        m_akku = await(errors.createError(battery));
        m_pricedDevice = device;
        m_pricedDevice.errorPrices = QList<ErrorPrice>{
            {.error = m_display.id, .repairPrice = 149.0, .repairPriceB2B = 119.0, .enabled = true},
            {.error = m_akku.id, .repairPrice = 0.0, .repairPriceB2B = 39.0, .enabled = true}};
    }

    void TearDown() override
    {
        m_window.reset();
        m_follower.reset();
        AddJobTest::TearDown();
    }

    AddJobScreenInputs inputs(bool isEdit) const
    {
        MyUser admin = user;
        admin.admin = true;
        return {.store = store,
                .user = admin,
                .workers = QList<Worker>{worker} + moreWorkers,
                .isEdit = isEdit,
                .routeToCustomer = customerRoute,
                .routeToDevice = deviceRoute,
                .routeToError = errorRoute,
                .routeToMaintenance = maintenanceRoute};
    }

    // Whether the editor passed through `status` since the last wait, and has settled.
    bool passes(const std::shared_ptr<AddJobBloc> &editor, AddJobStatus status, int timeoutMs = 10000)
    {
        const bool seen = runEventsUntil([&] { return m_seen.contains(status) && editor->isIdle(); },
                                         std::chrono::milliseconds(timeoutMs));
        m_seen.clear();
        return seen;
    }

    void follow(const std::shared_ptr<AddJobBloc> &editor)
    {
        m_follower = std::make_unique<QObject>();
        connectListener<AddJobBloc>(m_follower.get(), editor,
                                    [this](const AddJobState &state) { m_seen << state.status; });
    }

    // The screen in a window of its own, placed before the editor loads, as the page does.
    AddJobScreen *showScreen(const std::shared_ptr<AddJobBloc> &editor, AddJobScreenInputs screenInputs,
                             AddJobDialogs dialogs = {}, QSize size = QSize(1200, 900))
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        follow(editor);
        auto *screen = new AddJobScreen(editor, std::move(screenInputs), std::move(dialogs), m_window.get());
        layout->addWidget(screen);
        m_window->resize(size);
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return screen;
    }

    AddJobScreen *openNew(std::shared_ptr<AddJobBloc> &editor, bool quickMode = false, AddJobDialogs dialogs = {})
    {
        AddJobBloc::Opening opening = newJobOpening();
        opening.quickMode = quickMode;
        editor = openEditor(opening);
        auto *screen = showScreen(editor, inputs(false), std::move(dialogs));
        editor->add(add_job::LoadData{.workers = {worker}});
        EXPECT_TRUE(settles(editor));
        return screen;
    }

    AddJobScreen *openExisting(std::shared_ptr<AddJobBloc> &editor, const QString &jobId, AddJobDialogs dialogs = {})
    {
        editor = openEditor(openingById(jobId));
        auto *screen = showScreen(editor, inputs(true), std::move(dialogs));
        editor->add(add_job::LoadData{.workers = {worker}});
        EXPECT_TRUE(settles(editor));
        return screen;
    }

    Job storedJobWithFault()
    {
        Job job = draftJob();
        job.error = {m_display};
        job.notes = u"erste Zeile\nzweite Zeile"_s;
        job.code = u"8642-geheim"_s;
        return storeJob(job);
    }

    static void typeInto(CustomTextField *target, const QString &text)
    {
        target->input()->setFocus();
        QTest::keyClicks(target->input(), text);
    }

    static bool listed(CustomTextField *target)
    {
        return waitUntil([&] { return target->suggestionsShown() && target->cachedResult().has_value(); });
    }

public:
    // The editors the page may open; empty unless a test stands in for one.
    RouteToCustomer customerRoute;
    RouteToDevice deviceRoute;
    RouteToError errorRoute;
    RouteToMaintenance maintenanceRoute;
    // Workers of the shop beside the signed-in one.
    QList<Worker> moreWorkers;

protected:
    Error m_display;
    Error m_akku;
    Device m_pricedDevice;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QObject> m_follower;
    QList<AddJobStatus> m_seen;
};

} // namespace corvalind::testing
