#pragma once

#include "components/custom_dialog.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "server/server_app.h"
#include "support/catalogue_fixture.h"
#include "support/screen_probes.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QStringList>

#include <memory>

namespace corvalind::testing {

// A shop with its fault repository on the local server; the cache and the Downloads folder are the test's own.
class ErrorCatalogueTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        cache().clearForTests();
        m_errors = std::make_shared<AppwriteErrorRepository>(scope());
    }
    void TearDown() override
    {
        m_errors.reset();
        cache().clearForTests();
        CatalogueTest::TearDown();
    }

    Error stored(qint64 index, const QString &name, qint64 timesUsed = 0)
    {
        Error error;
        error.index = index;
        error.name = name;
        error.timesUsed = timesUsed;
        return await(m_errors->createError(error));
    }

    qint64 faultCount() { return await(m_errors->listErrors(25, 0)).first; }

    // The next write of a fault on the server fails.
    void failNextWrite() { server().backend().databases().failNextWrite(backend_ids::collection::kFaults); }

    ScopedAppPaths m_paths;
    std::shared_ptr<AppwriteErrorRepository> m_errors;
};

// How many dialog windows are shown now.
inline int openDialogCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DialogWindow *>(widget); window && window->isVisible())
            ++count;
    return count;
}

} // namespace corvalind::testing
