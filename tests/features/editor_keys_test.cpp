// The keys every record editor shares, on the editors as their routes open them: Strg+S saves (or shows why the
// form cannot be saved), and Escape leaves a changed page only after "Änderungen verwerfen?" was answered.

#include "app/routes/editor_routes.h"
#include "components/custom_text_field.h"
#include "components/leave_question.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/devices/screens/add_device_screen.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/maintenance/screens/add_maintenance_screen.h"
#include "repositories/store_fixture.h"
#include "support/route_stage.h"
#include "support/screen_probes.h"
#include "widgets/page_closer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class EditorKeysTest : public RouteStageTest<StoreTest>
{
public:
    HomePageContext context() { return {.store = m_store, .myUser = nullptr, .home = nullptr, .scope = scope()}; }
};

// Whether the editor's state holder has done its opening work: its page then shows what it will compare with.
template <class Screen>
bool opened(QWidget *page)
{
    const auto &bloc = static_cast<Screen *>(page)->bloc();
    return bloc->isIdle() && bloc->state().status != decltype(bloc->state().status)::loading;
}

// One editor: how its route opens a new record, the field the test types into, what a save shows on the
// otherwise empty form and whether that save stores the record.
struct Editor
{
    const char *name;
    std::function<QCoro::Task<>(EditorKeysTest &, QWidget *)> open;
    std::function<bool(QWidget *)> ready;
    std::function<CustomTextField *(QWidget *)> field;
    std::function<bool(QWidget *)> saveAnswered;
    bool stores = false;
};

// Whether a field of the page names why it cannot be saved.
bool aFieldRefuses(QWidget *page)
{
    for (const CustomTextField *field : page->findChildren<CustomTextField *>())
        if (!field->errorText().isEmpty())
            return true;
    return false;
}

const Editor kEditors[] = {
    {"customer", [](EditorKeysTest &test, QWidget *caller) { return customerRoute(test.context())(caller, {}); },
     opened<AddCustomerScreen>,
     [](QWidget *page) { return static_cast<AddCustomerScreen *>(page)->field(u"Nachname"_s); },
     // A customer needs no field: the save stores it.
     [](QWidget *page) { return static_cast<AddCustomerScreen *>(page)->bloc()->state().customer.has_value(); }, true},
    {"device", [](EditorKeysTest &test, QWidget *caller) { return deviceRoute(test.context())(caller, {}); },
     opened<AddDeviceScreen>, [](QWidget *page) { return static_cast<AddDeviceScreen *>(page)->modelField(); },
     aFieldRefuses},
    {"maintenance", [](EditorKeysTest &test, QWidget *caller) { return maintenanceRoute(test.context())(caller, {}); },
     opened<AddMaintenanceScreen>, [](QWidget *page) { return static_cast<AddMaintenanceScreen *>(page)->imeiField(); },
     aFieldRefuses},
    {"invoice", [](EditorKeysTest &test, QWidget *caller) { return invoiceRoute(test.context())(caller, {}); },
     opened<AddInvoiceScreen>, [](QWidget *page) { return static_cast<AddInvoiceScreen *>(page)->taxIdField(); },
     aFieldRefuses},
};

// A shortcut fires only in the active window; an answered question may have left none active.
void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QApplication::setActiveWindow(target->window());
    QTest::keyClick(target, key, modifiers);
}

TEST_F(EditorKeysTest, StrgSSavesAndEscapeAsksBeforeChangesAreLost)
{
    for (const Editor &editor : kEditors) {
        SCOPED_TRACE(editor.name);
        QCoro::Task<> opened = editor.open(*this, m_root);
        ASSERT_TRUE(waitUntil([&] { return m_stack.depth() == 2; }));
        const QPointer<QWidget> page = m_stack.top();
        CustomTextField *field = editor.field(page);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(waitUntil([&] { return editor.ready(page); }));
        // The page's own first steps (the focus it starts in), posted as it was built, run first.
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(hasUnsavedChanges(page));

        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), u"4711"_s);
        ASSERT_TRUE(waitUntil([&] { return hasUnsavedChanges(page); })) << "typing changes the page";

        press(field->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
        ASSERT_EQ(m_stack.top(), page.data()) << "Weiter bearbeiten keeps the page";
        EXPECT_EQ(field->text(), u"4711"_s) << "and what was typed";

        press(field->lineEdit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return editor.saveAnswered(page); })) << "Strg+S reaches the save";

        press(field->lineEdit(), Qt::Key_Escape);
        if (editor.stores)
            EXPECT_FALSE(dialogShown()) << "a saved page has nothing to lose";
        else
            EXPECT_EQ(answerQuestion(true), leave_question::kHeading) << "Verwerfen leaves";
        EXPECT_TRUE(waitUntil([&] { return opened.isReady(); })) << "Escape leaves the page";
        EXPECT_EQ(m_stack.depth(), 1);
        clearPages();
    }
}

} // namespace
} // namespace corvalind::testing
