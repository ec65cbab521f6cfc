/*
 * Plays the counter and the pad against each other for the tests, each over its own client of the
 * same shop. The counter side creates requests through the base fixture's scope, while the pad
 * side signs in separately on first use and shares that session among its pads. A pad is started
 * first and then given a page; the fixture keeps both until the test ends. Free helpers check the
 * waiting sign, replace the animations and draw strokes by mouse events.
 */
#include "pad_fixture.h"

#include "appwrite/account.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "support/readability.h"

#include <QLabel>
#include <QMouseEvent>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

// The assertions end only this function, so a calling test runs on after a failure unless it
// checks for one.
void expectReadableSign(QWidget *screen, const WaitingSign *sign, const QString &shopName, const QString &purpose)
{
    ASSERT_NE(sign, nullptr);
    ASSERT_TRUE(waitUntil([sign] { return sign->isVisible(); })) << "the screen shows no sign";
    EXPECT_EQ(sign->shopName(), shopName);
    EXPECT_EQ(sign->purpose(), purpose);
    const QImage shown = screen->grab().toImage();
    for (const char *name : {"waitingShopName", "waitingPurpose"}) {
        const auto *line = sign->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(line, nullptr) << name;
        EXPECT_TRUE(line->isVisible()) << name;
        const QRect box(line->mapTo(screen, QPoint(0, 0)), line->size());
        // The corner of the label serves as its background colour, which holds as long as no text
        // reaches that pixel.
        const QColor behind = shown.pixelColor(box.topLeft());
        EXPECT_GT(bestContrast(shown, box, behind), 4.5) << name << " does not stand out from the screen";
    }
}

// Each call makes a new player with its own count, whatever name and duration are asked for.
AnimationFactory countingAnimations()
{
    return [](const QString &, std::chrono::milliseconds, QWidget *parent) -> AnimationPlayer * {
        return new CountingPlayer(parent);
    };
}

// The base comes first, because the counter's repository is built over the scope it provides.
void PadTest::SetUp()
{
    AddJobTest::SetUp();
    counterRequests = std::make_shared<AppwriteSignatureRepository>(scope());
    clock = std::make_shared<ManualClock>();
}

// Takes things down from the outside in: the pages, then the state holders they show, then the
// pad's scope before the client it was made from, and the base last.
void PadTest::TearDown()
{
    m_screens.clear();
    for (const auto &pad : m_pads)
        pad->close();
    m_pads.clear();
    m_padScope.reset();
    m_padClient.reset();
    AddJobTest::TearDown();
}

std::shared_ptr<StoreScope> PadTest::padScope()
{
    if (!m_padScope) {
        m_padClient = std::make_unique<appwrite::Client>(server().clientSettings());
        await(appwrite::Account(*m_padClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
        m_padScope = scopeOf(*m_padClient);
    }
    return m_padScope;
}

bool PadTest::padShows(const std::shared_ptr<SignatureBloc> &pad,
                       const std::function<bool(const SignatureState &)> &test, int timeoutMs)
{
    return waitUntil([&] { return pad->isIdle() && test(pad->state()); }, timeoutMs);
}

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; a pad that never listened is still returned.
std::shared_ptr<SignatureBloc> PadTest::startPad(std::shared_ptr<SignatureRepository> requests, qint64 number)
{
    if (!requests)
        requests = std::make_shared<AppwriteSignatureRepository>(padScope());
    auto pad = std::make_shared<SignatureBloc>(std::make_shared<AppwriteOfferRepository>(padScope()),
                                               std::move(requests), number);
    m_pads.push_back(pad);
    startSignaturePad(pad);
    // Listening once a request of this test's own came through the channel, and went again.
    const auto queued = [](const QString &id) {
        // The id is captured by value, so the test does not depend on the list of probes, which
        // grows meanwhile.
        return [id](const SignatureState &state) {
            return std::any_of(state.jobsToSign.cbegin(), state.jobsToSign.cend(),
                               [&](const JobToSign &request) { return request.id == id; });
        };
    };
    QList<JobToSign> probes;
    // A probe sent before the pad listens may never arrive, so each round sends a new one and
    // gives it 500 ms. If the pad starts to listen after about 1.2 seconds, the probe sent at
    // about 1.5 is heard. The check at the top catches a probe that arrived between two rounds.
    const bool heard = waitUntil(
        [&] {
            if (!probes.isEmpty() && queued(probes.last().id)(pad->state()))
                return true;
            probes << await(counterRequests->createRequest(JobToSign::codeRequest(number)));
            return waitUntil([&] { return queued(probes.last().id)(pad->state()); }, 500);
        },
        10000);
    EXPECT_TRUE(heard);
    // The probes that were not heard are cancelled too, and the queue must be empty before a test
    // adds its own requests.
    for (const JobToSign &probe : probes)
        await(counterRequests->cancelRequest(probe, false));
    EXPECT_TRUE(padShows(pad, [](const SignatureState &state) { return state.jobsToSign.isEmpty(); }));
    return pad;
}

// The fixture owns the page; the returned pointer holds until TearDown, also when further pages
// are shown.
SignatureScreen *PadTest::showPad(const std::shared_ptr<SignatureBloc> &pad)
{
    SignaturePadSettings settings{
        .exitPin = u"4711"_s, .notices = {}, .showImei = true, .enableNoCode = true, .shopName = store.storeName};
    auto screen = std::make_unique<SignatureScreen>(
        pad, settings, [this] { padLeft = true; }, ScreenMotion{countingAnimations(), clock});
    screen->resize(1280, 800);
    screen->show();
    m_screens.push_back(std::move(screen));
    return m_screens.back().get();
}

// The editor has to settle with worker, customer and device before the signature is requested, and
// it is returned while still waiting for that signature.
std::shared_ptr<AddJobBloc> PadTest::counterAsksForIntake()
{
    auto editor = openEditor(newJobOpening());
    editor->add(add_job::LoadData{.workers = {worker}});
    editor->add(add_job::ChangeData{.customer = customer, .device = device});
    EXPECT_TRUE(settles(editor));
    Job job = draftJob();
    job.repairCost = u"89,90 €"_s;
    job.additions = u"Ladekabel"_s;
    editor->add(
        add_job::RequestSignature{.job = job, .type = SignatureType::jobCreated, .store = store, .worker = worker});
    EXPECT_TRUE(reaches(editor, AddJobStatus::awaitingSignature));
    return editor;
}

// The moves divide the way evenly and end exactly on the target: from (10, 10) to (90, 50) in 8
// steps the first lands on (20, 15). With no steps only the press and the release are sent.
void drawStroke(QWidget *widget, QPoint from, QPoint to, int steps)
{
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace corvalind::testing
