// The invoice editor's dialogs offscreen, over the inventory of a shop on the local server.
#include "invoice_dialog_fixture.h"

#include "components/container_icon_button.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/invoices/blocs/position/piece_references.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "features/invoices/dialogs/payment/invoice_payment_dialog.h"
#include "features/invoices/dialogs/position/invoice_position_dialog.h"
#include "features/invoices/dialogs/position/invoice_position_serial_dialog.h"
#include "features/invoices/dialogs/questions/invoice_question_dialogs.h"
#include "support/readability.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using invoice_position::PriceField;
using testing::await;
using testing::InvoiceDialogTest;
using testing::waitUntil;

// The wording contains the article number, so tests comparing against it must deliver their
// product as DSP-1.
const QString kNotFound = u"Die eingegebene Individuelle ID konnte nicht gefunden werden\noder passt nicht zu dem "
                          u"Produkt mit der Artikelnummer DSP-1"_s;

// Closing the dialog on top with its close icon.
void closeWithIcon()
{
    // The assertion leaves only this helper, so a test whose dialog is already gone records the
    // failure and continues with its next line.
    auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
}

using SerialDialogTest = InvoiceDialogTest;

// Runs the piece dialog once for each way of naming a piece. An accepted reference ends the task
// with the text as typed; a refused one shows a failure line and keeps the dialog open until it is
// closed, which gives no value.
TEST_F(SerialDialogTest, AcceptsOnlyAFreePieceOfThisProductNotYetOnTheInvoice)
{
    // The pieces come back product after product: with counts 3 and 1, pieces 0 to 2 belong to
    // DSP-1 and piece 3 to AK-2.
    const DeliveryResult delivery = deliver({productNumbered(u"DSP-1"_s), productNumbered(u"AK-2"_s)}, {3, 1});
    const Part display = delivery.parts[0];
    const IndividualPart &free = delivery.pieces[0];
    const IndividualPart &used = delivery.pieces[1];
    const IndividualPart &onInvoice = delivery.pieces[2];
    const IndividualPart &otherProduct = delivery.pieces[3];
    // Uses up one piece before any dialog opens, so that its code exists in the shop but must
    // still be refused.
    await(m_parts->useParts({used.id}, {.jobTarget = true}));

    struct Case
    {
        const char *what;
        QString reference;
        std::optional<QString> failure; // none: accepted
    };
    const Case cases[] = {
        {"code of a free piece", free.shortCode, std::nullopt},
        {"id of a free piece", free.id, std::nullopt},
        {"code of a used piece", used.shortCode, kNotFound},
        {"piece of another product", otherProduct.shortCode, kNotFound},
        {"empty", QString(), kNotFound},
        {"piece already on another position, named by its code", onInvoice.shortCode,
         invoice_position::kPieceAlreadyOnInvoice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The taken list holds the id while the last case types the short code, so the dialog has
        // to recognise both names of one piece. It then gives its own message instead of the
        // not-found one.
        auto task = showInvoicePositionSerialDialog(
            &m_host, {.parts = m_parts, .part = display, .runningNumber = 1, .taken = {onInvoice.id}});
        auto *dialog = openContent<InvoicePositionSerialDialog>();
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->referenceField(), c.reference);
        click(dialog->addButton());
        if (!c.failure) {
            // The answer is the typed reference itself, code or id, and is not converted from one
            // to the other.
            EXPECT_EQ(await(std::move(task)), c.reference);
            continue;
        }
        // The reference is checked against the inventory on the server, so the refusal may arrive
        // after the click and has to be waited for.
        ASSERT_TRUE(waitUntil([dialog] { return dialog->failureLine()->isVisible(); }));
        EXPECT_EQ(dialog->failureLine()->text(), *c.failure);
        // The message stays while the reference is edited.
        typeInto(dialog->referenceField(), u"x"_s);
        EXPECT_TRUE(dialog->failureLine()->isVisible());
        closeWithIcon();
        EXPECT_EQ(await(std::move(task)), std::nullopt);
    }
}

TEST_F(SerialDialogTest, NamesTheUnitAndStartsWithTheEarlierReference)
{
    // This product is never delivered, so the shop has no pieces of it. The dialog must still open
    // and word its explanation from the given part and running number alone.
    Part display = productNumbered(u"DSP-1"_s);
    display.id = u"ohne-lager"_s;
    auto task = showInvoicePositionSerialDialog(
        &m_host, {.parts = m_parts, .part = display, .runningNumber = 3, .initialReference = u"abcd1234"_s});
    auto *dialog = openContent<InvoicePositionSerialDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<InvoiceDialogCard *>()->explanation(),
              u"Geben Sie die Individuelle ID des 3. Produkts mit der Artikelnummer DSP-1 ein,\nwelches Sie "
              u"verkaufen möchten."_s);
    EXPECT_EQ(dialog->referenceField()->text(), u"abcd1234"_s);
    // Closing gives no value even though the field already holds a reference; the prefilled text
    // does not count as an answer.
    closeWithIcon();
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

// The answer has three states: true for a draft, false for a final invoice and nothing for leaving
// the dialog. Leaving must not turn into false, or closing the dialog would count as choosing a
// final invoice.
TEST_F(InvoiceDialogTest, DraftQuestionAnswersTrueFalseOrNothing)
{
    struct Case
    {
        const char *what;
        std::function<void(DialogWindow *)> act;
        std::optional<bool> expected;
    };
    // Looks the target up as a plain QWidget because the answers and the close icon are of
    // different button classes. The closure keeps just the pointer to the name, which is fine for
    // string literals since they live as long as the program.
    const auto press = [](const char *name) {
        return [name](DialogWindow *window) {
            QTest::mouseClick(window->findChild<QWidget *>(QString::fromLatin1(name)), Qt::LeftButton);
        };
    };
    // The last case clicks the window itself at (3, 3), near its corner and so outside the card,
    // which has to count as leaving.
    const Case cases[] = {
        {"Entwurf", press("firstAnswer"), true},
        {"Final", press("secondAnswer"), false},
        {"close icon", press("closeButton"), std::nullopt},
        {"Escape", [](DialogWindow *window) { QTest::keyClick(window, Qt::Key_Escape); }, std::nullopt},
        {"tap beside it", [](DialogWindow *window) { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 3)); },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto task = showDraftDialog(&m_host);
        // There is no wait here: the dialog must already be the active modal widget when the call
        // that shows it returns.
        auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->findChild<InvoiceDialogCard *>()->heading(), u"Rechnung als Entwurf anlegen?"_s);
        EXPECT_EQ(window->findChild<ContainerIconButton *>(u"firstAnswer"_s)->shownText(), u"Entwurf"_s);
        EXPECT_EQ(window->findChild<ContainerIconButton *>(u"secondAnswer"_s)->shownText(), u"Final"_s);
        // The action answers the dialog, so everything read from the window is read before it.
        c.act(window);
        EXPECT_EQ(await(std::move(task)), c.expected);
    }
}

// This question has only two outcomes. Unlike the draft question, the close icon gives false here,
// because anything but an explicit confirmation must leave the invoice uncancelled.
TEST_F(InvoiceDialogTest, CancellationIsConfirmedOnlyByStornieren)
{
    struct Case
    {
        const char *name;
        bool expected;
    };
    // The names are the object names of the widgets to click, so one lookup serves both answers
    // and the close icon.
    for (const Case &c : {Case{"firstAnswer", true}, Case{"secondAnswer", false}, Case{"closeButton", false}}) {
        SCOPED_TRACE(c.name);
        auto task = showStornoDialog(&m_host);
        auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->findChild<InvoiceDialogCard *>()->explanation(),
                  u"Diese Aktion kann nicht mehr rückgängig gemacht werden!"_s);
        EXPECT_EQ(window->findChild<ContainerIconButton *>(u"firstAnswer"_s)->shownText(), u"Stornieren"_s);
        QTest::mouseClick(window->findChild<QWidget *>(QString::fromLatin1(c.name)), Qt::LeftButton);
        EXPECT_EQ(await(std::move(task)), c.expected);
    }
}

// Builds an invoice whose open sum is the gross sum less the payments: 119 with 19 paid leaves 100
// open, the amount the payment tests below count on.
Invoice invoiceOf(double gross, QList<double> paid)
{
    Invoice invoice;
    invoice.id = u"rechnung-7"_s;
    invoice.sumBrutto = gross;
    QList<InvoicePayment> payments;
    for (double sum : paid)
        payments << InvoicePayment{.date = {}, .sum = sum, .invoiceID = invoice.id, .paymentType = {}};
    invoice.payments = payments;
    return invoice;
}

TEST_F(InvoiceDialogTest, AScreenReaderEntersThePaymentDialogByItsTitle)
{
    auto task = showInvoicePaymentDialog(&m_host, {.invoice = invoiceOf(119, {19})});
    auto *dialog = openContent<InvoicePaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    // The name is read from the dialog's window and not from its content, as the window is what a
    // screen reader meets first when the dialog opens.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->window())->text(QAccessible::Name),
              u"Zahlung hinzufügen"_s);
    // Escape has to end the task without a result, so no payment can come from it.
    QTest::keyClick(dialog->window(), Qt::Key_Escape);
    EXPECT_FALSE(await(std::move(task)).has_value());
}

// "Datum ändern" stands on the dialog's card without a fill of its own: its letters must stand out from the card
// in either scheme, read from the dialog as drawn.
TEST_F(InvoiceDialogTest, ThePaymentDialogsDateButtonReadsInBothSchemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The scheme is applied before the dialog is opened, so the dialog is built and drawn in
        // the colours under test.
        applyTheme(schemeFor({}, dark));
        auto task = showInvoicePaymentDialog(&m_host, {.invoice = invoiceOf(119, {19})});
        auto *dialog = openContent<InvoicePaymentDialog>();
        ASSERT_NE(dialog, nullptr);
        auto *button = dialog->findChild<QToolButton *>(u"dateButton"_s);
        ASSERT_NE(button, nullptr);
        // Position and size mean something only once the button is laid out; an empty box would
        // leave no letters to measure.
        ASSERT_TRUE(waitUntil([button] { return button->isVisible() && !button->size().isEmpty(); }));
        const QImage shown = dialog->window()->grab().toImage();
        // The button's rectangle is mapped into window coordinates because the grabbed image shows
        // the whole window. The same numbers then index pixels, which fits an image drawn at a
        // device pixel ratio of 1.
        const QRect box(button->mapTo(dialog->window(), QPoint(0, 0)), button->size());
        // Samples the card two pixels up and left of the button's corner, outside the button
        // itself, as the background the letters are compared with.
        const QColor card = shown.pixelColor(box.topLeft() - QPoint(2, 2));
        EXPECT_GT(testing::bestContrast(shown, box, card), 4.5) << "the letters stand out from the card";
        QTest::keyClick(dialog->window(), Qt::Key_Escape);
        EXPECT_FALSE(await(std::move(task)).has_value());
    }
    // The last pass ran in the dark scheme; going back to the light one keeps it from carrying
    // over into tests that run later in this process.
    applyTheme(lightScheme({}));
}

// Follows one payment through the dialog with 100 open. Typing 40 leaves 60 and clears the closing
// tick; typing 150 sets the tick again, and saving sends 100, not 150.
TEST_F(InvoiceDialogTest, PaymentDialogCapsTheAmountAtWhatIsOpen)
{
    auto task = showInvoicePaymentDialog(&m_host, {.invoice = invoiceOf(119, {19})});
    auto *dialog = openContent<InvoicePaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens with the full payment proposed: the amount equals the open sum, so nothing
    // remains and the invoice would be closed.
    EXPECT_EQ(dialog->openSumText(), u"100,00 €"_s);
    EXPECT_EQ(dialog->amountField()->text(), u"100,00"_s);
    EXPECT_TRUE(dialog->closeBox()->isChecked());
    EXPECT_EQ(dialog->remainingText(), u"0,00 €"_s);
    EXPECT_EQ(dialog->dateText(), formatDate(Clock::today()));

    typeInto(dialog->amountField(), u"40"_s);
    EXPECT_FALSE(dialog->closeBox()->isChecked());
    EXPECT_EQ(dialog->remainingText(), u"60,00 €"_s);
    typeInto(dialog->amountField(), u"150"_s);
    EXPECT_TRUE(dialog->closeBox()->isChecked());
    // Clicks the first kind of payment and then the second, so the saved result shows that the
    // later choice replaces the earlier one.
    QTest::mouseClick(dialog->findChild<PaymentTypeBox *>(), Qt::LeftButton);
    // The index relies on the boxes being created in the order they are offered, where the second
    // is Karte. The payment type checked in the result confirms that the right box was hit.
    const auto karte = dialog->findChildren<PaymentTypeBox *>()[1];
    QTest::mouseClick(karte, Qt::LeftButton);
    EXPECT_TRUE(karte->isChosen());
    click(dialog->findChild<ContainerIconButton *>(u"saveButton"_s));

    const std::optional<InvoicePaymentResult> result = await(std::move(task));
    ASSERT_TRUE(result.has_value());
    // Amount, flag and text must agree after the cut: the sum is 100, the invoice closes, and the
    // text reads 100,00 although 150 was typed.
    EXPECT_DOUBLE_EQ(result->payment.sum, 100);
    EXPECT_TRUE(result->close);
    EXPECT_EQ(result->amountText, u"100,00"_s);
    EXPECT_EQ(result->payment.paymentType, u"Karte"_s);
    EXPECT_EQ(result->payment.invoiceID, u"rechnung-7"_s);
}

// Opens the dialog twice, each time in a block of its own so that the task and the dialog pointer
// of the first round cannot be used in the second.
TEST_F(InvoiceDialogTest, PaymentDialogPartPaymentEmptyAmountAndClosing)
{
    {
        auto task = showInvoicePaymentDialog(&m_host, {.invoice = invoiceOf(119, {19})});
        auto *dialog = openContent<InvoicePaymentDialog>();
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->amountField(), u"40"_s);
        click(dialog->findChild<ContainerIconButton *>(u"saveButton"_s));
        const std::optional<InvoicePaymentResult> result = await(std::move(task));
        ASSERT_TRUE(result.has_value());
        EXPECT_DOUBLE_EQ(result->payment.sum, 40);
        // 40 of the 100 open is a part payment, so the invoice stays open unless the tick is set
        // by hand.
        EXPECT_FALSE(result->close);
    }
    {
        auto task = showInvoicePaymentDialog(&m_host, {.invoice = invoiceOf(119, {19})});
        auto *dialog = openContent<InvoicePaymentDialog>();
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->amountField(), QString());
        click(dialog->findChild<ContainerIconButton *>(u"saveButton"_s));
        // The task becomes ready only when the dialog gives its answer, so a task that is not
        // ready after saving means the entry was refused.
        EXPECT_FALSE(task.isReady()) << "an empty amount keeps the dialog open";
        EXPECT_EQ(dialog->amountField()->errorText(), u"Gezahlter Betrag (€) kann nicht leer sein"_s);
        closeWithIcon();
        EXPECT_EQ(await(std::move(task)), std::nullopt);
    }
}

using PositionDialogTest = InvoiceDialogTest;

// The positions differ in their number alone, which is what the choice of the next free number
// depends on.
QList<InvoicePosition> positionsNumbered(std::initializer_list<qint64> numbers)
{
    QList<InvoicePosition> positions;
    for (qint64 number : numbers) {
        InvoicePosition position;
        position.number = number;
        position.name = u"Position"_s;
        positions << position;
    }
    return positions;
}

// Enters a position without a product. At 19 %, a business net price of 100 fills in 119,00 gross,
// and a private gross price of 119 fills in 100,00 net; typing in either field of a pair rewrites
// the other.
TEST_F(PositionDialogTest, FreePositionKeepsNetAndGrossInStepAndTakesTheNextFreeNumber)
{
    const QList<Tax> taxes = {{7, u"t7"_s}, {19, u"t19"_s}};
    auto task = showInvoicePositionDialog(&m_host,
                                          {.parts = m_parts, .taxes = taxes, .positions = positionsNumbered({10, 30})});
    auto *dialog = openContent<InvoicePositionDialog>();
    ASSERT_NE(dialog, nullptr);
    // The 19 % rate is preselected although 7 % comes first in the list, so the choice follows the
    // rate and not the order.
    EXPECT_EQ(dialog->taxBox()->currentText(), u"19.00 %"_s);
    EXPECT_EQ(dialog->taxBox()->count(), 2);
    typeInto(dialog->nameField(), u"Datenrettung"_s);
    typeInto(dialog->priceField(PriceField::b2bNet), u"100"_s);
    EXPECT_EQ(dialog->priceField(PriceField::b2bGross)->text(), u"119,00"_s);
    typeInto(dialog->priceField(PriceField::b2cGross), u"119"_s);
    EXPECT_EQ(dialog->priceField(PriceField::b2cNet)->text(), u"100,00"_s);
    typeInto(dialog->countField(), u"1,5"_s);
    click(dialog->saveButton());

    const std::optional<InvoicePositionResult> result = await(std::move(task));
    ASSERT_TRUE(result.has_value());
    // No index means a new position; an edited one comes back with the index it was opened with.
    EXPECT_EQ(result->index, std::nullopt);
    EXPECT_EQ(result->position.number, 40) << "30 was the highest: no duplicate of 30";
    EXPECT_EQ(result->position.name, u"Datenrettung"_s);
    // The two prices are kept on different bases: the business price is the net one and the
    // private price the gross one. Their partner fields are only derived from them.
    EXPECT_DOUBLE_EQ(result->position.b2b, 100);
    EXPECT_DOUBLE_EQ(result->position.b2c, 119);
    EXPECT_DOUBLE_EQ(result->position.count, 1.5);
    EXPECT_EQ(result->position.tax, 19);
    EXPECT_FALSE(result->position.product.has_value());
}

// A single attempt to save has to mark both bad fields, not just the first one found, and must
// leave the dialog open.
TEST_F(PositionDialogTest, BadPricesAndAnEmptyCountAreRefusedInTheFields)
{
    auto task = showInvoicePositionDialog(&m_host, {.parts = m_parts, .taxes = {{19, u"t19"_s}}});
    auto *dialog = openContent<InvoicePositionDialog>();
    ASSERT_NE(dialog, nullptr);
    // Two commas make no decimal number. The text stays in the field and is refused on saving
    // instead of being read as 1,2.
    typeInto(dialog->priceField(PriceField::b2cGross), u"1,2,3"_s);
    typeInto(dialog->countField(), QString());
    click(dialog->saveButton());
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(dialog->priceField(PriceField::b2cGross)->errorText(), u"Bitte eine gültige Dezimalzahl eingeben"_s);
    EXPECT_EQ(dialog->countField()->errorText(), u"Anzahl kann nicht leer sein"_s);
    closeWithIcon();
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

// Walks the full path of a product with serial pieces: search, choice, stock check, one piece
// dialog for each unit, result. With three pieces in stock, a count of 4 is refused and a count of
// 2 asks twice.
TEST_F(PositionDialogTest, ProductFromTheCatalogueIsLimitedByItsStockAndAsksForEachPiece)
{
    const DeliveryResult delivery = deliver({productNumbered(u"DSP-1"_s)}, {3});
    auto task = showInvoicePositionDialog(&m_host, {.parts = m_parts, .taxes = {{19, u"t19"_s}}});
    auto *dialog = openContent<InvoicePositionDialog>();
    ASSERT_NE(dialog, nullptr);

    // The product is found on the server through the field's suggestions.
    typeInto(dialog->productField(), u"DSP"_s);
    // Two rows are expected: the single match and the entry for no product. The rows come from the
    // server, hence the wait.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->productField()->rowCount() == 2; }));
    EXPECT_EQ(dialog->productField()->rowText(0), u"DSP-1   Display DSP-1"_s);
    EXPECT_EQ(dialog->productField()->rowText(1), u"Kein Produkt"_s);
    dialog->productField()->activateRow(0);
    ASSERT_TRUE(dialog->selectedPart().has_value());
    // With a product chosen, its prices are shown as chips and the fields for free entry
    // disappear.
    EXPECT_FALSE(dialog->freeBlock()->isVisible());
    EXPECT_EQ(dialog->chipTexts(),
              (QStringList{u"Verfügbar: 3,00"_s, u"B2B (Netto): 100,00 €"_s, u"B2C (Brutto): 119,00 €"_s}));

    typeInto(dialog->countField(), u"4"_s);
    click(dialog->saveButton());
    EXPECT_EQ(dialog->countField()->errorText(), u"Die verfügbare Anzahl ist zu klein"_s);
    // A timeout of 0 asks for the state right now. Waiting would only hide a piece dialog that
    // opened wrongly and closed again.
    EXPECT_EQ(openContent<InvoicePositionDialog>(0), dialog) << "no piece is asked for a refused count";

    typeInto(dialog->countField(), u"2"_s);
    click(dialog->saveButton());
    auto *first = openContent<InvoicePositionSerialDialog>();
    ASSERT_NE(first, nullptr);
    typeInto(first->referenceField(), delivery.pieces[0].shortCode);
    click(first->addButton());
    // The second unit may not be the same piece, also when named by its id.
    InvoicePositionSerialDialog *second = nullptr;
    // The first piece dialog may still be on top just after its click, so the wait ends only when
    // the content is a different object. The inner timeout of 0 leaves all the waiting to the
    // outer loop.
    ASSERT_TRUE(waitUntil([&] {
        second = openContent<InvoicePositionSerialDialog>(0);
        return second && second != first;
    }));
    // The first 40 characters are enough, since they reach past the running number, which must
    // have moved on to 2.
    EXPECT_EQ(second->findChild<InvoiceDialogCard *>()->explanation().left(40),
              u"Geben Sie die Individuelle ID des 2. Pro"_s);
    typeInto(second->referenceField(), delivery.pieces[0].id);
    click(second->addButton());
    ASSERT_TRUE(waitUntil([second] { return second->failureLine()->isVisible(); }));
    EXPECT_EQ(second->failureLine()->text(), invoice_position::kPieceAlreadyOnInvoice);
    typeInto(second->referenceField(), delivery.pieces[1].id);
    click(second->addButton());

    const std::optional<InvoicePositionResult> result = await(std::move(task));
    ASSERT_TRUE(result.has_value());
    // The references are kept as typed and in the order of the units, so the first is a short code
    // and the second an id.
    EXPECT_EQ(result->position.partId, (QStringList{delivery.pieces[0].shortCode, delivery.pieces[1].id}));
    EXPECT_EQ(result->position.partNumber, u"DSP-1"_s);
    EXPECT_DOUBLE_EQ(result->position.count, 2);
    // No positions were passed in, so this is the first one and gets number 10.
    EXPECT_EQ(result->position.number, 10);
    EXPECT_DOUBLE_EQ(result->position.b2c, 119);
}

// Edits a stored position with one piece. Closing the piece dialog returns to the position dialog
// with nothing sent, and a second attempt succeeds with the same piece.
TEST_F(PositionDialogTest, AnUnansweredPieceSendsNothingAndTheDialogStaysOpen)
{
    const DeliveryResult delivery = deliver({productNumbered(u"DSP-1"_s)}, {2});
    InvoicePosition edited;
    edited.number = 20;
    edited.product = delivery.parts[0];
    edited.partNumber = u"DSP-1"_s;
    edited.partId = {delivery.pieces[0].id};
    edited.count = 1;
    // The edited position is also in the list of all positions, as it would be on a real invoice,
    // so its own piece has to be left out when the taken pieces are collected.
    auto task = showInvoicePositionDialog(
        &m_host, {.parts = m_parts, .taxes = {{19, u"t19"_s}}, .positions = {edited}, .position = edited, .index = 0});
    auto *dialog = openContent<InvoicePositionDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countField()->text(), u"1"_s);
    click(dialog->saveButton());
    auto *serial = openContent<InvoicePositionSerialDialog>();
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->referenceField()->text(), delivery.pieces[0].id) << "the earlier piece of that unit";
    closeWithIcon();
    // The answer of the closed piece dialog is handled asynchronously, so the position dialog may
    // still count as asking for a moment. Saving again makes sense only after that has ended.
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isAskingForPieces(); }));
    EXPECT_EQ(openContent<InvoicePositionDialog>(0), dialog);
    EXPECT_FALSE(task.isReady());

    // Its own piece is no duplicate for the edited position.
    click(dialog->saveButton());
    serial = openContent<InvoicePositionSerialDialog>();
    ASSERT_NE(serial, nullptr);
    // Nothing is typed: the prefilled reference is sent as it stands and has to be accepted.
    click(serial->addButton());
    const std::optional<InvoicePositionResult> result = await(std::move(task));
    ASSERT_TRUE(result.has_value());
    // Index and number pass through unchanged, so the caller can replace the position in place; a
    // new one would have been numbered 30 here.
    EXPECT_EQ(result->index, 0);
    EXPECT_EQ(result->position.number, 20);
    EXPECT_EQ(result->position.partId, QStringList{delivery.pieces[0].id});
}

// Uses a service without serial pieces, so neither stock nor piece dialogs come into play.
// Dropping the product turns its name and prices into an ordinary free position that can be edited
// further.
TEST_F(PositionDialogTest, DeselectingTheProductShowsItsValuesInTheFreeFields)
{
    const DeliveryResult delivery = deliver({productNumbered(u"SRV-1"_s, false, true)}, {1});
    auto task = showInvoicePositionDialog(&m_host, {.parts = m_parts, .taxes = {{19, u"t19"_s}}});
    auto *dialog = openContent<InvoicePositionDialog>();
    ASSERT_NE(dialog, nullptr);
    // Chooses the product directly, without going through the search on the server, which is not
    // what this test is about.
    dialog->choose(delivery.parts[0]);
    EXPECT_EQ(dialog->chipTexts(), (QStringList{u"B2B (Netto): 100,00 €"_s, u"B2C (Brutto): 119,00 €"_s}))
        << "a service shows no stock";
    click(dialog->deselectButton());
    EXPECT_FALSE(dialog->selectedPart().has_value());
    EXPECT_TRUE(dialog->freeBlock()->isVisible());
    EXPECT_EQ(dialog->nameField()->text(), u"Display SRV-1"_s);
    // The gross price is derived on the way into the free fields: 100 net at 19 % gives 119,00.
    EXPECT_EQ(dialog->priceField(PriceField::b2bGross)->text(), u"119,00"_s);
    EXPECT_EQ(dialog->productField()->text(), QString());
    closeWithIcon();
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

} // namespace
} // namespace corvalind
