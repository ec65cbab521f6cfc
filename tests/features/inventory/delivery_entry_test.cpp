// The delivery entry against the local server: three products (one new with serial numbers and a device, one
// new without, one of the catalogue) come in with their delivery note; each gets its pieces, the new ones an
// article number, and the label document's codes read back as the pieces' codes. A save that fails halfway
// and is repeated leaves one set of pieces; a successful save starts a new delivery. The note's size limit.
// The page's calendar for the two dates and the product form's device chooser, used as a clerk uses them.
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "core/utils/clock.h"
#include "features/inventory/blocs/add_part_bloc.h"
#include "features/inventory/dialogs/part_form.h"
#include "features/inventory/inventory_fixture.h"
#include "features/inventory/screens/add_part_screen.h"
#include "pdf_api/pdf_api.h"
#include "pdf_inspection.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class DeliveryEntryTest : public InventoryTest
{
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        m_bloc = std::make_shared<AddPartBloc>(
            true, m_devices, m_parts, m_taxes,
            [](const QList<PartLabelWrapper> &labels) { return pdf::PDFApi::generatePartLabelPdf(labels); });
    }
    void TearDown() override
    {
        m_bloc->close();
        m_bloc.reset();
        InventoryTest::TearDown();
    }

    const AddPartState &send(AddPartEvent event)
    {
        m_bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return m_bloc->state();
    }

    QString noteFile(qint64 size)
    {
        const QString path = m_folder.filePath(u"lieferschein_%1.pdf"_s.arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes("%PDF-1.4\n");
        bytes.resize(qsizetype(size), 'x');
        file.write(bytes);
        return path;
    }

    // Three entries: a new battery with serial numbers for one device, new cables without serial numbers and
    // a stored display.
    void enterThreeProducts(bool storedFirst = false)
    {
        if (storedFirst)
            enterStored();
        const Device phone = device(u"Muster"_s, u"X 200"_s);
        Part battery = product(QString(), u"Akku"_s);
        battery.quality = u"Premium"_s;
        battery.color = u"Blau"_s;
        battery.devices = {phone.id};
        send(add_part::PartChanged{.part = battery, .count = 2, .devices = {phone}});
        Part cable = product(QString(), u"Kabel"_s);
        cable.useSerial = false;
        send(add_part::PartChanged{.part = cable, .count = 3});
        if (!storedFirst)
            enterStored();
    }

    void enterStored()
    {
        m_display = delivered(product(u"D-1"_s, u"Display"_s), 1, u"LS-0"_s).parts.first();
        send(add_part::PartChanged{.part = m_display, .count = 1});
    }

    // The product form of a new entry on the page.
    PartForm *openForm(AddPartScreen &screen)
    {
        screen.editEntry(std::nullopt);
        DialogWindow *window = openDialog();
        return window ? window->findChild<PartForm *>(u"partForm"_s) : nullptr;
    }

    // Presses a date button of the page and answers its calendar: the day with OK, Cancel without one. Answers
    // the first and last day the calendar offered and the day it opened at.
    struct CalendarSeen
    {
        QDate earliest, latest, opened;
    };
    std::optional<CalendarSeen> answerCalendar(AddPartScreen &screen, const QString &button, std::optional<QDate> day)
    {
        screen.findChild<ContainerIconButton *>(button)->click();
        QPointer<DialogWindow> window = openDialog();
        auto *calendar = window ? window->findChild<QCalendarWidget *>(u"calendar"_s) : nullptr;
        if (!calendar)
            return std::nullopt;
        const CalendarSeen seen{calendar->minimumDate(), calendar->maximumDate(), calendar->selectedDate()};
        if (day)
            calendar->setSelectedDate(*day);
        window->findChild<ContainerIconButton *>(day ? u"confirmButton"_s : u"cancelButton"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return !window; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return seen;
    }

    static QStringList labelTexts(const QWidget &page)
    {
        QStringList texts;
        for (const QLabel *label : page.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Types into a suggestion field and waits for the server's rows; the row showing `text`, or -1.
    static int suggestedRow(CustomTextField *field, const QString &typed, const QString &text)
    {
        // The list opens while the field has the focus, which only a field of the active window has.
        field->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(field->window()))
            return -1;
        field->lineEdit()->setFocus();
        field->setText(QString());
        QTest::keyClicks(field->lineEdit(), typed);
        int found = -1;
        waitUntil([&] {
            for (int row = 0; field->suggestionsShown() && row < field->rowCount(); ++row)
                if (field->rowText(row) == text)
                    found = row;
            return found >= 0;
        });
        return found;
    }

    static QStringList idsOf(const QList<Device> &devices)
    {
        QStringList ids;
        for (const Device &device : devices)
            ids << device.id;
        return ids;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<AddPartBloc> m_bloc;
    Part m_display;
};

TEST_F(DeliveryEntryTest, ThreeProductsComeInWithTheirNoteAndLabels)
{
    enterThreeProducts();
    const AddPartState &entered = m_bloc->state();
    ASSERT_EQ(entered.parts.size(), 3);
    EXPECT_EQ(entered.parts[0].partNumber, u"AKK-MUS-X200-PRE-BLAU"_s);
    EXPECT_EQ(entered.parts[1].partNumber, u"KAB"_s);
    EXPECT_EQ(entered.status, AddPartStatus::initial) << "entering changes no status";

    send(add_part::ChangedDeliveryNotePdf{.path = noteFile(2000)});
    const AddPartState &saved = send(
        add_part::AddDelivery{.supplier = u"Teilehandel"_s, .deliveryNoteNumber = u"LS-7"_s});
    ASSERT_EQ(saved.status, AddPartStatus::loaded) << saved.message.value_or(QString()).toStdString();
    ASSERT_TRUE(saved.individualParts);
    const QList<IndividualPart> pieces = *saved.individualParts;
    ASSERT_EQ(pieces.size(), 2 + 3 + 1);

    // A new delivery starts: no entries, no note.
    EXPECT_TRUE(saved.parts.isEmpty());
    EXPECT_FALSE(saved.deliveryNoteBytes);

    // The stock of each product, its number, and the note stored once for all pieces.
    const QList<Part> stored = await(m_parts->queryParts(QString())).second;
    std::map<QString, qint64> stock;
    for (const Part &part : stored)
        stock[part.partNumber] = part.availableCount;
    EXPECT_EQ(stock[u"AKK-MUS-X200-PRE-BLAU"_s], 2);
    EXPECT_EQ(stock[u"KAB"_s], 3);
    EXPECT_EQ(stock[u"D-1"_s], 2);
    ASSERT_TRUE(pieces.first().deliveryNoteId);
    for (const IndividualPart &piece : pieces) {
        EXPECT_EQ(piece.deliveryNoteNumber, u"LS-7"_s);
        EXPECT_EQ(piece.deliveryNoteId, pieces.first().deliveryNoteId);
        EXPECT_EQ(piece.shortCode, shortCodeOf(piece.id));
    }
    EXPECT_EQ(await(m_parts->downloadDeliveryNote(*pieces.first().deliveryNoteId)).size(), 2000);

    // One label per piece; its QR code reads back as the piece's code.
    ASSERT_TRUE(saved.labelFile);
    QFile labels(*saved.labelFile);
    ASSERT_TRUE(labels.open(QIODevice::ReadOnly));
    const QByteArray pdf = labels.readAll();
    ASSERT_EQ(pdfPageCount(pdf), pieces.size());
    for (int page = 0; page < pieces.size(); ++page) {
        const QList<DecodedCode> codes = decodePage(pdf, page);
        ASSERT_EQ(codes.size(), 1) << "page " << page;
        EXPECT_EQ(codes.first().data, pieces[page].shortCode);
    }
    // The article number wraps on the narrow label.
    EXPECT_TRUE(pdfText(pdf).remove(u'\n').contains(u"AKK-MUS-X200-PRE-BLAU"_s));
}

TEST_F(DeliveryEntryTest, ARetriedSaveLeavesOneSetOfPieces)
{
    // Each save fails once after part of it is stored, then the user saves again; the delivery note goes with it.
    const struct
    {
        bool storedFirst;
        const char *failing;
        const char *what;
    } cases[] = {
        {true, backend_ids::collection::kProducts, "the stored product's piece is written, its stock is not"},
        {false, backend_ids::collection::kPieces, "the new product is written, its first piece is not"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_bloc = std::make_shared<AddPartBloc>(true, m_devices, m_parts, m_taxes, pdf::PDFApi::generatePartLabelPdf);
        enterThreeProducts(c.storedFirst);
        const qint64 before = pieceCount();
        const qint64 productsBefore = await(m_parts->queryParts(QString())).first;
        send(add_part::ChangedDeliveryNotePdf{.path = noteFile(2000)});
        failNextWrite(c.failing);
        const AddPartState &failed = send(
            add_part::AddDelivery{.supplier = u"Teilehandel"_s, .deliveryNoteNumber = u"LS-8"_s});
        ASSERT_EQ(failed.status, AddPartStatus::error);
        EXPECT_EQ(failed.parts.size(), 3) << "the entries stay for the retry";
        const AddPartState &saved = send(
            add_part::AddDelivery{.supplier = u"Teilehandel"_s, .deliveryNoteNumber = u"LS-8"_s});
        ASSERT_EQ(saved.status, AddPartStatus::loaded) << saved.message.value_or(QString()).toStdString();
        EXPECT_EQ(pieceCount() - before, 6);
        EXPECT_EQ(await(m_parts->queryParts(QString())).first - productsBefore, 2) << "two new products, once each";
        std::set<QString> ids;
        for (const IndividualPart &piece : *saved.individualParts)
            ids.insert(piece.id);
        EXPECT_EQ(ids.size(), 6u);
        // The note went up once: the pieces of both attempts name the same file.
        std::set<QString> notes;
        for (const IndividualPart &piece : *saved.individualParts)
            notes.insert(piece.deliveryNoteId.value_or(QString()));
        EXPECT_EQ(notes.size(), 1u) << "the retry uploaded the delivery note again";
        EXPECT_FALSE(notes.begin()->isEmpty());

        // Saving again after success saves an empty delivery: nothing more is stored.
        send(add_part::AddDelivery{.supplier = u"Teilehandel"_s, .deliveryNoteNumber = u"LS-8"_s});
        EXPECT_EQ(pieceCount() - before, 6);
        m_bloc->close();
    }
}

TEST_F(DeliveryEntryTest, TheNoteMayHaveOneMebibyte)
{
    const AddPartState &taken = send(add_part::ChangedDeliveryNotePdf{.path = noteFile(1048576)});
    EXPECT_EQ(taken.status, AddPartStatus::loaded);
    ASSERT_TRUE(taken.deliveryNoteBytes);
    EXPECT_EQ(taken.deliveryNoteBytes->size(), 1048576);

    const AddPartState &refused = send(add_part::ChangedDeliveryNotePdf{.path = noteFile(1048577)});
    EXPECT_EQ(refused.status, AddPartStatus::error);
    EXPECT_EQ(refused.message, add_part_texts::kNoteTooLarge);
    EXPECT_TRUE(refused.messageOverride);
    EXPECT_EQ(refused.deliveryNoteBytes->size(), 1048576) << "the note chosen before stays";

    // A cancelled picker changes nothing.
    const AddPartState &cancelled = send(add_part::ChangedDeliveryNotePdf{});
    EXPECT_EQ(cancelled.status, AddPartStatus::error);
}

TEST_F(DeliveryEntryTest, EntriesAreReplacedAndRemoved)
{
    send(add_part::PartChanged{.part = product(u"A"_s, u"Akku"_s), .count = 2});
    send(add_part::PartChanged{.part = product(u"B"_s, u"Bildschirm"_s), .count = 1});
    const AddPartState &changed = send(
        add_part::PartChanged{.part = product(u"C"_s, u"Cover"_s), .count = 4, .index = 0});
    ASSERT_EQ(changed.parts.size(), 2);
    EXPECT_EQ(changed.parts[0].partNumber, u"C"_s);
    EXPECT_EQ(changed.partsCount, (QList<qint64>{4, 1}));
    const AddPartState &removed = send(add_part::RemovePartFromDelivery{.index = 0});
    EXPECT_EQ(removed.status, AddPartStatus::loaded);
    ASSERT_EQ(removed.parts.size(), 1);
    EXPECT_EQ(removed.parts[0].partNumber, u"B"_s);
    const AddPartState &empty = send(add_part::RemovePartFromDelivery{.index = 0});
    EXPECT_TRUE(empty.parts.isEmpty());
    EXPECT_TRUE(empty.partsCount.isEmpty());
    EXPECT_TRUE(empty.devices.isEmpty());
}

TEST_F(DeliveryEntryTest, TheScreenEntersAProductThroughTheFormAndStartsANewDeliveryAfterSaving)
{
    AddPartScreen screen(m_bloc, {});
    screen.resize(900, 900);
    screen.show();
    screen.editEntry(std::nullopt);
    DialogWindow *window = openDialog();
    ASSERT_NE(window, nullptr);
    auto *form = window->findChild<PartForm *>(u"partForm"_s);
    ASSERT_NE(form, nullptr);
    auto *submit = window->findChild<ContainerIconButton *>(u"submit"_s);
    // The name is required: the form stays open without it.
    submit->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(form->nameField()->errorText(), u"Produktbezeichnung kann nicht leer sein"_s);
    form->nameField()->setText(u"Kabel"_s);
    form->field(u"Anzahl"_s)->setText(u"3"_s);
    form->field(u"Preis B2C (Brutto)"_s)->setText(u"9,9"_s);
    submit->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().parts.size() == 1; }));
    const AddPartState &entered = m_bloc->state();
    EXPECT_EQ(entered.parts.first().partNumber, u"KAB"_s);
    EXPECT_EQ(entered.parts.first().priceBruttoB2C, 9.9);
    ASSERT_TRUE(entered.parts.first().tax) << "a new entry starts with the first tax rate";
    EXPECT_EQ(entered.partsCount, (QList<qint64>{3}));
    ASSERT_EQ(screen.table()->rowCount(), 1);
    EXPECT_EQ(screen.table()->item(0, 1)->text(), u"Kabel"_s);

    screen.supplierField()->setText(u"Teilehandel"_s);
    screen.noteNumberField()->setText(u"LS-3"_s);
    screen.save();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().individualParts.has_value(); }));
    EXPECT_EQ(m_bloc->state().individualParts->size(), 3);
    EXPECT_EQ(m_bloc->state().individualParts->first().supplier, u"Teilehandel"_s);
    EXPECT_EQ(screen.table()->rowCount(), 0);
    EXPECT_TRUE(screen.supplierField()->text().isEmpty());
    EXPECT_TRUE(screen.noteNumberField()->text().isEmpty());
}

// The calendar spans 2023 to 2100 and both buttons open it at the order date (today while none is set); OK takes
// the day, Cancel keeps the dates shown. The pieces carry the chosen days also when the clock stands shortly after
// midnight in the shop, the hour at which the day in UTC is still the one before.
TEST_F(DeliveryEntryTest, TheCalendarSetsBothDatesAndThePiecesKeepTheDays)
{
    // 00:20 in the shop on 15 January, still the 14th in UTC.
    ScopedClock clock(QDateTime(QDate(2025, 1, 14), QTime(23, 20), QTimeZone::utc()), QTimeZone("Europe/Berlin"));
    AddPartScreen screen(m_bloc, {});
    screen.resize(900, 900);
    screen.show();

    const std::optional<CalendarSeen> order = answerCalendar(screen, u"orderedOn"_s, QDate(2024, 2, 29));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->earliest, QDate(2023, 1, 1));
    EXPECT_EQ(order->latest, QDate(2100, 1, 1));
    EXPECT_EQ(order->opened, QDate(2025, 1, 15)) << "today in the shop";
    EXPECT_TRUE(waitUntil([&] { return labelTexts(screen).contains(u"29.02.2024"_s); }));

    const std::optional<CalendarSeen> delivery = answerCalendar(screen, u"deliveredOn"_s, QDate(2024, 3, 4));
    ASSERT_TRUE(delivery);
    EXPECT_EQ(delivery->opened, QDate(2024, 2, 29)) << "the delivery date starts from the order date";
    EXPECT_TRUE(waitUntil([&] { return labelTexts(screen).contains(u"04.03.2024"_s); }));

    const AddPartState before = m_bloc->stateSnapshot();
    ASSERT_TRUE(answerCalendar(screen, u"deliveredOn"_s, std::nullopt));
    EXPECT_EQ(m_bloc->state().deliveredOn, before.deliveredOn) << "Cancel changes nothing";
    EXPECT_TRUE(labelTexts(screen).contains(u"04.03.2024"_s));

    send(add_part::PartChanged{.part = product(QString(), u"Akku"_s), .count = 2});
    screen.supplierField()->setText(u"Teilehandel"_s);
    screen.save();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().individualParts.has_value(); }));
    const QList<IndividualPart> pieces = await(m_parts->listAllIndividualParts());
    ASSERT_EQ(pieces.size(), 2);
    for (const IndividualPart &piece : pieces) {
        ASSERT_TRUE(piece.orderedOn && piece.deliveredOn);
        EXPECT_EQ(Clock::dateOf(*piece.orderedOn), QDate(2024, 2, 29));
        EXPECT_EQ(Clock::dateOf(*piece.deliveredOn), QDate(2024, 3, 4));
    }
}

// The rows below the suggestions name one item with its article: "Keine Produktbezeichnung", "Gerät erstellen".
TEST_F(DeliveryEntryTest, TheRowsBelowTheSuggestionsNameOneItemInCorrectGerman)
{
    AddPartScreen screen(m_bloc,
                         {.routeToDevice = [](QWidget *, DeviceRouteArguments) -> QCoro::Task<> { co_return; }});
    screen.resize(900, 900);
    screen.show();
    PartForm *form = openForm(screen);
    ASSERT_NE(form, nullptr);
    struct Case
    {
        QString field;
        QString row;
    };
    const Case cases[] = {{u"Produktbezeichnung"_s, u"Keine Produktbezeichnung"_s},
                          {u"Geräte"_s, u"Gerät erstellen"_s}};
    for (const Case &c : cases) {
        auto *field = form->findChild<CustomTextField *>(c.field);
        ASSERT_NE(field, nullptr) << c.field.toStdString();
        EXPECT_GE(suggestedRow(field, u"zz"_s, c.row), 0) << c.row.toStdString();
    }
}

// The device field offers the server's devices for the typed text; a chosen device becomes a chip and empties the
// field, choosing it again takes it off. The entry and the stored product keep the chosen devices in their order.
// Picked from the catalogue, the product brings its devices and the field is locked.
TEST_F(DeliveryEntryTest, TheDeviceChooserTogglesDevicesThatReachTheStoredProduct)
{
    const Device x200 = device(u"Muster"_s, u"X 200"_s);
    const Device x300 = device(u"Muster"_s, u"X 300"_s);
    Device tablet;
    tablet.manufacturer = u"Anders"_s;
    tablet.modell = u"Tab 9"_s;
    tablet.group = u"Tablet"_s;
    tablet = await(m_devices->createDevice(tablet));
    AddPartScreen screen(m_bloc, {});
    screen.resize(900, 900);
    screen.show();
    PartForm *form = openForm(screen);
    ASSERT_NE(form, nullptr);
    auto *devices = form->findChild<CustomTextField *>(u"Geräte"_s);
    ASSERT_NE(devices, nullptr);

    struct Step
    {
        QString typed;
        Device chosen;
        QStringList expected;
    };
    const QList<Step> steps{{u"muster"_s, x300, {x300.id}},
                            {u"tab"_s, tablet, {x300.id, tablet.id}},
                            {u"x 3"_s, x300, {tablet.id}},
                            {u"x 2"_s, x200, {tablet.id, x200.id}}};
    for (const Step &step : steps) {
        const int row = suggestedRow(devices, step.typed, step.chosen.toString());
        ASSERT_GE(row, 0) << step.typed.toStdString();
        devices->activateRow(row);
        EXPECT_EQ(idsOf(form->chosenDevices()), step.expected) << step.typed.toStdString();
        EXPECT_TRUE(devices->text().isEmpty()) << step.typed.toStdString();
    }
    ASSERT_GE(suggestedRow(devices, u"tab"_s, tablet.toString()), 0);
    for (int row = 0; row < devices->rowCount(); ++row)
        EXPECT_NE(devices->rowText(row), x200.toString()) << "only devices matching the text";

    form->nameField()->setText(u"Akku"_s);
    form->field(u"Anzahl"_s)->setText(u"1"_s);
    QPointer<QWidget> window = form->window();
    window->findChild<ContainerIconButton *>(u"submit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().parts.size() == 1; }));
    EXPECT_EQ(m_bloc->state().parts.first().devices, (QStringList{tablet.id, x200.id}));
    screen.save();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().individualParts.has_value(); }));
    const QList<Part> stored = await(m_parts->listAllParts());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().devices, (QStringList{tablet.id, x200.id}));

    ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }));
    form = openForm(screen);
    ASSERT_NE(form, nullptr);
    const int product = suggestedRow(form->nameField(), u"akku"_s, stored.first().toString());
    ASSERT_GE(product, 0);
    form->nameField()->activateRow(product);
    ASSERT_TRUE(waitUntil([&] { return form->chosenDevices().size() == 2; }));
    EXPECT_EQ(idsOf(form->chosenDevices()), (QStringList{tablet.id, x200.id}));
    EXPECT_FALSE(form->findChild<CustomTextField *>(u"Geräte"_s)->lineEdit()->isEnabled())
        << "a catalogue product keeps its devices";
}

} // namespace
