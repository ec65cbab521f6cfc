#pragma once

// The stage the editor route tests push their pages onto: the signed-in shop's store state loaded and a page
// stack with an empty root page shown, over whichever shop fixture the test area has.

#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/await_task.h"
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

template <typename ShopTest>
class RouteStageTest : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(this->scope()),
                                              std::make_shared<AppwriteStoreRepository>(this->scope()));
        // A shop that writes invoices has entered its tax number, which every invoice carries.
        AppwriteStoreRepository stores(this->scope());
        Store shop = await(stores.getStoreById(this->scope()->storeId()));
        shop.taxNumber = QStringLiteral("22/815/08154");
        await(stores.updateStoreData(shop));
        m_store->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([this] { return m_store->state().store.has_value(); }));
        m_root = new QWidget;
        m_stack.setRoot(m_root);
        m_stack.resize(1400, 900);
        m_stack.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_stack));
    }
    void TearDown() override
    {
        clearPages();
        m_store->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShopTest::TearDown();
    }

    // Deletes the dialogs left open and pops every page above the root.
    void clearPages()
    {
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            delete dialog;
        while (m_stack.depth() > 1)
            m_stack.pop();
    }

    std::shared_ptr<StoreBloc> m_store;
    PageStack m_stack;
    QWidget *m_root = nullptr;
};

} // namespace corvalind::testing
