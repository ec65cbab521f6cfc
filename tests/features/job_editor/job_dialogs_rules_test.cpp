// The rules of the dialogs around a job that need no display: what an invoice still owes and how it stands,
// and how the delivery note is checked and gets its PIN.

#include "features/job_editor/blocs/job_dialogs/delivery_note_form.h"
#include "features/job_editor/blocs/job_dialogs/invoice_selection_rules.h"
#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace corvalind;
using namespace corvalind::job_dialogs;
using namespace Qt::StringLiterals;

namespace {

// Fills only the fields the amount cases vary, and everything else keeps the defaults of Invoice.
// The status defaults to none, so only the voided cases have to name one.
Invoice invoice(double gross, std::optional<double> openSum, std::optional<QString> lexId,
                std::optional<double> claimed, std::optional<QString> status = std::nullopt)
{
    Invoice i;
    i.sumBrutto = gross;
    i.openSum = openSum;
    i.lexInvoiceId = std::move(lexId);
    i.claimed = claimed;
    i.status = std::move(status);
    return i;
}

// The cases fix an order of precedence. Voided comes first and gives 0 whatever the sums say.
// Next, an invoice with a non-empty service id and a claimed amount owes gross less claimed, so
// 119 less 19 gives 100 although its open sum says 5. Otherwise the invoice's own open sum counts,
// with 0 for a missing or negative one. A claimed amount without a service id is ignored, which is
// why the local invoice owes 60.5.
TEST(InvoiceSelectionRules, OpenAmount)
{
    struct Case
    {
        const char *name;
        Invoice invoice;
        double expected;
    };
    const QList<Case> cases = {
        {"voided owes nothing", invoice(119, 50, u"lex-1"_s, 19, u"voided"_s), 0},
        {"voided local invoice", invoice(119, 119, std::nullopt, std::nullopt, u"voided"_s), 0},
        {"known to the service: gross less claimed", invoice(119, 5, u"lex-1"_s, 19), 100},
        {"claimed to the cent", invoice(35.7, 0, u"lex-1"_s, 10.1), 25.6},
        {"known without a claimed amount: own open sum", invoice(119, 40, u"lex-1"_s, std::nullopt), 40},
        {"empty service id counts as none", invoice(119, 30, u""_s, 19), 30},
        {"local invoice: own open sum", invoice(119, 60.5, std::nullopt, 19), 60.5},
        {"negative open sum shows 0", invoice(119, -20, std::nullopt, std::nullopt), 0},
        {"no open sum shows 0", invoice(119, std::nullopt, std::nullopt, std::nullopt), 0},
    };
    // The comparison allows a few units in the last place, because 35.7 less 10.1 need not give
    // exactly the double written as 25.6.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(openAmount(c.invoice), c.expected) << c.name;
}

// A cancellation date outranks the open flag, so both cancelled cases agree although their flags
// differ. Without one, a missing flag reads as open, and only an explicit false means paid.
TEST(InvoiceSelectionRules, StandingAndPositionLines)
{
    struct Case
    {
        std::optional<QDateTime> storno;
        std::optional<bool> open;
        InvoiceStanding expected;
        QString text;
    };
    const QList<Case> cases = {
        {QDateTime::currentDateTime(), false, InvoiceStanding::cancelled, u"Storniert"_s},
        {QDateTime::currentDateTime(), true, InvoiceStanding::cancelled, u"Storniert"_s},
        {std::nullopt, std::nullopt, InvoiceStanding::open, u"Offen"_s},
        {std::nullopt, true, InvoiceStanding::open, u"Offen"_s},
        {std::nullopt, false, InvoiceStanding::paid, u"Bezahlt"_s},
    };
    for (const Case &c : cases) {
        Invoice i;
        i.storno = c.storno;
        i.open = c.open;
        EXPECT_EQ(invoiceStanding(i), c.expected);
        EXPECT_EQ(standingText(invoiceStanding(i)), c.text);
    }

    // A missing name and an empty one both become the placeholder line. No position is dropped,
    // and the lines keep the order of the positions.
    Invoice i;
    InvoicePosition named;
    named.name = u"Display Reparatur"_s;
    InvoicePosition unnamed;
    InvoicePosition empty;
    empty.name = u""_s;
    i.positions = {named, unnamed, empty};
    EXPECT_EQ(positionLines(i),
              (QStringList{u"-  Display Reparatur"_s, u"-  Anonyme Position"_s, u"-  Anonyme Position"_s}));
}

TEST(InvoiceSelectionRules, SerialLabelFollowsTheShop)
{
    Store shop;
    shop.showIMEI = false;
    EXPECT_EQ(serialLabelText(serialLabelOf(shop)), u"Seriennummer"_s);
    shop.showIMEI = true;
    EXPECT_EQ(serialLabelText(serialLabelOf(shop)), u"IMEI / Seriennummer"_s);
    // showIMEI is still true here, so this also shows that the shop's own name wins over the IMEI
    // wording. The entry is found under the standard word Seriennummer, and the unrelated Farbe
    // entry has no effect.
    shop.customNames = CustomNames{{u"Farbe"_s, u"Lackierung"_s}, {u"Seriennummer"_s, u"Gerätenummer"_s}};
    EXPECT_EQ(serialLabelText(serialLabelOf(shop)), u"Gerätenummer"_s);
}

// A form that passes the check, which the cases below then break. The task is not set here: it
// comes from DeliveryNoteForm::of, and the next test sees it as the goal Reparatur. With no
// workshop chosen, the address counts as typed by hand.
DeliveryNoteForm filledForm()
{
    DeliveryNoteForm form = DeliveryNoteForm::of(std::nullopt);
    form.firm = u"Platinen-Service GmbH"_s;
    form.street = u"Lötweg 3"_s;
    form.plzCity = u"04109 Leipzig"_s;
    form.freeText = u"Bitte Kostenvoranschlag vorab"_s;
    return form;
}

TEST(DeliveryNoteRules, ProblemsInTheOrderOfTheForm)
{
    struct Case
    {
        const char *name;
        std::function<void(DeliveryNoteForm &)> change;
        QList<DeliveryNoteProblem> expected;
    };
    const QList<Case> cases = {
        {"complete", [](DeliveryNoteForm &) {}, {}},
        {"no contact person is fine", [](DeliveryNoteForm &f) { f.partner.clear(); }, {}},
        {"empty firm",
         [](DeliveryNoteForm &f) { f.firm.clear(); },
         {{DeliveryNoteField::firm, u"Firma kann nicht leer sein"_s}}},
        {"blank firm counts as empty",
         [](DeliveryNoteForm &f) { f.firm = u"   "_s; },
         {{DeliveryNoteField::firm, u"Firma kann nicht leer sein"_s}}},
        {"all address fields and the task",
         [](DeliveryNoteForm &f) { f = DeliveryNoteForm{}; },
         {{DeliveryNoteField::firm, u"Firma kann nicht leer sein"_s},
          {DeliveryNoteField::street, u"Straße / Hausnummer kann nicht leer sein"_s},
          {DeliveryNoteField::plzCity, u"PLZ / Ort kann nicht leer sein"_s},
          {DeliveryNoteField::task, u"Es muss eine Aufgabe ausgewählt werden"_s}}},
        {"a chosen workshop needs no address",
         [](DeliveryNoteForm &f) {
             // Starting again from a blank form empties the address fields, so only the chosen
             // workshop can satisfy the address rule. A default-constructed form would not do, as
             // it has no task and would report that problem.
             f = DeliveryNoteForm::of(std::nullopt);
             f.chosenTarget = DeliveryTarget{u"Alt"_s, {}, u"Weg 1"_s, u"1 Ort"_s, u"t-1"_s};
         },
         {}},
        {"typed task not chosen",
         [](DeliveryNoteForm &f) { f.task.clear(); },
         {{DeliveryNoteField::task, u"Es muss eine Aufgabe ausgewählt werden"_s}}},
    };
    for (const Case &c : cases) {
        // Each case changes its own fresh form, so no change carries over into the next.
        DeliveryNoteForm form = filledForm();
        c.change(form);
        EXPECT_EQ(deliveryNoteProblems(form), c.expected) << c.name;
        // Creation must refuse exactly the forms for which the check reports a problem. The PIN is
        // passed in, so nothing has to be drawn.
        EXPECT_EQ(createDeliveryNote(form, 111111).has_value(), c.expected.isEmpty()) << c.name;
    }
}

TEST(DeliveryNoteRules, NewWorkshopAndPinKeptOrNew)
{
    const DeliveryNoteForm form = filledForm();
    int drawn = 0;
    // Stands in for the random source, with a fixed PIN and a count of how often it was asked.
    const auto counted = [&drawn] {
        ++drawn;
        return qint64(424242);
    };
    const std::optional<DeliveryNoteChange> kept = createDeliveryNote(form, 135790, counted);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pin, 135790);
    EXPECT_EQ(drawn, 0) << "a job with a PIN draws none";
    const DeliveryNote &note = *kept->deliveryNote;
    // The contact person left empty on the form is stored as none, not as an empty text, and a
    // workshop typed by hand carries no id.
    EXPECT_EQ(note.target,
              (DeliveryTarget{u"Platinen-Service GmbH"_s, std::nullopt, u"Lötweg 3"_s, u"04109 Leipzig"_s, QString()}));
    EXPECT_EQ(note.goal, u"Reparatur"_s);
    EXPECT_EQ(note.deliveryNoteFreetext, u"Bitte Kostenvoranschlag vorab"_s);

    EXPECT_EQ(createDeliveryNote(form, std::nullopt, counted)->pin, 424242);
    EXPECT_EQ(drawn, 1);

    // The real source: six digits of 1 to 8, and not the same PIN each time.
    QSet<qint64> pins;
    // Six digits with eight choices each give 262144 PINs, so a repeat within 40 draws is rare.
    // Asking for more than 30 different ones tolerates a few repeats but still catches a source
    // that keeps returning the same value.
    for (int i = 0; i < 40; ++i) {
        const qint64 pin = *createDeliveryNote(form, std::nullopt)->pin;
        const QString digits = QString::number(pin);
        ASSERT_EQ(digits.size(), kDeliveryPinDigits) << pin;
        for (const QChar digit : digits)
            EXPECT_TRUE(digit >= u'1' && digit <= u'8') << pin;
        pins.insert(pin);
    }
    EXPECT_GT(pins.size(), 30);
}

// Reopening a note restores its workshop and free text but not its task: the held goal is
// Begutachtung, yet the form starts with Reparatur.
TEST(DeliveryNoteRules, AHeldNoteOpensWithItsWorkshopAndTheFirstTask)
{
    const DeliveryTarget stored{u"Platinen-Service GmbH"_s, u"Frau Kern"_s, u"Lötweg 3"_s, u"04109 Leipzig"_s,
                                u"target-9"_s};
    const DeliveryNote held{stored, u"Begutachtung"_s, u"Gehäuse prüfen"_s};
    const DeliveryNoteForm form = DeliveryNoteForm::of(held);
    EXPECT_EQ(form.chosenTarget, stored);
    EXPECT_EQ(form.task, u"Reparatur"_s);
    EXPECT_EQ(form.freeText, u"Gehäuse prüfen"_s);
    // The id survives the round trip, so the new note still refers to the stored workshop instead
    // of describing a new one.
    EXPECT_EQ(createDeliveryNote(form, 222222)->deliveryNote->target.id, u"target-9"_s);

    Job job;
    // Without a job both texts are empty. A job that has only a tracking number gives an empty
    // text for the missing delivery service.
    EXPECT_EQ(trackingDataOf(std::nullopt), TrackingData{});
    job.trackingNumber = u"JJD01"_s;
    EXPECT_EQ(trackingDataOf(job), (TrackingData{u"JJD01"_s, QString()}));
}

} // namespace
