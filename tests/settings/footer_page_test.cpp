// The footer notices page against the local server, offscreen: the rule dialog names faults or devices by their
// ids, saves the whole list at once with what was typed on the page, and drops ids of records that are gone.
#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/settings/dialogs/footer/edit_groups_dialog.h"
#include "features/settings/screens/footer/footer_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "settings/settings_fixture.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Edits footer notices through the page and its modal rule dialog and checks the result in the
// store record. Tests create real fault and device records first, because a notice refers to them
// by the ids the server gives out. openDialog finds the dialog once it is modal, pick chooses a
// record in it, and storedNotices decodes what a save wrote. Server writes and dialog changes
// finish later than the click that starts them, so the tests poll before they read.
class FooterPageTest : public SettingsPageTest
{
protected:
    // A test that stops at a failed assertion can leave its dialog open. Deleting one makes the
    // next modal widget active, so the loop runs until none is left, and only then is the base
    // fixture taken down.
    void TearDown() override
    {
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            delete dialog;
        SettingsPageTest::TearDown();
    }

    // Returns the record as the server answered it, because the id needed for a notice exists only
    // after the creation.
    Error fault(const QString &name)
    {
        Error made;
        made.name = name;
        return await(AppwriteErrorRepository(scope()).createError(made));
    }
    Device device(const QString &model)
    {
        Device made;
        made.group = u"Smartphone"_s;
        made.manufacturer = u"Hersteller"_s;
        made.modell = model;
        return await(AppwriteDeviceRepository(scope()).createDevice(made));
    }
    GeneralSettingsFooterScreen *openPage()
    {
        return static_cast<GeneralSettingsFooterScreen *>(openEntry(u"Fußzeilen"_s));
    }
    // The dialog is searched for inside the active modal widget, not taken to be that widget
    // itself. The result is null when the wait runs out, so callers assert on it before use.
    static EditGroupsDialog *openDialog()
    {
        EditGroupsDialog *dialog = nullptr;
        waitUntil([&] {
            QWidget *modal = QApplication::activeModalWidget();
            dialog = modal ? modal->findChild<EditGroupsDialog *>() : nullptr;
            return dialog != nullptr;
        });
        return dialog;
    }
    // Types into the dialog's search field and picks the first record offered.
    static void pick(EditGroupsDialog *dialog, const QString &text)
    {
        // Suggestions appear some time after the keys are sent, so row 0 is activated only when
        // the list is shown and has a row. The text must be chosen so that the wanted record comes
        // first.
        CustomTextField *search = dialog->searchField();
        search->input()->setFocus();
        QTest::keyClicks(search->input(), text);
        ASSERT_TRUE(waitUntil([&] { return search->suggestionsShown() && search->rowCount() > 0; }));
        search->activateRow(0);
    }
    // Each entry of "storeNotices" is a string that itself holds JSON, hence the second parse. A
    // missing key and a null value both give an empty list.
    QList<StoreNotice> storedNotices()
    {
        QList<StoreNotice> notices;
        const Json store = readStore();
        for (const Json &text : store.value("storeNotices", Json::array()))
            notices << StoreNotice::fromJson(Json::parse(text.get<std::string>()));
        return notices;
    }
};

TEST_F(FooterPageTest, ARuleSavedInTheDialogSavesTheWholeListWithTheTypedTexts)
{
    const Error display = fault(u"Display defekt"_s);
    // A second fault gives the search something to leave out: "Disp" must offer the display fault
    // and not this one.
    fault(u"Akku schwach"_s);
    GeneralSettingsFooterScreen *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->messageFields().isEmpty());
    QTest::mouseClick(static_cast<QToolButton *>(page->addButton()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->messageFields().size() == 1; }));
    EXPECT_EQ(page->ruleBoxes().at(0)->text(), u"Wird immer angezeigt"_s);
    typeInto(page->messageFields().at(0), u"Displayreparaturen: 6 Monate Garantie"_s);
    EXPECT_FALSE(readStore().contains("storeNotices") && !readStore()["storeNotices"].is_null())
        << "nothing is written before a save";

    // The click has to return while the dialog is open, since the test itself goes on to operate
    // it.
    QTest::mouseClick(page->ruleBoxes().at(0), Qt::LeftButton);
    EditGroupsDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->deviceChoice()->isChecked()) << "a new notice is device-based";
    dialog->faultChoice()->click();
    pick(dialog, u"Disp"_s);
    EXPECT_EQ(dialog->tileTexts(), QStringList{u"Display defekt"_s});
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !storedNotices().isEmpty(); }));

    const QList<StoreNotice> stored = storedNotices();
    ASSERT_EQ(stored.size(), 1);
    // The page's own save button was never pressed: the typed text is stored because saving the
    // dialog writes the page's current texts along with the rule.
    EXPECT_EQ(stored[0], (StoreNotice{QStringList{display.id}, u"Displayreparaturen: 6 Monate Garantie"_s, true}));
    // The size is checked before at(0), so the poll stays valid should the rows be rebuilt after
    // the save.
    ASSERT_TRUE(waitUntil(
        [&] { return page->ruleBoxes().size() == 1 && page->ruleBoxes().at(0)->text() != u"Wird immer angezeigt"_s; }));
    EXPECT_EQ(page->ruleBoxes().at(0)->text(), u"Wird angezeigt für 1 Fehler"_s);
    EXPECT_EQ(page->messageFields().at(0)->text(), u"Displayreparaturen: 6 Monate Garantie"_s);
}

TEST_F(FooterPageTest, IdsOfRecordsThatAreGoneAreLeftOutAndSwitchingTheCategoryDropsTheOthers)
{
    const Device kept = device(u"Phone 11"_s);
    const Device gone = device(u"Phone 8"_s);
    await(AppwriteDeviceRepository(scope()).deleteDevice(gone));
    // The deleted device's id is put first, so the test also shows that a missing record does not
    // stop the ones after it from being found.
    writeStore({{"storeNotices",
                 Json::array({dumpJsonString(StoreNotice{QStringList{gone.id, kept.id}, u"Hinweis"_s, false}.toJson())
                                  .toStdString()})}});
    GeneralSettingsFooterScreen *page = openPage();
    ASSERT_EQ(page->ruleBoxes().size(), 1);
    // The label counts the stored ids, so the deleted device is still included; only the dialog
    // looks for the records behind them.
    EXPECT_EQ(page->ruleBoxes().at(0)->text(), u"Wird angezeigt für 2 Gerät/e"_s);

    page->editRules(0);
    EditGroupsDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tileTexts(), QStringList{u"Phone 11"_s});
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // value(0) gives a default notice when the list is empty, so polling cannot read past its end.
    // The count falls from 2 to 1 although nothing was changed in the dialog before saving.
    ASSERT_TRUE(waitUntil([&] { return storedNotices().value(0).groups.size() == 1; }));
    EXPECT_EQ(storedNotices().at(0).groups, QStringList{kept.id});

    page->editRules(0);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->faultChoice()->click();
    EXPECT_TRUE(dialog->tileTexts().isEmpty());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedNotices().value(0).errorBased; }));
    // Switching to faults clears the device ids, while the notice's text is kept.
    EXPECT_EQ(storedNotices().at(0), (StoreNotice{QStringList(), u"Hinweis"_s, true}));
}

// In a narrow window a notice's rule box stands above its text; in a wide one beside it.
TEST_F(FooterPageTest, ANarrowWindowStacksANoticesPartsAndAWideOneSetsThemSideBySide)
{
    writeStore({{"storeNotices", Json::array({R"({"groups":"","message":"Alt","errorBased":false})"})}});
    GeneralSettingsFooterScreen *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->ruleBoxes().size() == 1; }));
    QWidget *window = page->window();
    // Going back to 1000 after 500 checks that the stacking is undone again and does not only work
    // in one direction.
    for (const int width : {1000, 500, 1000}) {
        window->resize(width, 900);
        // A resize reaches the page through the event loop, so positions are read only after the
        // width has arrived and the pending layout events have run.
        ASSERT_TRUE(waitUntil([&] { return page->width() == window->width(); }));
        QApplication::processEvents();
        const QWidget *rule = page->ruleBoxes().first();
        const QWidget *text = page->messageFields().first();
        // Both corners are mapped to the page because widgets with different parents have
        // positions that cannot be compared directly.
        const QPoint ruleAt = rule->mapTo(page, QPoint(0, 0));
        const QPoint textAt = text->mapTo(page, QPoint(0, 0));
        EXPECT_EQ(page->rowsStacked(), width < 600) << width;
        if (width < 600)
            EXPECT_GE(textAt.y(), ruleAt.y() + rule->height()) << "stacked at " << width;
        else
            EXPECT_GE(textAt.x(), ruleAt.x() + rule->width()) << "side by side at " << width;
    }
}

} // namespace
