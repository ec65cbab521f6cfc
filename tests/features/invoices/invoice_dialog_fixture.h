/*
 * Drives dialogs the way a user does: a test opens one over the host window, finds its content
 * through the application's active modal widget, types and clicks, then awaits the answer. The
 * active modal widget is state shared by the whole process, so a dialog left open would be found
 * by the next test; tear-down therefore deletes leftovers. The repository is built from the scope
 * after the base set-up has run and is released before the base tear-down.
 */
#pragma once

#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "support/await_task.h"
#include "support/catalogue_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <memory>

namespace corvalind::testing {

// A shown window to open the dialogs over, a shop of its own on the local server, and its inventory.
class InvoiceDialogTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_parts = std::make_shared<AppwritePartRepository>(scope());
        m_host.resize(1200, 900);
        m_host.show();
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    void TearDown() override
    {
        // A failed assertion can leave a test with its dialogs still open. Deleting the one on top
        // makes the one below it active, so the loop works down the stack until no modal dialog is
        // left.
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            delete dialog;
        m_parts.reset();
        CatalogueTest::TearDown();
    }

    // The products with their pieces in stock, as a delivery brings them.
    DeliveryResult deliver(QList<Part> products, QList<qint64> counts)
    {
        return await(m_parts->createDelivery({.parts = std::move(products),
                                              .counts = std::move(counts),
                                              .supplier = QStringLiteral("Teilehandel Nord"),
                                              .deliveryNoteNumber = QStringLiteral("LS-7")}));
    }

    static Part productNumbered(const QString &number, bool useSerial = true, bool service = false)
    {
        Part part;
        part.partNumber = number;
        part.name = QStringLiteral("Display ") + number;
        part.description = QStringLiteral("Originalteil");
        part.priceNettoB2B = 100;
        part.priceBruttoB2C = 119;
        part.useSerial = useSerial;
        part.service = service;
        return part;
    }

    // The content of the dialog on top, once it is a T (not one of the dialogs it opened, nor one closed).
    template <class T>
    static T *openContent(int timeoutMs = 5000)
    {
        T *content = nullptr;
        // The content sits two levels down, window to frame to child, and a failed cast at any
        // level gives null, so polling goes on until the timeout. On timeout the caller gets null
        // and has to check it.
        waitUntil(
            [&content] {
                auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
                auto *frame = window ? qobject_cast<CustomDialog *>(window->content()) : nullptr;
                content = frame ? qobject_cast<T *>(frame->child()) : nullptr;
                return content != nullptr;
            },
            timeoutMs);
        return content;
    }

    // Replaces the text rather than adding to it, because the first key overwrites the selection.
    // An empty text would send no key at all, so Backspace deletes the selection instead.
    static void typeInto(CustomTextField *field, const QString &text)
    {
        field->input()->setFocus(Qt::TabFocusReason);
        if (field->lineEdit())
            field->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field->input(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field->input(), text);
        QCoreApplication::processEvents();
    }

    static void click(QAbstractButton *button)
    {
        // A fatal assertion in a helper returns from the helper only; the calling test carries on
        // after a null button.
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<AppwritePartRepository> m_parts;
    QWidget m_host;
};

} // namespace corvalind::testing
