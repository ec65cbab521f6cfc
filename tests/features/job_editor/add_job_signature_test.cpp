// The signature pad from the editor's side, with the pad played by a second device: a client of its own that
// follows its requests over realtime and answers in the request document, as the pad mode does.

#include "add_job_fixture.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/realtime.h"
#include "core/cache.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"

#include <QSignalSpy>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// The second device in pad mode.
class PadSimulator
{
public:
    // `client` is signed in on the pad; `scope` is the shop's scope over it.
    PadSimulator(std::unique_ptr<appwrite::Client> client, std::shared_ptr<StoreScope> scope, qint64 pad)
        : m_client(std::move(client))
        , m_repository(std::make_unique<AppwriteSignatureRepository>(std::move(scope)))
        , m_stream(m_repository->signature(pad))
        , m_pad(pad)
    { }

    // Listens until one of its own probe requests comes through, so no request of the counter is missed.
    bool listening()
    {
        // The spy is connected before the first probe is sent, so the change that probe causes
        // cannot fall between sending and watching.
        QSignalSpy changes(m_stream, &RecordStreamBase::changed);
        QList<JobToSign> probes;
        const bool heard = waitUntil(
            [&] {
                if (!changes.isEmpty())
                    return true;
                // While nothing has come through, a poll sends one more probe, because a request
                // created before the server carries the stream may cause no event. After 20 probes
                // the polls send nothing more and wait out the rest of the 10 seconds.
                if (probes.size() < 20)
                    probes << await(m_repository->createRequest(JobToSign::codeRequest(m_pad)));
                return false;
            },
            10000);
        // The probes are cleaned up whether or not one was heard. Their ids go into m_seen so that
        // nextRequest() does not hand one out as a request of the counter, and they are cancelled
        // so that waiting() lists no leftovers when a test checks that it is empty.
        for (const JobToSign &probe : probes) {
            m_seen << probe.id;
            await(m_repository->cancelRequest(probe, false));
        }
        return heard;
    }

    // The next request the counter sent to this pad, once the counter follows it. The counter reads the request once
    // its stream listens, so an answer given before the server carries that stream is taken too.
    std::optional<JobToSign> nextRequest(appwrite::Client &counter)
    {
        std::optional<JobToSign> request;
        // The stream's latest value can be empty or hold something other than a JobToSign, so both
        // are ruled out before std::get, which throws on the wrong alternative. An id already in
        // m_seen is passed over, and polling goes on until a new one is there or the wait gives
        // up.
        waitUntil([&] {
            const auto &latest = m_stream->latest();
            if (latest && std::holds_alternative<JobToSign>(*latest) &&
                !m_seen.contains(std::get<JobToSign>(*latest).id))
                request = std::get<JobToSign>(*latest);
            return request.has_value();
        });
        // A timeout comes back as an empty optional, so callers check has_value() before they
        // dereference the request.
        if (!request)
            return std::nullopt;
        // Noting the id makes the next call wait for a later request, which lets one pad serve two
        // requests in a row within a test.
        m_seen << request->id;
        // The counter's subscription is recognised by a channel name that ends with the request's
        // id. Without this wait the pad could answer before the editor follows the request
        // document.
        waitUntil([&] {
            const QStringList channels = counter.realtime().channels();
            return std::any_of(channels.cbegin(), channels.cend(),
                               [&](const QString &c) { return c.endsWith(request->id); });
        });
        waitUntil([&] { return counter.realtime().isConnected(); });
        return request;
    }

    QString sign(const JobToSign &request)
    {
        // The upload has to come first, since the confirmation carries the file id it returns. The
        // same id goes back to the caller, who compares it with the signature id stored in the
        // job.
        const QString fileId = await(m_repository->uploadSignature(pngBytes(Qt::black), request));
        await(m_repository->confirmSignature(request.copyWith({.signatureId = fileId})));
        return fileId;
    }
    // The request goes back as it came, with no signatureId filled in, so it counts as answered
    // although no image exists.
    void answerWithoutSignature(const JobToSign &request) { await(m_repository->confirmSignature(request)); }
    void enterCode(const JobToSign &request, const QString &code)
    {
        await(m_repository->confirmSignature(request.copyWith({.enteredCode = code})));
    }
    // A refusal is a cancelled request with no confirmation before it, the same repository call
    // that listening() uses to clear its probes.
    void refuse(const JobToSign &request) { await(m_repository->cancelRequest(request, false)); }
    QList<JobToSign> waiting() { return await(m_repository->listJobsToSign()); }

private:
    // The order of these members matters. They are initialised from top to bottom, so m_repository
    // exists when m_stream is fetched from it, and destroyed from bottom to top, so the client
    // outlives the repository whose scope works over it.
    std::unique_ptr<appwrite::Client> m_client;
    std::unique_ptr<AppwriteSignatureRepository> m_repository;
    // Obtained from m_repository and not deleted here, so it is used only while the repository
    // lives.
    SignatureStream *m_stream = nullptr;
    qint64 m_pad;
    // Ids of the probes and of the requests already handed out by nextRequest().
    QStringList m_seen;
};

class AddJobSignatureTest : public AddJobTest
{
protected:
    // Signs a separate client in with the shop owner's account and returns the pad once it hears
    // its own probes. Call it before the editor sends a request, because nextRequest() relies on a
    // stream that is already listening. The number has to be the one the editor will address.
    std::unique_ptr<PadSimulator> startPad(qint64 number = 1)
    {
        auto padClient = std::make_unique<appwrite::Client>(server().clientSettings());
        await(appwrite::Account(*padClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
        // The scope is taken while padClient still owns the client, because the pointer is empty
        // after the move below. The client object itself stays where it is, so the scope keeps
        // referring to a live one.
        auto padScope = scopeOf(*padClient);
        auto pad = std::make_unique<PadSimulator>(std::move(padClient), padScope, number);
        EXPECT_TRUE(pad->listening());
        return pad;
    }

    // A new job filled in as the screen leaves it, with a picture waiting in a history entry.
    std::shared_ptr<AddJobBloc> filledNewJob()
    {
        // The events are only queued here, and settles() waits until the editor has worked them
        // off, so callers get a state that already holds customer, device and note. The picture is
        // still raw bytes in imageAdder, and only a save can turn it into an entry of imageIDs.
        auto editor = openEditor(newJobOpening());
        editor->add(add_job::LoadData{.workers = {worker}});
        editor->add(add_job::ChangeData{.customer = customer, .device = device});
        JobHistorie note = JobHistorie::empty();
        note.message = u"Kratzer auf der Rückseite"_s;
        note.worker = user.lastName;
        note.imageAdder = QList<QByteArray>{pngBytes(Qt::red)};
        editor->add(add_job::AddHistorie{.entry = note});
        // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(settles(editor));
        return editor;
    }

    // Lays the status and history of the editor's state over `base` and leaves its other fields
    // alone. The state must hold a statusElement, since it is dereferenced without a check.
    static Job screenJob(const AddJobState &state, Job base)
    {
        base.status = state.statusElement;
        base.statusId = state.statusElement->id;
        base.historie = state.jobHistorie;
        return base;
    }

    // Returns once the editor waits for the pad, so jobToSign can be read right afterwards. A
    // failed ASSERT in here leaves only this helper, and the calling test runs on.
    void requestIntake(const std::shared_ptr<AddJobBloc> &editor)
    {
        editor->add(add_job::RequestSignature{.job = screenJob(editor->state(), draftJob()),
                                              .type = SignatureType::jobCreated,
                                              .store = store,
                                              .worker = worker});
        ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingSignature));
    }

    // Looks for an entry with an image id, which tells an uploaded picture from one that still
    // waits as bytes in imageAdder. A job without a history counts as having no picture.
    static bool storedPicture(const Job &job)
    {
        const QList<JobHistorie> entries = job.historie.value_or(QList<JobHistorie>());
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const JobHistorie &entry) { return !entry.imageIDs.isEmpty(); });
    }
};

TEST_F(AddJobSignatureTest, NewJobSignedAtThePadKeepsItsPictures)
{
    // The number is put in the cache before the editor exists, and the pad is started with the
    // same 2. If they differed, the request would go to another pad and nextRequest() would time
    // out.
    cache().put(cache_keys::keypadNumber, qint64(2));
    auto pad = startPad(2);
    auto editor = filledNewJob();
    // The text is set on the controller itself, with no event, and has to turn up as the return
    // card of the created job.
    editor->state().returnCardController->setText(u"RK-1"_s);
    requestIntake(editor);
    EXPECT_EQ(editor->state().jobToSign->keypadNumber, 2);

    const std::optional<JobToSign> request = pad->nextRequest(client());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->customerName, u"Erika Muster"_s);
    const QString signature = pad->sign(*request);
    ASSERT_TRUE(reaches(editor, AddJobStatus::created, 10000));

    const Job created = readJob(editor->state().job->id);
    EXPECT_TRUE(created.signedCreated);
    EXPECT_EQ(created.signatureIDCreated, signature);
    EXPECT_EQ(created.returnCard, u"RK-1"_s);
    EXPECT_TRUE(storedPicture(created)); // the picture waiting in the history was uploaded
    EXPECT_TRUE(pad->waiting().isEmpty()); // the answered request is gone from the pad
    EXPECT_FALSE(editor->state().jobToSign.has_value());
}

TEST_F(AddJobSignatureTest, SkippedAndRefusedIntake)
{
    auto pad = startPad();
    auto editor = filledNewJob();
    requestIntake(editor);
    EXPECT_EQ(editor->state().jobToSign->keypadNumber, 1); // pad 1 when the device names none
    // The skip waits until the request has reached the pad. Otherwise the empty waiting list
    // further down could also mean that the request had not arrived yet.
    ASSERT_TRUE(pad->nextRequest(client()).has_value());
    // Here the return card travels in the event and not in the text field, so RK-2 in the stored
    // job shows that the event's value is used.
    editor->add(add_job::SkipRequestSignature{.returnCard = u"RK-2"_s, .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::created, 10000));
    const Job skipped = readJob(editor->state().job->id);
    EXPECT_FALSE(skipped.signedCreated);
    EXPECT_EQ(skipped.returnCard, u"RK-2"_s);
    EXPECT_TRUE(storedPicture(skipped));
    EXPECT_TRUE(pad->waiting().isEmpty());

    // The customer refuses at the pad: nothing is created.
    auto refused = filledNewJob();
    requestIntake(refused);
    const std::optional<JobToSign> request = pad->nextRequest(client());
    ASSERT_TRUE(request.has_value());
    pad->refuse(*request);
    ASSERT_TRUE(reaches(refused, AddJobStatus::error, 10000));
    EXPECT_EQ(refused->state().message, u"Speichern durch den Kunden abgebrochen (Unterschriftenpad)"_s);
    EXPECT_TRUE(refused->state().messageOverride);
    EXPECT_FALSE(refused->state().job.has_value());
    // The one job is the skipped intake from the first half, and the refused one has added none.
    EXPECT_EQ(await(jobs->queryJobs(QString(), true)).first, 1);
}

TEST_F(AddJobSignatureTest, PickUpSignatureWithoutImageStillArchivesWithThePictures)
{
    auto pad = startPad();
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    editor->add(add_job::ChangeData{.statusElement = last});
    JobHistorie note = JobHistorie::empty();
    note.message = u"Abgeholt, Foto vom Zustand"_s;
    note.imageAdder = QList<QByteArray>{pngBytes(Qt::green)};
    editor->add(add_job::AddHistorie{.entry = note});
    ASSERT_TRUE(settles(editor));
    // The edit itself leads to the signature: with the status set to `last`, the editor stops at
    // awaitingSignature and asks for the jobArchived type without a RequestSignature event.
    editor->add(
        add_job::EditJob{.job = screenJob(editor->state(), *editor->state().job), .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingSignature));
    EXPECT_EQ(editor->state().jobToSign->type, SignatureType::jobArchived);

    const std::optional<JobToSign> request = pad->nextRequest(client());
    ASSERT_TRUE(request.has_value());
    pad->answerWithoutSignature(*request);
    BlocRecorder<AddJobBloc> recorder(editor);
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; },
                                      std::chrono::milliseconds(10000)));
    ASSERT_TRUE(settles(editor));
    const Job archived = readJob(stored.id);
    EXPECT_TRUE(archived.archived);
    EXPECT_EQ(archived.statusId, last.id);
    // The job is archived although signedFinished stays false, because the pad confirmed without a
    // signature file.
    EXPECT_FALSE(archived.signedFinished);
    EXPECT_TRUE(storedPicture(archived));
}

TEST_F(AddJobSignatureTest, LockCodeAndItsRefusal)
{
    auto pad = startPad();
    auto editor = filledNewJob();
    // The recorder starts before the request, because gotCode may be followed by further states
    // and the checks below look through everything that was emitted.
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::RequestCode{});
    const std::optional<JobToSign> request = pad->nextRequest(client());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->type, SignatureType::codeRequest);
    pad->enterCode(*request, u"1470"_s);
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::gotCode; },
                                      std::chrono::milliseconds(10000)));
    ASSERT_TRUE(settles(editor));
    // The editor's own deletion of the answered request is no refusal. Its echo leaves no mark on the editor to wait
    // for, so only a time lets it come back.
    constexpr int kDeletionEchoMs = 500;
    QTest::qWait(kDeletionEchoMs);
    EXPECT_FALSE(std::any_of(recorder.states().cbegin(), recorder.states().cend(),
                             [](const AddJobState &s) { return s.status == AddJobStatus::error; }));
    // The code is read from the recorded gotCode state and not from the editor, whose later copies
    // no longer carry it. The wait above has already seen such a state, so the iterator points at
    // one.
    const auto gotCode = std::find_if(recorder.states().cbegin(), recorder.states().cend(),
                                      [](const AddJobState &s) { return s.status == AddJobStatus::gotCode; });
    EXPECT_EQ(gotCode->code, u"1470"_s);
    editor->add(add_job::LoadedJob{});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().code.has_value()); // only the copy that brought it carries the code
    EXPECT_TRUE(pad->waiting().isEmpty());

    editor->add(add_job::RequestCode{});
    const std::optional<JobToSign> second = pad->nextRequest(client());
    ASSERT_TRUE(second.has_value());
    pad->refuse(*second);
    ASSERT_TRUE(reaches(editor, AddJobStatus::error, 10000));
    EXPECT_EQ(editor->state().message, u"Passwortangabe durch den Kunden abgelehnt"_s);
}

TEST_F(AddJobSignatureTest, ClosingWithdrawsAnOpenRequestAndClosesAlsoWhenThatFails)
{
    auto pad = startPad();
    auto editor = filledNewJob();
    requestIntake(editor);
    // The open request is counted first, so the empty list after closing shows that closing
    // withdrew it.
    ASSERT_EQ(pad->waiting().size(), 1);
    await(AddJobBloc::closeEditor(editor));
    EXPECT_TRUE(editor->isClosed());
    EXPECT_TRUE(pad->waiting().isEmpty());

    // The request is already gone: the failed withdrawal is logged and the editor closes anyway.
    auto second = filledNewJob();
    requestIntake(second);
    const std::optional<JobToSign> request = pad->nextRequest(client());
    ASSERT_TRUE(request.has_value());
    // A second repository over the editor's own scope deletes the request, so the editor has none
    // left to withdraw when it closes.
    AppwriteSignatureRepository other(scope());
    await(other.cancelRequest(*request, false));
    await(AddJobBloc::closeEditor(second));
    EXPECT_TRUE(second->isClosed());
}

} // namespace
} // namespace corvalind::testing
