// The device editor on screen (offscreen), over the local server: the form of a new and of a stored
// device, the copy source, typing prices, the checks on save, deleting, and the route that opens the page
// and completes when it closes. With CORVALIND_SHOTS set to a folder, one more test saves the editor there
// as pictures in the light and dark theme at 1600 and 700 pixels.
#include "app/routes/editor_routes.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/price_box.h"
#include "components/theme.h"
#include "features/devices/device_fixture.h"
#include "features/devices/screens/add_device_screen.h"
#include "features/devices/screens/error_price_card.h"
#include "support/at_rest.h"
#include "support/screen_probes.h"
#include "widgets/notification_bar.h"
#include "widgets/page_closer.h"
#include "widgets/page_stack.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Short form of an entry, private price first and business price second. The tests use it both to
// store prices and as the expected value of a whole-entry comparison, where std::nullopt (no
// price) and 0.0 (a price of zero) are different entries.
ErrorPrice price(const QString &fault, std::optional<double> b2c, std::optional<double> b2b, bool enabled = true)
{
    return ErrorPrice{.error = fault, .repairPrice = b2c, .repairPriceB2B = b2b, .enabled = enabled};
}

// Holds one page at a time and a count of its close requests. The close callback only raises the
// count and leaves the page alive, so a test can go on reading the page after it has asked to be
// closed.
class AddDeviceScreenTest : public DeviceEditorTest
{
protected:
    // The page goes first: the base then closes the state holders, drops the repositories and
    // clears the cache, and the page must not outlive what it works on.
    void TearDown() override
    {
        m_screen.reset();
        DeviceEditorTest::TearDown();
    }

    // The page over a new state holder that has read the catalogue.
    AddDeviceScreen &open(std::optional<Device> device = std::nullopt, bool closeOnSave = false)
    {
        // The base fixture keeps its own reference to this state holder and closes it in TearDown,
        // so it stays alive when the page over it is replaced or destroyed.
        auto bloc = editor(std::move(device));
        // The assignment builds the new page before it destroys the old one. References from an
        // earlier open() dangle from then on, so a test that opens several pages takes the
        // returned reference anew each time.
        m_screen = std::make_unique<AddDeviceScreen>(
            bloc, AddDeviceScreenInputs{.closeOnSave = closeOnSave, .close = [this] { ++m_closed; }});
        m_screen->resize(1200, 900);
        m_screen->show();
        // hasFocus() is true only in the active window, so the page is shown and activated before
        // a test looks at the focus.
        QApplication::setActiveWindow(m_screen.get());
        // The load starts when the page already exists, so the page is there for its state
        // changes. After settle() the cards stand for the catalogue that was read.
        bloc->add(add_device::LoadErrors{});
        settle(bloc);
        return *m_screen;
    }

    // The focus is set first because only a field that has it can lose it: the Tab key then moves
    // it on, and the field's handling of being left runs as it does for a user.
    static void leave(CustomTextField *field)
    {
        field->lineEdit()->setFocus();
        QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    }

    std::unique_ptr<AddDeviceScreen> m_screen;
    int m_closed = 0;
};

TEST_F(AddDeviceScreenTest, ANewDeviceStartsAtTheCopySourceWithAnOpenCardPerFault)
{
    fault(1, u"Display"_s);
    fault(2, u"Akku"_s);
    AddDeviceScreen &screen = open();
    EXPECT_EQ(screen.appBar()->title(), u"Gerät anlegen"_s);
    EXPECT_TRUE(screen.deleteAction()->isHidden());
    EXPECT_TRUE(screen.copyField()->isVisible());
    // The focus may arrive after the load has settled, so it is awaited instead of read once.
    EXPECT_TRUE(waitUntil([&] { return screen.copyField()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(screen.saveButton()->text(), u"Gerät speichern"_s);
    ASSERT_EQ(screen.cards().size(), 2);
    for (ErrorPriceCard *card : screen.cards()) {
        EXPECT_TRUE(card->enabledSwitch()->isChecked());
        // Qt::NoFocus keeps the switch out of the Tab order, so Tab does not stop at it on the way
        // through the form.
        EXPECT_EQ(card->enabledSwitch()->focusPolicy(), Qt::NoFocus);
        // Outside edit mode a card has boxes that show prices and no input fields, hence the null
        // privateField() below. The business box reads 0,00 € although a fresh entry holds no
        // business price at all, as the copy test expects of the camera.
        ASSERT_NE(card->privateBox(), nullptr);
        EXPECT_EQ(card->privateBox()->text(), u"0,00 €"_s);
        EXPECT_EQ(card->businessBox()->text(), u"0,00 €"_s);
        EXPECT_EQ(card->privateField(), nullptr);
    }
    EXPECT_EQ(screen.cards()[0]->fault().name, u"Display"_s);
    EXPECT_FALSE(screen.overlay()->isVisible());
}

TEST_F(AddDeviceScreenTest, ACopySourceGivesItsValuesAndPricesButNotTheModel)
{
    // The three faults cover what a source can hold: the display has prices, the battery is
    // switched off without prices, and the camera has no entry on the source.
    const Error display = fault(1, u"Display"_s);
    const Error battery = fault(2, u"Akku"_s);
    const Error camera = fault(3, u"Kamera"_s);
    Device source = device(u"Samsung"_s, u"Galaxy Tab S8"_s,
                           {price(display.id, 199.0, 160.0), price(battery.id, std::nullopt, std::nullopt, false)},
                           u"Tablet"_s);
    source.tags = {u"S-Serie"_s, u"Plus"_s};
    // The record the server returns replaces the local one, because the page's copySource() is
    // later compared with it as a whole.
    source = await(m_devices->updateDevice(source, std::nullopt));
    // This device shares the group but not the manufacturer, so the search for Samsung has
    // something to leave out.
    device(u"Apple"_s, u"iPad"_s, {}, u"Tablet"_s);

    AddDeviceScreen &screen = open();
    // Typed before the source is chosen: a copy that also took the model would turn S9 into S8
    // here.
    screen.modelField()->setText(u"Galaxy Tab S9"_s);
    screen.copyField()->lineEdit()->setFocus();
    QTest::keyClicks(screen.copyField()->lineEdit(), u"Samsung"_s);
    // The rows arrive some time after the typing, so both their number and the first text are
    // awaited. The two rows are the one matching device and, after it, the row that stands for no
    // source.
    ASSERT_TRUE(waitUntil(
        [&] { return screen.copyField()->rowCount() == 2 && screen.copyField()->rowText(0) == source.toString(); }));
    EXPECT_EQ(screen.copyField()->rowText(1), u"Keine Kopie von"_s);
    screen.copyField()->activateRow(0);
    settle(screen.bloc());

    EXPECT_EQ(screen.copySource(), source);
    EXPECT_FALSE(screen.copyMark()->isHidden());
    EXPECT_EQ(screen.copyField()->text(), source.toString());
    EXPECT_EQ(screen.groupField()->text(), u"Tablet"_s);
    EXPECT_EQ(screen.manufacturerField()->text(), u"Samsung"_s);
    EXPECT_EQ(screen.tagsField()->text(), u"S-Serie, Plus"_s);
    EXPECT_EQ(screen.modelField()->text(), u"Galaxy Tab S9"_s);
    // The focus lands on the model, the value the copy leaves to the user.
    EXPECT_TRUE(screen.modelField()->lineEdit()->hasFocus());
    const AddDeviceState state = screen.bloc()->stateSnapshot();
    // The source's entries come over unchanged: 199.0 and 160.0 for the display, and the battery
    // still switched off with no prices. The camera keeps the fresh entry of the catalogue, 0.0
    // private and no business price.
    EXPECT_EQ(state.priceOf(display.id), price(display.id, 199.0, 160.0));
    EXPECT_EQ(state.priceOf(battery.id), price(battery.id, std::nullopt, std::nullopt, false));
    EXPECT_EQ(state.priceOf(camera.id), price(camera.id, 0.0, std::nullopt));
    EXPECT_EQ(screen.cards()[0]->privateBox()->text(), u"199,00 €"_s);
    EXPECT_FALSE(screen.cards()[1]->enabledSwitch()->isChecked());

    // Typing in the source field drops the choice, not what it brought.
    screen.copyField()->lineEdit()->setFocus();
    QTest::keyClick(screen.copyField()->lineEdit(), Qt::Key_X);
    EXPECT_FALSE(screen.copySource());
    EXPECT_TRUE(screen.copyMark()->isHidden());
    EXPECT_EQ(screen.groupField()->text(), u"Tablet"_s);
    EXPECT_EQ(screen.bloc()->state().priceOf(display.id), price(display.id, 199.0, 160.0));

    // The row without a source drops the choice and goes on to the group; the copied prices stay.
    screen.copyField()->lineEdit()->setFocus();
    // The field still holds text from the steps before, so it is selected and the typing replaces
    // it; appended letters would search for something else.
    screen.copyField()->lineEdit()->selectAll();
    QTest::keyClicks(screen.copyField()->lineEdit(), u"Samsung"_s);
    ASSERT_TRUE(waitUntil([&] { return screen.copyField()->rowCount() == 2; }));
    screen.copyField()->activateRow(0);
    ASSERT_TRUE(screen.copySource());
    screen.copyField()->lineEdit()->setFocus();
    // Focusing the field again is enough to offer both rows, with no typing needed.
    ASSERT_TRUE(waitUntil([&] { return screen.copyField()->rowCount() == 2; }));
    screen.copyField()->activateRow(1);
    EXPECT_FALSE(screen.copySource());
    EXPECT_TRUE(screen.groupField()->lineEdit()->hasFocus());
    settle(screen.bloc());
    EXPECT_EQ(screen.bloc()->state().priceOf(display.id), price(display.id, 199.0, 160.0));

    // Leaving the field on that row empties it.
    screen.copyField()->lineEdit()->setFocus();
    QTest::keyClicks(screen.copyField()->lineEdit(), u"Samsung"_s);
    ASSERT_TRUE(waitUntil([&] { return screen.copyField()->rowCount() == 2; }));
    // Down moves the highlight from the source to the row without one, so Tab leaves the field on
    // that row.
    QTest::keyClick(screen.copyField()->lineEdit(), Qt::Key_Down);
    QTest::keyClick(screen.copyField()->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(screen.copyField()->text(), QString());
    EXPECT_FALSE(screen.copySource());

    // Leaving the field empty chooses nothing and takes nothing over.
    screen.copyField()->setText(QString());
    // The group is set to something other than the copied Tablet, so a source taken over by
    // mistake would show in it.
    screen.groupField()->setText(u"Smartphone"_s);
    leave(screen.copyField());
    EXPECT_FALSE(screen.copySource());
    EXPECT_EQ(screen.groupField()->text(), u"Smartphone"_s);
}

TEST_F(AddDeviceScreenTest, GroupsAreSuggestedAndANewOneIsAccepted)
{
    device(u"Apple"_s, u"iPad"_s, {}, u"Tablet"_s);
    device(u"Fairphone"_s, u"5"_s, {}, u"Smartphone"_s);
    AddDeviceScreen &screen = open();
    CustomTextField *group = screen.groupField();

    // Enter chooses the highlighted group and moves on to the manufacturer; nothing is saved.
    group->lineEdit()->setFocus();
    // The letters stand in the middle of Tablet and nowhere in Smartphone, so one row is left and
    // the search is shown to look inside a name, not just at its start.
    QTest::keyClicks(group->lineEdit(), u"ab"_s);
    ASSERT_TRUE(waitUntil([&] { return group->rowCount() == 1 && group->rowText(0) == u"Tablet"_s; }));
    QTest::keyClick(group->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(group->text(), u"Tablet"_s);
    EXPECT_TRUE(screen.manufacturerField()->lineEdit()->hasFocus());
    settle(screen.bloc());
    EXPECT_EQ(screen.bloc()->state().status, AddDeviceStatus::loaded);
    // The model is still empty, so a save set off by the Enter key would have left its message on
    // this field. No message means that Enter stayed with the list.
    EXPECT_EQ(screen.modelField()->errorText(), QString()) << "no save was tried";

    // Leaving the field picks nothing, not even the highlighted group: the typed text stays as typed.
    group->setText(QString());
    group->lineEdit()->setFocus();
    QTest::keyClicks(group->lineEdit(), u"smart"_s);
    ASSERT_TRUE(waitUntil([&] { return group->rowCount() == 1 && group->rowText(0) == u"Smartphone"_s; }));
    QTest::keyClick(group->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(group->text(), u"smart"_s);

    // A text no device has is a new group.
    group->lineEdit()->setFocus();
    group->lineEdit()->selectAll();
    QTest::keyClicks(group->lineEdit(), u"Konsole"_s);
    // No rows alone could also mean that the search has not answered yet; cachedResult() makes
    // sure that an answer is there and that it is empty.
    ASSERT_TRUE(waitUntil([&] { return group->cachedResult() && group->rowCount() == 0; }));
    QTest::keyClick(group->lineEdit(), Qt::Key_Tab);
    screen.manufacturerField()->setText(u"Nintendo"_s);
    screen.modelField()->setText(u"Switch"_s);
    ASSERT_TRUE(screen.saveDevice());
    settle(screen.bloc());
    ASSERT_EQ(screen.bloc()->state().status, AddDeviceStatus::saved);
    EXPECT_EQ(screen.bloc()->state().device->group, u"Konsole"_s);
}

// While the pointer is over a suggestion list the wheel must scroll that list, not the page under it.
TEST_F(AddDeviceScreenTest, ThePageStandsStillWhileThePointerIsOverSuggestions)
{
    // Twelve cards in a window 500 pixels high make the page taller than its viewport, which gives
    // the wheel something to scroll.
    for (int i = 1; i <= 12; ++i)
        fault(i, u"Fehler %1"_s.arg(i));
    AddDeviceScreen &screen = open();
    screen.resize(1200, 500);
    ASSERT_TRUE(atRest(screen));
    // Only direct children are searched, because the suggestion lists are scroll areas too and sit
    // deeper, inside their fields.
    QScrollArea *page = screen.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(page, nullptr);
    // With no room to scroll the value would stay 0 whatever the page did, and the first half of
    // the test would prove nothing.
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
    const auto wheel = [&] {
        // The event goes straight to the page's viewport, so the real pointer plays no part. An
        // angle of -120 is one notch of a usual wheel, turned down.
        const QPointF at(100, 100);
        QWheelEvent event(at, page->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->viewport(), &event);
    };
    const auto hover = [&](QEvent::Type type) {
        // Every scroll area inside the source field gets the event at its viewport, where an
        // entering or leaving pointer would be reported. The list need not be open for that.
        for (QScrollArea *list : screen.copyField()->findChildren<QScrollArea *>()) {
            QEvent event(type);
            QCoreApplication::sendEvent(list->viewport(), &event);
        }
    };

    hover(QEvent::Enter);
    EXPECT_FALSE(screen.scrollEnabled());
    wheel();
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
    hover(QEvent::Leave);
    EXPECT_TRUE(screen.scrollEnabled());
    // The same wheel step now moves the page, which shows that the 0 before came from the lock and
    // not from an event without effect.
    wheel();
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
}

TEST_F(AddDeviceScreenTest, PricesAreTypedInEditModeAndCheckedOnSave)
{
    const Error display = fault(1, u"Display"_s);
    const Error battery = fault(2, u"Akku"_s);
    AddDeviceScreen &screen = open();
    QTest::mouseClick(screen.editButton(), Qt::LeftButton);
    settle(screen.bloc());
    ASSERT_TRUE(screen.bloc()->state().editing);
    // Both pointers are used to the end of the test, so it relies on the cards staying the same
    // objects through typing, saving and the two buttons for all prices.
    ErrorPriceCard *first = screen.cards()[0];
    ErrorPriceCard *second = screen.cards()[1];
    ASSERT_NE(first->privateField(), nullptr);
    EXPECT_EQ(first->privateField()->text(), u"0,00"_s);
    EXPECT_EQ(first->privateField()->options().label, u"Preis B2C"_s);
    EXPECT_EQ(first->businessField()->options().label, u"Preis B2B"_s);

    // A typed price is stored when the field is left and shown with two decimals.
    first->privateField()->setText(QString());
    first->privateField()->lineEdit()->setFocus();
    QTest::keyClicks(first->privateField()->lineEdit(), u"12,5"_s);
    leave(first->privateField());
    settle(screen.bloc());
    EXPECT_EQ(screen.bloc()->state().priceOf(display.id), price(display.id, 12.5, std::nullopt));
    EXPECT_EQ(first->privateField()->text(), u"12,50"_s);

    // Letters cannot be typed; a malformed number leaves the price and is refused on save.
    second->privateField()->setText(QString());
    second->privateField()->lineEdit()->setFocus();
    QTest::keyClicks(second->privateField()->lineEdit(), u"1a2,3,4"_s);
    // The letter is dropped while typing, but a second comma is let through, so 12,3,4 can stand
    // in the field and has to be caught later.
    EXPECT_EQ(second->privateField()->text(), u"12,3,4"_s);
    leave(second->privateField());
    settle(screen.bloc());
    // The expected entry has no private price, where a fresh one starts at 0.0, and no part of the
    // malformed text has reached the state.
    EXPECT_EQ(screen.bloc()->state().priceOf(battery.id), price(battery.id, std::nullopt, std::nullopt));
    // The required fields are filled before this save, which leaves the malformed price as the
    // only reason to refuse it.
    screen.groupField()->setText(u"Smartphone"_s);
    screen.manufacturerField()->setText(u"Fairphone"_s);
    screen.modelField()->setText(u"5"_s);
    EXPECT_FALSE(screen.saveDevice());
    EXPECT_EQ(second->privateField()->errorText(), u"Bitte eine gültige Dezimalzahl eingeben"_s);

    // Required fields, each with its own message; nothing is sent.
    second->privateField()->setText(u"20"_s);
    screen.groupField()->setText(QString());
    screen.modelField()->setText(QString());
    EXPECT_FALSE(screen.saveDevice());
    EXPECT_EQ(screen.modelField()->errorText(), u"Modell kann nicht leer sein"_s);
    EXPECT_EQ(screen.groupField()->errorText(), u"Gruppe kann nicht leer sein"_s);
    EXPECT_EQ(screen.manufacturerField()->errorText(), QString());
    settle(screen.bloc());
    // The first part of a page is the number of devices; 0 shows that neither refused save reached
    // the server.
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 0);

    // A business price still in its field when saving (Strg+S) counts as typed.
    screen.groupField()->setText(u"Smartphone"_s);
    screen.modelField()->setText(u"5"_s);
    first->businessField()->setText(QString());
    first->businessField()->lineEdit()->setFocus();
    QTest::keyClicks(first->businessField()->lineEdit(), u"30"_s);
    // The shortcut is pressed inside the field, which is not left before the save, so the 30
    // reaches the device only if saving reads the fields itself. The 20 of the second card is in
    // the same position: it was set as text and not confirmed by leaving the field.
    QTest::keyClick(first->businessField()->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    settle(screen.bloc());
    ASSERT_EQ(screen.bloc()->state().status, AddDeviceStatus::saved);
    const Device saved = *screen.bloc()->state().device;
    EXPECT_EQ(saved.errorPrices,
              (QList<ErrorPrice>{price(display.id, 12.5, 30.0), price(battery.id, 20.0, std::nullopt)}));

    // The fill button copies private to business prices, and the cards show it.
    QTest::mouseClick(screen.syncButton(), Qt::LeftButton);
    settle(screen.bloc());
    // 16,80 is 0.84 times the private price of 20.00, so the fill works out a business price and
    // does not repeat the private one.
    EXPECT_EQ(second->businessField()->text(), u"16,80"_s);
    QTest::mouseClick(screen.disableButton(), Qt::LeftButton);
    settle(screen.bloc());
    EXPECT_FALSE(first->enabledSwitch()->isChecked());
    // Switching all faults off also takes the prices back: the 12,50 typed above is shown as 0,00.
    EXPECT_EQ(first->privateField()->text(), u"0,00"_s);
}

TEST_F(AddDeviceScreenTest, SavingKeepsThePageOpenAndTheNextSaveChangesTheDevice)
{
    fault(1, u"Display"_s);
    AddDeviceScreen &screen = open();
    screen.groupField()->setText(u"Smartphone"_s);
    screen.manufacturerField()->setText(u"Fairphone"_s);
    // The comma at the end must not make an empty third tag; the stored device is expected to have
    // just the two.
    screen.tagsField()->setText(u"S-Serie, Plus,"_s);
    screen.modelField()->setText(u"5"_s);
    // The switch of a card: the entry changes without a price being typed.
    screen.cards()[0]->enabledSwitch()->click();

    // A failed write keeps the page and everything typed; saving again works.
    failNextDeviceWrite();
    // True means that the form was accepted and the write sent. The failure comes later, through
    // the state, which is why the status is read after settle().
    ASSERT_TRUE(screen.saveDevice());
    settle(screen.bloc());
    EXPECT_EQ(screen.bloc()->state().status, AddDeviceStatus::error);
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Fehler: beim Speichern des Geräts ist ein Fehler aufgetreten "_s))
        << noticeTexts(&screen).join(u" | "_s).toStdString();
    EXPECT_EQ(screen.modelField()->text(), u"5"_s);
    EXPECT_FALSE(screen.cards()[0]->enabledSwitch()->isChecked());
    EXPECT_EQ(m_closed, 0);

    // The page is covered while the backend works.
    bool coveredWhileLoading = false;
    // The overlay is read inside the state change, because it is hidden again by the time settle()
    // returns and could not be seen from there.
    screen.bloc()->subscribe(&screen, [&](const AddDeviceState &, const AddDeviceState &next) {
        if (next.status == AddDeviceStatus::loading)
            coveredWhileLoading = screen.overlay()->isVisible();
    });
    ASSERT_TRUE(screen.saveDevice());
    // Called without letting the event loop run in between, so the first save is still under way.
    // The result is false although the form is valid.
    EXPECT_FALSE(screen.saveDevice()) << "a second save while the first runs is not sent";
    settle(screen.bloc());
    EXPECT_TRUE(coveredWhileLoading);
    EXPECT_FALSE(screen.overlay()->isVisible());
    ASSERT_EQ(screen.bloc()->state().status, AddDeviceStatus::saved);
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Gespeichert: das Gerät wurde erfolgreich gespeichert"_s));
    EXPECT_EQ(m_closed, 0);
    // Switching the cards afterwards keeps the status, and says nothing again.
    const qsizetype notices = noticeTexts(&screen).size();
    QTest::mouseClick(screen.editButton(), Qt::LeftButton);
    settle(screen.bloc());
    EXPECT_TRUE(screen.bloc()->state().editing);
    EXPECT_EQ(noticeTexts(&screen).size(), notices);
    EXPECT_EQ(screen.appBar()->title(), u"Gerät bearbeiten"_s);
    EXPECT_FALSE(screen.deleteAction()->isHidden());
    EXPECT_FALSE(screen.copyField()->isVisible());
    // A copy, because the next save puts another device into the state and the id is compared
    // across both.
    const Device created = *screen.bloc()->state().device;
    EXPECT_EQ(created.tags, (QStringList{u"S-Serie"_s, u"Plus"_s}));
    ASSERT_TRUE(created.errorPrices);
    ASSERT_EQ(created.errorPrices->size(), 1);
    EXPECT_FALSE(created.errorPrices->first().enabled);

    screen.modelField()->setText(u"5 Pro"_s);
    ASSERT_TRUE(screen.saveDevice());
    settle(screen.bloc());
    EXPECT_EQ(screen.bloc()->state().device->id, created.id);
    // One device with the new model shows that the second save changed the stored record. A second
    // create would give a count of 2.
    const DeviceRepository::Page all = await(m_devices->listDevices(0));
    EXPECT_EQ(all.first, 1);
    EXPECT_EQ(all.second.first().modell, u"5 Pro"_s);
}

TEST_F(AddDeviceScreenTest, AStoredDeviceFillsTheFormAndIsDeletedOnlyWhenConfirmed)
{
    const Error display = fault(1, u"Display"_s);
    Device stored = device(u"Fairphone"_s, u"5"_s, {price(display.id, 89.0, 70.0)});
    stored.tags = {u"Nachhaltig"_s, u"Modular"_s};
    stored = await(m_devices->updateDevice(stored, std::nullopt));
    AddDeviceScreen &screen = open(stored);
    EXPECT_EQ(screen.appBar()->title(), u"Gerät bearbeiten"_s);
    EXPECT_FALSE(screen.deleteAction()->isHidden());
    EXPECT_FALSE(screen.copyField()->isVisible());
    EXPECT_EQ(screen.groupField()->text(), u"Smartphone"_s);
    EXPECT_EQ(screen.manufacturerField()->text(), u"Fairphone"_s);
    EXPECT_EQ(screen.modelField()->text(), u"5"_s);
    EXPECT_EQ(screen.tagsField()->text(), u"Nachhaltig, Modular"_s);
    EXPECT_EQ(screen.cards()[0]->privateBox()->text(), u"89,00 €"_s);
    EXPECT_EQ(screen.cards()[0]->businessBox()->text(), u"70,00 €"_s);

    // Cancelled: nothing happens.
    screen.deleteDevice();
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QWidget *>(u"heading"_s)->property("text").toString(), u"Gerät wirklich löschen?"_s);
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"cancelButton"_s), Qt::LeftButton);
    // Until the dialog is gone the page may not have its answer, and the checks below would pass
    // just because nothing had happened yet.
    ASSERT_TRUE(waitUntil([] { return !dialogShown(); })) << "the answer has reached the page";
    settle(screen.bloc());
    EXPECT_EQ(m_closed, 0);
    EXPECT_EQ(screen.bloc()->state().status, AddDeviceStatus::loaded);

    // A failed deletion keeps the page and says so.
    failNextDeviceWrite();
    screen.deleteDevice();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.bloc()->state().status == AddDeviceStatus::error; }));
    EXPECT_EQ(m_closed, 0);
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Fehler: Das Gerät konnte nicht gelöscht werden"_s));

    // The failure was set for a single write and is used up, so the same deletion goes through
    // now.
    screen.deleteDevice();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"deleteButton"_s), Qt::LeftButton);
    // The page asks to be closed only after the deletion has succeeded, so the raised count is
    // also the sign that the server can be read.
    ASSERT_TRUE(waitUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 0);
}

TEST_F(AddDeviceScreenTest, BackAndEscapeAskOnlyWhileTheFormDiffersFromTheStoredDevice)
{
    const Error display = fault(1, u"Display"_s);
    fault(2, u"Akku"_s); // no entry on the device: the catalogue's fresh entry is no change
    const Device stored = device(u"Fairphone"_s, u"5"_s, {price(display.id, 89.0, 70.0)});
    // One way to change the form and one way to leave it. An empty change stands for an untouched
    // form, which must close at once without a question.
    struct Case
    {
        const char *name;
        std::function<void(AddDeviceScreen &)> change;
        std::function<void(AddDeviceScreen &)> leave;
    };
    const auto back = [](AddDeviceScreen &screen) { screen.appBar()->backButton()->click(); };
    // Escape is sent to a field and not to the page, as it happens to someone who is typing.
    const auto escape = [](AddDeviceScreen &screen) {
        QTest::keyClick(screen.modelField()->lineEdit(), Qt::Key_Escape);
    };
    const Case cases[] = {
        {"nothing, back arrow", {}, back},
        {"nothing, Escape", {}, escape},
        {"the model typed, back arrow", [](AddDeviceScreen &screen) { screen.modelField()->setText(u"5 Pro"_s); },
         back},
        {"a price changed, Escape",
         [&](AddDeviceScreen &screen) {
             // The price goes through the state holder because the cards have no input fields
             // outside edit mode. Only the private price differs, 99 against the stored 89.
             screen.bloc()->add(add_device::ChangeErrorPrice{.error = display, .price = price(display.id, 99.0, 70.0)});
             settle(screen.bloc());
         },
         escape},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on over all pages of the test, so each case sets it back before it opens
        // its own.
        m_closed = 0;
        AddDeviceScreen &screen = open(stored);
        EXPECT_FALSE(hasUnsavedChanges(&screen)) << "as loaded";
        if (!c.change) {
            c.leave(screen);
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(m_closed, 1);
            continue;
        }
        c.change(screen);
        // Read before the question appears, to compare with the form after the answer to go on
        // editing.
        const Device typed = screen.currentForm();
        c.leave(screen);
        EXPECT_EQ(answerQuestion(false), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(m_closed, 0);
        Device kept = screen.currentForm();
        kept.createdAt = typed.createdAt; // stamped when the form is read
        kept.updatedAt = typed.updatedAt;
        EXPECT_EQ(kept, typed) << "Weiter bearbeiten keeps every value";
        // The question must come again on the second try; the first answer is not remembered. This
        // time the changes are dropped and the page closes once.
        c.leave(screen);
        EXPECT_EQ(answerQuestion(true), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(m_closed, 1);
    }
}

// The route as the editors that need a new device use it: the page closes after the save and the caller
// finds the device in the cache; without closeOnSave Escape leaves the page.
TEST_F(AddDeviceScreenTest, TheRouteCompletesWhenThePageCloses)
{
    fault(1, u"Display"_s);
    PageStack stack;
    auto *root = new QWidget;
    stack.setRoot(root);
    stack.resize(1200, 900);
    stack.show();
    QApplication::setActiveWindow(&stack);
    HomePageContext context;
    context.scope = scope();
    const RouteToDevice route = deviceRoute(context);
    ASSERT_TRUE(route);

    for (const bool closeOnSave : {true, false}) {
        bool done = false;
        // A coroutine lambda reaches its captures through the lambda object, so run must live
        // until the task has finished. Being a named local of the loop body, it does.
        const auto run = [&]() -> QCoro::Task<> {
            DeviceRouteArguments arguments;
            arguments.closeOnSave = closeOnSave;
            co_await route(root, arguments);
            done = true;
        };
        // The task runs at once up to its first real wait, so the page is already on top of the
        // stack in the next line, without the event loop having run.
        QCoro::Task<> task = run();
        auto *page = qobject_cast<AddDeviceScreen *>(stack.top());
        ASSERT_NE(page, nullptr);
        // No load is added here as open() does: the route itself has to start it, and the status
        // and the card below show that it did.
        ASSERT_TRUE(waitUntil([&] { return page->bloc()->isIdle(); }));
        EXPECT_EQ(page->bloc()->state().status, AddDeviceStatus::loaded);
        EXPECT_EQ(page->cards().size(), 1);
        page->groupField()->setText(u"Smartphone"_s);
        page->manufacturerField()->setText(u"Fairphone"_s);
        page->modelField()->setText(closeOnSave ? u"4"_s : u"5"_s);
        ASSERT_TRUE(page->saveDevice());
        if (closeOnSave) {
            ASSERT_TRUE(waitUntil([&] { return done; }));
            EXPECT_EQ(stack.top(), root);
            // An absent cache entry becomes an empty device, so the test fails on the comparison
            // instead of reading a missing value.
            EXPECT_EQ(cache().get<Device>(cache_keys::createdDevice).value_or(Device()).modell, u"4"_s);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return page->bloc()->state().status == AddDeviceStatus::saved; }));
        // The page shows the notice where it would otherwise close.
        ASSERT_TRUE(waitUntil(
            [&] { return noticeTexts(page).contains(u"Gespeichert: das Gerät wurde erfolgreich gespeichert"_s); }));
        EXPECT_FALSE(done);
        EXPECT_EQ(stack.top(), page);
        // After the save the form equals the stored device, so Escape closes the page without a
        // question and the awaiting caller goes on.
        QTest::keyClick(page->modelField()->lineEdit(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(stack.top(), root);
    }
    // One device from each pass, models 4 and 5.
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 2);
}

// Not a check of behaviour: pictures of the editor for reviewing its look, made only when asked for.
TEST_F(AddDeviceScreenTest, PicturesOfTheEditor)
{
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVALIND_SHOTS to a folder to make the pictures";
    QDir().mkpath(folder);
    const QStringList names = {u"Display"_s,      u"Akku"_s,     u"Ladebuchse"_s,    u"Kamera hinten"_s,
                               u"Lautsprecher"_s, u"Mikrofon"_s, u"Wasserschaden"_s, u"Software"_s};
    QList<ErrorPrice> prices;
    for (int i = 0; i < names.size(); ++i) {
        const Error made = fault(i + 1, names[i]);
        // The faults take turns: numbers 0, 3 and 6 get prices (49, 139 and 229, business at 0.84
        // of that), 1, 4 and 7 are switched off, and 2 and 5 get no entry, so one picture shows
        // all three kinds of card.
        if (i % 3 == 0)
            prices << price(made.id, 49.0 + 30 * i, (49.0 + 30 * i) * 0.84);
        else if (i % 3 == 1)
            prices << price(made.id, 0.0, 0.0, false);
    }
    Device stored = device(u"Samsung"_s, u"Galaxy S24"_s, prices);
    stored.tags = {u"S-Serie"_s};
    stored = await(m_devices->updateDevice(stored, std::nullopt));
    for (const bool dark : {false, true}) {
        applyTheme(dark ? darkScheme({}) : lightScheme({}));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const bool existing : {false, true}) {
            AddDeviceScreen &screen = existing ? open(stored) : open();
            for (const bool editing : {false, true}) {
                // The event carries no value and flips the mode, so it is added only when the page
                // is not yet in the wanted one.
                if (editing != screen.bloc()->state().editing) {
                    screen.bloc()->add(add_device::EditMode{});
                    settle(screen.bloc());
                }
                // A new device is pictured only outside edit mode. That makes three views per
                // theme, each in two widths: twelve files, for example
                // device_editor_new_dark_700.png.
                if (editing && !existing)
                    continue;
                for (const int width : {1600, 700}) {
                    screen.resize(width, 1100);
                    // The picture is taken only once the page has come to rest after the resize,
                    // so it does not catch a layout half way.
                    ASSERT_TRUE(atRest(screen));
                    const QString name = existing
                        ? (editing ? u"device_editor_prices_editing"_s : u"device_editor_existing"_s)
                        : u"device_editor_new"_s;
                    const QImage image = screen.grab().toImage();
                    ASSERT_FALSE(image.isNull());
                    ASSERT_TRUE(image.save(QDir(folder).filePath(u"%1_%2_%3.png"_s.arg(name, theme).arg(width))));
                }
            }
            m_screen.reset();
        }
    }
    // The theme belongs to the whole process, so the light one is put back for the tests that run
    // after this one.
    applyTheme(lightScheme({}));
}

} // namespace
