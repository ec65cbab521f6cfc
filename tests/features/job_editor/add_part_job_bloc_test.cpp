/*
 * Drives the bloc behind a job's list of used parts against a test server and checks status,
 * listed pieces and German message after its events. A test first books a delivery, whose pieces
 * come back in one flat list in the order of the products, and then builds a bloc for a device, or
 * for none, and sends it events. Pieces reach the list through the initial load, an entered code
 * or a searched product, and they leave it by removal or by declining the last one. The bloc is a
 * fixture member that makeBloc() replaces, so state carries over from event to event until the
 * next call.
 */
#include "add_part_job_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"

#include "support/wait_until.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing::await;
using testing::idsOf;
using testing::PartsTest;

QString piecesCollection() { return QString::fromLatin1(AppwritePartRepository::kPiecesCollectionId); }

// Start of the message for a piece entered by code or id; the reason follows in brackets.
const QString kAdding = u"Beim Hinzufügen des Produktes ist ein Fehler aufgetreten"_s;
// The counterpart for a product picked from the search, used with a reason in brackets and, when
// the backend cannot be reached, without one.
const QString kAddingSearched = u"Beim Hinzufügen des ausgewählten Produktes ist ein Fehler aufgetreten"_s;

using UsedParts = PartsTest;

TEST_F(UsedParts, TheJobsPiecesAreLoadedAndMissingOnesCounted)
{
    // Three pieces of DSP-1 and two of AKK-1, so p[0] to p[2] belong to the first product and p[3]
    // and p[4] to the second.
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s), product(u"AKK-1"_s)}, {3, 2});
    const QList<IndividualPart> &p = delivery.pieces;
    // The job's own pieces are used: they load all the same.
    useElsewhere(p[0]);
    appwrite::Databases databases(client());
    // Deleting the documents behind the bloc's back leaves p[0] and p[1] as the only pieces that
    // can still be loaded.
    for (int gone : {2, 3, 4})
        await(databases.deleteDocument(shop().databaseId, piecesCollection(), p[gone].id));

    struct Case
    {
        QStringList ids;
        AddPartJobStatus status;
        QStringList listed;
        std::optional<QString> message;
    };
    // Found pieces keep the order of the given ids, and missing ones are skipped and counted:
    // p[1], p[2], p[0] lists p[1] and p[0] and reports one. Three missing ids switch the sentence
    // to the plural. A stored entry may also be a short code, and the list still shows the
    // document id.
    const Case cases[] = {
        {{}, AddPartJobStatus::loaded, {}, std::nullopt},
        {{p[0].id, p[1].shortCode}, AddPartJobStatus::loaded, {p[0].id, p[1].id}, std::nullopt},
        {{p[1].id, p[2].id, p[0].id},
         AddPartJobStatus::error,
         {p[1].id, p[0].id},
         u"1 Produkt konnte nicht geladen werden"_s},
        {{p[2].id, p[3].id, p[4].id, p[1].id},
         AddPartJobStatus::error,
         {p[1].id},
         u"3 Produkte konnten nicht geladen werden"_s},
        // An id stored twice lists its piece once.
        {{p[1].id, p[1].id}, AddPartJobStatus::loaded, {p[1].id}, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new bloc for each case, so no pieces or message of the previous case remain. The
        // recorder is attached afterwards and its first state therefore belongs to the load.
        makeBloc(u"geraet-1"_s);
        EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
        BlocRecorder recorder(m_bloc);
        send(add_part_job::LoadInitialParts{c.ids});
        EXPECT_EQ(recorder.states().front().status, AddPartJobStatus::loading) << c.ids.join(u',').toStdString();
        EXPECT_EQ(m_bloc->state().status, c.status) << c.ids.join(u',').toStdString();
        EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), c.listed);
        EXPECT_EQ(m_bloc->state().message, c.message);
    }
    // Each piece comes with its product.
    makeBloc(std::nullopt);
    send(add_part_job::LoadInitialParts{{p[0].id, p[1].id}});
    // The map is keyed by position, 0 for the first piece. Both pieces come from the first
    // product, so both carry the part DSP-1.
    EXPECT_EQ(m_bloc->state().individualPartsMap.value(0).part.id, delivery.parts[0].id);
    EXPECT_EQ(m_bloc->state().individualPartsMap.value(1).part.partNumber, u"DSP-1"_s);
}

TEST_F(UsedParts, AddedByCodeOrIdAndRefusedWithTheReason)
{
    // Four pieces of DSP-1 are p[0] to p[3], and the service's single piece is p[4].
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s), product(u"SRV-1"_s, {}, false, true)}, {4, 1});
    const QList<IndividualPart> &p = delivery.pieces;
    const IndividualPart &service = p[4];
    useElsewhere(p[3]);

    makeBloc(u"geraet-1"_s);
    send(add_part_job::LoadInitialParts{});
    struct Case
    {
        const char *what;
        QString text;
        AddPartJobStatus status;
        QStringList listed;
        std::optional<QString> message;
    };
    // The rows run in order against one bloc, so each `listed` holds what the rows before it
    // added: one piece, then two, unchanged through three refusals, then three with the service.
    // Moving a row changes the expectations of those after it. The text for a piece already listed
    // names its short code even when the document id was entered.
    const Case cases[] = {
        {"short code", p[0].shortCode, AddPartJobStatus::loaded, {p[0].id}, std::nullopt},
        {"document id, spaces of the scanner trimmed",
         u" "_s + p[1].id + u"\n"_s,
         AddPartJobStatus::loaded,
         {p[0].id, p[1].id},
         std::nullopt},
        {"used on another job",
         p[3].shortCode,
         AddPartJobStatus::error,
         {p[0].id, p[1].id},
         kAdding + u" (Produkt mit der ID "_s + p[3].shortCode + u" nicht verfügbar)"_s},
        {"unknown code",
         u"ffffffff"_s,
         AddPartJobStatus::error,
         {p[0].id, p[1].id},
         kAdding + u" (das Produkt mit der ID ffffffff konnte nicht gefunden werden)"_s},
        {"already listed, by its id",
         p[0].id,
         AddPartJobStatus::error,
         {p[0].id, p[1].id},
         u"Das Teil mit der ID "_s + p[0].shortCode + u" ist bereits in diesem Auftrag vermerkt"_s},
        {"a service's one piece is never used up",
         service.shortCode,
         AddPartJobStatus::loaded,
         {p[0].id, p[1].id, service.id},
         std::nullopt},
        {"the service again",
         service.id,
         AddPartJobStatus::error,
         {p[0].id, p[1].id, service.id},
         u"Das Teil mit der ID "_s + service.shortCode + u" ist bereits in diesem Auftrag vermerkt"_s},
    };
    for (const Case &c : cases) {
        send(add_part_job::AddPartByEnteredId{c.text});
        EXPECT_EQ(m_bloc->state().status, c.status) << c.what;
        EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), c.listed) << c.what;
        // Rows that succeed expect no message, and the state's message is not compared for them.
        if (c.message) {
            EXPECT_EQ(m_bloc->state().message, c.message) << c.what;
        }
    }
    EXPECT_EQ(m_bloc->state().pieceIds(), (QStringList{p[0].id, p[1].id, service.id}));

    // The same refusal twice is reported twice: the dialog shows each one.
    BlocRecorder recorder(m_bloc);
    send(add_part_job::AddPartByEnteredId{p[0].shortCode});
    send(add_part_job::AddPartByEnteredId{p[0].shortCode});
    const auto refusals = std::count_if(recorder.states().cbegin(), recorder.states().cend(),
                                        [](const AddPartJobState &s) { return s.status == AddPartJobStatus::error; });
    // Both submits are identical, so a second refusal that emitted no state of its own would leave
    // the count at 1.
    EXPECT_EQ(refusals, 2);

    // An empty submit asks nothing.
    recorder.clear();
    send(add_part_job::AddPartByEnteredId{u"  "_s});
    // Two spaces are trimmed to nothing, and the event ends without a single state, not even
    // loading.
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(UsedParts, ProductsThatDoNotFitTheJobsDeviceAreAskedAbout)
{
    // Two pieces each: p[0] and p[1] fit any device, p[2] and p[3] fit geraet-1 and geraet-2, and
    // p[4] and p[5] fit geraet-9.
    const DeliveryResult delivery = deliver(
        {product(u"ANY"_s), product(u"FITS"_s, {u"geraet-1"_s, u"geraet-2"_s}), product(u"OTHER"_s, {u"geraet-9"_s})},
        {2, 2, 2});
    const QList<IndividualPart> &p = delivery.pieces;
    struct Case
    {
        std::optional<QString> device;
        IndividualPart piece;
        AddPartJobStatus status;
    };
    // A product without devices passes for any job. One with devices passes only if the job's
    // device is among them, so a job without a device is asked about p[3] as well.
    const Case cases[] = {
        {u"geraet-1"_s, p[0], AddPartJobStatus::loaded},      {u"geraet-2"_s, p[2], AddPartJobStatus::loaded},
        {u"geraet-1"_s, p[4], AddPartJobStatus::deviceError}, {std::nullopt, p[1], AddPartJobStatus::loaded},
        {std::nullopt, p[3], AddPartJobStatus::deviceError},
    };
    for (const Case &c : cases) {
        makeBloc(c.device);
        send(add_part_job::AddPartByEnteredId{c.piece.shortCode});
        EXPECT_EQ(m_bloc->state().status, c.status) << c.device.value_or(u"-"_s).toStdString();
        // The piece is in the list even when the status is deviceError: it is added first and
        // asked about afterwards, and lastPart remembers it in case the answer is no.
        EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), QStringList{c.piece.id});
        EXPECT_EQ(m_bloc->state().lastPart, c.piece);
    }
}

TEST_F(UsedParts, DecliningTakesBackExactlyThePieceAddedLast)
{
    // The pieces p[0] and p[1] fit the device, and p[2] is the one that raises the question.
    const DeliveryResult delivery = deliver({product(u"FITS"_s, {u"geraet-1"_s}), product(u"OTHER"_s, {u"geraet-9"_s})},
                                            {2, 1});
    const QList<IndividualPart> &p = delivery.pieces;
    makeBloc(u"geraet-1"_s);
    send(add_part_job::LoadInitialParts{{p[0].id}});
    send(add_part_job::AddPartByEnteredId{p[2].shortCode});
    ASSERT_EQ(m_bloc->state().status, AddPartJobStatus::deviceError);
    // "Ja": it stays. Scanned again, it is refused, and the piece added last is still the same one.
    send(add_part_job::AddPartByEnteredId{p[1].shortCode});
    send(add_part_job::AddPartByEnteredId{p[0].shortCode});
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::error);
    EXPECT_EQ(m_bloc->state().lastPart, p[1]);
    // After the refused scan the list still reads p[0], p[2], p[1], in the order in which the
    // pieces arrived.
    EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), (QStringList{p[0].id, p[2].id, p[1].id}));

    send(add_part_job::AddPartByEnteredId{p[2].shortCode});
    EXPECT_EQ(m_bloc->state().lastPart, p[1]) << "a refused piece became the one to take back";
    // "Nein" after the question of a newly added piece takes that piece and no other.
    send(add_part_job::RemovePartFromList{p[1]});
    // With p[1] and p[2] removed only p[0] is left, so p[2] can be entered as new, raise the
    // question again and become the last piece.
    send(add_part_job::RemovePartFromList{p[2]});
    send(add_part_job::AddPartByEnteredId{p[2].shortCode});
    ASSERT_EQ(m_bloc->state().status, AddPartJobStatus::deviceError);
    // Takes back p[2] by the bloc's own memory of the last piece, since the event names none.
    send(add_part_job::RemoveLastPartFromList{});
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), QStringList{p[0].id});

    // A piece the job stores, taken off the list and entered again, comes back although it is used.
    useElsewhere(p[0]);
    makeBloc(u"geraet-1"_s);
    send(add_part_job::LoadInitialParts{{p[0].id}});
    send(add_part_job::RemovePartFromList{m_bloc->state().individualPartsMap.value(0).piece});
    ASSERT_TRUE(m_bloc->state().individualPartsMap.isEmpty());
    // A used piece is normally refused. This one was part of the initial load of the same bloc, so
    // it still counts as the job's own after its removal.
    send(add_part_job::AddPartByEnteredId{p[0].shortCode});
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), QStringList{p[0].id});

    // Without a piece added there is nothing to take back.
    makeBloc(u"geraet-1"_s);
    send(add_part_job::LoadInitialParts{{p[0].id}});
    // Pieces from the initial load do not count as added last, so p[0] stays.
    send(add_part_job::RemoveLastPartFromList{});
    EXPECT_EQ(idsOf(m_bloc->state().individualPartsMap), QStringList{p[0].id});
}

TEST_F(UsedParts, SearchedProductsGiveEachFreePieceOnce)
{
    // The pieces p[0] and p[1] are the USB cables, p[2] is the HDMI cable and p[3] is the only
    // piece of LEER, which is used up next.
    const DeliveryResult delivery = deliver(
        {product(u"KABEL-USB"_s, {}, false), product(u"KABEL-HDMI"_s, {}, false), product(u"LEER"_s)}, {2, 1, 1});
    const QList<IndividualPart> &p = delivery.pieces;
    useElsewhere(p[3]);
    makeBloc(std::nullopt);
    send(add_part_job::QueryParts{u"KABEL"_s});
    ASSERT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    QStringList numbers;
    for (const Part &part : m_bloc->state().queryResults)
        numbers << part.partNumber;
    // The results come sorted by part number, HDMI before USB, although the delivery named USB
    // first.
    EXPECT_EQ(numbers, (QStringList{u"KABEL-HDMI"_s, u"KABEL-USB"_s}));

    const Part usb = delivery.parts[0];
    send(add_part_job::AddPartBySearchedPart{usb});
    // The first cable is only in the bloc's list and still unused on the server, so the search for
    // a free piece has to leave out what is already listed.
    send(add_part_job::AddPartBySearchedPart{usb});
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    QStringList listed = idsOf(m_bloc->state().individualPartsMap);
    // Which of the two cables comes first is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(listed.begin(), listed.end());
    QStringList both = {p[0].id, p[1].id};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(listed, both) << "the same free piece was handed out twice";

    // Both free pieces are listed now; the product that has none left refuses in the same words.
    for (const Part &part : {usb, delivery.parts[2]}) {
        // The two products have no piece left for different reasons: both USB cables are in this
        // list, while the piece of LEER is used elsewhere.
        send(add_part_job::AddPartBySearchedPart{part});
        EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::error);
        EXPECT_EQ(m_bloc->state().message,
                  kAddingSearched + u" (Es konnte kein unbenutztes Produkt gefunden werden)"_s);
        EXPECT_EQ(m_bloc->state().individualPartsMap.size(), 2);
    }

    // A service is listed once: its one piece is never used up, and a second add names it.
    const DeliveryResult service = deliver({product(u"REPARATUR"_s, {}, false, true)}, {1});
    send(add_part_job::AddPartBySearchedPart{service.parts[0]});
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    EXPECT_EQ(m_bloc->state().lastPart, service.pieces[0]);
    send(add_part_job::AddPartBySearchedPart{service.parts[0]});
    EXPECT_EQ(m_bloc->state().message,
              u"Das Teil mit der ID "_s + service.pieces[0].shortCode + u" ist bereits in diesem Auftrag vermerkt"_s);
    // The two cables and the service once.
    EXPECT_EQ(m_bloc->state().individualPartsMap.size(), 3);
}

TEST_F(UsedParts, TypingSearchesOnceItPausesAndOnlyTheNewestAnswerIsShown)
{
    deliver({product(u"DISPLAY-1"_s), product(u"AKKU-1"_s), product(u"AKKU-2"_s)}, {1, 1, 1});

    // Keystrokes in quick succession: one search, for the whole text.
    makeBloc(std::nullopt, 150ms);
    BlocRecorder recorder(m_bloc);
    // The events are added without waiting in between, so all four fall within the pause of 150 ms
    // and only the last text, AKKU, is searched.
    for (const QString &text : {u"A"_s, u"AK"_s, u"AKK"_s, u"AKKU"_s})
        m_bloc->add(add_part_job::QueryParts{text});
    ASSERT_TRUE(recorder.waitForState([](const AddPartJobState &s) { return !s.queryResults.isEmpty(); }));
    ASSERT_TRUE(waitForIdle(m_bloc));
    // A search emits one loading state, so counting those counts the searches.
    const auto loads = std::count_if(recorder.states().cbegin(), recorder.states().cend(),
                                     [](const AddPartJobState &s) { return s.status == AddPartJobStatus::loading; });
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(m_bloc->state().queryResults.size(), 2);

    // The search for "DISPLAY" is slow; the one typed after it answers first and must stay.
    testing::SlowLine line(server().port(), "DISPLAY", 600ms);
    // The second client talks to the server through the line, which holds back traffic containing
    // DISPLAY for 600 ms. It is a client of its own and so needs its own session.
    appwrite::ClientSettings settings = server().clientSettings();
    settings.endpoint = line.endpoint();
    appwrite::Client slowClient(settings);
    await(appwrite::Account(slowClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
    // The bloc does not show a discarded answer, so the test watches the client's network manager,
    // found among its child objects, to learn when the slow reply has finished.
    auto *network = slowClient.findChild<QNetworkAccessManager *>();
    ASSERT_NE(network, nullptr);
    int slowAnswers = 0;
    QObject::connect(network, &QNetworkAccessManager::finished, [&slowAnswers](QNetworkReply *reply) {
        if (reply->url().toEncoded().contains("DISPLAY"))
            ++slowAnswers;
    });
    makeBloc(std::nullopt, 10ms, std::make_shared<AppwritePartRepository>(scopeOf(slowClient)));
    BlocRecorder slow(m_bloc);
    m_bloc->add(add_part_job::QueryParts{u"DISPLAY"_s});
    // The next text may follow only once the DISPLAY search is under way. Sent earlier, it would
    // fall into the pause of 10 ms and replace the first search instead of overtaking it.
    ASSERT_TRUE(slow.waitForState([](const AddPartJobState &s) { return s.status == AddPartJobStatus::loading; }));
    m_bloc->add(add_part_job::QueryParts{u"AKKU"_s});
    ASSERT_TRUE(slow.waitForState([](const AddPartJobState &s) { return s.queryResults.size() == 2; }));
    // The checks below mean something only after the late reply has finished, because before that
    // a stale result could not have been shown yet.
    ASSERT_TRUE(testing::waitUntil([&] { return slowAnswers > 0; })) << "the slow answer arrives";
    ASSERT_TRUE(waitForIdle(m_bloc));
    EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::loaded);
    ASSERT_EQ(m_bloc->state().queryResults.size(), 2);
    EXPECT_EQ(m_bloc->state().queryResults[0].partNumber, u"AKKU-1"_s);
    // All recorded states are searched, not just the last one, since a stale answer could appear
    // briefly and be replaced.
    for (const AddPartJobState &state : slow.states())
        for (const Part &part : state.queryResults)
            EXPECT_NE(part.partNumber, u"DISPLAY-1"_s) << "the stale answer was shown";
}

TEST_F(UsedParts, AFailingBackendGivesAGermanSentence)
{
    // The delivery is booked through the working client, so the ids and the part below exist and
    // the failures come from the connection alone.
    const DeliveryResult delivery = deliver({product(u"DSP-1"_s)}, {1});
    // A client that reaches no server: every call fails without an answer.
    appwrite::ClientSettings settings = server().clientSettings();
    settings.endpoint = u"http://127.0.0.1:9/v1"_s;
    appwrite::Client nowhere(settings);
    makeBloc(std::nullopt, 0ms, std::make_shared<AppwritePartRepository>(scopeOf(nowhere)));
    struct Case
    {
        // The event type takes any of the three events, which lets one loop send them all.
        AddPartJobEvent event;
        QString message;
    };
    // A piece that cannot be fetched is reported like a deleted one, as one product that did not
    // load. Adding a searched product gives the bare sentence without brackets, since it is not
    // known whether a free piece exists.
    const Case cases[] = {
        {add_part_job::LoadInitialParts{{delivery.pieces[0].id}}, u"1 Produkt konnte nicht geladen werden"_s},
        {add_part_job::QueryParts{u"DSP"_s}, u"Beim Suchen der Produkte ist ein Fehler aufgetreten"_s},
        {add_part_job::AddPartBySearchedPart{delivery.parts[0]}, kAddingSearched},
    };
    // One bloc serves all three cases, so each message must replace the one from the case before.
    for (const Case &c : cases) {
        m_bloc->add(c.event);
        ASSERT_TRUE(waitForIdle(m_bloc));
        EXPECT_EQ(m_bloc->state().status, AddPartJobStatus::error) << c.message.toStdString();
        EXPECT_EQ(m_bloc->state().message, c.message);
    }
}

} // namespace
} // namespace corvalind
