/*
 * Drives the parts dialogs of a job through shown windows: key presses and mouse clicks go in, and
 * the cards, the notices and the confirmed list of piece ids are checked. Most tests book a
 * delivery, open the dialog on a host window with open(), act on it and read the outcome with
 * result(). The last two build PartDialog directly on the fixture's bloc instead. Much of the work
 * runs on over the event loop, so steps are followed by a wait for the state the next one needs.
 */
#include "add_part_job_fixture.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/parts/part_dialog.h"
#include "features/job_editor/dialogs/parts/part_search_dialog.h"
#include "support/at_rest.h"
#include "support/readability.h"
#include "widgets/notification_bar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::idsOf;
using testing::PartsTest;

// The dialog window of that name while it is open.
QDialog *openDialog(QWidget &host, const QString &name)
{
    // A closed dialog can stay a child of the host until it is deleted, so the name alone is not
    // enough and hidden ones are passed over.
    for (QDialog *dialog : host.findChildren<QDialog *>(name)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Whether a press at the widget's centre reaches it, once it is scrolled into view: a press goes to whatever is
// on screen there, as a user's would.
bool reachable(QWidget *widget)
{
    // Without a size there is no centre to press. Answering false lets a waiting caller ask again
    // once the widget is laid out.
    if (!widget->isVisible() || widget->size().isEmpty())
        return false;
    // Goes on past the first scroll area, because they can be nested and each one has to bring the
    // widget into its own viewport.
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(ancestor))
            scroll->ensureWidgetVisible(widget);
    }
    QWidget *window = widget->window();
    QWidget *under = window->childAt(widget->mapTo(window, widget->rect().center()));
    // childAt returns the deepest child at the point, so a label or an icon inside the widget
    // counts as a hit on it. Where no child lies there it returns null, and both comparisons are
    // false.
    return under == widget || widget->isAncestorOf(under);
}

// Clicks the widget once a press would reach it. Cards made for a new state are laid out over the next turns
// of the event loop: a button can be shown and as wide as it will be while its row still has no height, and a
// press at its centre then lands on the card around it.
void click(QWidget *widget)
{
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line.
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(testing::waitUntil([widget] { return reachable(widget); }));
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Notices in the form "title: message", as the tests spell them out. There is no filter on
// visibility, so a bar that is hidden but not yet deleted is listed too.
QStringList noticesOf(QWidget *window)
{
    QStringList texts;
    for (const NotificationBar *bar : window->findChildren<NotificationBar *>())
        texts << bar->title() + u": "_s + bar->message();
    return texts;
}

// Holds the host window and the task of the dialog opened on it. One task is kept at a time, so a
// test that opens the dialog again must have taken the earlier result first.
class PartDialogs : public PartsTest
{
protected:
    // The host has to be on screen before a test starts, since reachable() turns down widgets that
    // are not visible.
    void SetUp() override
    {
        PartsTest::SetUp();
        m_host.resize(1000, 800);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    // The order matters: the dialogs are rejected and their task has ended before the base class
    // closes the bloc and lets go of the repository they work with.
    void TearDown() override
    {
        // Whatever a failed test left open is closed, so that its task ends.
        for (QDialog *dialog : m_host.findChildren<QDialog *>())
            dialog->reject();
        EXPECT_TRUE(testing::waitUntil([this] { return !m_result || m_result->isReady(); })) << "its task has ended";
        // The theme outlasts a single window, so the dark one set by the readability test is taken
        // back here for whichever test runs next.
        applyTheme(lightScheme({}));
        PartsTest::TearDown();
    }

    // Opens the parts dialog of a job and waits until its pieces are loaded.
    PartDialog *open(QStringList usedParts, std::optional<QString> deviceId = std::nullopt,
                     std::shared_ptr<PartRepository> parts = {})
    {
        // Without a repository of its own the dialog works on the fixture's. Storing the new task
        // drops the one before.
        m_result.emplace(showPartDialog(&m_host,
                                        {.deviceId = std::move(deviceId),
                                         .usedParts = std::move(usedParts),
                                         .parts = parts ? std::move(parts) : m_parts}));
        QDialog *window = nullptr;
        // EXPECT with a null check stands here because ASSERT cannot be used in a function that
        // returns a value. Callers therefore have to test the returned pointer.
        EXPECT_TRUE(testing::waitUntil([&] { return (window = openDialog(m_host, u"partDialog"_s)) != nullptr; }));
        if (!window)
            return nullptr;
        auto *dialog = window->findChild<PartDialog *>();
        EXPECT_TRUE(waitForIdle(dialog->bloc()));
        return dialog;
    }
    // Types a short code or a full id and sends it with Return. The question about a piece for
    // another device is not waited for here; answerQuestion() does that.
    void enter(PartDialog *dialog, const QString &code)
    {
        dialog->idField()->lineEdit()->setFocus();
        QTest::keyClicks(dialog->idField()->lineEdit(), code);
        QTest::keyClick(dialog->idField()->lineEdit(), Qt::Key_Return);
        // Emptied at once, whatever the answer.
        EXPECT_EQ(dialog->idField()->text(), QString());
        EXPECT_TRUE(waitForIdle(dialog->bloc()));
    }
    // Waits until the dialog has finished and hands out the ids, or nullopt if it was closed
    // without confirming. The task is moved out, so this can be called once for each open().
    std::optional<QStringList> result()
    {
        EXPECT_TRUE(testing::waitUntil([this] { return m_result->isReady(); }));
        return await(std::move(*m_result));
    }
    // Takes the object name of the button, "yesButton" or "noButton". It returns once the question
    // is gone, so that the next press lands on the parts dialog again.
    void answerQuestion(const char *button)
    {
        QDialog *question = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] { return (question = openDialog(m_host, u"usePieceQuestion"_s)); }));
        auto *label = question->findChild<QLabel *>(u"message"_s);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), u"Das ausgewählte Teil ist nicht für das im Auftrag festgelegte Gerät geeignet"_s);
        auto *answer = question->findChild<ContainerIconButton *>(QString::fromLatin1(button));
        ASSERT_NE(answer, nullptr);
        click(answer);
        ASSERT_TRUE(testing::waitUntil([this] { return !openDialog(m_host, u"usePieceQuestion"_s); }));
    }

    // Parent of the dialogs: openDialog() and TearDown() find them among its children.
    QWidget m_host;
    // Stays empty in tests that do not call open(), which TearDown() allows for.
    std::optional<QCoro::Task<std::optional<QStringList>>> m_result;
    // Kept in the fixture and not in the test body, because a dialog left open by a failed test
    // may read through it until TearDown() has ended it.
    std::unique_ptr<appwrite::Client> m_refusedClient;
};

// The list starts as p[0], grows to p[0], p[2], p[3] and loses its second card, so p[0], p[3] is
// what must be confirmed, in that order.
TEST_F(PartDialogs, PiecesByCodeRemovedAndConfirmedInListOrder)
{
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s), product(u"AKK-1"_s)}, {2, 2});
    const QList<IndividualPart> &p = delivery.pieces;
    useElsewhere(p[0]); // this job's own piece, stored on it
    // p[1] is used on a job as well but is not among the stored pieces passed to the dialog, so
    // entering it later has to be refused.
    useElsewhere(p[1]);
    PartDialog *dialog = open({p[0].id});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countHeading(), u"Verwendete Teile (1):"_s);
    ASSERT_EQ(dialog->cards().size(), 1);
    EXPECT_EQ(dialog->cards()[0]->lines(),
              (QStringList{u"ID: <b>"_s + p[0].shortCode + u"</b>"_s, u"Produktnummer: DSP-1"_s,
                           u"Produktbezeichnung: Teil DSP-1"_s, u"Ersatzteil DSP-1"_s}));

    // One piece is entered by its short code and the other by its full id: the field takes both.
    enter(dialog, p[2].shortCode);
    enter(dialog, p[3].id);
    EXPECT_EQ(dialog->countHeading(), u"Verwendete Teile (3):"_s);
    // A listed piece, and a piece used on another job, are refused with the reason in the notification bar.
    enter(dialog, p[0].shortCode);
    enter(dialog, p[1].shortCode);
    EXPECT_EQ(dialog->countHeading(), u"Verwendete Teile (3):"_s);
    const QStringList notices = noticesOf(dialog->window());
    EXPECT_TRUE(notices.contains(u"Fehler: Das Teil mit der ID "_s + p[0].shortCode +
                                 u" ist bereits in diesem Auftrag vermerkt"_s))
        << notices.join(u" | "_s).toStdString();
    EXPECT_TRUE(
        notices.contains(u"Fehler: Beim Hinzufügen des Produktes ist ein Fehler aufgetreten (Produkt mit der ID "_s +
                         p[1].shortCode + u" nicht verfügbar)"_s))
        << notices.join(u" | "_s).toStdString();

    // Card 1 is p[2]. The wait for two cards keeps the confirmation from running before the
    // removal has taken effect.
    click(dialog->cards()[1]->findChild<QToolButton *>(u"removeButton"_s));
    ASSERT_TRUE(testing::waitUntil([dialog] { return dialog->cards().size() == 2; }));
    click(dialog->confirmButton());
    EXPECT_EQ(result(), (QStringList{p[0].id, p[3].id}));
}

TEST_F(PartDialogs, StoredPiecesThatAreGoneAreCountedInTheNotice)
{
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s)}, {3});
    const QList<IndividualPart> &p = delivery.pieces;
    // The ids stored on the job, the notice they must lead to and the number of cards that remain.
    struct Case
    {
        QStringList stored;
        QString notice;
        int listed;
    };
    // One unknown id out of two gives the singular sentence and one card. Two unknown ids out of
    // four, placed between known ones, give the plural sentence and two cards.
    const Case cases[] = {
        {{p[0].id, u"weg-1"_s}, u"Fehler: 1 Produkt konnte nicht geladen werden"_s, 1},
        {{u"weg-1"_s, p[1].id, u"weg-2"_s, p[2].id}, u"Fehler: 2 Produkte konnten nicht geladen werden"_s, 2},
    };
    for (const Case &c : cases) {
        PartDialog *dialog = open(c.stored);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cards().size(), c.listed);
        EXPECT_TRUE(noticesOf(dialog->window()).contains(c.notice))
            << noticesOf(dialog->window()).join(u" | "_s).toStdString();
        // Closed with its icon: nothing reaches the job.
        click(dialog->findChild<QToolButton *>(u"closeButton"_s));
        // nullopt and not an empty list: the caller can tell closing the dialog from confirming a
        // list without pieces.
        EXPECT_EQ(result(), std::nullopt);
    }
}

TEST_F(PartDialogs, StoredPiecesThatCouldNotBeReadAreNeverConfirmedAway)
{
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s)}, {1});
    const IndividualPart &stored = delivery.pieces[0];
    useElsewhere(stored);
    // A session the backend does not take: every read of the job's pieces is refused.
    m_refusedClient = guestClient();
    m_refusedClient->setSession(u"abgelaufen"_s);
    // Just this dialog reads through the refused session. The delivery above was booked through
    // the fixture's own repository, so the piece does exist.
    PartDialog *dialog = open({stored.id}, std::nullopt,
                              std::make_shared<AppwritePartRepository>(scopeOf(*m_refusedClient)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->cards().isEmpty());
    ASSERT_TRUE(testing::waitUntil([dialog] { return reachable(dialog->loadFailure()); }));
    auto *reason = dialog->loadFailure()->findChild<QLabel *>(u"loadFailureText"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().startsWith(u"Die im Auftrag gespeicherten Teile konnten nicht geladen werden."_s));
    EXPECT_FALSE(dialog->confirmButton()->isActive());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Gives a confirmation that was accepted after all the chance to end the task before the check
    // below looks at it.
    QApplication::processEvents();
    EXPECT_FALSE(m_result->isReady()) << "an empty list reached the job";

    // Signed in again: "Erneut laden" reads the piece, and only then can the list be confirmed.
    m_refusedClient->setSession(client().session());
    // The dialog's repository still works on the same client, so the new session counts for the
    // reload without opening the dialog again.
    click(dialog->loadFailure()->findChild<ContainerIconButton *>(u"reloadButton"_s));
    ASSERT_TRUE(testing::waitUntil([dialog] { return dialog->cards().size() == 1; }));
    // Waits for the bloc as well as for the card, so that the failure box and the button are read
    // in their settled state.
    EXPECT_TRUE(waitForIdle(dialog->bloc()));
    EXPECT_FALSE(dialog->loadFailure()->isVisible());
    EXPECT_TRUE(dialog->confirmButton()->isActive());
    click(dialog->confirmButton());
    EXPECT_EQ(result(), QStringList{stored.id});
}

// The product fits "geraet-9" while the job is for "geraet-1", so both pieces raise the question.
// p[0] is declined and p[1] accepted, which leaves p[1] alone in the result.
TEST_F(PartDialogs, APieceForAnotherDeviceIsAskedAbout)
{
    const DeliveryResult delivery = deliver({product(u"OTHER"_s, {u"geraet-9"_s})}, {2});
    const QList<IndividualPart> &p = delivery.pieces;
    PartDialog *dialog = open({}, u"geraet-1"_s);
    ASSERT_NE(dialog, nullptr);

    enter(dialog, p[0].shortCode);
    answerQuestion("noButton");
    ASSERT_TRUE(testing::waitUntil([dialog] { return dialog->cards().isEmpty(); }));
    enter(dialog, p[1].shortCode);
    answerQuestion("yesButton");
    ASSERT_TRUE(testing::waitUntil([dialog] { return dialog->cards().size() == 1; }));
    ASSERT_EQ(dialog->cards().size(), 1);
    EXPECT_EQ(dialog->cards()[0]->piece().id, p[1].id);
    click(dialog->confirmButton());
    EXPECT_EQ(result(), QStringList{p[1].id});
}

TEST_F(PartDialogs, SearchOffersDirectAddForEveryProduct)
{
    // The counts 2, 1 and 1 matter: KABEL-USB with two pieces is marked as sufficiently stocked
    // further down, KABEL-SERIE with one is not.
    const DeliveryResult delivery = deliver(
        {product(u"KABEL-USB"_s, {}, false), product(u"KABEL-SERIE"_s), product(u"KABEL-DIENST"_s, {}, true, true)},
        {2, 1, 1});
    PartDialog *dialog = open({});
    ASSERT_NE(dialog, nullptr);
    click(dialog->searchButton());
    QDialog *window = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (window = openDialog(m_host, u"partSearchDialog"_s)); }));
    auto *search = window->findChild<PartSearchDialog *>();
    // The part of the number that all three products share, so one query has to find them all.
    QTest::keyClicks(search->queryField()->lineEdit(), u"KABEL"_s);
    ASSERT_TRUE(testing::waitUntil([search] { return search->cards().size() == 3; }));

    // Keyed by part number, so that the checks do not depend on the order of the search results.
    QHash<QString, ProductCard *> cards;
    for (ProductCard *card : search->cards())
        cards.insert(card->part().partNumber, card);
    EXPECT_NE(cards[u"KABEL-USB"_s]->addButton(), nullptr);
    EXPECT_NE(cards[u"KABEL-DIENST"_s]->addButton(), nullptr);
    EXPECT_NE(cards[u"KABEL-SERIE"_s]->addButton(), nullptr) << "a shop without a scanner books it here";
    EXPECT_EQ(cards[u"KABEL-SERIE"_s]->lines().value(0), u"Lagerfach: Regal A"_s);
    EXPECT_EQ(cards[u"KABEL-SERIE"_s]->findChild<StockMark *>()->toolTip(), u"Nicht genügend Teile\nauf Lager"_s);
    EXPECT_EQ(cards[u"KABEL-USB"_s]->findChild<StockMark *>()->toolTip(), u"Genügend Teile\nauf Lager"_s);

    // Adding closes the search; the piece is listed in the parts dialog.
    click(cards[u"KABEL-USB"_s]->addButton());
    // The cards collected above belong to the search window and must not be used once it has
    // closed.
    ASSERT_TRUE(testing::waitUntil([this] { return !openDialog(m_host, u"partSearchDialog"_s); }));
    ASSERT_TRUE(testing::waitUntil([dialog] { return dialog->cards().size() == 1; }));
    ASSERT_EQ(dialog->cards().size(), 1);
    // Compared by product and not by piece, because either of the two delivered pieces may have
    // been taken.
    EXPECT_EQ(dialog->cards()[0]->piece().partInfoId, delivery.parts[0].id);
    click(dialog->confirmButton());
    EXPECT_EQ(result()->size(), 1);
}

// Without a scanner the search is the only way to a piece: a click on the found row, on its stock mark or on its
// button takes a free piece of it, serial numbers or not.
TEST_F(PartDialogs, AFoundProductIsAddedByAClickOnItsRowItsMarkOrItsButton)
{
    // DSP-SERIE is picked in the first and the third round and so needs both of its pieces.
    const DeliveryResult delivery = deliver({product(u"DSP-SERIE"_s), product(u"AKKU-LOSE"_s, {}, false)}, {2, 2});
    struct Case
    {
        const char *name;
        QString product;
        // Finds the widget to press on a given card. It is a function because the cards exist only
        // after that round's search has answered.
        std::function<QWidget *(ProductCard *)> target;
    };
    // The first case takes the second text line of the card. value(1) gives null if there is no
    // such label, and click() then fails.
    const Case cases[] = {
        {"the row's text", u"DSP-SERIE"_s,
         [](ProductCard *card) -> QWidget * { return card->findChildren<QLabel *>(u"line"_s).value(1); }},
        {"the stock mark", u"AKKU-LOSE"_s,
         [](ProductCard *card) -> QWidget * { return card->findChild<StockMark *>(); }},
        {"the button", u"DSP-SERIE"_s, [](ProductCard *card) { return card->addButton(); }},
    };
    QHash<QString, QString> productIds;
    for (const Part &part : delivery.parts)
        productIds.insert(part.partNumber, part.id);
    PartDialog *dialog = open({});
    ASSERT_NE(dialog, nullptr);
    // Grows by one product id a round, and its size is also the number of cards the parts dialog
    // must show by then.
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(dialog->searchButton());
        QDialog *window = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] { return (window = openDialog(m_host, u"partSearchDialog"_s)); }));
        auto *search = window->findChild<PartSearchDialog *>();
        // What the search before found is gone: under the empty field one click would book it.
        EXPECT_TRUE(testing::waitUntil([search] { return search->cards().isEmpty(); }));
        QTest::keyClicks(search->queryField()->lineEdit(), c.product);
        // The dialog may still show the previous search's result while this one is on its way.
        ASSERT_TRUE(testing::waitUntil([search, &c] {
            return search->cards().size() == 1 && search->cards().constFirst()->part().partNumber == c.product;
        }));
        ProductCard *card = search->cards().constFirst();
        click(c.target(card));
        ASSERT_TRUE(testing::waitUntil([this] { return !openDialog(m_host, u"partSearchDialog"_s); }));
        expected << productIds.value(c.product);
        ASSERT_TRUE(testing::waitUntil([&] { return dialog->cards().size() == expected.size(); }));
        EXPECT_EQ(dialog->cards().constLast()->piece().partInfoId, expected.constLast());
    }
    QStringList pieces;
    for (const PieceCard *card : dialog->cards())
        pieces << card->piece().id;
    // Equal ids collapse in the set: had both picks of DSP-SERIE taken the same piece, it would
    // hold 2 ids against 3 in the list.
    EXPECT_EQ(QSet<QString>(pieces.cbegin(), pieces.cend()).size(), pieces.size())
        << "two clicks on one product take two pieces of it";
    click(dialog->confirmButton());
    EXPECT_EQ(result(), pieces);
}

TEST_F(PartDialogs, ATapOnAPieceOpensItsDeliveryNote)
{
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s)}, {1});
    const IndividualPart &piece = delivery.pieces[0];
    makeBloc(std::nullopt);
    // The pieces are loaded before a dialog is built on the bloc, so its cards can be read without
    // waiting.
    send(add_part_job::LoadInitialParts{{piece.id}});

    QStringList opened;
    // Takes the place of the page that shows a delivery note: it records the piece id and finishes
    // at once. The name hides the fixture's open(), which this test does not use.
    const OpenDeliveryNote open = [&opened](QWidget *, QString pieceId) -> QCoro::Task<> {
        opened << pieceId;
        co_return;
    };
    // The dialogs in this test live on the stack although m_host is their parent. They are
    // destroyed first and take themselves off its list of children, so the host does not delete
    // them.
    PartDialog withInventory(m_bloc, open, &m_host);
    withInventory.show();
    ASSERT_EQ(withInventory.cards().size(), 1);
    click(withInventory.cards()[0]);
    EXPECT_EQ(opened, QStringList{piece.id});

    // Without the inventory's pages the tap says so instead of doing nothing.
    PartDialog withoutInventory(m_bloc, {}, &m_host);
    withoutInventory.show();
    click(withoutInventory.cards()[0]);
    EXPECT_TRUE(
        noticesOf(m_host.window()).contains(u"Hinweis: Lieferscheine der Teile lassen sich hier noch nicht öffnen."_s))
        << noticesOf(m_host.window()).join(u" | "_s).toStdString();
    EXPECT_EQ(opened.size(), 1);

    // A piece booked without a note has no delivery to open: the tap says so.
    const DeliveryResult noteless = await(
        m_parts->createDelivery({.parts = {product(u"DSP-2"_s)}, .counts = {1}, .supplier = u"Teilehandel Nord"_s}));
    // The new piece becomes card 1, behind the one already known. An opener is passed this time,
    // so a count that stays at 1 shows that the notice came instead of the call.
    send(add_part_job::LoadInitialParts{{piece.id, noteless.pieces[0].id}});
    PartDialog withNoteless(m_bloc, open, &m_host);
    withNoteless.show();
    ASSERT_EQ(withNoteless.cards().size(), 2);
    click(withNoteless.cards()[1]);
    EXPECT_TRUE(
        noticesOf(m_host.window()).contains(u"Kein Lieferschein: Dieses Teil wurde ohne Lieferschein eingebucht."_s))
        << noticesOf(m_host.window()).join(u" | "_s).toStdString();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(PartDialogs, ReadableInLightAndDarkAt700Pixels)
{
    const DeliveryResult delivery = deliver({product(u"DSP-IP13"_s), product(u"AKKU-G7"_s, {}, false)}, {1, 1});
    // Pictures are written only if this variable names a directory; the checks run either way.
    const QString shots = qEnvironmentVariable("CORVALIND_SHOTS");
    for (const bool dark : {false, true}) {
        applyTheme(dark ? darkScheme({}) : lightScheme({}));
        // Closes the bloc of the round before. Its frame was local to the loop body and is already
        // gone.
        auto bloc = makeBloc(u"geraet-1"_s);
        send(add_part_job::LoadInitialParts{{delivery.pieces[0].id, delivery.pieces[1].id}});
        ASSERT_EQ(m_bloc->state().individualPartsMap.size(), 2);
        CustomDialog frame(new PartDialog(bloc, {}));
        // The width is fixed before adjustSize(), so that the height is worked out for text
        // wrapped at 700 pixels.
        frame.setFixedWidth(700);
        frame.adjustSize();
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ASSERT_TRUE(testing::atRest(frame));
        const QImage image = frame.grab().toImage();
        if (!shots.isEmpty())
            image.save(QDir(shots).filePath(dark ? u"parts-dialog-dark.png"_s : u"parts-dialog-light.png"_s));
        // The heading's text colour stands out from the dialog's ground in either theme.
        const auto *heading = frame.findChild<QLabel *>(u"heading"_s);
        const QColor text = heading->palette().color(QPalette::WindowText);
        EXPECT_GE(testing::contrast(text, currentScheme().surface), 4.5) << (dark ? "dark" : "light");
        // The image counts device pixels, so this holds at a device pixel ratio of 1.
        EXPECT_EQ(image.width(), 700);
    }
}

} // namespace
} // namespace corvalind
