// The pattern every store settings page shares, shown on the shop data page against the local server: a failed save
// keeps what was typed and names the failure, the next press saves it; a refused field sends nothing; "Speichern"
// is offered only while the page holds a change, and leaving with one asks first.
#include "components/custom_text_field.h"
#include "features/settings/blocs/shop_data/shop_data_bloc.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "settings/settings_fixture.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

using PagePatternTest = SettingsPageTest;

TEST_F(PagePatternTest, AFailedSaveKeepsTheInputAndTheNextPressSavesIt)
{
    QWidget *page = openEntry(u"Shop-Daten"_s);
    ASSERT_NE(page, nullptr);
    typeInto(fieldOf(page, u"Ort"_s), u"Bremen"_s);
    server().backend().databases().failNextWrite(store_ids::storesCollection().toStdString());

    const QString failure = saveAndWait(page);
    EXPECT_TRUE(failure.startsWith(u"Fehler: beim Speichern der Shop-Daten ist ein Fehler aufgetreten"_s))
        << failure.toStdString();
    EXPECT_EQ(fieldOf(page, u"Ort"_s)->text(), u"Bremen"_s);
    EXPECT_NE(readStore()["city"], "Bremen");

    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die Shop-Daten wurden erfolgreich gespeichert"_s);
    EXPECT_EQ(readStore()["city"], "Bremen");
}

// How a page is changed and changed back: a text field, or a switch.
struct ChangeCase
{
    const char *name;
    QString entry;
    std::function<void(QWidget *page, bool change)> change;
};

class PageChangeTest
    : public SettingsPageTest
    , public ::testing::WithParamInterface<ChangeCase>
{
protected:
    // The case's page, open and showing what is stored, so "Speichern" is not offered; null when it did not open
    // so.
    QWidget *openSettledPage()
    {
        // The estimates page requires its note and its fee; a new shop has neither.
        writeStore({{"kvaFooter", "Hinweis"}, {"kvaCost", 29.95}});
        QWidget *page = openEntry(GetParam().entry);
        if (!page)
            return nullptr;
        auto *save = page->findChild<QWidget *>(u"settingsSave"_s);
        return waitUntil([save] { return !save->isEnabled(); }) ? page : nullptr;
    }
};

TEST_P(PageChangeTest, SaveIsOfferedOnlyWhileThePageHoldsAChange)
{
    const ChangeCase &c = GetParam();
    QWidget *page = openSettledPage();
    ASSERT_NE(page, nullptr) << "the page did not open, or offered \"Speichern\" with nothing changed";
    auto *save = page->findChild<QWidget *>(u"settingsSave"_s);

    c.change(page, true);
    EXPECT_TRUE(save->isEnabled());
    c.change(page, false);
    EXPECT_FALSE(save->isEnabled()) << "changed back to what is stored";

    c.change(page, true);
    EXPECT_TRUE(saveAndWait(page).startsWith(u"Gespeichert"_s));
    EXPECT_FALSE(save->isEnabled()) << "what the page shows is stored now";
}

// Strg+S saves the page as its button does, from wherever the focus is on the page.
TEST_P(PageChangeTest, StrgSSavesThePageAsItsButtonDoes)
{
    QWidget *page = openSettledPage();
    ASSERT_NE(page, nullptr) << "the page did not open, or offered \"Speichern\" with nothing changed";
    auto *save = page->findChild<QWidget *>(u"settingsSave"_s);
    GetParam().change(page, true);
    ASSERT_TRUE(save->isEnabled());
    const Json before = readStore();

    QApplication::setActiveWindow(page->window());
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : page;
    const QStringList shown = noticesAfter([focused] { QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier); }, 1);
    ASSERT_FALSE(shown.isEmpty()) << "Strg+S saved nothing";
    EXPECT_TRUE(shown.front().startsWith(u"Gespeichert"_s)) << shown.front().toStdString();
    EXPECT_FALSE(changedKeys(before, readStore()).isEmpty()) << "the change is stored";
    EXPECT_FALSE(save->isEnabled()) << "what the page shows is stored now";
}

TEST_P(PageChangeTest, LeavingAPageWithUnsavedChangesAsksFirst)
{
    const ChangeCase &c = GetParam();
    QPointer<QWidget> page = openEntry(c.entry);
    ASSERT_NE(page, nullptr);
    // The page takes what it shows as stored one turn of the event loop after it is built.
    QCoreApplication::processEvents();
    c.change(page, true);
    const Json before = readStore();

    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(answerQuestion(false), u"Änderungen verwerfen?"_s);
    ASSERT_TRUE(page && page->isVisible()) << "\"Weiter bearbeiten\" keeps the page";
    EXPECT_TRUE(page->findChild<QWidget *>(u"settingsSave"_s)->isEnabled()) << "with its change";

    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(answerQuestion(true), u"Änderungen verwerfen?"_s);
    EXPECT_TRUE(waitUntil([&page] { return !page || !page->isVisible(); }));
    EXPECT_TRUE(changedKeys(before, readStore()).isEmpty()) << "discarding writes nothing";
}

TEST_F(PagePatternTest, APageWithoutChangesIsLeftWithoutAQuestion)
{
    QPointer<QWidget> page = openEntry(u"Shop-Daten"_s);
    ASSERT_NE(page, nullptr);
    // The page takes what it shows as stored one turn of the event loop after it is built.
    QCoreApplication::processEvents();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&page] { return !page || !page->isVisible(); }));
    EXPECT_FALSE(dialogShown());
}

void changeCity(QWidget *page, bool change)
{
    typeInto(fieldOf(page, u"Ort"_s), change ? u"Bremen-Nord"_s : u"Berlin"_s);
}

void flipAdvancedEstimates(QWidget *page, bool)
{
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"Erweiterte Kostenvoranschläge"_s), Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageChangeTest,
                         ::testing::Values(ChangeCase{"textField", u"Shop-Daten"_s, &changeCity},
                                           ChangeCase{"switch", u"Kostenvoranschläge"_s, &flipAdvancedEstimates}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

struct NameCase
{
    const char *name;
    QString shopName;
    bool accepted;
};

class ShopNameTest
    : public SettingsPageTest
    , public ::testing::WithParamInterface<NameCase>
{ };

TEST_P(ShopNameTest, OnlyPlainLettersDigitsAndFourSignsAreAccepted)
{
    const NameCase &c = GetParam();
    QWidget *page = openEntry(u"Shop-Daten"_s);
    ASSERT_NE(page, nullptr);
    CustomTextField *name = fieldOf(page, u"Shop-Name"_s);
    typeInto(name, c.shopName);
    const Json before = readStore();
    if (c.accepted) {
        EXPECT_TRUE(saveAndWait(page).startsWith(u"Gespeichert"_s));
        EXPECT_EQ(readStore()["storeName"], c.shopName.toStdString());
        return;
    }
    QTest::mouseClick(page->findChild<QWidget *>(u"settingsSave"_s), Qt::LeftButton);
    EXPECT_EQ(name->errorText(),
              u"Der Name enthält ungültige Zeichen. Gültige Zeichen sind: a-z A-Z 0-9 - _ @ und "
              u"Leerzeichen"_s);
    QTest::qWait(kUnansweredWriteMs);
    EXPECT_EQ(readStore()["storeName"], before["storeName"]) << "a refused field sends nothing";
}

INSTANTIATE_TEST_SUITE_P(Names, ShopNameTest,
                         ::testing::Values(NameCase{"plain", u"Handy Doktor_24 @Mitte-Ost"_s, true},
                                           NameCase{"umlaut", u"Müller Reparatur"_s, false},
                                           NameCase{"sharpS", u"Straße"_s, false},
                                           NameCase{"dot", u"Reparatur.de"_s, false},
                                           NameCase{"comma", u"Reparatur, Service"_s, false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(PagePatternTest, EmailMustBeGivenAndWellFormed)
{
    QWidget *page = openEntry(u"Shop-Daten"_s);
    ASSERT_NE(page, nullptr);
    CustomTextField *email = fieldOf(page, u"E-Mail"_s);
    QWidget *save = page->findChild<QWidget *>(u"settingsSave"_s);
    typeInto(email, QString());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(email->errorText(), u"E-Mail kann nicht leer sein"_s);
    typeInto(email, u"post@x"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(email->errorText(), u"Bitte eine gültige E-Mail-Adresse eingeben"_s);
}

} // namespace
