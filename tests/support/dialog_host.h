#pragma once

#include "components/custom_dialog.h"

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvalind::testing {

// A shown window for dialogs to open over, and the dialog that is open.
class DialogHostTest : public ::testing::Test
{
protected:
    explicit DialogHostTest(QSize size = QSize(1000, 800)) { m_host.resize(size); }

    void SetUp() override
    {
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    static DialogWindow *openDialog() { return qobject_cast<DialogWindow *>(QApplication::activeModalWidget()); }

    QWidget m_host;
};

} // namespace corvalind::testing
