#pragma once

// The counter and the pad as two devices of one shop: the counter is the job editor of the shop's owner client,
// the pad a second client signed in on its own with the pad's state holder and page.

#include "../job_editor/add_job_fixture.h"

#include "components/waiting_sign.h"
#include "features/signature_pad/blocs/signature_bloc.h"
#include "features/signature_pad/screens/signature_screen.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "support/manual_clock.h"
#include "widgets/animation_player.h"

namespace corvalind::testing {

// Plays nothing; counts its runs.
class CountingPlayer : public AnimationPlayer
{
public:
    using AnimationPlayer::AnimationPlayer;
    void restart() override { ++runs; }
    void stop() override { }
    bool isRunning() const override { return runs > 0; }
    int runs = 0;
};

AnimationFactory countingAnimations();

// The sign a customer screen shows while it has nothing else: on screen, with `shopName` and `purpose`, each line
// standing out from the screen behind it.
void expectReadableSign(QWidget *screen, const WaitingSign *sign, const QString &shopName, const QString &purpose);

class PadTest : public AddJobTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A signed-in client of the pad device and the shop's scope over it.
    std::shared_ptr<StoreScope> padScope();
    // The pad's state holder over the given request repository (the pad's own when none is given), started and
    // listening: a request of the test's own has come and gone through its channel.
    std::shared_ptr<SignatureBloc> startPad(std::shared_ptr<SignatureRepository> requests = {}, qint64 number = 1);
    // The pad's page over the pad's state holder, shown.
    SignatureScreen *showPad(const std::shared_ptr<SignatureBloc> &pad);
    bool padShows(const std::shared_ptr<SignatureBloc> &pad, const std::function<bool(const SignatureState &)> &test,
                  int timeoutMs = 10000);

    // A new job filled in as the counter's screen leaves it, and the signature asked for at the pad.
    std::shared_ptr<AddJobBloc> counterAsksForIntake();

public:
    // The counter's request repository, the pages' clock, and whether the pad page was left.
    std::shared_ptr<AppwriteSignatureRepository> counterRequests;
    std::shared_ptr<ManualClock> clock;
    bool padLeft = false;

private:
    std::unique_ptr<appwrite::Client> m_padClient;
    std::shared_ptr<StoreScope> m_padScope;
    std::vector<std::shared_ptr<SignatureBloc>> m_pads;
    std::vector<std::unique_ptr<SignatureScreen>> m_screens;
};

// Draws a stroke with mouse events from `from` to `to` in `steps` moves.
void drawStroke(QWidget *widget, QPoint from, QPoint to, int steps = 8);

} // namespace corvalind::testing
