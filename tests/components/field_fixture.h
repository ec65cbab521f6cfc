/*
 * Base for tests of form fields that depend on keyboard focus. SetUp shows and activates a window,
 * make() adds fields to it, and the helpers then move the focus or press keys, so fields can be
 * made only after SetUp has run.
 */
#pragma once

#include "components/custom_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvalind::testing {

// A shown, active window to put form fields in, with one more input to move the focus to.
class FieldFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(480, 640);
        auto *layout = new QVBoxLayout(&host);
        other = new QLineEdit(&host);
        layout->addWidget(other);
        host.show();
        host.activateWindow();
        // Widgets receive keyboard focus only in an active window, so the tests wait for
        // activation, not just for showing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    CustomTextField *make(CustomTextFieldOptions options)
    {
        // The host is the parent and deletes the field; tests must not.
        auto *field = new CustomTextField(std::move(options), &host);
        host.layout()->addWidget(field);
        field->show();
        return field;
    }

    static void focus(CustomTextField *field)
    {
        field->input()->setFocus(Qt::TabFocusReason);
        // Handles events queued by the focus change before the test looks at the field.
        QCoreApplication::processEvents();
    }

    void leaveWithTab()
    {
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    static void key(CustomTextField *field, Qt::Key k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(field->input(), k);
    }

    QWidget host;
    // Null until SetUp; owned by the host.
    QLineEdit *other = nullptr;
};

} // namespace corvalind::testing
