#include "components/price_box.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "features/kiosk/screens/kiosk_screen.h"
#include "features/kiosk/screens/kiosk_tiles.h"
#include "kiosk/kiosk_world.h"
#include "repositories/common/store_scope.h"
#include "support/filled_png.h"
#include "support/wait_until.h"
#include "widgets/signature_field.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// As many columns as the width gives room for, never more than there are tiles, never none.
TEST(KioskTileGridTest, ColumnsFollowTheWidthAndTheTiles)
{
    struct Case
    {
        int width, itemWidth, count, columns;
    };
    const Case cases[] = {{1000, 250, 3, 3}, {1000, 250, 10, 4}, {999, 250, 10, 3}, {200, 250, 10, 1},
                          {0, 250, 10, 1},   {1000, 320, 3, 3},  {604, 320, 3, 1},  {1000, 250, 0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(KioskTileGrid::columnsFor(c.width, c.itemWidth, c.count), c.columns)
            << c.width << " / " << c.itemWidth << " with " << c.count;
}

// The shop's logo takes at most a fifth of a wide window's width, half of a narrow one's, and a fifth of its height.
TEST(KioskLogoTest, TheLogoFitsTheWindow)
{
    struct Case
    {
        QSize window, bounds;
    };
    const Case cases[] = {
        {{1200, 800}, {240, 160}}, {{1000, 800}, {500, 160}}, {{1001, 600}, {200, 120}}, {{600, 900}, {300, 180}}};
    for (const Case &c : cases)
        EXPECT_EQ(kioskLogoBounds(c.window), c.bounds) << c.window.width() << " × " << c.window.height();
}

// The in-app kiosk on the shop's tablet, signed in as the shop, driven through its controls.
class KioskScreenTest : public ::testing::Test
{
protected:
    KioskWorld m_world;
    std::shared_ptr<KioskBloc> m_bloc = std::make_shared<KioskBloc>(
        KioskRepositories::of(m_world.server.ownerScope(m_world.shopA)), false);
    // The signed-in user's branch at the tablet: the jobs taken in here belong to it.
    Json m_branch = m_world.create(m_world.shopA, backend_ids::collection::kBranches, Json{{"name", "Filiale Mitte"}});
    KioskScreen m_screen{m_bloc,
                         KioskSettings{.showPrices = true,
                                       .forcePin = true,
                                       .showIMEI = true,
                                       .exitPin = u"4711"_s,
                                       .shopName = u"Handy Ecke"_s,
                                       .customNames = CustomNames{{u"Seriennummer"_s, u"Rahmennummer"_s}},
                                       .notices = {StoreNotice{.groups = {}, .message = u"Abholung binnen 30 Tagen"_s},
                                                   StoreNotice{.groups = {u"Wasserschaden"_s},
                                                               .message = u"Trocknung dauert"_s,
                                                               .errorBased = true}},
                                       .branchId = jsonString(m_branch, "$id"),
                                       .loadLogo = logoOf}};

    // The shop's logo loader stands in for the network here: the world's Apple logo is a small red square.
    static QCoro::Task<std::optional<QImage>> logoOf(QString address)
    {
        if (address != QLatin1String(KioskWorld::kAppleLogo))
            co_return std::nullopt;
        QImage logo(16, 16, QImage::Format_RGB32);
        logo.fill(Qt::red);
        co_return logo;
    }

    static ThemeColors shopColours() { return {.appColor = QColor(0x00, 0x96, 0x88)}; }

    void SetUp() override
    {
        applyTheme(lightScheme(shopColours()));
        m_screen.resize(1280, 800);
        m_screen.show();
        m_bloc->add(kiosk::LoadDevices{});
        ASSERT_TRUE(waitUntil([&] { return !m_bloc->state().devices.isEmpty(); }));
    }

    void TearDown() override { applyTheme(lightScheme({})); }

    template <typename W = QPushButton>
    W *control(const QString &name)
    {
        W *found = nullptr;
        waitUntil([&] {
            found = m_screen.findChild<W *>(name);
            return found && found->isVisible() && found->isEnabled();
        });
        return found;
    }

    // Clicks the control (a button or a tile) once it is there; false when it never came.
    bool click(const QString &name)
    {
        QWidget *target = control<QWidget>(name);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        return true;
    }

    // The text a tile shows, its labels one after the other.
    QString tileText(const QString &name)
    {
        QStringList texts;
        if (QWidget *tile = control<QWidget>(name))
            for (const QLabel *label : tile->findChildren<QLabel *>())
                texts << label->text();
        return texts.join(u'\n');
    }

    bool type(const QString &field, const QString &text)
    {
        QWidget *edit = control<QWidget>(u"field:"_s + field);
        if (!edit)
            return false;
        edit->setFocus();
        QTest::keyClicks(edit, text);
        return true;
    }

    // Pictures of the screen for review, only when CORVALIND_KIOSK_SHOTS names a folder: on the 1280 × 800 tablet
    // in the light theme, and 700 wide in the dark one.
    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("CORVALIND_KIOSK_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        waitUntil([] { return false; }, 150);
        m_screen.grab().save(folder + u"/desktop-"_s + name + u".png"_s);
        applyTheme(darkScheme(shopColours()));
        m_screen.resize(700, 1000);
        waitUntil([] { return false; }, 150);
        m_screen.grab().save(folder + u"/desktop-700-dark-"_s + name + u".png"_s);
        applyTheme(lightScheme(shopColours()));
        m_screen.resize(1280, 800);
        waitUntil([] { return false; }, 150);
    }

    bool reaches(KioskStatus status)
    {
        return waitUntil([&] { return m_bloc->state().status == status && !m_bloc->state().loading; });
    }

    // From the groups to the details, with the iPhone 12's broken display chosen.
    bool walkToDetails()
    {
        return click(u"choice:Smartphone"_s) && click(u"choice:Apple"_s) && click(u"choice:iPhone 12"_s) &&
            reaches(KioskStatus::selectErrors) && click(u"fault:Display defekt"_s) &&
            waitUntil([&] { return m_bloc->state().selectedErrors.size() == 1; }) && click(u"next"_s) &&
            reaches(KioskStatus::enterDetails);
    }
};

// Two models of one name are two tiles, and each takes its own device with its own prices.
TEST_F(KioskScreenTest, TwoModelsOfOneNameAreTwoChoices)
{
    const Json twin = m_world.twinDevice(77.0);
    m_bloc->add(kiosk::LoadDevices{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().devices.size() == 2; }));
    ASSERT_TRUE(click(u"start:new"_s));
    ASSERT_TRUE(click(u"choice:Smartphone"_s));
    ASSERT_TRUE(click(u"choice:Apple"_s));
    ASSERT_TRUE(waitUntil([&] { return m_screen.findChildren<TappableCard *>(u"choice:iPhone 12"_s).size() == 2; }));
    // The tiles stand in the order of the models offered.
    TappableCard *second = m_screen.findChildren<TappableCard *>(u"choice:iPhone 12"_s).constLast();
    const Device offeredSecond = m_bloc->state().validDevices.constLast();
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    ASSERT_TRUE(reaches(KioskStatus::selectErrors));
    ASSERT_TRUE(m_bloc->state().device);
    EXPECT_EQ(m_bloc->state().device->id, offeredSecond.id) << "the second tile took the first model of that name";
    const bool twinChosen = offeredSecond.id == QString::fromStdString(twin.at("$id"));
    auto *display = control<TappableCard>(u"fault:Display defekt"_s);
    ASSERT_TRUE(display && display->findChild<PriceBox *>());
    EXPECT_EQ(display->findChild<PriceBox *>()->text(), twinChosen ? u"77,00 €"_s : u"10,50 €"_s);
}

// A whole intake by touch and keyboard: group, manufacturer, model, faults with their prices, details, contact,
// the PIN, the signature and the submission; the counter finds the job with its number, first status, history,
// signature and lock code.
TEST_F(KioskScreenTest, ACustomerTakesInARepairAtTheTablet)
{
    shoot(u"0-start"_s);
    EXPECT_EQ(control<QLabel>(u"welcome"_s)->text(), u"Handy Ecke"_s);
    // The shop's logo, as the application holds it, over the welcome; no logo held, none shown.
    EXPECT_FALSE(m_screen.findChild<QLabel *>(u"shopLogo"_s));
    EXPECT_FALSE(m_screen.findChild<QWidget *>(u"back"_s)->isVisible());
    ASSERT_TRUE(click(u"start:new"_s));
    EXPECT_FALSE(m_screen.findChild<QWidget *>(u"exit"_s)->isVisible());
    shoot(u"1-group"_s);
    ASSERT_TRUE(click(u"choice:Smartphone"_s));
    // The manufacturer's tile carries its logo.
    auto *apple = control<QWidget>(u"choice:Apple"_s);
    ASSERT_TRUE(apple);
    ASSERT_TRUE(waitUntil([&] {
        const QLabel *logo = apple->findChild<QLabel *>(u"logo"_s);
        return logo && !logo->pixmap().isNull();
    }));
    EXPECT_EQ(apple->findChild<QLabel *>(u"logo"_s)->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
    shoot(u"2-manufacturer"_s);
    ASSERT_TRUE(click(u"choice:Apple"_s));
    shoot(u"3-model"_s);
    ASSERT_TRUE(click(u"choice:iPhone 12"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectErrors));
    auto *display = control<TappableCard>(u"fault:Display defekt"_s);
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->findChild<PriceBox *>());
    EXPECT_EQ(display->findChild<PriceBox *>()->text(), u"10,50 €"_s);
    ASSERT_TRUE(click(u"fault:Display defekt"_s));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().selectedErrors.size() == 1; }));
    ASSERT_TRUE(click(u"fault:Akku schwach"_s));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().selectedErrors.size() == 2; }));
    ASSERT_TRUE(control<TappableCard>(u"fault:Akku schwach"_s));
    EXPECT_TRUE(control<TappableCard>(u"fault:Akku schwach"_s)->isChosen());
    shoot(u"4-faults"_s);
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterDetails));
    EXPECT_EQ(control<QLineEdit>(u"field:repairCost"_s)->text(), u"30,50"_s);
    // The shop's own name for the serial number labels its field.
    EXPECT_EQ(control<QLineEdit>(u"field:imei"_s)->accessibleName(), u"Rahmennummer"_s);

    // The shop wants the lock code: without it the kiosk stays.
    ASSERT_TRUE(type(u"errorNotes"_s, u"Display gesprungen"_s));
    ASSERT_TRUE(type(u"additions"_s, u"Ladekabel"_s));
    ASSERT_TRUE(click(u"next"_s));
    EXPECT_EQ(control<QLabel>(u"notice"_s)->text(),
              u"Passwort leer: Bitte geben Sie ein Passwort an, damit wir Ihr Gerät vollständig überprüfen können"_s);
    EXPECT_EQ(m_bloc->state().status, KioskStatus::enterDetails);
    ASSERT_TRUE(type(u"code"_s, u"2580"_s));
    ASSERT_TRUE(click(u"takeCode"_s));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().password == u"2580"_s; }));
    EXPECT_EQ(control<QLabel>(u"notice"_s)->text(), QString());
    shoot(u"5-details"_s);
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterCustomerData));

    ASSERT_TRUE(type(u"firstName"_s, u"Max"_s));
    ASSERT_TRUE(type(u"lastName"_s, u"Neu"_s));
    ASSERT_TRUE(type(u"street"_s, u"Weg 1"_s));
    ASSERT_TRUE(click(u"next"_s));
    EXPECT_EQ(m_bloc->state().status, KioskStatus::enterCustomerData) << "an incomplete address went on";
    ASSERT_TRUE(type(u"plz"_s, u"11111"_s));
    ASSERT_TRUE(type(u"city"_s, u"Ort"_s));
    shoot(u"6-contact"_s);
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::summary));
    EXPECT_EQ(control<QLabel>(u"title"_s)->text(), u"Schritt 5: Zusammenfassung"_s);
    // The code is named as given: the customer signs where others may look on.
    EXPECT_TRUE(tileText(u"summary:order"_s).contains(u"Passwort: angegeben"_s));
    EXPECT_FALSE(tileText(u"summary:order"_s).contains(u"2580"_s));
    // What the customer signs: the device handed over, the accessories, the release amount, the data, and the
    // shop's notices that apply (not the one for a fault not chosen).
    EXPECT_EQ(
        control<QLabel>(u"declaration"_s)->text(),
        QStringList({u"Sie (Max Neu) unterschreiben für:"_s, QString(),
                     u"- Übergabe des Gerätes (iPhone 12) zur Reparatur der Fehler \"Display defekt, Akku schwach\""_s,
                     u"- Für den Zeitraum der Reparatur in der Werkstatt verbleibendes Zubehör: \"Ladekabel\""_s,
                     u"- Freigabe der Reparatur bis zu einem Preis von 30,50 €"_s,
                     u"- Verarbeitung Ihrer persönlichen Daten nach der DSGVO"_s, u"Hinweise:"_s,
                     u"Abholung binnen 30 Tagen"_s})
            .join(u'\n'));

    // Each card leads back to its step, and what was chosen and typed stays.
    ASSERT_TRUE(click(u"summary:contact"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterCustomerData));
    EXPECT_EQ(control<QLineEdit>(u"field:lastName"_s)->text(), u"Neu"_s);
    ASSERT_TRUE(type(u"telephone"_s, u"0301234"_s));
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::summary));
    EXPECT_TRUE(tileText(u"summary:contact"_s).contains(u"Telefon: 0301234"_s));
    ASSERT_TRUE(click(u"summary:order"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectErrors));
    EXPECT_TRUE(control<TappableCard>(u"fault:Display defekt"_s)->isChosen());
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterDetails));
    EXPECT_EQ(control<QPlainTextEdit>(u"field:errorNotes"_s)->toPlainText(), u"Display gesprungen"_s);
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterCustomerData));
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::summary));

    // An empty signature is not sent.
    ASSERT_TRUE(click(u"send"_s));
    EXPECT_TRUE(control<QLabel>(u"notice"_s)->text().startsWith(u"Unterschrift"_s));
    EXPECT_EQ(m_bloc->state().status, KioskStatus::summary);
    auto *signature = control<SignatureField>(u"signature"_s);
    ASSERT_TRUE(signature);
    QTest::mousePress(signature, Qt::LeftButton, {}, QPoint(30, 40));
    for (int x = 40; x <= 300; x += 20)
        QTest::mouseMove(signature, QPoint(x, 40 + x / 4));
    QTest::mouseRelease(signature, Qt::LeftButton, {}, QPoint(300, 115));
    ASSERT_FALSE(signature->isEmpty());
    EXPECT_TRUE(control<QLabel>(u"notice"_s)->isHidden()) << "the request to sign stays after signing";
    shoot(u"7-summary"_s);
    const QByteArray drawn = signature->toPng();
    ASSERT_TRUE(click(u"send"_s));
    ASSERT_TRUE(reaches(KioskStatus::submitted));
    // The check is drawn once, over two seconds, and then stays.
    auto *mark = control<KioskDoneMark>(u"doneMark"_s);
    ASSERT_TRUE(mark);
    EXPECT_LT(mark->progress(), 1.0);
    EXPECT_TRUE(mark->isRunning());
    ASSERT_TRUE(waitUntil([&] { return mark->progress() == 1.0 && !mark->isRunning(); }, 4000));
    // Drawn anew for the dark theme, it is not played again.
    applyTheme(darkScheme(shopColours()));
    mark = control<KioskDoneMark>(u"doneMark"_s);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->progress(), 1.0);
    EXPECT_FALSE(mark->isRunning());
    applyTheme(lightScheme(shopColours()));
    EXPECT_FALSE(m_screen.findChild<QWidget *>(u"summaryPanel"_s)->isVisible());
    shoot(u"8-sent"_s);

    const Json job = m_world.document(m_world.shopA, backend_ids::collection::kJobs, m_bloc->state().job->id);
    EXPECT_FALSE(jsonString(job, "number").isEmpty());
    EXPECT_TRUE(control<QLabel>(u"thanks"_s)->text().contains(jsonString(job, "number")));
    EXPECT_EQ(jsonString(job, "status"), u"Extern angelegt"_s);
    EXPECT_EQ(jsonString(job, "branchID"), jsonString(m_branch, "$id"));
    ASSERT_EQ(job.at("historie").size(), 1u);
    EXPECT_EQ(jsonString(job, "code"), u"2580"_s);
    // The telephone number added on the way back reached the job's customer.
    const std::optional<Json> customer = tryParseJson(jsonString(job, "customer").toUtf8());
    ASSERT_TRUE(customer);
    EXPECT_EQ(jsonString(*customer, "telephone"), u"0301234"_s);
    EXPECT_EQ(jsonString(job, "errorNotes"), u"Display gesprungen"_s);
    const QByteArray png = m_world.signatureFile(m_world.shopA, jsonString(job, "signatureIDCreated"));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(png, drawn);

    // "Fertig" leads the next customer to the start page.
    ASSERT_TRUE(click(u"again"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectGroup));
    ASSERT_TRUE(control<QWidget>(u"start:new"_s));
    EXPECT_FALSE(m_screen.findChild<QWidget *>(u"choice:Smartphone"_s));
}

// The shop's logo greets the customer on the start page, shrunk to the window and never enlarged; the ways in
// follow the width.
TEST_F(KioskScreenTest, TheStartPageShowsTheShopsLogo)
{
    cache().put(cache_keys::logoBytes, filledPng(QSize(800, 400), Qt::blue));
    KioskSettings settings;
    settings.shopName = u"Handy Ecke"_s;
    KioskScreen screen(m_bloc, settings);
    screen.resize(1200, 800);
    screen.show();
    auto *shown = screen.findChild<QLabel *>(u"shopLogo"_s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixmap().size(), QSize(240, 120));
    // The two large ways in lie side by side in a wide window and one above the other in a narrow one.
    auto *ways = screen.findChild<KioskTileGrid *>();
    ASSERT_TRUE(ways);
    ASSERT_TRUE(waitUntil([&] { return ways->columns() == 2; }));
    screen.resize(600, 800);
    EXPECT_EQ(shown->pixmap().size(), QSize(300, 150));
    ASSERT_TRUE(waitUntil([&] { return ways->columns() == 1; }));
    cache().put(cache_keys::logoBytes, filledPng(QSize(100, 50), Qt::blue));
    KioskScreen small(m_bloc, settings);
    small.resize(1200, 800);
    ASSERT_TRUE(small.findChild<QLabel *>(u"shopLogo"_s));
    EXPECT_EQ(small.findChild<QLabel *>(u"shopLogo"_s)->pixmap().size(), QSize(100, 50));
    cache().remove(cache_keys::logoBytes);
}

// Under the steps the summary panel opens and shuts on a tap; open, its cards lie in as many columns as the width
// gives room for and lead back to their step. The summary step itself has no panel.
TEST_F(KioskScreenTest, TheSummaryPanelOpensAndLeadsBack)
{
    ASSERT_TRUE(click(u"start:new"_s));
    ASSERT_TRUE(click(u"choice:Smartphone"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectManufacturer));
    auto *panel = control<KioskSummaryPanel>(u"summaryPanel"_s);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_FALSE(panel->findChild<KioskTileGrid *>());
    ASSERT_TRUE(click(u"summaryToggle"_s));
    EXPECT_TRUE(panel->isExpanded());
    auto *cards = control<KioskTileGrid>(u"summaryCards"_s);
    ASSERT_TRUE(cards);
    EXPECT_TRUE(tileText(u"summary:device"_s).contains(u"Gruppe: Smartphone"_s));
    EXPECT_TRUE(tileText(u"summary:device"_s).contains(u"Modell: -"_s));
    const struct
    {
        int width, columns;
    } widths[] = {{1280, 3}, {1000, 2}, {600, 1}};
    for (const auto &c : widths) {
        m_screen.resize(c.width, 800);
        ASSERT_TRUE(waitUntil([&] { return cards->columns() == c.columns; })) << c.width << ": " << cards->columns();
    }
    m_screen.resize(1280, 800);
    shoot(u"2-manufacturer-panel"_s);
    ASSERT_TRUE(click(u"summary:device"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectGroup));
    ASSERT_TRUE(click(u"summaryToggle"_s));
    EXPECT_FALSE(panel->isExpanded());
    ASSERT_TRUE(waitUntil([&] {
        const QWidget *open = m_screen.findChild<QWidget *>(u"summaryCards"_s);
        return !open || !open->isVisible();
    }));
    // The group step's back arrow returns to the start page, which shows no panel.
    ASSERT_TRUE(click(u"back"_s));
    ASSERT_TRUE(control<QWidget>(u"start:new"_s));
    EXPECT_FALSE(panel->isVisible());
}

// A returning customer lands on the faults of the model repaired before; a business customer signs in with the
// shop's code and goes from the details straight to the summary.
TEST_F(KioskScreenTest, ReturningAndBusinessCustomersSignIn)
{
    // A dialog closed by its cancel icon sends nothing, and the start page stays.
    ASSERT_TRUE(click(u"regular"_s));
    QTest::keyClicks(control<QLineEdit>(u"regular:0"_s), u"Erika Muster"_s);
    ASSERT_TRUE(click(u"regular:cancel"_s));
    ASSERT_TRUE(waitUntil([&] {
        const QWidget *field = m_screen.findChild<QWidget *>(u"regular:0"_s);
        return !field || !field->isVisible();
    }));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(m_bloc->state().customer);
    EXPECT_TRUE(control<QWidget>(u"start:new"_s));

    ASSERT_TRUE(click(u"regular"_s));
    QTest::keyClicks(control<QLineEdit>(u"regular:0"_s), u"Erika Muster"_s);
    QTest::keyClicks(control<QLineEdit>(u"regular:1"_s), QLatin1String(KioskWorld::kSerial));
    ASSERT_TRUE(click(u"regular:send"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectErrors));
    ASSERT_TRUE(control<TappableCard>(u"fault:Display defekt"_s));
    EXPECT_EQ(m_bloc->state().customer->lastName, u"Muster"_s);

    m_bloc->add(kiosk::ResetKiosk{});
    ASSERT_TRUE(reaches(KioskStatus::selectGroup));
    ASSERT_TRUE(click(u"back"_s));
    ASSERT_TRUE(click(u"business"_s));
    QTest::keyClicks(control<QLineEdit>(u"business:0"_s), u"einkauf@bau.example"_s);
    auto *code = control<QLineEdit>(u"business:1"_s);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    QTest::keyClicks(code, QLatin1String(KioskWorld::kBusinessCode));
    // Enter in the password starts as the button does.
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().isBusiness() && !m_bloc->state().loading; }));
    EXPECT_TRUE(control<QLabel>(u"greeting"_s)->text().contains(u"Bauer"_s));
    ASSERT_TRUE(walkToDetails());
    // The business price of the display is 0: no price is known, and the release amount stays empty.
    EXPECT_EQ(control<QLineEdit>(u"field:repairCost"_s)->text(), QString());
    // A long fault description is counted, red above its limit, and kept whole.
    auto *notes = control<QPlainTextEdit>(u"field:errorNotes"_s);
    auto *counter = control<QLabel>(u"counter:errorNotes"_s);
    ASSERT_TRUE(notes && counter);
    const QColor normal = counter->palette().color(QPalette::WindowText);
    notes->setPlainText(QString(501, u'x'));
    EXPECT_EQ(counter->text(), u"501 / 500"_s);
    EXPECT_EQ(counter->palette().color(QPalette::WindowText), currentScheme().error);
    EXPECT_NE(normal, currentScheme().error);
    EXPECT_EQ(m_bloc->texts().errorNotes.size(), 501);
    ASSERT_TRUE(type(u"code"_s, u"0000"_s));
    ASSERT_TRUE(click(u"takeCode"_s));
    ASSERT_TRUE(waitUntil([&] { return !m_bloc->state().password.isEmpty(); }));
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::summary));
    // The business customer's data came from the shop's record: its card leads nowhere. The device's card leads
    // back to the group, which stays chosen.
    EXPECT_TRUE(tileText(u"summary:contact"_s).contains(u"Bauer"_s));
    EXPECT_TRUE(tileText(u"summary:order"_s).contains(u"Freigabe bis: noch kein Preis bekannt"_s));
    EXPECT_TRUE(control<QLabel>(u"declaration"_s)->text().contains(u"Ein Preis ist noch nicht bekannt"_s));
    EXPECT_FALSE(control<QLabel>(u"declaration"_s)->text().contains(u"0,00"_s));
    EXPECT_FALSE(qobject_cast<TappableCard *>(control<QWidget>(u"summary:contact"_s)));
    ASSERT_TRUE(click(u"summary:contact"_s));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(m_bloc->state().status, KioskStatus::summary);
    ASSERT_TRUE(click(u"summary:device"_s));
    ASSERT_TRUE(reaches(KioskStatus::selectGroup));
    EXPECT_TRUE(control<TappableCard>(u"choice:Smartphone"_s)->isChosen());
}

// What the customer types is shown as typed: markup in a name, a note or an address stays text on every label,
// the declaration they sign among them.
TEST_F(KioskScreenTest, TypedMarkupStaysText)
{
    const auto formattedMarkup = [this] {
        QStringList formatted;
        for (const QLabel *label : m_screen.findChildren<QLabel *>())
            if (label->text().contains(u"<b>"_s) && label->textFormat() != Qt::PlainText)
                formatted << label->text();
        return formatted;
    };
    const auto plainMarkup = [this] {
        qsizetype shown = 0;
        for (const QLabel *label : m_screen.findChildren<QLabel *>())
            shown += label->isVisible() && label->text().contains(u"<b>"_s) ? 1 : 0;
        return shown;
    };
    ASSERT_TRUE(click(u"start:new"_s));
    ASSERT_TRUE(walkToDetails());
    for (const QString &field : {u"errorNotes"_s, u"additions"_s, u"code"_s})
        ASSERT_TRUE(type(field, u"<b>"_s + field));
    ASSERT_TRUE(click(u"takeCode"_s));
    ASSERT_TRUE(waitUntil([&] { return !m_bloc->state().password.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return plainMarkup() > 0; }));
    EXPECT_EQ(formattedMarkup(), QStringList());
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::enterCustomerData));
    for (const QString &field : {u"firstName"_s, u"lastName"_s, u"street"_s, u"city"_s})
        ASSERT_TRUE(type(field, u"<b>"_s + field));
    ASSERT_TRUE(type(u"plz"_s, u"11111"_s));
    ASSERT_TRUE(click(u"next"_s));
    ASSERT_TRUE(reaches(KioskStatus::summary));
    ASSERT_TRUE(waitUntil([&] { return control<QLabel>(u"declaration"_s) != nullptr; }));
    EXPECT_TRUE(control<QLabel>(u"declaration"_s)->text().startsWith(u"Sie (<b>firstName <b>lastName)"_s));
    EXPECT_GT(plainMarkup(), 3);
    EXPECT_EQ(formattedMarkup(), QStringList());
}

// Leaving the kiosk needs the shop's PIN; a wrong one is said so, the question stays for another try and the
// kiosk stays.
TEST_F(KioskScreenTest, LeavingNeedsThePin)
{
    QSignalSpy left(&m_screen, &KioskScreen::left);
    ASSERT_TRUE(click(u"exit"_s));
    QLineEdit *field = control<QLineEdit>(u"exitPin"_s);
    ASSERT_TRUE(field);
    for (const QString &pin : {u"0000"_s, u""_s, u"4711"_s}) {
        QTest::keyClicks(field, pin);
        ASSERT_TRUE(click(u"confirmExit"_s));
        const bool right = pin == u"4711"_s;
        if (!right) {
            EXPECT_EQ(control<QLineEdit>(u"exitPin"_s), field) << pin.toStdString();
            EXPECT_TRUE(control<QLabel>(u"wrongExitPin"_s)->isVisible()) << pin.toStdString();
        }
        EXPECT_EQ(left.count(), right ? 1 : 0) << pin.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return !m_screen.findChild<QLineEdit *>(u"exitPin"_s); }));
    // A shop without PIN cannot be left by an empty one.
    KioskScreen open(m_bloc, KioskSettings{});
    EXPECT_FALSE(open.leaveWith(QString()));
}

} // namespace
} // namespace corvalind::testing
