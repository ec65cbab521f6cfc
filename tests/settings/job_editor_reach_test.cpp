// The checklist template and the extra job fields from their settings pages into the job editor, against the local
// server: what the pages save is what a new job offers. Extra fields are changed by their place in the list, and a
// field cannot be named empty or like another one.
#include "../features/job_editor/add_job_screen_fixture.h"
#include "components/container_icon_button.h"
#include "features/job_editor/screens/extra_fields/extra_fields_section.h"
#include "features/settings/blocs/checklist/checklist_bloc.h"
#include "features/settings/blocs/extra_fields/extra_field_bloc.h"
#include "features/settings/dialogs/extra_fields/edit_extra_field_dialog.h"
#include "features/settings/screens/checklist/checklist_screen.h"
#include "features/settings/screens/extra_fields/extra_field_screen.h"
#include "repositories/store_repository/appwrite_store_repository.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Carries settings from their pages to the server and on into the job editor. Where stored data is
// needed, writeStore comes first, because each bloc is built from a store read at that moment.
// show puts the page into a window of its own, the test edits it through its widgets, and written
// waits for the bloc before the record is read again. Tests that go on into the editor refresh the
// fixture's store before openNew, so that the editor starts from the saved settings. The rule for
// splitting options is checked separately, without a server.
class SettingsReachTheEditorTest : public AddJobScreenTest
{
protected:
    // Open dialogs go first, then the page window, and the base fixture last. As a member of this
    // class the window would otherwise live until the destructor, after the base TearDown has
    // already run.
    void TearDown() override
    {
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            delete dialog;
        m_pageWindow.reset();
        AddJobScreenTest::TearDown();
    }

    // The layout makes the window the parent of the page, so the page must not be deleted by the
    // test. A second call destroys the earlier window together with its page, and pointers into it
    // become invalid. The template only keeps the page's own type for the caller.
    template <typename Page>
    Page *show(Page *page)
    {
        m_pageWindow = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_pageWindow.get());
        layout->addWidget(page);
        m_pageWindow->resize(900, 900);
        m_pageWindow->show();
        return page;
    }
    std::shared_ptr<AppwriteStoreRepository> stores() { return std::make_shared<AppwriteStoreRepository>(scope()); }
    // Reads the record from the server through a new repository, so it shows what was stored and
    // not what a page holds. The result is dereferenced directly, so a current store has to exist.
    Store reloadStore() { return *await(stores()->getCurrentStore()); }

    // The dialog opened by the page, once it is up.
    static EditExtraFieldDialog *openDialog()
    {
        // Stays null when no such dialog comes up in time; callers assert on it before using it.
        EditExtraFieldDialog *dialog = nullptr;
        waitUntil([&] {
            QWidget *modal = QApplication::activeModalWidget();
            dialog = modal ? modal->findChild<EditExtraFieldDialog *>() : nullptr;
            return dialog != nullptr;
        });
        return dialog;
    }
    // Waits for the page's state holder to end a write.
    template <typename Bloc>
    static bool written(const std::shared_ptr<Bloc> &bloc)
    {
        // Looks at the present state only, so it cannot tell a new write from an earlier one that
        // left the status at saved. Each test here waits for a single write per bloc, and a second
        // one would need another condition.
        return waitUntil([&] { return bloc->state().status == SettingsPageStatus::saved; });
    }

    // Replaces the field's text as typing would.
    static void retype(CustomTextField *field, const QString &text)
    {
        field->input()->setFocus();
        // Typing alone would add to the old text, so the field is emptied first. With an empty
        // text no key is sent, and the field simply stays cleared.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }

    // Owns the page under test through Qt's parent relation.
    std::unique_ptr<QWidget> m_pageWindow;
};

TEST_F(SettingsReachTheEditorTest, TheChecklistSavedOnItsPageIsTheNewJobsChecklist)
{
    Json data = Json::object();
    // The first criterion has values other than zero and a note, so that losing them on a rename
    // would be noticed.
    data["checklist"] = Json::array({R"({"startValue":1,"endValue":2,"name":"Display","notes":"Kratzer"})",
                                     R"({"startValue":0,"endValue":0,"name":"Tasten","notes":""})"});
    writeStore(data);
    auto bloc = makeChecklistBloc(stores(), reloadStore());
    auto *page = show(new GeneralSettingsChecklistScreen(bloc));
    ASSERT_EQ(page->criterionFields().size(), 2);
    retype(page->criterionFields().at(0), u"Display / Glas"_s);
    // The first tool button inside a criterion's field removes that criterion. The list goes from
    // "Display / Glas", "Tasten" to "Display / Glas" alone, and the add button then appends a new
    // one at index 1.
    QTest::mouseClick(page->criterionFields().at(1)->findChild<QToolButton *>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->criterionFields().size() == 1; }));
    QTest::mouseClick(page->addButton()->findChild<QToolButton *>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->criterionFields().size() == 2; }));
    retype(page->criterionFields().at(1), u"Akku"_s);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(written(bloc));

    // openNew is given no store, so the fixture's member must hold the saved record before the
    // editor is opened.
    store = reloadStore();
    std::shared_ptr<AddJobBloc> editor;
    openNew(editor);
    const QList<ChecklistItem> offered = editor->state().checklistItems;
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].name, u"Display / Glas"_s);
    EXPECT_EQ(offered[0].startValue, 1) << "a renamed criterion keeps its stored values";
    EXPECT_EQ(offered[0].notes, u"Kratzer"_s);
    // An added criterion has the default values with only the name replaced; nothing of the
    // removed "Tasten" may remain at its place.
    EXPECT_EQ(offered[1], ChecklistItem::newCriterion().copyWith({.name = u"Akku"_s}));
}

TEST_F(SettingsReachTheEditorTest, AnEmptiedChecklistIsStoredAsAnEmptyList)
{
    Json data = Json::object();
    data["checklist"] = Json::array({R"({"startValue":0,"endValue":0,"name":"Display","notes":""})"});
    writeStore(data);
    auto bloc = makeChecklistBloc(stores(), reloadStore());
    auto *page = show(new GeneralSettingsChecklistScreen(bloc));
    QTest::mouseClick(page->criterionFields().at(0)->findChild<QToolButton *>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->criterionFields().isEmpty(); }));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(written(bloc));
    // Removing the last criterion must store [] and not null, so that an emptied list stays
    // different from one never set.
    EXPECT_EQ(readStore()["checklist"], Json::array());
}

TEST_F(SettingsReachTheEditorTest, AnExtraFieldMadeOnItsPageIsAnInputOfTheNewJob)
{
    auto bloc = makeExtraFieldBloc(stores(), reloadStore());
    auto *page = show(new GeneralSettingsExtraFieldScreen(bloc));
    // Taken before the dialog is used, as the comparison below needs the record without the new
    // field.
    const Json before = readStore();

    QTest::mouseClick(static_cast<QToolButton *>(page->addButton()), Qt::LeftButton);
    EditExtraFieldDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    retype(dialog->nameField(), u"Teilequelle"_s);
    // The entry is found by its category value, so the test does not depend on the order or
    // wording of the choices.
    dialog->categoryBox()->setCurrentIndex(dialog->categoryBox()->findData(int(ExtraFieldCategory::select)));
    ASSERT_TRUE(dialog->optionsField()->isVisibleTo(dialog));
    // Splitting at the commas gives "Lager ", " Bestellung", "" and "Kunde". Blanks around an
    // option are trimmed, but the empty one between the two commas is kept, so four options are
    // expected below.
    retype(dialog->optionsField(), u"Lager , Bestellung,,Kunde"_s);
    dialog->requiredBox()->setChecked(true);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(written(bloc));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a saved definition closes the dialog";

    const Json after = readStore();
    for (const auto &[key, value] : after.items()) {
        // Keys starting with '$' are Appwrite's own, such as the time of the last update, and may
        // change with each write. For the others, a key absent before counts as null.
        if (key != "extraField" && key.front() != '$') {
            EXPECT_EQ(value, before.value(key, Json())) << "the page changed " << key;
        }
    }
    ASSERT_EQ(after["extraField"].size(), 1u);
    const ExtraField stored = ExtraField::fromJson(Json::parse(after["extraField"][0].get<std::string>()));
    EXPECT_EQ(stored,
              (ExtraField{.domain = u"job"_s,
                          .fieldName = u"Teilequelle"_s,
                          .description = std::nullopt,
                          .category = ExtraFieldCategory::select,
                          .required = true,
                          .options = QStringList{u"Lager"_s, u"Bestellung"_s, QString(), u"Kunde"_s}}));

    // As with the checklist, the editor must start from the record that already contains the new
    // definition.
    store = reloadStore();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    ASSERT_NE(screen->extraFields()->textField(u"Teilequelle"_s), nullptr);
    EXPECT_TRUE(screen->extraFields()->textField(u"Teilequelle"_s)->options().required);
}

TEST_F(SettingsReachTheEditorTest, ExtraFieldsAreChangedByTheirPlaceAndNamedUniquely)
{
    // Two definitions of one name, as an older version could store them.
    Json data = Json::object();
    // The two differ only in their category, 0 and 1, which makes it possible to tell which of
    // them the dialog has opened.
    data["extraField"] = Json::array(
        {R"({"domain":"job","field_name":"Notiz","description":null,"category":0,"required":false})",
         R"({"domain":"job","field_name":"Notiz","description":null,"category":1,"required":false})"});
    writeStore(data);
    auto bloc = makeExtraFieldBloc(stores(), reloadStore());
    auto *page = show(new GeneralSettingsExtraFieldScreen(bloc));
    ASSERT_EQ(page->cards().size(), 2);

    page->editField(1);
    EditExtraFieldDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Shows that index 1 was opened: a search by name would have found the first "Notiz" with its
    // other category.
    EXPECT_EQ(dialog->categoryBox()->currentData().toInt(), int(ExtraFieldCategory::multiline));
    retype(dialog->nameField(), u"Notiz intern"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(written(bloc));
    Store saved = reloadStore();
    ASSERT_EQ(saved.extraField.size(), 2);
    EXPECT_EQ(saved.extraField[0].fieldName, u"Notiz"_s) << "the first definition of the name stays";
    EXPECT_EQ(saved.extraField[1].fieldName, u"Notiz intern"_s);
    EXPECT_EQ(saved.extraField[1].category, ExtraFieldCategory::multiline);

    // A new definition may take neither an empty name nor one in use, whatever its case and blanks.
    const QList<std::pair<QString, QString>> refused = {
        {QString(), u"Bezeichnung kann nicht leer sein"_s},
        {u"   "_s, extra_field_texts::kEmptyName},
        {u" notiz "_s, extra_field_texts::duplicateName(u"notiz"_s)},
        {u"NOTIZ INTERN"_s, extra_field_texts::duplicateName(u"NOTIZ INTERN"_s)},
    };
    QTest::mouseClick(static_cast<QToolButton *>(page->addButton()), Qt::LeftButton);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The names in use are now "Notiz" and "Notiz intern". " notiz " is trimmed to "notiz" and
    // clashes with the first regardless of case; the message repeats the trimmed name in the case
    // typed. An empty field and one with only blanks are both refused, each with its own message.
    // A refused save keeps the dialog open, so one dialog serves all four names, and TearDown
    // deletes it.
    for (const auto &[name, message] : refused) {
        retype(dialog->nameField(), name);
        EXPECT_FALSE(dialog->save()) << name.toStdString();
        EXPECT_EQ(dialog->nameField()->errorText(), message) << name.toStdString();
    }
    // Gives a write that was queued by mistake the chance to change the status before it is
    // checked. The expected saved status is still that of the earlier rename.
    QApplication::processEvents();
    EXPECT_EQ(bloc->state().status, SettingsPageStatus::saved) << "nothing was sent";
    EXPECT_EQ(reloadStore().extraField, saved.extraField);
}

TEST_F(SettingsReachTheEditorTest, RemovingAnExtraFieldAsksAndThenWritesTheListAtOnce)
{
    Json data = Json::object();
    data["extraField"] = Json::array(
        {R"({"domain":"job","field_name":"Farbe","description":null,"category":0,"required":false})",
         R"({"domain":"job","field_name":"Zubehör","description":null,"category":3,"required":false})"});
    writeStore(data);
    auto bloc = makeExtraFieldBloc(stores(), reloadStore());
    auto *page = show(new GeneralSettingsExtraFieldScreen(bloc));
    ASSERT_EQ(page->cards().size(), 2);

    // Waits for the question to come up and presses the button with the given object name. Without
    // a dialog the expectation fails and the click is left out, so no null pointer is used.
    const auto answer = [](const QString &button) {
        QWidget *modal = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }));
        if (auto *pressed = modal ? modal->findChild<QAbstractButton *>(button) : nullptr)
            QTest::mouseClick(pressed, Qt::LeftButton);
    };
    page->removeField(0);
    answer(u"cancelButton"_s);
    // The first question must be gone before the next is asked, or the second answer could go to
    // the old dialog.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(reloadStore().extraField.size(), 2) << "a cancelled question removes nothing";

    page->removeField(0);
    answer(u"deleteButton"_s);
    // No save button is pressed on the page: confirming the question is what starts the write.
    ASSERT_TRUE(written(bloc));
    const Store saved = reloadStore();
    ASSERT_EQ(saved.extraField.size(), 1);
    EXPECT_EQ(saved.extraField[0].fieldName, u"Zubehör"_s);
    EXPECT_EQ(page->cards().size(), 1);
}

TEST(ExtraFieldInputTest, OptionsAreSplitAtCommasOnlyForAChoice)
{
    // Trimming applies to each option, and "a,,b" keeps its empty middle one. An empty input for a
    // choice gives no list at all, not a list with one empty option, and for a text field the
    // options are ignored even when they contain commas.
    const QList<std::tuple<ExtraFieldCategory, QString, std::optional<QStringList>>> cases = {
        {ExtraFieldCategory::select, u"rot , grün,blau "_s, QStringList{u"rot"_s, u"grün"_s, u"blau"_s}},
        {ExtraFieldCategory::select, u"a,,b"_s, QStringList{u"a"_s, QString(), u"b"_s}},
        {ExtraFieldCategory::select, QString(), std::nullopt},
        {ExtraFieldCategory::text, u"a,b"_s, std::nullopt},
    };
    for (const auto &[category, options, expected] : cases) {
        const ExtraField field = extra_fields::definitionFromInput(u"Feld"_s, QString(), category, false, options);
        EXPECT_EQ(field.options, expected) << options.toStdString();
        // The description is passed as an empty string in each case and must come out as none.
        EXPECT_EQ(field.description, std::nullopt);
        EXPECT_EQ(field.domain, u"job"_s);
    }
}

} // namespace
