// The pad against the counter: the job editor asks on one client, the pad answers on another, both through the
// local server.

#include "pad_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/storage.h"
#include "components/container_icon_button.h"
#include "corvalind/backend_ids.h"
#include "features/signature_pad/screens/code_pad.h"
#include "features/signature_pad/screens/signature_view.h"
#include "widgets/carousel.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QToolButton>
#include <qcoro/qcorotimer.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using namespace signature_pad;

// Plays the pad and the counter against each other: the counter's editor or repository creates a
// request, the pad's state holder picks it up, and the answer is checked at both ends and in the
// stored documents. Widget tests press buttons by object name, while others add events to the
// state holder directly. Everything in between is asynchronous, so a test has to wait for a
// request or state to arrive before it touches the widgets or reads the server. One wrapper
// repository times a request against the pad's list read. The closing text tests call plain
// functions and need no server.
void press(QWidget *parent, const QString &name)
{
    auto *button = parent->findChild<QAbstractButton *>(name);
    // A failed ASSERT leaves only this helper, not the calling test, so the test runs on and fails
    // at its next wait or check. ASSERT also needs the function to return void.
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
}

// The dialog window a code choice opened.
QWidget *openDialog()
{
    // Stays null when the wait runs out, so callers check the result before using it.
    QWidget *found = nullptr;
    waitUntil([&] {
        // The dialog is a window of its own, so it is looked up among the application's top-level
        // widgets. Hidden ones are skipped, so a dialog closed in an earlier round does not count.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == u"codeDialog"_s && top->isVisible())
                found = top;
        return found != nullptr;
    });
    return found;
}

class SignaturePadTest : public PadTest
{
protected:
    // Reads the file back from the bucket and decodes it strictly as PNG. Bytes that are no PNG
    // give a null image, which the caller has to test for before looking at pixels.
    QImage storedSignature(const QString &fileId)
    {
        const QByteArray bytes = await(
            appwrite::Storage(client()).download(QString::fromLatin1(kSignatureBucket), fileId));
        return QImage::fromData(bytes, "PNG");
    }
};

TEST_F(SignaturePadTest, IntakeSignedWithTheMouseMarksTheCountersJobSigned)
{
    auto pad = startPad();
    SignatureScreen *screen = showPad(pad);
    auto editor = counterAsksForIntake();
    // The view exists only while a signature request is on screen, so the pointer is fetched after
    // this wait and must not be used once the request has been answered.
    ASSERT_TRUE(waitUntil([&] { return screen->signatureView() != nullptr; }, 10000));
    SignatureView *view = screen->signatureView();
    // Equal ids show that the pad displays the very request this editor is waiting for, not just
    // some request.
    EXPECT_EQ(view->request().id, editor->state().jobToSign->id);
    EXPECT_EQ(screen->palette().color(QPalette::Window), QColor(Qt::black));
    // The release line reads the amount with its decimal comma.
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel *label : view->findChildren<QLabel *>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(u"- Freigabe der Reparatur bis zu einem Betrag von: 89,90 €"_s))
        << texts.join(u"\n"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"Sie  (Erika Muster) unterschreiben für:"_s)) << texts.join(u"\n"_s).toStdString();

    // "Bestätigen" on the empty field only asks for a signature.
    press(view, u"Bestätigen"_s);
    EXPECT_TRUE(waitUntil([&] { return view->hint()->isVisible(); }));
    EXPECT_EQ(view->hint()->text(), kEmptySignature);
    EXPECT_EQ(pad->state().status, SignatureStatus::loaded);
    // Read from the server rather than from the pad's state, to show that the refused press wrote
    // no answer and left the request in place.
    const QList<JobToSign> waiting = await(counterRequests->listJobsToSign(1));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_FALSE(waiting.first().isAnswered());

    // Both strokes cross in their common middle: (40 + 400) / 2 = 220 and (60 + 160) / 2 = 110,
    // likewise (60 + 380) / 2 and (180 + 40) / 2. The stored image is probed at that point, so
    // other end points need another probe.
    drawStroke(view->field(), {40, 60}, {400, 160});
    drawStroke(view->field(), {60, 180}, {380, 40});
    EXPECT_FALSE(view->hint()->isVisible());
    // Copied before the press, because the field disappears together with the view and its size
    // could not be read afterwards.
    const QSize fieldSize = view->field()->size();
    press(view, u"Bestätigen"_s); // the view goes with its request
    ASSERT_TRUE(reaches(editor, AddJobStatus::created, 15000));

    const Job created = readJob(editor->state().job->id);
    EXPECT_TRUE(created.signedCreated);
    ASSERT_FALSE(created.signatureIDCreated.isEmpty());
    const QImage signature = storedSignature(created.signatureIDCreated);
    ASSERT_FALSE(signature.isNull());
    // The image has one pixel per unit of the field, so widget coordinates can be used directly as
    // pixel coordinates in the checks below.
    EXPECT_EQ(signature.size(), fieldSize);
    EXPECT_EQ(signature.pixelColor(220, 110).alpha(), 255); // on the first stroke
    // A corner no stroke touches has to stay transparent: the image holds the ink alone, without a
    // painted background.
    EXPECT_EQ(signature.pixelColor(5, 5).alpha(), 0);

    // The pad confirms, and the confirmation gives way by itself after five seconds.
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.status == SignatureStatus::confirmed; }));
    EXPECT_EQ(screen->currentContent(), screen->confirmation());
    EXPECT_TRUE(pad->state().jobsToSign.isEmpty());
    // The test clock is moved by hand: at 4900 ms the confirmation must still stand, and the next
    // 100 ms complete the 5000.
    clock->advance(4900);
    EXPECT_EQ(pad->state().status, SignatureStatus::confirmed);
    clock->advance(100);
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.status == SignatureStatus::loaded; }));
    EXPECT_EQ(screen->currentContent(), static_cast<QWidget *>(screen->carousel()));
}

// A new shop has no offers: while nothing waits, the pad shows the shop's name and what it is for instead of an
// empty page, and goes back to it after a request.
TEST_F(SignaturePadTest, WithoutOffersTheIdlePadShowsTheShopAndWhatItIsFor)
{
    const QString purpose =
        u"Hier unterschreiben Sie Ihren Auftrag. Sobald er bereitliegt, erscheint er auf diesem Bildschirm."_s;
    auto pad = startPad();
    // The sign is expected only without offers, so this precondition is checked before the screen
    // is.
    ASSERT_TRUE(pad->state().offers.isEmpty());
    SignatureScreen *screen = showPad(pad);
    ASSERT_FALSE(store.storeName.isEmpty());
    expectReadableSign(screen, screen->waitingSign(), store.storeName, purpose);

    auto refused = counterAsksForIntake();
    ASSERT_TRUE(waitUntil([&] { return screen->signatureView() != nullptr; }, 10000));
    EXPECT_FALSE(screen->waitingSign()->isVisible()) << "the request takes the screen";
    // Cancelling is the shortest way to take the request off the screen again. Waiting for the
    // editor's error state makes sure the cancellation has reached the counter before the sign is
    // checked a second time.
    press(screen->signatureView(), u"Abbrechen"_s);
    ASSERT_TRUE(reaches(refused, AddJobStatus::error, 10000));
    expectReadableSign(screen, screen->waitingSign(), store.storeName, purpose);
}

TEST_F(SignaturePadTest, TheCustomerCancelsAndTheCounterWithdraws)
{
    auto pad = startPad();
    SignatureScreen *screen = showPad(pad);
    auto refused = counterAsksForIntake();
    ASSERT_TRUE(waitUntil([&] { return screen->signatureView() != nullptr; }, 10000));
    press(screen->signatureView(), u"Abbrechen"_s);
    ASSERT_TRUE(reaches(refused, AddJobStatus::error, 10000));
    // The editor reports the customer's refusal as an error with its own message, and no job may
    // have been created on the way.
    EXPECT_EQ(refused->state().message, u"Speichern durch den Kunden abgebrochen (Unterschriftenpad)"_s);
    EXPECT_FALSE(refused->state().job.has_value());
    ASSERT_TRUE(waitUntil([&] { return screen->currentContent() == static_cast<QWidget *>(screen->carousel()); }));

    // The counter goes on without a signature: the pad lets the request go while it is on screen.
    auto skipped = counterAsksForIntake();
    ASSERT_TRUE(waitUntil([&] { return screen->signatureView() != nullptr; }, 10000));
    // Nobody touches the pad here. The editor creates the job unsigned, and the pad has to learn
    // from the server that its request is gone.
    skipped->add(add_job::SkipRequestSignature{.store = store, .worker = worker});
    ASSERT_TRUE(reaches(skipped, AddJobStatus::created, 10000));
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
    EXPECT_EQ(screen->currentContent(), static_cast<QWidget *>(screen->carousel()));
    // An empty queue is not enough: the view of the withdrawn request must be gone too, or a
    // customer could still sign it.
    EXPECT_EQ(screen->signatureView(), nullptr);
    EXPECT_FALSE(readJob(skipped->state().job->id).signedCreated);
}

TEST_F(SignaturePadTest, LockCodesOfEachKindReachTheCounter)
{
    auto pad = startPad();
    SignatureScreen *screen = showPad(pad);
    struct Case
    {
        // Object name of the button on the code pad that opens the dialog for this kind of code.
        QString card;
        // Enters the code into the opened dialog; confirming it is left to the loop, as it is the
        // same for each kind.
        std::function<void(QWidget *dialog)> enter;
        // What the counter must receive, which can differ from what was typed: the PIN field drops
        // the letter from "04a7" and hands over "047". The leading zero survives because the code
        // stays text and is not turned into a number.
        QString code;
    };
    const std::vector<Case> cases = {
        {u"Pin"_s, [](QWidget *d) { QTest::keyClicks(d->findChild<QLineEdit *>(u"codeField"_s), u"04a7"_s); },
         u"047"_s},
        {u"Text"_s, [](QWidget *d) { QTest::keyClicks(d->findChild<QLineEdit *>(u"codeField"_s), u"Haus 12!"_s); },
         u"Haus 12!"_s},
        {u"Muster"_s,
         [](QWidget *d) {
             auto *pattern = d->findChild<PatternInput *>(u"patternInput"_s);
             // Along the top row, then down the right column.
             const auto send = [pattern](QEvent::Type type, int cell, Qt::MouseButtons buttons) {
                 // Positions come from the widget itself, so the drawn path does not depend on the
                 // size of the dialog.
                 const QPointF at = pattern->cellCentre(cell);
                 // The last button argument is the state after the event, as Qt defines it: the
                 // left button is held during press and moves, and no button is held on release.
                 QMouseEvent event(type, at, pattern->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
                 QCoreApplication::sendEvent(pattern, &event);
             };
             send(QEvent::MouseButtonPress, 1, Qt::LeftButton);
             // Together with the press on cell 1 this visits 1, 2, 3, 6 and 9, which gives the
             // expected code "12369". The release on 9 repeats the last cell and must not add it
             // twice.
             for (int cell : {2, 3, 6, 9})
                 send(QEvent::MouseMove, cell, Qt::LeftButton);
             send(QEvent::MouseButtonRelease, 9, Qt::NoButton);
         },
         u"12369"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.card.toStdString());
        auto editor = openEditor(newJobOpening());
        // Has to listen before the code is requested. The editor may have moved on from gotCode by
        // the time the test looks, so the code is taken from the recorded states.
        BlocRecorder<AddJobBloc> recorder(editor);
        editor->add(add_job::RequestCode{});
        ASSERT_TRUE(waitUntil([&] { return screen->codePad() != nullptr; }, 10000));
        EXPECT_TRUE(screen->closeButton()->isVisible());
        press(screen->codePad(), c.card);
        QWidget *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        c.enter(dialog);
        press(dialog, u"Bestätigen"_s);
        ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::gotCode; },
                                          std::chrono::milliseconds(10000)));
        // The wait above has already seen such a state, so the search finds one and the iterator
        // can be dereferenced.
        const auto got = std::find_if(recorder.states().cbegin(), recorder.states().cend(),
                                      [](const AddJobState &s) { return s.status == AddJobStatus::gotCode; });
        EXPECT_EQ(got->code, c.code);
        // The editor has to finish before the next round opens another one against the same pad.
        ASSERT_TRUE(settles(editor));
        // The answer came back over the channel and is not asked again.
        EXPECT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
        // A code is answered without the confirmation page that follows a signature.
        EXPECT_NE(pad->state().status, SignatureStatus::confirmed);
    }
}

TEST_F(SignaturePadTest, DecliningTheCodeDeletesTheRequest)
{
    auto pad = startPad();
    SignatureScreen *screen = showPad(pad);
    auto editor = openEditor(newJobOpening());
    editor->add(add_job::RequestCode{});
    ASSERT_TRUE(waitUntil([&] { return screen->codePad() != nullptr; }, 10000));
    press(screen->codePad(), u"noCode"_s);
    ASSERT_TRUE(reaches(editor, AddJobStatus::error, 10000));
    EXPECT_EQ(editor->state().message, u"Passwortangabe durch den Kunden abgelehnt"_s);
    // Declining must remove the document itself; an emptied queue on the pad would not prove that.
    EXPECT_TRUE(await(counterRequests->listJobsToSign(1)).isEmpty());
}

// The request repository of the pad, with a request of the counter created while the pad's first read runs:
// before the server reads the list, or after it answered.
class CreatingWhileListed : public SignatureRepository
{
public:
    // The first repository serves the pad, and calls are passed on to it; the second creates the
    // extra request, so that it comes from another client. The flag picks the side of the read on
    // which this happens.
    CreatingWhileListed(std::shared_ptr<AppwriteSignatureRepository> pad,
                        std::shared_ptr<AppwriteSignatureRepository> counter, bool beforeTheRead)
        : m_pad(std::move(pad))
        , m_counter(std::move(counter))
        , m_before(beforeTheRead)
    { }

    QCoro::Task<JobToSign> createRequest(JobToSign request) override { return m_pad->createRequest(request); }
    QCoro::Task<QList<JobToSign>> listJobsToSign(std::optional<qint64> padNumber) override
    {
        // Reads pass straight through until the test arms the wrapper, and again once the extra
        // request exists, so later reads do not create further ones.
        if (created || !armed)
            co_return co_await m_pad->listJobsToSign(padNumber);
        const JobToSign request = JobToSign::codeRequest(1);
        // Created first, the request reaches the pad twice, in the list and over the channel, and
        // must not be queued twice.
        if (m_before) {
            JobToSign stored = co_await m_counter->createRequest(request);
            created = stored;
        }
        QList<JobToSign> listed = co_await m_pad->listJobsToSign(padNumber);
        // Created after the read, the request is missing from the list that is about to be
        // returned. A pad that simply replaced its queue with that list would lose what the
        // channel had already brought.
        if (!m_before) {
            JobToSign stored = co_await m_counter->createRequest(request);
            created = stored;
            // The channel brings it to the pad before the older read answers.
            const QDeadlineTimer deadline(30000);
            // Sleeping with co_await gives control back to the event loop, which has to run for
            // the channel to deliver anything. A blocking sleep would hold back the very message
            // this loop waits for.
            while (!heard.contains(stored.id) && !deadline.hasExpired())
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
        co_return listed;
    }
    QCoro::Task<QString> uploadSignature(QByteArray image, JobToSign request) override
    {
        return m_pad->uploadSignature(image, request);
    }
    QCoro::Task<void> confirmSignature(JobToSign request) override { return m_pad->confirmSignature(request); }
    QCoro::Task<void> cancelRequest(JobToSign request, bool cancelSubscription, bool deleteJobToSign) override
    {
        return m_pad->cancelRequest(request, cancelSubscription, deleteJobToSign);
    }
    QCoro::Task<SignatureMessage> answerOf(QString id) override { return m_pad->answerOf(id); }
    SignatureStream *signature(qint64 padNumber, std::optional<QString> id) override
    {
        SignatureStream *stream = m_pad->signature(padNumber, id);
        // Listens in on the stream without changing it: the pad gets the same object. With the
        // stream as context, the connection ends when the stream is destroyed.
        QObject::connect(stream, &RecordStreamBase::changed, stream, [this, stream] {
            const auto &latest = stream->latest();
            // A stream can be without a message or carry one of another kind, and only requests
            // are noted. Each change appends, so an id can appear repeatedly.
            if (latest && std::holds_alternative<JobToSign>(*latest))
                heard << std::get<JobToSign>(*latest).id;
        });
        return stream;
    }
    void cancelSubscription() override { m_pad->cancelSubscription(); }

    // False while the pad starts, so that the reads belonging to its first connection stay
    // untouched.
    bool armed = false;
    // Filled once the server has stored the request, so the test finds the assigned id here; it
    // also marks the extra request as done.
    std::optional<JobToSign> created;
    // The requests the pad's channel brought, as they arrived.
    QStringList heard;

private:
    std::shared_ptr<AppwriteSignatureRepository> m_pad;
    std::shared_ptr<AppwriteSignatureRepository> m_counter;
    bool m_before;
};

TEST_F(SignaturePadTest, ARequestCreatedDuringTheFirstReadIsShownOnce)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "created before the read" : "created after the read");
        auto requests = std::make_shared<CreatingWhileListed>(std::make_shared<AppwriteSignatureRepository>(padScope()),
                                                              counterRequests, before);
        auto pad = startPad(requests);
        // The channel is live; the read that follows each new connection is the one under test.
        requests->armed = true;
        // Starts the read that the wrapper now interferes with.
        pad->add(LoadJobsToSign{});
        ASSERT_TRUE(waitUntil([&] { return requests->created.has_value(); }));
        const QString id = requests->created->id;
        ASSERT_TRUE(padShows(pad, [&](const SignatureState &s) { return !s.jobsToSign.isEmpty(); }));
        // The queue is counted only after the channel has delivered its copy. Counting earlier
        // would miss a duplicate that arrives late.
        ASSERT_TRUE(waitUntil([&] { return requests->heard.contains(id); })) << "the channel's copy arrives too";
        const QList<JobToSign> queue = pad->state().jobsToSign;
        ASSERT_EQ(queue.size(), 1);
        EXPECT_EQ(queue.first().id, id);
        // Removes the document, so the next round starts without leftovers on the server.
        await(counterRequests->cancelRequest(*requests->created, false));
        EXPECT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
        // Ends this pad before the next round starts another one for the same pad number.
        pad->close();
    }
}

TEST_F(SignaturePadTest, TheOwnAnswerComingBackIsNotAskedAgain)
{
    auto pad = startPad();
    // No counter follows these requests: nothing deletes them after the answer.
    const JobToSign code = await(counterRequests->createRequest(JobToSign::codeRequest(1)));
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.size() == 1; }));
    pad->add(ProcessCodeRequest{.request = code, .code = u"2580"_s});
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
    // The echo of the write arrives and a fresh read follows: neither brings the request back. The channel keeps
    // the server's order, so the echo has come once a later request of the counter has.
    const JobToSign later = await(counterRequests->createRequest(JobToSign::codeRequest(1)));
    // Checks the id as well as the size, so it fails both when the answered request returns and
    // when the later one is lost.
    const auto onlyLater = [&](const SignatureState &s) {
        return s.jobsToSign.size() == 1 && s.jobsToSign.first().id == later.id;
    };
    ASSERT_TRUE(padShows(pad, onlyLater));
    // The answered document is still stored, so this read finds it again and the pad has to leave
    // it out.
    pad->add(LoadJobsToSign{});
    EXPECT_TRUE(padShows(pad, onlyLater));
    await(counterRequests->cancelRequest(later, false));
    EXPECT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
    const SignatureMessage stored = await(counterRequests->answerOf(code.id));
    // Has to hold before std::get, which throws when the message is of another kind.
    ASSERT_TRUE(std::holds_alternative<JobToSign>(stored));
    EXPECT_EQ(std::get<JobToSign>(stored).enteredCode, u"2580"_s);
    // A second answer for the same request writes nothing.
    pad->add(ProcessCodeRequest{.request = code, .code = u"9999"_s});
    // A dropped answer changes nothing that could be waited for. Without this wait the server
    // might be read before the pad has processed the event, and the check would pass for the wrong
    // reason.
    ASSERT_TRUE(waitUntil([&] { return pad->isIdle(); })) << "the pad has handled the second answer";
    EXPECT_EQ(std::get<JobToSign>(await(counterRequests->answerOf(code.id))).enteredCode, u"2580"_s);

    // A request answered elsewhere (by an earlier run of this pad) is dropped when its answer arrives, and a pad
    // started later does not show it either.
    const JobToSign other = await(counterRequests->createRequest(JobToSign::codeRequest(1)));
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.size() == 1; }));
    // Answers through the repository and past the pad's state holder, so this pad has no memory of
    // having answered it.
    await(counterRequests->confirmSignature(other.copyWith({.enteredCode = u"1111"_s})));
    EXPECT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.isEmpty(); }));
    // A new state holder knows nothing of earlier answers and can tell only from the stored
    // documents that they are done.
    auto restarted = startPad();
    ASSERT_TRUE(waitUntil([&] { return restarted->isIdle(); })) << "its first read has answered";
    EXPECT_TRUE(restarted->state().jobsToSign.isEmpty());
}

TEST_F(SignaturePadTest, AnEmptySignatureIsRefusedByTheStateHolderToo)
{
    auto pad = startPad();
    const JobToSign request = await(counterRequests->createRequest(
        JobToSign::packageJobForSigning(draftJob(), customer, 1, SignatureType::jobArchived)));
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.jobsToSign.size() == 1; }));
    // Goes past the view, which stops an empty field on its own, and so reaches the check in the
    // state holder.
    pad->add(ProcessSignatureRequest{.request = request, .png = {}});
    ASSERT_TRUE(padShows(pad, [](const SignatureState &s) { return s.status == SignatureStatus::error; }));
    EXPECT_EQ(pad->state().message, kEmptySignature);
    // The refused request stays queued, so the customer can still sign it.
    EXPECT_EQ(pad->state().jobsToSign.size(), 1);
    // The document is unchanged.
    const QList<JobToSign> stored = await(counterRequests->listJobsToSign(1));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored.first().signatureId.has_value());
}

TEST_F(SignaturePadTest, AnOlderPadsNaLeavesTheJobUnsigned)
{
    // A bare repository takes the part of the pad, because the current pad would not send this
    // answer. Its stream is opened before the counter asks, so that the request arrives over it.
    auto padRequests = std::make_shared<AppwriteSignatureRepository>(padScope());
    SignatureStream *padChannel = padRequests->signature(1);
    auto editor = counterAsksForIntake();
    ASSERT_TRUE(waitUntil([&] {
        const auto &latest = padChannel->latest();
        return latest && std::holds_alternative<JobToSign>(*latest);
    }));
    // The counter reads its request once its stream listens: an answer given before that is taken too.
    const JobToSign request = std::get<JobToSign>(*padChannel->latest());
    // The text "na" stands where a file id belongs. The counter has to go on and create the job,
    // but must neither mark it as signed nor keep the text as a signature id.
    await(padRequests->confirmSignature(request.copyWith({.signatureId = u"na"_s})));
    ASSERT_TRUE(reaches(editor, AddJobStatus::created, 15000));
    const Job created = readJob(editor->state().job->id);
    EXPECT_FALSE(created.signedCreated);
    EXPECT_TRUE(created.signatureIDCreated.isEmpty());
}

TEST_F(SignaturePadTest, ThePadReadsOnlyItsOwnRequestsPageByPage)
{
    // More stale requests of another pad than one page holds, and one of pad 1 stored without a pad number.
    for (int i = 0; i < 105; ++i)
        await(counterRequests->createRequest(JobToSign::codeRequest(2)));
    // Starts from the regular document and removes just the pad number, so that the other fields
    // remain valid for the server.
    Json bare = JobToSignEntity::toJson(JobToSign::codeRequest(1), shop().storeId);
    bare.erase("signaturePad");
    appwrite::Databases databases(client());
    await(databases.createDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kSignatureRequests),
                                   u"unique()"_s, bare));
    const QList<JobToSign> own = await(counterRequests->listJobsToSign(1));
    ASSERT_EQ(own.size(), 1);
    // The document carries no number, yet it is listed for pad 1 and read back with 1.
    EXPECT_EQ(own.first().keypadNumber, 1);
    // The full count shows that reading goes on past the first page; a single page would return
    // fewer.
    EXPECT_EQ(await(counterRequests->listJobsToSign(2)).size(), 105);
}

TEST_F(SignaturePadTest, OnlyTheExitPinLeavesThePad)
{
    auto pad = startPad();
    SignatureScreen *screen = showPad(pad);
    // The order matters: padLeft has to stay false through the wrong and the empty entry, so the
    // PIN that leaves comes last.
    for (const auto &[pin, leaves] :
         std::vector<std::pair<QString, bool>>{{u"1234"_s, false}, {u""_s, false}, {u"4711"_s, true}}) {
        screen->askExitPin();
        EXPECT_TRUE(screen->exitOverlay()->isVisible());
        QTest::keyClicks(screen->exitPinField(), pin);
        press(screen->exitOverlay(), u"exitConfirm"_s);
        EXPECT_FALSE(screen->exitOverlay()->isVisible());
        // Wrong entries are cleared too. Otherwise the next round would type its digits behind the
        // old ones and even the right PIN would fail.
        EXPECT_TRUE(screen->exitPinField()->text().isEmpty());
        EXPECT_EQ(padLeft, leaves) << pin.toStdString();
    }
}

TEST(SignatureTexts, ReleaseAmounts)
{
    // A comma makes the dot a thousands separator, so "1.234,50" is 1234.5, while "120.5" without
    // a comma keeps its dot as the decimal point. Text without a number gives no value rather than
    // 0.
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        {u"150 Euro"_s, 150.0},           {u"89,90"_s, 89.9},     {u"89,90 €"_s, 89.9},
        {u" 1.234,50 EUR "_s, 1234.5},    {u"120.5"_s, 120.5},    {u""_s, std::nullopt},
        {u"ca. hundert"_s, std::nullopt}, {u"€"_s, std::nullopt},
    };
    for (const auto &[text, amount] : cases)
        EXPECT_EQ(releaseAmount(text), amount) << text.toStdString();
}

TEST(SignatureTexts, MergeKeepsWhatTheChannelBroughtAndDropsWhatIsDone)
{
    const auto request = [](const char *id, std::optional<QString> code = std::nullopt) {
        JobToSign r = JobToSign::codeRequest(1);
        r.id = QString::fromLatin1(id);
        r.enteredCode = code;
        return r;
    };
    // Four listed requests with different fates: a is only listed, b is also queued in a newer
    // form, c already has its code, and d is named as done in the call.
    const QList<JobToSign> listed = {request("a"), request("b"), request("c", u"1"_s), request("d")};
    JobToSign newerB = request("b");
    newerB.customerName = u"neu"_s;
    const QList<JobToSign> queued = {request("e"), newerB};
    // Gives a, b, e: c falls out as answered and d as done. The queued b replaces the listed one
    // in its place, and e, known only to the queue, goes to the end.
    const QList<JobToSign> merged = mergeRequests(listed, queued, {u"d"_s});
    QStringList ids;
    for (const JobToSign &r : merged)
        ids << r.id;
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"b"_s, u"e"_s}));
    EXPECT_EQ(merged[1].customerName, u"neu"_s);
}

} // namespace
} // namespace corvalind::testing
