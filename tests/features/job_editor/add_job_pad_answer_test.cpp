// The pad answers before the editor hears it: between the request's creation and the moment the server carries
// the editor's stream on it, or while the stream goes live. The editor must still take that answer, and only once.
// The pad is a second device signed in on its own client; the editor's requests go through the real repository,
// which only lets the pad answer at the moment the test picks.

#include "add_job_fixture.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "core/cache.h"
#include "repositories/common/failures.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"

#include <QSignalSpy>

#include <array>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

enum class PadReply { sign, answerWithoutSignature, enterCode, refuse };
enum class Moment {
    afterCreation, // the request exists, the editor has not yet asked for its stream
    // as before, and the pad writes its answer again once the editor has read it: that write can only come over
    // the stream after the read (or, should the editor's deletion be first, the deletion comes instead)
    afterCreationAndAgainAfterTheRead,
    asTheStreamGoesLive, // the server carries the stream: the answer comes over it and is there to be read
    byHand, // the pad does not answer by itself
};

const QString kPadCode = u"2580"_s;

// The editor's signature repository: the real one, with the pad answering at the chosen moment.
class PadAnsweringAt : public SignatureRepository
{
public:
    PadAnsweringAt(std::shared_ptr<SignatureRepository> editorSide, std::shared_ptr<SignatureRepository> padSide,
                   Moment moment, PadReply reply)
        : m_editorSide(std::move(editorSide))
        , m_padSide(std::move(padSide))
        , m_moment(moment)
        , m_reply(reply)
    { }

    int reads = 0;
    // The editor's deletions of requests: one for each answer it processes.
    int deletions = 0;
    // What the editor's stream delivered, as it arrived.
    std::vector<SignatureMessage> heard;
    // The answer the pad gave and the signature image it wrote, if any.
    std::optional<JobToSign> answered;

    QCoro::Task<JobToSign> createRequest(JobToSign request) override
    {
        const JobToSign stored = co_await m_editorSide->createRequest(std::move(request));
        if (m_moment == Moment::afterCreation || m_moment == Moment::afterCreationAndAgainAfterTheRead)
            co_await answer(stored);
        co_return stored;
    }
    QCoro::Task<SignatureMessage> answerOf(QString jobToSignId) override
    {
        ++reads;
        if (m_moment == Moment::asTheStreamGoesLive && !answered) {
            const QList<JobToSign> waiting = co_await m_editorSide->listJobsToSign();
            const auto request = std::find_if(waiting.cbegin(), waiting.cend(),
                                              [&](const JobToSign &r) { return r.id == jobToSignId; });
            if (request != waiting.cend())
                co_await answer(*request);
        }
        SignatureMessage found = co_await m_editorSide->answerOf(std::move(jobToSignId));
        if (m_moment == Moment::afterCreationAndAgainAfterTheRead && answered && !std::exchange(m_repeated, true))
            answerAgain(*answered); // in flight while the editor takes what it read
        co_return found;
    }
    QCoro::Task<QList<JobToSign>> listJobsToSign(std::optional<qint64> padNumber = std::nullopt) override
    {
        return m_editorSide->listJobsToSign(padNumber);
    }
    QCoro::Task<QString> uploadSignature(QByteArray image, JobToSign request) override
    {
        return m_editorSide->uploadSignature(std::move(image), std::move(request));
    }
    QCoro::Task<void> confirmSignature(JobToSign request) override
    {
        return m_editorSide->confirmSignature(std::move(request));
    }
    QCoro::Task<void> cancelRequest(JobToSign request, bool cancelSignatureSubscription = true,
                                    bool deleteJobToSign = true) override
    {
        if (deleteJobToSign)
            ++deletions;
        return m_editorSide->cancelRequest(std::move(request), cancelSignatureSubscription, deleteJobToSign);
    }
    SignatureStream *signature(qint64 padNumber, std::optional<QString> jobToSignId = std::nullopt) override
    {
        SignatureStream *stream = m_editorSide->signature(padNumber, std::move(jobToSignId));
        QObject::connect(stream, &RecordStreamBase::changed, stream, [this, stream] {
            if (stream->latest())
                heard.push_back(*stream->latest());
        });
        return stream;
    }
    void cancelSubscription() override { m_editorSide->cancelSubscription(); }

private:
    QCoro::Task<> answerAgain(JobToSign request)
    {
        try {
            co_await m_padSide->confirmSignature(request);
        } catch (const NotFoundError &) {
            // The editor deleted the request first: the deletion comes over the stream instead.
        }
    }

    QCoro::Task<> answer(JobToSign request)
    {
        switch (m_reply) {
        case PadReply::sign: {
            const QString image = co_await m_padSide->uploadSignature(pngBytes(Qt::black), request);
            request = request.copyWith({.signatureId = image});
            break;
        }
        case PadReply::enterCode:
            request = request.copyWith({.enteredCode = kPadCode});
            break;
        case PadReply::answerWithoutSignature:
            break;
        case PadReply::refuse:
            co_await m_padSide->cancelRequest(request, false);
            answered = request;
            co_return;
        }
        co_await m_padSide->confirmSignature(request);
        answered = request;
    }

    std::shared_ptr<SignatureRepository> m_editorSide;
    std::shared_ptr<SignatureRepository> m_padSide;
    Moment m_moment;
    PadReply m_reply;
    bool m_repeated = false;
};

const char *momentName(Moment moment)
{
    switch (moment) {
    case Moment::afterCreation:
        return "answered before the stream listened";
    case Moment::afterCreationAndAgainAfterTheRead:
        return "answered before the stream listened and again after the read";
    case Moment::asTheStreamGoesLive:
        return "answered as the stream went live";
    case Moment::byHand:
        break;
    }
    return "answered by hand";
}

constexpr std::array kEarlyMoments{Moment::afterCreation, Moment::afterCreationAndAgainAfterTheRead,
                                   Moment::asTheStreamGoesLive};

class AddJobPadAnswerTest : public AddJobTest
{
protected:
    void SetUp() override
    {
        AddJobTest::SetUp();
        m_padClient = std::make_unique<appwrite::Client>(server().clientSettings());
        await(appwrite::Account(*m_padClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
        m_padRepository = std::make_shared<AppwriteSignatureRepository>(scopeOf(*m_padClient));
    }
    void TearDown() override
    {
        for (const auto &editor : m_editors)
            await(AddJobBloc::closeEditor(editor));
        m_editors.clear();
        AddJobTest::TearDown();
    }

    // An editor whose pad answers at `moment`, opened on a new job or on `stored`.
    std::shared_ptr<AddJobBloc> editorWithPad(Moment moment, PadReply reply, const std::optional<Job> &stored = {})
    {
        m_pad = std::make_shared<PadAnsweringAt>(std::make_shared<AppwriteSignatureRepository>(scope()),
                                                 m_padRepository, moment, reply);
        AddJobRepositories withPad = repositories();
        withPad.signatures = m_pad;
        AddJobBloc::Opening opening = stored ? openingById(stored->id) : newJobOpening();
        auto editor = std::make_shared<AddJobBloc>(
            std::move(opening), withPad,
            AddJobServices{.notifier = notifier, .documents = documents, .outsideEstimates = outside});
        m_editors.push_back(editor);
        editor->add(add_job::LoadData{.workers = {worker}});
        if (!stored)
            editor->add(add_job::ChangeData{.customer = customer, .device = device});
        EXPECT_TRUE(settles(editor));
        return editor;
    }

    int storedJobs() { return int(await(jobs->queryJobs(QString(), true)).first); }

    // The stream on the request was live and the editor's own deletion of the answered request has had time to
    // come back over it. The echo leaves no mark on the editor to wait for, so only a time lets it arrive.
    static constexpr int kDeletionEchoMs = 400;
    void letTheStreamCatchUp()
    {
        waitUntil([&] { return m_pad->reads > 0; });
        QTest::qWait(kDeletionEchoMs);
        settles(m_editors.back());
    }

    static long count(const BlocRecorder<AddJobBloc> &recorder, AddJobStatus status)
    {
        return std::count_if(recorder.states().cbegin(), recorder.states().cend(),
                             [status](const AddJobState &s) { return s.status == status; });
    }

    std::shared_ptr<PadAnsweringAt> m_pad;
    std::shared_ptr<SignatureRepository> m_padRepository; // the pad's own, on its own client

private:
    std::unique_ptr<appwrite::Client> m_padClient;
    std::vector<std::shared_ptr<AddJobBloc>> m_editors;
};

TEST_F(AddJobPadAnswerTest, IntakeSignedBeforeTheEditorHearsItCreatesTheJobOnce)
{
    for (const Moment moment : kEarlyMoments) {
        SCOPED_TRACE(momentName(moment));
        const int before = storedJobs();
        auto editor = editorWithPad(moment, PadReply::sign);
        editor->state().returnCardController->setText(u"RK-7"_s);
        BlocRecorder<AddJobBloc> recorder(editor);
        Job job = draftJob();
        job.status = editor->state().statusElement;
        editor->add(
            add_job::RequestSignature{.job = job, .type = SignatureType::jobCreated, .store = store, .worker = worker});
        ASSERT_TRUE(reaches(editor, AddJobStatus::created, 10000));
        letTheStreamCatchUp();

        EXPECT_EQ(storedJobs(), before + 1);
        EXPECT_EQ(count(recorder, AddJobStatus::created), 1);
        EXPECT_EQ(m_pad->deletions, 1); // the answer was processed once
        EXPECT_EQ(count(recorder, AddJobStatus::error), 0); // the editor's own deletion is no refusal
        const Job created = readJob(editor->state().job->id);
        EXPECT_TRUE(created.signedCreated);
        EXPECT_EQ(created.signatureIDCreated, m_pad->answered->signatureId);
        EXPECT_EQ(created.returnCard, u"RK-7"_s);
        EXPECT_TRUE(await(m_pad->listJobsToSign()).isEmpty());
        const bool streamHeardAnswer = std::any_of(m_pad->heard.cbegin(), m_pad->heard.cend(), [](const auto &message) {
            return std::holds_alternative<JobToSign>(message);
        });
        // Before the stream listened only the read can have found the answer; as it went live both saw it.
        if (moment == Moment::afterCreation) {
            EXPECT_FALSE(streamHeardAnswer);
        } else if (moment == Moment::asTheStreamGoesLive) {
            EXPECT_TRUE(streamHeardAnswer);
        }
    }
}

TEST_F(AddJobPadAnswerTest, PickUpAnsweredWithoutSignatureBeforeTheStreamStillArchives)
{
    // Only the document's change tells this answer from a request still waiting: it carries no signature.
    const Job stored = storeJob(draftJob());
    auto editor = editorWithPad(Moment::afterCreation, PadReply::answerWithoutSignature, stored);
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::ChangeData{.statusElement = last});
    ASSERT_TRUE(settles(editor));
    Job job = *editor->state().job;
    job.status = last;
    job.statusId = last.id;
    editor->add(add_job::EditJob{.job = job, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; },
                                      std::chrono::milliseconds(10000)));
    letTheStreamCatchUp();

    EXPECT_EQ(count(recorder, AddJobStatus::saved), 1);
    EXPECT_EQ(m_pad->deletions, 1);
    EXPECT_EQ(count(recorder, AddJobStatus::error), 0);
    const Job archived = readJob(stored.id);
    EXPECT_TRUE(archived.archived);
    EXPECT_EQ(archived.statusId, last.id);
    EXPECT_FALSE(archived.signedFinished);
}

TEST_F(AddJobPadAnswerTest, IntakeRefusedBeforeTheStreamListensCreatesNothing)
{
    const int before = storedJobs();
    auto editor = editorWithPad(Moment::afterCreation, PadReply::refuse);
    Job job = draftJob();
    job.status = editor->state().statusElement;
    editor->add(
        add_job::RequestSignature{.job = job, .type = SignatureType::jobCreated, .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error, 10000));
    EXPECT_EQ(editor->state().message, u"Speichern durch den Kunden abgebrochen (Unterschriftenpad)"_s);
    EXPECT_TRUE(editor->state().messageOverride);
    EXPECT_FALSE(editor->state().jobToSign.has_value());
    EXPECT_EQ(storedJobs(), before);
}

TEST_F(AddJobPadAnswerTest, CodeEnteredBeforeTheEditorHearsItArrivesOnce)
{
    for (const Moment moment : kEarlyMoments) {
        SCOPED_TRACE(momentName(moment));
        auto editor = editorWithPad(moment, PadReply::enterCode);
        BlocRecorder<AddJobBloc> recorder(editor);
        editor->add(add_job::RequestCode{});
        ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::gotCode; },
                                          std::chrono::milliseconds(10000)));
        letTheStreamCatchUp();

        EXPECT_EQ(count(recorder, AddJobStatus::gotCode), 1);
        EXPECT_EQ(m_pad->deletions, 1); // the code was taken once
        EXPECT_EQ(count(recorder, AddJobStatus::error), 0); // the editor's own deletion is no refusal
        const auto gotCode = std::find_if(recorder.states().cbegin(), recorder.states().cend(),
                                          [](const AddJobState &s) { return s.status == AddJobStatus::gotCode; });
        EXPECT_EQ(gotCode->code, kPadCode);
        EXPECT_TRUE(await(m_pad->listJobsToSign()).isEmpty());
    }
}

TEST_F(AddJobPadAnswerTest, CodeRefusedBeforeTheStreamListensIsARefusal)
{
    auto editor = editorWithPad(Moment::afterCreation, PadReply::refuse);
    editor->add(add_job::RequestCode{});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error, 10000));
    EXPECT_EQ(editor->state().message, u"Passwortangabe durch den Kunden abgelehnt"_s);
    EXPECT_FALSE(editor->state().jobToSign.has_value());
}

TEST_F(AddJobPadAnswerTest, UnansweredRequestIsReadOnceLiveAndStillWaitsForThePad)
{
    // Nothing answered yet: the read finds nothing, and the answer later comes over the stream as before.
    auto editor = editorWithPad(Moment::byHand, PadReply::sign);
    Job job = draftJob();
    job.status = editor->state().statusElement;
    editor->add(
        add_job::RequestSignature{.job = job, .type = SignatureType::jobCreated, .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingSignature));
    ASSERT_TRUE(waitUntil([&] { return m_pad->reads == 1; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().status, AddJobStatus::awaitingSignature);

    const JobToSign request = *editor->state().jobToSign;
    const QString image = await(m_padRepository->uploadSignature(pngBytes(Qt::black), request));
    await(m_padRepository->confirmSignature(request.copyWith({.signatureId = image})));
    ASSERT_TRUE(reaches(editor, AddJobStatus::created, 10000));
    EXPECT_EQ(readJob(editor->state().job->id).signatureIDCreated, image);
    EXPECT_EQ(m_pad->reads, 1);
}

} // namespace
} // namespace corvalind::testing
