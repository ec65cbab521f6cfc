#pragma once

#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace corvalind::testing {

// A shop of its own on the local server, a window to show a dialog's content in, and a job repository as the
// editor would hand it to the dialogs.
class JobDialogTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        writeStore(Json{{"jobNumber", 100}});
        m_jobs = std::make_shared<AppwriteJobRepository>(scope());
        AppwriteStatusRepository statuses(scope());
        m_intake = await(statuses.createStatus({.name = QStringLiteral("Angenommen"), .index = 0}));
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 1000);
        auto *layout = new QVBoxLayout(m_host.get());
        m_outside = new QLineEdit(m_host.get());
        layout->addWidget(m_outside);
    }
    void TearDown() override
    {
        m_host.reset();
        m_jobs.reset();
        StoreTest::TearDown();
    }

    // Shows the dialog's content in the window, active, so its fields take the focus.
    template <class Content>
    Content *present(Content *content)
    {
        m_host->layout()->addWidget(content);
        content->show();
        m_host->show();
        m_host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
        return content;
    }

    // Focuses the field and waits for the suggestions its source answers.
    static void openSuggestions(CustomTextField *field)
    {
        field->input()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([field] { return field->cachedResult().has_value() && field->suggestionsShown(); }));
    }
    static QStringList rowsOf(const CustomTextField *field)
    {
        QStringList rows;
        for (int i = 0; i < field->rowCount(); ++i)
            rows << field->rowText(i);
        return rows;
    }
    // Types as the user would; the test keyboard knows no umlauts, so such a text is inserted whole.
    static void type(CustomTextField *field, const QString &text)
    {
        field->input()->setFocus(Qt::TabFocusReason);
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (auto *line = qobject_cast<QLineEdit *>(field->input()); line && !ascii)
            line->insert(text);
        else
            QTest::keyClicks(field->input(), text);
        QCoreApplication::processEvents();
    }
    void leave()
    {
        m_outside->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    // Acts on the dialog window once one with the given content type is shown, as the user would; start it right
    // before awaiting the dialog.
    template <class Content>
    std::unique_ptr<QTimer> whenShown(std::function<void(DialogWindow *, Content *)> act)
    {
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(20);
        QTimer *timer = poll.get();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<DialogWindow *>(top);
                auto *content = window ? window->findChild<Content *>() : nullptr;
                if (content && window->isVisible()) {
                    timer->stop();
                    act(window, content);
                    return;
                }
            }
        });
        timer->start();
        return poll;
    }

    Job storedJob(Job job)
    {
        job.manufacturer = QStringLiteral("Apple");
        job.modell = QStringLiteral("iPhone 13");
        job.historie = QList<JobHistorie>();
        job.status = m_intake;
        job.statusId = m_intake.id;
        Customer customer;
        customer.id = QStringLiteral("kunde-1");
        customer.lastName = QStringLiteral("Muster");
        return await(m_jobs->createJob(job, customer, std::nullopt, QStringLiteral("Lena"), Store{}));
    }
    Job saved(Job job, const Job &previous, JobUpdate update = {})
    {
        update.worker = QStringLiteral("Lena");
        update.previous = previous;
        update.customer.id = QStringLiteral("kunde-1");
        update.customer.lastName = QStringLiteral("Muster");
        return await(m_jobs->updateJob(job, update));
    }

    std::shared_ptr<AppwriteJobRepository> m_jobs;
    Status m_intake;
    std::unique_ptr<QWidget> m_host;
    QLineEdit *m_outside = nullptr;
};

} // namespace corvalind::testing
