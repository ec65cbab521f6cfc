// The job editor page and the pages and pictures around its form: records created from the suggestion fields
// through the editors that stand beside it, the maintenance tile, the customer rows' parent badge, the fault rows'
// prices, the worker menu, the waiting signature panel with its animation and help, and the narrow layout.
// Every editor opened from the page is stood in for by a hook that writes through the real repository against the
// local server, as the real editor would.

#include "add_job_screen_fixture.h"

#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "features/job_editor/dialogs/signature_help/signature_help_dialog.h"
#include "features/job_editor/screens/add_job/signature_animation.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "widgets/notification_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace corvalind::testing {
namespace {

using add_job_form::SecondaryTile;

// The keyboard focus sits on the inner input and never on the composed field, so comparing with
// the field itself would not work.
bool hasFocus(CustomTextField *target) { return QApplication::focusWidget() == target->input(); }

// The index of the create row: right after the results.
int createRow(CustomTextField *target) { return int(target->cachedResult()->items.size()); }

// The message of the newest notice over the page's window, or nothing.
std::optional<QString> shownNotice(QWidget *window)
{
    // Unlike a check with isShowing(), this also counts bars that are hidden but not yet deleted.
    // Callers therefore wait for a certain text, or use it where no earlier notice was raised.
    const QList<NotificationBar *> bars = window->findChildren<NotificationBar *>();
    if (bars.isEmpty())
        return std::nullopt;
    return bars.last()->message();
}

// How many pixels of `image` differ clearly from its top-left pixel.
int inkedPixels(const QImage &image)
{
    // The corner pixel stands for the background, so the caller must pass a picture or a cut-out
    // whose top-left corner is free of ink.
    const QColor paper = image.pixelColor(0, 0);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor at = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. On white paper at 255 a grey of 200 differs by 55 and
            // is passed over as a soft edge, one of 190 differs by 65 and counts. The absolute
            // value lets white letters on a dark ground count as well as dark strokes on a light
            // one.
            if (std::abs(at.lightness() - paper.lightness()) > 60)
                ++inked;
        }
    return inked;
}

// Runs the same create row twice, once with a hook that stores a customer and once with one that
// returns without saving. The second run shows that the customer stored in the first is not picked
// up again.
TEST_F(AddJobScreenTest, ACustomerCreatedFromTheFieldIsChosenAndLeavesTheCache)
{
    std::vector<CustomerRouteArguments> asked;
    bool createsOne = true;
    // The hook has to be set before openNew, because inputs() copies the route into the page's
    // inputs. It captures the test's locals by reference, so changing createsOne later also
    // changes what the page's copy does.
    customerRoute = [&](QWidget *, CustomerRouteArguments arguments) -> QCoro::Task<> {
        asked.push_back(arguments);
        if (!createsOne)
            co_return; // the user closed the editor without saving
        Customer fresh = Customer::empty();
        fresh.firstName = u"Nora"_s;
        fresh.lastName = u"Neukundin"_s;
        // The hook returns nothing to the page. The page has to find the new customer by itself,
        // which is why the cache entry for created customers is looked at further down.
        co_await repositories().customers->createCustomer(fresh);
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    // The customer is taken off first. Otherwise the wait for a customer below could be met by one
    // the job already had.
    editor->add(add_job::ChangeData{.customer = cleared<Customer>()});
    ASSERT_TRUE(settles(editor));
    CustomTextField *field = screen->field(u"customer"_s);

    typeInto(field, u"Neu"_s);
    // Waiting for the result is a precondition of createRow(), which reads the cached result
    // without asking whether there is one.
    ASSERT_TRUE(listed(field));
    // The fixed rows follow the results. With two customers found, rows 0 and 1 are customers, row
    // 2 creates one and row 3 chooses none.
    EXPECT_EQ(field->rowText(createRow(field)), u"Kunde erstellen"_s);
    EXPECT_EQ(field->rowText(createRow(field) + 1), u"Kein Kunde"_s);
    field->activateRow(createRow(field));
    // The state is awaited before settles(), since the editor may well be idle while the hook is
    // still writing to the server.
    ASSERT_TRUE(waitUntil([&] { return editor->state().customer.has_value(); }));
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(asked.front().closeOnSave);
    EXPECT_FALSE(asked.front().customer) << "the editor opens for a new customer";
    EXPECT_EQ(editor->state().customer->lastName, u"Neukundin"_s);
    EXPECT_EQ(field->text(), editor->state().customer->toString());
    EXPECT_FALSE(cache().get<Customer>(cache_keys::createdCustomer).has_value())
        << "taken by this job: the next new job starts with no customer";
    EXPECT_TRUE(hasFocus(field));

    // Closed without saving: the customer created before is not chosen again behind the user's back.
    createsOne = false;
    editor->add(add_job::ChangeData{.customer = cleared<Customer>()});
    ASSERT_TRUE(settles(editor));
    // typeInto() sends key presses and replaces nothing, so the field is emptied before the second
    // search.
    field->setText(QString());
    typeInto(field, u"Neu"_s);
    ASSERT_TRUE(listed(field));
    field->activateRow(createRow(field));
    // Here the customer is expected to stay empty, so there is no change of state to wait for. The
    // second call of the hook is the sign that the row was activated.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2U; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().customer);
    EXPECT_TRUE(hasFocus(field));
}

// The same path as for the customer, with the device's own route and cache entry. The hook stores
// a device in each run, and the test activates the row once.
TEST_F(AddJobScreenTest, ADeviceCreatedFromTheFieldIsChosenAndLeavesTheCache)
{
    std::vector<DeviceRouteArguments> asked;
    deviceRoute = [&](QWidget *, DeviceRouteArguments arguments) -> QCoro::Task<> {
        asked.push_back(arguments);
        Device tablet;
        tablet.group = u"Tablet"_s;
        tablet.manufacturer = u"Samsung"_s;
        tablet.modell = u"Galaxy Tab S9"_s;
        // The repository is a temporary, which the language keeps alive until the whole co_await
        // expression has finished, so it is still there when the server answers.
        co_await AppwriteDeviceRepository(scope()).createDevice(tablet);
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    CustomTextField *field = screen->field(u"device"_s);
    typeInto(field, u"Galaxy"_s);
    ASSERT_TRUE(listed(field));
    // The noun comes from the shop's own naming, looked up here as well, so the check does not
    // depend on the shop calling the thing "Gerät".
    EXPECT_EQ(field->rowText(createRow(field)), store.getCustomName(u"Gerät"_s) + u" erstellen"_s);
    field->activateRow(createRow(field));
    ASSERT_TRUE(waitUntil([&] { return editor->state().device.has_value(); }));
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(asked.front().closeOnSave);
    EXPECT_FALSE(asked.front().device);
    EXPECT_EQ(editor->state().device->modell, u"Galaxy Tab S9"_s);
    EXPECT_EQ(field->text(), editor->state().device->toString());
    EXPECT_FALSE(cache().get<Device>(cache_keys::createdDevice)) << "taken, so no later field takes it again";
    EXPECT_TRUE(hasFocus(field));
}

// Differs from customer and device in that a job holds a list of faults. The new one is added
// behind those already chosen, and the field is only a search whose text goes once the fault is
// taken.
TEST_F(AddJobScreenTest, AFaultCreatedFromTheFieldIsAddedAndTheSearchEmptied)
{
    errorRoute = [&](QWidget *, ErrorRouteArguments arguments) -> QCoro::Task<> {
        // The arguments are checked inside the hook because this test does not collect them. That
        // the hook ran at all follows from the fault it creates arriving in the list.
        EXPECT_TRUE(arguments.closeOnSave);
        Error camera;
        camera.name = u"Kamera defekt"_s;
        co_await AppwriteErrorRepository(scope()).createError(camera);
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    // One fault is chosen beforehand, so the test can tell adding from replacing: the list must
    // grow from one to two, with the old fault at index 0 and the new one at index 1.
    editor->add(add_job::AddErrorToList{m_display});
    ASSERT_TRUE(settles(editor));
    CustomTextField *field = screen->field(u"faults"_s);
    typeInto(field, u"Kamera"_s);
    ASSERT_TRUE(listed(field));
    // The row count is the number of results plus one. With one fault found there are two rows,
    // where the customer field would have three.
    EXPECT_EQ(field->rowCount(), createRow(field) + 1) << "the fault field offers no \"Kein\" row";
    EXPECT_EQ(field->rowText(createRow(field)), u"Fehler erstellen"_s);
    field->activateRow(createRow(field));
    ASSERT_TRUE(waitUntil([&] { return editor->state().errors.size() == 2; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().errors.at(0).id, m_display.id) << "the faults chosen before stay";
    EXPECT_EQ(editor->state().errors.at(1).name, u"Kamera defekt"_s);
    EXPECT_FALSE(cache().get<Error>(cache_keys::createdError));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(hasFocus(field));
}

// Without the editor in the application the row says so and changes nothing.
TEST_F(AddJobScreenTest, ACreateRowWithoutItsEditorSaysSoInGerman)
{
    // The fixture's routes stay empty in this test, so each create row meets a missing editor.
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    editor->add(add_job::ChangeData{.customer = customer, .device = device});
    ASSERT_TRUE(settles(editor));
    struct Case
    {
        QString field;
        QString notice;
    };
    const QList<Case> cases = {{u"customer"_s, u"Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s},
                               {u"device"_s, u"Der Geräteeditor ist in dieser Version noch nicht verfügbar."_s},
                               {u"faults"_s, u"Der Fehlereditor ist in dieser Version noch nicht verfügbar."_s}};
    for (const Case &c : cases) {
        CustomTextField *field = screen->field(c.field);
        // The focus alone opens the suggestions here, nothing is typed. listed() still has to
        // succeed before createRow() may be asked.
        field->input()->setFocus();
        ASSERT_TRUE(listed(field)) << c.field.toStdString();
        field->activateRow(createRow(field));
        // The notice of the field before may still be in the window, so the wait compares the
        // whole sentence and not just the presence of a bar. An empty optional never equals the
        // expected text, so a missing notice keeps it waiting.
        ASSERT_TRUE(waitUntil([&] { return shownNotice(m_window.get()) == c.notice; })) << c.field.toStdString();
        EXPECT_TRUE(hasFocus(field)) << c.field.toStdString();
    }
    ASSERT_TRUE(settles(editor));
    EXPECT_TRUE(editor->state().errors.isEmpty());
}

// The tile follows the shop's "coffeeMode" key and hands the maintenance editor the job's customer, device and
// the serial number as typed.
TEST_F(AddJobScreenTest, TheMaintenanceTileFollowsTheShopsKeyAndOpensTheEditorForTheDevice)
{
    std::vector<MaintenanceRouteArguments> asked;
    maintenanceRoute = [&](QWidget *, MaintenanceRouteArguments arguments) -> QCoro::Task<> {
        asked.push_back(arguments);
        co_return;
    };
    const Job job = storedJobWithFault();
    // The round without the key comes first. It never reaches the hook, so exactly one call is
    // expected although the page is opened twice.
    for (const bool on : {false, true}) {
        writeStore(Json{{"coffeeMode", on}});
        // The shop is read back into the fixture's member, because inputs() hands that copy to the
        // page. Writing the key to the server alone would leave the page with the old settings.
        store = await(AppwriteStoreRepository(scope()).getStoreById(shop().storeId));
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openExisting(editor, job.id);
        EXPECT_EQ(screen->shownTiles().contains(SecondaryTile::maintenance), on);
        if (!on)
            continue;
        // The serial number the job may already carry is removed first, as typed keys would be
        // added to it.
        screen->field(u"imei"_s)->setText(QString());
        typeInto(screen->field(u"imei"_s), u"356938035643809"_s);
        screen->tileButton(SecondaryTile::maintenance)->click();
        ASSERT_TRUE(waitUntil([&] { return asked.size() == 1U; }));
        ASSERT_TRUE(asked.front().customer);
        EXPECT_EQ(asked.front().customer->id, customer.id);
        ASSERT_TRUE(asked.front().device);
        EXPECT_EQ(asked.front().device->id, device.id);
        // No save lies between typing and the click, so this value can only come from the field or
        // the editor's unsaved state.
        EXPECT_EQ(asked.front().imei, u"356938035643809"_s);
        EXPECT_FALSE(asked.front().maintenance) << "a new maintenance";
    }
}

// Three things about the rows in one run: the badge in the customer suggestions, the badge beside
// the field once a customer is chosen, and the price in each fault row for several pairs of
// customer and device.
TEST_F(AddJobScreenTest, CustomerRowsCountTheirParentsAndFaultRowsShowTheDevicesPrice)
{
    Customer daughter = Customer::empty();
    daughter.firstName = u"Tochter"_s;
    daughter.lastName = u"Muster"_s;
    daughter.parentCustomers = {customer.id};
    // The stored record replaces the local one because the rows are compared by id below.
    daughter = await(repositories().customers->createCustomer(daughter));
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    editor->add(add_job::ChangeData{.customer = cleared<Customer>()});
    ASSERT_TRUE(settles(editor));

    CustomTextField *customers = screen->field(u"customer"_s);
    typeInto(customers, u"Muster"_s);
    ASSERT_TRUE(listed(customers));
    // The rows are counted because the comparison in the loop would also hold if the daughter were
    // missing from the list and no row had a badge.
    int badges = 0;
    for (int row = 0; row < createRow(customers); ++row) {
        const auto listedCustomer = customers->cachedResult()->items.at(row).value<Customer>();
        QLabel *badge = customers->rowWidget(row)->findChild<QLabel *>(u"parentBadge"_s);
        // Compares two truths: the badge has to be there in the daughter's row and absent from
        // every other.
        EXPECT_EQ(badge != nullptr, listedCustomer.id == daughter.id) << listedCustomer.lastName.toStdString();
        if (!badge)
            continue;
        ++badges;
        EXPECT_EQ(badge->text(), u"1"_s);
        EXPECT_EQ(badge->toolTip(), u"1 Übergeordnete\nKunden"_s);
    }
    EXPECT_EQ(badges, 1);
    // Chosen, the daughter keeps her badge beside the field's mark; a customer without parents shows none.
    QLabel *chosenBadge = screen->findChild<QLabel *>(u"chosenParentBadge"_s);
    ASSERT_NE(chosenBadge, nullptr);
    // The daughter is chosen first and the customer without parents second, so the badge is seen
    // to appear and then to go away again.
    for (const Customer &chosen : {daughter, customer}) {
        editor->add(add_job::ChangeData{.customer = chosen});
        ASSERT_TRUE(settles(editor));
        const bool hasParents = !chosen.parentCustomers.isEmpty();
        // isVisibleTo() asks whether the badge would show if the page did, so the result does not
        // hang on the state of the window itself.
        EXPECT_EQ(chosenBadge->isVisibleTo(screen), hasParents) << chosen.firstName.toStdString();
        if (hasParents) {
            EXPECT_EQ(chosenBadge->toolTip(), u"1 Übergeordnete\nKunden"_s);
        }
    }

    // The fault rows: business or private price of the chosen device, none for 0, none without a device.
    struct Case
    {
        // An empty device stands for a job with none chosen. The two texts are the prices expected
        // in the rows of the two faults, with "-" for a row that has no price box.
        std::optional<Device> device;
        bool business;
        QString display;
        QString akku;
    };
    // A code beginning with B2B is what sets this copy apart from the private customer. It is
    // given to the editor's state only and is not stored.
    Customer firm = customer;
    firm.code = u"B2B-1"_s;
    // The fixture prices the display at 149.0 privately and 119.0 for business, the battery at 0.0
    // and 39.0. A private customer therefore sees 149,00 € and no price for the battery, a firm
    // sees 119,00 € and 39,00 €, and without a device neither fault has a price.
    const QList<Case> cases = {{m_pricedDevice, false, u"149,00 €"_s, u"-"_s},
                               {m_pricedDevice, true, u"119,00 €"_s, u"39,00 €"_s},
                               {std::nullopt, true, u"-"_s, u"-"_s}};
    CustomTextField *faults = screen->field(u"faults"_s);
    for (const Case &c : cases) {
        // Both values are sent in each round, so nothing is left over from the one before. The
        // device is either wrapped as a new value or sent as cleared<Device>(), which takes it off
        // the job.
        editor->add(
            add_job::ChangeData{.customer = c.business ? firm : customer,
                                .device = c.device ? Clearable<Device>(std::in_place, c.device) : cleared<Device>()});
        ASSERT_TRUE(settles(editor));
        // Setting the focus on an input that already has it sends no focus event. Moving to the
        // notes first makes the fault field receive the focus anew in each round.
        screen->field(u"errorNotes"_s)->input()->setFocus();
        faults->input()->setFocus();
        ASSERT_TRUE(listed(faults));
        // Collected by the fault's id, so the check does not depend on the order of the rows.
        QHash<QString, QString> prices;
        for (int row = 0; row < createRow(faults); ++row) {
            const PriceBox *box = faults->rowWidget(row)->findChild<PriceBox *>();
            prices.insert(faults->cachedResult()->items.at(row).value<Error>().id, box ? box->text() : u"-"_s);
        }
        // A fault missing from the list yields an empty string from value(), which equals neither
        // a price nor "-", so a missing row fails too.
        EXPECT_EQ(prices.value(m_display.id), c.display) << c.business;
        EXPECT_EQ(prices.value(m_akku.id), c.akku) << c.business;
    }
}

// Covers the two kinds of avatar, the choice of a worker through the box and the box's colour. The
// expected pixels are read from the avatar at its real size of 35 by 35.
TEST_F(AddJobScreenTest, TheWorkerMenuShowsPicturesOrInitialsAndLooksLikeTheFields)
{
    Worker pictured;
    pictured.id = u"worker-bild"_s;
    pictured.firstName = u"Max"_s;
    pictured.lastName = u"Bild"_s;
    pictured.storeID = store.id;
    // Set before the page opens, since inputs() appends these workers to the signed-in one. The
    // box then holds three entries: none, the fixture's worker and this one.
    moreWorkers = {pictured};
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The pictures are kept by worker id as encoded PNG bytes. Only this worker has an entry, so
    // the fixture's worker has to fall back to initials.
    cache().put(cache_keys::profilePictures, QHash<QString, QByteArray>{{pictured.id, png}});

    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    QComboBox *box = screen->workerBox();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), u"Kein Mitarbeiter"_s);
    EXPECT_EQ(box->itemText(1), u"Lena Werker"_s);
    EXPECT_EQ(box->itemText(2), u"Max Bild"_s);
    EXPECT_EQ(box->iconSize(), QSize(35, 35));

    const auto avatar = [&](int index) { return box->itemIcon(index).pixmap(QSize(35, 35)).toImage(); };
    const QColor primary = currentScheme().primary;
    // Row 17 is the middle of the avatar and column 6 lies inside the circle but left of the
    // letters, so the pixel shows the plain ground.
    EXPECT_EQ(avatar(1).pixelColor(6, 17), primary) << "initials on the primary colour";
    // The cut-out covers pixels 8 to 26 in both directions and lies wholly inside the circle, so
    // its corner has the ground colour that inkedPixels() needs. The corner of the whole avatar
    // would be transparent.
    EXPECT_GT(inkedPixels(avatar(1).copy(8, 8, 19, 19)), 5) << "the initials in white";
    EXPECT_EQ(avatar(2).pixelColor(17, 17), QColor(Qt::red)) << "the stored picture";
    EXPECT_EQ(avatar(0).pixelColor(4, 17), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(avatar(0).pixelColor(0, 0).alpha(), 0) << "round";

    // activated is the signal a combo box sends when the user picks an entry. Setting the index
    // from code does not send it, so the test emits it directly.
    Q_EMIT box->activated(2);
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(editor->state().worker);
    EXPECT_EQ(editor->state().worker->id, pictured.id);
    Q_EMIT box->activated(0);
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().worker) << "\"Kein Mitarbeiter\" takes the worker off";

    // In both themes the box has the fields' container colour, not the primary one of the buttons.
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        // Pending events are worked off first, so the box has taken on the new theme before its
        // picture is grabbed.
        QApplication::processEvents();
        const QImage face = box->grab().toImage();
        const QColor inside = face.pixelColor(6, face.height() / 2);
        EXPECT_EQ(inside, containerColor()) << (dark ? "dark" : "light");
        EXPECT_NE(inside, currentScheme().primary);
    }
    applyTheme(schemeFor({}, false));
}

// Follows one quick job from the form through the waiting signature to the created job. The
// animation has to run exactly while the panel waits, and opening or closing the help must not end
// that wait.
TEST_F(AddJobScreenTest, TheSignaturePanelAnimatesAPenAndExplainsThePad)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor, true);
    // A device, a fault and the last name are filled in before saving, so that saveJob() accepts
    // the form and the editor goes on to ask for a signature.
    editor->add(add_job::ChangeData{.device = device});
    editor->add(add_job::AddErrorToList{m_display});
    ASSERT_TRUE(settles(editor));
    screen->field(u"quickLastName"_s)->setText(u"Schnell"_s);
    SignatureAnimation *animation = screen->signatureAnimation();
    EXPECT_FALSE(animation->isRunning()) << "nothing moves while no signature is awaited";
    ASSERT_TRUE(screen->saveJob());
    // passes() empties the list of statuses it has seen, so the later wait for the created status
    // looks only at what follows this point.
    ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature));

    EXPECT_TRUE(animation->isVisible());
    EXPECT_TRUE(animation->isRunning());
    EXPECT_EQ(animation->duration(), 3000);
    EXPECT_EQ(animation->loopCount(), -1) << "it loops";
    const qreal before = animation->progress();
    // Only a change is asked for and not an increase, because the looping progress falls back to
    // its start.
    EXPECT_TRUE(waitUntil([&] { return animation->progress() != before; })) << "it moves";
    // The pen writes: more ink stands on the line later in the loop, and the loop ends on an empty line.
    const auto inkAt = [&](qreal progress) {
        // The progress is set by hand, so the drawings compared below belong to chosen points of
        // the loop and not to the moment the test happens to reach them.
        animation->setProgress(progress);
        return inkedPixels(animation->grab().toImage());
    };
    // Four points of one loop: the signature begun, nearly written, finished with the pen lifted,
    // and the end, where the ink has been taken away.
    const int early = inkAt(0.15);
    const int late = inkAt(0.7);
    const int resting = inkAt(0.85);
    const int gone = inkAt(1.0);
    EXPECT_LT(early, late);
    // The pen itself counts as ink, so the picture may lose some when it lifts. Up to 399 pixels
    // are allowed: with 1500 late in the loop, 1101 at rest still passes and 1100 does not.
    EXPECT_LT(late, resting + 400) << "the pen lifts off the finished signature";
    EXPECT_LT(gone, early) << "only the empty line is left";

    // "Wie kann ich den Kunden unterschreiben lassen?" opens the explanation as a dialog.
    auto *help = screen->findChild<QPushButton *>(u"signatureHelp"_s);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), u"Wie kann ich den Kunden\nunterschreiben lassen?"_s);
    help->click();
    // Assigned inside the wait, as the dialog may not exist yet on the first tries. When the wait
    // succeeds the pointer is set and the dialog visible.
    DialogWindow *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = m_window->findChild<DialogWindow *>(u"signatureHelpDialog"_s);
        return dialog && dialog->isVisible();
    }));
    const auto *content = dialog->findChild<SignatureHelpDialog *>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->heading(), u"Wie funktioniert\ndas Unterschriftenpad?"_s);
    const QStringList lines = content->lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.first(), u"Corvalind bietet ein integriertes Unterschriftenpad."_s);
    EXPECT_EQ(lines.last(),
              u"Legen Sie jetzt einen Auftrag an oder schließen Sie einen ab,\nwird auf dem Unterschriftenpad ein "
              "Unterschriftenfeld angezeigt."_s);
    // Closing may hide the dialog or delete it. The guarded pointer turns null on deletion, so the
    // wait below can ask for either without touching a destroyed object.
    QPointer<DialogWindow> open(dialog);
    // A tap beside the dialog closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    // Closing the help leaves the editor's status alone, so the signature can still be given or
    // skipped.
    EXPECT_EQ(editor->state().status, AddJobStatus::awaitingSignature) << "the panel still waits";

    // Skipping is the way out of the wait without a pad. The job is created all the same and the
    // animation stops with the panel.
    screen->skipSignatureRequest();
    ASSERT_TRUE(passes(editor, AddJobStatus::created, 10000));
    EXPECT_FALSE(animation->isVisible());
    EXPECT_FALSE(animation->isRunning());
}

// Narrow: the buttons beside the fields and in the bar show their icons only and keep their words as tooltips.
TEST_F(AddJobScreenTest, NarrowWindowsShowIconOnlyButtons)
{
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    struct Case
    {
        int width;
        QString edit;
        QString notify;
        QString save;
    };
    // Wide, narrow and wide again: the last round shows that the words come back after they were
    // taken away, which two widths going down would not.
    const QList<Case> cases = {{1600, u"Bearbeiten"_s, u"Benachrichtigen"_s, u"Speichern"_s},
                               {700, QString(), QString(), QString()},
                               {1200, u"Bearbeiten"_s, u"Benachrichtigen"_s, u"Speichern"_s}};
    // The buttons are looked up once, before any resize, so the same objects have to carry both
    // forms. Replacing them on a change of width would leave these pointers dangling.
    auto *edit = screen->findChild<QPushButton *>(u"editCustomer"_s);
    auto *notify = screen->findChild<QPushButton *>(u"notify"_s);
    auto *save = screen->appBar()->findChild<QPushButton *>(u"appBarSave"_s);
    ASSERT_TRUE(edit && notify && save);
    for (const Case &c : cases) {
        m_window->resize(c.width, 900);
        // The layout follows a resize through events, so these are worked off before texts and
        // positions are read.
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), c.edit) << c.width;
        EXPECT_EQ(notify->text(), c.notify) << c.width;
        EXPECT_EQ(save->text(), c.save) << c.width;
        for (QPushButton *button : {edit, notify, save}) {
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_FALSE(button->toolTip().isEmpty());
        }
        // A scroll bar whose maximum is 0 has nowhere to go, so the form fits the width without
        // being pushed sideways.
        EXPECT_EQ(screen->scrollArea()->horizontalScrollBar()->maximum(), 0) << c.width;
        // The tiles move into fewer columns and take the height they need, none over another.
        QList<QRect> tiles;
        for (const SecondaryTile tile : screen->shownTiles())
            tiles << screen->tileButton(tile)->geometry();
        ASSERT_EQ(tiles.size(), 6);
        // Each pair is compared once. Six tiles make 15 pairs, and tiles that merely touch do not
        // count as intersecting.
        for (int a = 0; a < tiles.size(); ++a)
            for (int b = a + 1; b < tiles.size(); ++b)
                EXPECT_FALSE(tiles[a].intersects(tiles[b])) << c.width << ": tiles " << a << " and " << b;
    }
}

// The waiting signature panel, the open worker menu and the pad's help at the desktop width and at 700 pixels, in
// both themes: each lies wholly inside the window. With CORVALIND_SHOTS_DIR set they are written there as PNG files.
TEST_F(AddJobScreenTest, TheSignaturePanelWorkerMenuAndHelpFitTheWindow)
{
    const QString shots = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    // Does nothing without the folder, so the calls can stand in the test unconditionally.
    const auto save = [&](QWidget *what, const QString &name) {
        if (!shots.isEmpty())
            what->grab().save(QDir(shots).filePath(name + u".png"_s));
    };
    const Job job = storedJobWithFault();
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        // Each of the four pairs of theme and width runs with pages of its own: first a new quick
        // job for the panel and the help, then an existing job for the worker menu.
        for (const int width : {1600, 700}) {
            SCOPED_TRACE(width);
            // The window's area in its own coordinates. What is checked against it is first mapped
            // into the same coordinates.
            const QRect window(0, 0, width, 900);
            std::shared_ptr<AddJobBloc> editor;
            AddJobScreen *screen = openNew(editor, true);
            // openNew shows the window at its default size, so the width under test is set
            // afterwards.
            m_window->resize(window.size());
            editor->add(add_job::ChangeData{.device = device});
            editor->add(add_job::AddErrorToList{m_display});
            ASSERT_TRUE(settles(editor));
            screen->field(u"quickLastName"_s)->setText(u"Schnell"_s);
            ASSERT_TRUE(screen->saveJob());
            ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature));
            // Moves the pen to the middle of the loop, so the picture shows a signature being
            // written instead of an empty line.
            screen->signatureAnimation()->setProgress(0.5);
            QWidget *panel = screen->findChild<QWidget *>(u"signaturePanel"_s);
            // A widget's geometry is relative to its parent, and the panel may lie several layouts
            // deep. Mapping its corner to the window makes the two rectangles comparable.
            const QRect placed(panel->mapTo(m_window.get(), QPoint(0, 0)), panel->size());
            EXPECT_TRUE(window.contains(placed)) << "the signature panel";
            save(m_window.get(), u"signature-%1-%2"_s.arg(width).arg(theme));

            screen->findChild<QPushButton *>(u"signatureHelp"_s)->click();
            DialogWindow *dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                dialog = m_window->findChild<DialogWindow *>(u"signatureHelpDialog"_s);
                return dialog && dialog->isVisible();
            }));
            auto *content = dialog->findChild<SignatureHelpDialog *>();
            const QRect helpRect(content->mapTo(m_window.get(), QPoint(0, 0)), content->size());
            EXPECT_TRUE(window.contains(helpRect)) << "the help dialog";
            if (!shots.isEmpty()) {
                // The picture is put together from two grabs: the page first, then the dialog
                // painted over it at its place.
                QImage page = m_window->grab().toImage();
                QPainter painter(&page);
                painter.drawPixmap(dialog->mapTo(m_window.get(), QPoint(0, 0)), dialog->grab());
                painter.end();
                page.save(QDir(shots).filePath(u"help-%1-%2.png"_s.arg(width).arg(theme)));
            }
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
            screen->skipSignatureRequest();
            ASSERT_TRUE(passes(editor, AddJobStatus::created, 10000));
            // The quick job's page is destroyed here, before openExisting assigns a new editor to
            // the same variable and so lets go of the old one.
            m_window.reset();

            // The worker menu of an existing job, open.
            AddJobScreen *editing = openExisting(editor, job.id);
            m_window->resize(window.size());
            QApplication::processEvents();
            QComboBox *box = editing->workerBox();
            // The margin of 300 pixels asks the scroll area to leave room below the box, where the
            // menu opens.
            editing->scrollArea()->ensureWidgetVisible(box, 0, 300);
            box->showPopup();
            // The list view sits inside a popup window that the combo box makes for it. Visibility
            // and width are asked of that window and not of the view.
            QWidget *popup = box->view()->window();
            ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
            // No worker and the fixture's own one: this test adds none to moreWorkers.
            EXPECT_EQ(box->view()->model()->rowCount(), 2);
            EXPECT_LE(popup->width(), width);
            if (!shots.isEmpty()) {
                QImage page = m_window->grab().toImage();
                QPainter painter(&page);
                // Offscreen the menu is a window of its own: it is drawn where it opens, under the box.
                painter.drawPixmap(box->mapTo(m_window.get(), QPoint(0, box->height())), popup->grab());
                painter.end();
                page.save(QDir(shots).filePath(u"worker-menu-%1-%2.png"_s.arg(width).arg(theme)));
            }
            // The menu is closed before the window and the box that owns it are destroyed.
            box->hidePopup();
            m_window.reset();
        }
    }
    applyTheme(schemeFor({}, false));
}

// The history's three filled buttons: a new entry, and the history printed plain or on the shop's letter paper.
TEST_F(AddJobScreenTest, TheHistoryButtonsAddAnEntryAndPrintPlainOrOnLetterPaper)
{
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    // One row for each button, run against the same open job, so the counts are taken anew before
    // each click.
    struct Case
    {
        QString button;
        QString tooltip;
        std::optional<bool> letterPaper; // none: no document, a new entry
    };
    const QList<Case> cases = {{u"printHistory"_s, u"Historie drucken"_s, false},
                               {u"printHistoryLetter"_s, u"Historie auf\nBriefpapier drucken"_s, true},
                               {u"addHistory"_s, u"Historie hinzufügen"_s, std::nullopt}};
    for (const Case &c : cases) {
        auto *button = screen->findChild<QToolButton *>(c.button);
        ASSERT_NE(button, nullptr) << c.button.toStdString();
        EXPECT_EQ(button->toolTip(), c.tooltip);
        EXPECT_EQ(button->height(), 40);
        EXPECT_TRUE(button->text().isEmpty() && !button->icon().isNull()) << "icons, the words in the tooltip";
        const std::size_t printed = documents->historySheets.size();
        const qsizetype entries = editor->state().jobHistorie.size();
        button->click();
        ASSERT_TRUE(settles(editor));
        // Asks whether the optional holds a value, not whether the value is true. The plain print
        // holds false and still takes this branch; only the button for a new entry has none.
        if (c.letterPaper) {
            // Exactly one more sheet than before the click, so back() on the next line is the one
            // this button printed.
            ASSERT_EQ(documents->historySheets.size(), printed + 1) << c.button.toStdString();
            EXPECT_EQ(documents->historySheets.back().withLetterPaper, *c.letterPaper);
            continue;
        }
        ASSERT_EQ(editor->state().jobHistorie.size(), entries + 1);
        // New entries go to the front of the history, so the added one is first and not last.
        const JobHistorie &added = editor->state().jobHistorie.first();
        // The entry starts with the signed-in user's last name, no text, and public.
        EXPECT_EQ(added.worker, user.lastName);
        EXPECT_TRUE(added.message.isEmpty());
        EXPECT_TRUE(added.isPublic);
    }
}

// The editor's answers reach the user: a failed save shows its German notice over the page and keeps what was
// typed, and the following save is confirmed.
TEST_F(AddJobScreenTest, AFailedSaveIsToldAndKeepsTheTypedText)
{
    // The job is stored before the failure is set up below, as that failure is meant for the
    // editor's save and not for the test's own preparation.
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    screen->field(u"additions"_s)->setText(u"Hülle und Ladekabel"_s);
    // Only the next write to the jobs fails. The first save uses it up and the second goes through
    // with nothing to reset.
    server().backend().databases().failNextWrite(backend_ids::collection::kJobs);
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(waitUntil([&] { return shownNotice(m_window.get()).has_value(); }));
    const QList<NotificationBar *> bars = m_window->findChildren<NotificationBar *>();
    EXPECT_EQ(bars.last()->title(), u"Fehler"_s);
    EXPECT_TRUE(bars.last()->isShowing());
    EXPECT_FALSE(bars.last()->message().isEmpty());
    // The editor has to come to rest before field and server are compared, or a write still under
    // way could change the result.
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(screen->field(u"additions"_s)->text(), u"Hülle und Ladekabel"_s);
    // The text stands in the field but not on the server, so the save really failed and was not
    // just reported as failed.
    EXPECT_NE(readJob(job.id).additions, u"Hülle und Ladekabel"_s);

    // Nothing is typed again. The second save has to take the text that was kept in the field.
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::saved));
    // The bar of the failed save may still be in the window, so the wait is for the title of the
    // last bar to change.
    ASSERT_TRUE(
        waitUntil([&] { return m_window->findChildren<NotificationBar *>().last()->title() == u"Gespeichert"_s; }));
    EXPECT_EQ(readJob(job.id).additions, u"Hülle und Ladekabel"_s);
}

// The chosen customer's marks in the field: a person or a briefcase for a business customer, and a warning that
// carries the customer's notice.
TEST_F(AddJobScreenTest, TheChosenCustomerShowsItsKindAndItsNotice)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    // A copy of the fixture's customer with a B2B code and a notice. It goes into the editor's
    // state only, so the stored customer stays private and the first case is not affected.
    Customer firm = customer;
    firm.code = u"B2B-7"_s;
    firm.notice = u"Zahlt nur bar"_s;
    struct Case
    {
        Customer chosen;
        QString markTooltip;
        bool business;
        QString notice;
    };
    const QList<Case> cases = {{customer, u"Es ist ein\nKunde ausgewählt"_s, false, QString()},
                               {firm, u"Es ist ein\nGeschäftskunde ausgewählt"_s, true, u"Zahlt nur bar"_s}};
    // Both labels are looked up once and have to stay the same objects while the customer changes;
    // only their picture, tooltip and visibility follow.
    QLabel *mark = screen->findChild<QLabel *>(u"customerMark"_s);
    QLabel *notice = screen->findChild<QLabel *>(u"customerNotice"_s);
    ASSERT_TRUE(mark && notice);
    QList<QImage> pictures;
    for (const Case &c : cases) {
        editor->add(add_job::ChangeData{.customer = c.chosen});
        ASSERT_TRUE(settles(editor));
        EXPECT_TRUE(mark->isVisibleTo(screen));
        EXPECT_EQ(mark->toolTip(), c.markTooltip);
        EXPECT_EQ(mark->property("business").toBool(), c.business);
        // The warning shows exactly when there is a notice to carry. It is hidden for the private
        // customer and appears with the firm.
        EXPECT_EQ(notice->isVisibleTo(screen), !c.notice.isEmpty());
        EXPECT_EQ(notice->toolTip(), c.notice);
        // The picture is kept from each round, as the label holds only the current one. Comparing
        // the two afterwards proves the icon changes along with the property.
        pictures << mark->pixmap().toImage();
    }
    EXPECT_NE(pictures.first(), pictures.last()) << "the two kinds look different";
}

} // namespace
} // namespace corvalind::testing
