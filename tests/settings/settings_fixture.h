#pragma once

#include "core/utils/json.h"
#include "features/settings/blocs/smtp/smtp_bloc.h"
#include "repositories/store_fixture.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "widgets/page_stack.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {
class CustomTextField;
}

namespace corvalind::testing {

// A shop of its own per test, its store loaded as the application loads it, and the settings pages opened in a
// window of their own, offscreen, as the general settings would open them.
class SettingsPageTest : public StoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<AppwriteStoreRepository> stores() const { return m_stores; }
    Store loadStore();
    // Opens the general settings' entry of that text over the store as it is now.
    QWidget *openEntry(const QString &text);
    // Presses the page's save button and waits for the notice that ends the save; gives "Title: message".
    QString saveAndWait(QWidget *page);
    // Presses the button of that name and waits for the next notice; gives "Title: message".
    QString pressAndWait(QWidget *page, const QString &buttonName);
    // The notices shown while `action` runs and after, each "Title: message", once `count` were shown.
    QStringList noticesAfter(const std::function<void()> &action, int count);

    // What the pages send the SMTP test mail through.
    SmtpTestMail m_testMail;
    // The installation's published web address the pages are given.
    QString m_webAddress;
    // What the pages' file picker answers.
    std::function<std::optional<QString>(QWidget *, QString)> m_pickFile;

private:
    std::shared_ptr<AppwriteStoreRepository> m_stores;
    std::unique_ptr<PageStack> m_window;
};

// A refused save sends nothing and so brings no answer to wait for: a check that the store stays as it was can only
// give a write sent in error this long to land.
inline constexpr int kUnansweredWriteMs = 300;

// The text field of a page with that label.
CustomTextField *fieldOf(const QWidget *page, const QString &label);
// Replaces the field's text as typing would.
void typeInto(CustomTextField *field, const QString &text);

} // namespace corvalind::testing
