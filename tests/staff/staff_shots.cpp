// Pictures of the staff pages for review, by hand: `staff_shots <folder>` writes the worker list and editor,
// the branch list and editor with a letter paper, the support page and the game, over a small shop on the
// local server.
#include "components/theme.h"
#include "features/branches/screens/add_branch_screen.h"
#include "features/branches/screens/branches_screen.h"
#include "features/snake_game/screens/snake_screen.h"
#include "features/support/screens/support_screen.h"
#include "features/workers/screens/add_worker_screen.h"
#include "features/workers/screens/workers_screen.h"
#include "pdf_api/letter_paper.h"
#include "repositories/store_fixture.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// A bloc takes an event with add() and finishes it later, so each page below waits here between
// adding events and saving its picture. Without the wait the picture could show a page that is
// still loading.
template <typename Bloc>
void settle(const std::shared_ptr<Bloc> &bloc)
{
    waitUntil([&] { return bloc->isIdle(); });
}

// A one-page letter paper: a coloured head band with the shop's name and a footer line.
QByteArray letterPaper()
{
    // The PDF is built in memory: the writer needs an open device, and the finished bytes are
    // handed to createBranch as the branch's letter paper.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point. The numbers below can therefore be read
    // against an A4 page of about 595 by 842 points, which puts the footer line at 790 near the
    // lower edge.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 595, 90), QColor(0x3f, 0x51, 0xb5));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(30, 0, 540, 90), Qt::AlignVCenter, u"Werkstatt Innenstadt"_s);
    painter.setPen(Qt::darkGray);
    font.setPointSize(9);
    font.setBold(false);
    painter.setFont(font);
    painter.drawLine(30, 790, 565, 790);
    painter.drawText(QRect(30, 795, 540, 30), Qt::AlignCenter, u"Marktplatz 3 · 10111 Berlin · 030 12341"_s);
    // Ending the painter makes the writer complete the document. It has to happen before the
    // buffer is read, or the bytes would be an unfinished PDF.
    painter.end();
    return buffer.data();
}

Branch branchOf(int number, const QString &name, const QString &city)
{
    Branch branch;
    branch.number = number;
    branch.name = name;
    branch.street = u"Marktplatz %1"_s.arg(number * 3);
    branch.plz = u"1011%1"_s.arg(number);
    branch.city = city;
    branch.email = u"filiale%1@werkstatt.example"_s.arg(number);
    branch.telephoneNumber = u"030 1234%1"_s.arg(number);
    return branch;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, because Qt chooses its platform plugin while that
    // object is constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "staff_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    auto branches = std::make_shared<AppwriteBranchRepository>(stage.scope);
    auto workers = std::make_shared<AppwriteWorkerRepository>(stage.scope);
    auto statuses = std::make_shared<AppwriteStatusRepository>(stage.scope);
    // The branches come first because every worker below is created into one of them. The returned
    // records are kept, since the pages later need the id of the centre branch. Only this branch
    // gets a letter paper.
    const Branch centre = await(branches->createBranch(branchOf(1, u"Innenstadt"_s, u"Berlin"_s), letterPaper()));
    const Branch north = await(branches->createBranch(branchOf(2, u"Nordstadt"_s, u"Hamburg"_s)));
    const Store store = *await(AppwriteStoreRepository(stage.scope).getCurrentStore());
    // Three workers that differ in what a row can show: two belong to the centre and one to the
    // north, Ida is an administrator, and Tom alone has a picture.
    for (const auto &[first, last, admin, branch] :
         QList<std::tuple<QString, QString, bool, Branch>>{{u"Lena"_s, u"Groß"_s, false, centre},
                                                           {u"Tom"_s, u"Berg"_s, false, north},
                                                           {u"Ida"_s, u"Sommer"_s, true, centre}}) {
        Worker worker;
        worker.firstName = first;
        worker.lastName = last;
        worker.email = first.toLower() + u"@werkstatt.example"_s;
        worker.admin = admin;
        worker.blockedStatuses = {1, 3};
        await(workers->createWorker(worker, u"anfang-1234"_s, store, branch,
                                    first == u"Tom"_s ? std::optional(pngBytes(QColor(0x1e, 0x88, 0xe5)))
                                                      : std::nullopt));
    }
    // The signed-in user is put together by hand from the shop's owner account, with the centre as
    // branch, and is passed to the worker pages and to the support form.
    MyUser owner;
    owner.id = stage.shop.ownerUserId;
    owner.email = stage.shop.ownerEmail;
    owner.firstName = u"Chef"_s;
    owner.admin = true;
    owner.branch = centre;
    const DataTableEnvironment environment{.isAdmin = [] { return true; }};
    // The page is shown just for its picture and hidden again before the next one. The width stays
    // 1200; the longer forms pass a larger height than the default 760.
    const auto shot = [&](QWidget &page, const QString &name, int height = 760) {
        page.resize(1200, height);
        page.show();
        saveShot(page, u"%1/%2.png"_s.arg(folder, name));
        page.hide();
    };
    {
        auto bloc = std::make_shared<WorkerBloc>(branches, workers);
        WorkersScreen list(bloc,
                           {.environment = environment,
                            .user = [owner] { return owner; },
                            .store = [store] { return store; },
                            .statuses = statuses});
        bloc->add(worker_list::LoadBranchesWorker{});
        bloc->add(worker_list::LoadWorker{store});
        settle(bloc);
        shot(list, u"worker-list"_s);
        std::optional<Worker> lena;
        // The row is taken from the list that was just loaded, so settle() must have run before
        // data is dereferenced. Passing this worker below opens the editor on an existing account
        // instead of an empty form.
        for (const Worker &worker : *bloc->state().data)
            if (worker.firstName == u"Lena"_s)
                lena = worker;
        auto editorBloc = std::make_shared<AddWorkerBloc>(AddWorkerInputs{.branch = centre,
                                                                          .user = owner,
                                                                          .branches = branches,
                                                                          .statuses = statuses,
                                                                          .workers = workers,
                                                                          .worker = lena});
        // The statuses are loaded before the screen is constructed, so the editor starts from a
        // complete state.
        editorBloc->add(add_worker::LoadStatusForWorker{});
        settle(editorBloc);
        AddWorkerScreen editor(editorBloc, {.store = [store] { return store; }});
        shot(editor, u"worker-editor"_s, 1150);
    }
    {
        auto bloc = std::make_shared<BranchBloc>(branches);
        BranchsScreen list(bloc,
                           {.environment = environment, .userBranchId = [centre] { return std::optional(centre.id); }});
        bloc->add(branch_list::LoadBranch{});
        settle(bloc);
        shot(list, u"branch-list"_s);
        // The branch is read back from the list rather than reused from above. LoadPdf then
        // fetches its letter paper before the screen is built.
        auto editorBloc = std::make_shared<AddBranchBloc>(await(branches->listBranchs()).second.front(), branches);
        editorBloc->add(add_branch::LoadPdf{});
        settle(editorBloc);
        AddBranchScreen editor(editorBloc, {});
        shot(editor, u"branch-editor"_s, 1100);
    }
    {
        // The sender is a coroutine that returns at once, so no mail leaves this program whatever
        // the page does.
        auto bloc = std::make_shared<SupportBloc>(
            owner.email, [](SupportCategory, QString, QString, QString) -> QCoro::Task<void> { co_return; });
        SupportScreen page(bloc, {});
        bloc->add(support::ChangeCategory{SupportCategory::errorRequest});
        settle(bloc);
        shot(page, u"support"_s, 1100);
    }
    {
        // Fixed numbers take the place of chance, so each run draws the same game. Before the
        // modulo the draws are 3, 10, 17 and so on, each 7 more than the last.
        int draws = 0;
        SnakeScreen game({}, [&draws] { return (draws++ * 7 + 3) % SnakeGame::kSize; });
        game.resize(800, 800);
        game.show();
        // Round the square to the apple's tick, then a few steps more.
        const QList<int> plan = {Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up};
        // One key per tick, picked by the tick count: 0 is left, 1 down, 2 right, 3 up, then left
        // again. sendEvent delivers at once, so the key has reached the game before tick() moves
        // it, and the events may live on the stack.
        for (int i = 0; i < 16; ++i) {
            QKeyEvent press(QEvent::KeyPress, plan[game.game().ticks() % 4], Qt::NoModifier);
            QApplication::sendEvent(&game, &press);
            QKeyEvent release(QEvent::KeyRelease, plan[game.game().ticks() % 4], Qt::NoModifier);
            QApplication::sendEvent(&game, &release);
            game.tick();
        }
        saveShot(game, folder + u"/game.png"_s);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(&game, &press);
        // After one press to the left no further key follows, so the snake gets no new turn. The
        // loop ends as soon as the game is over, and after 12 ticks at the latest.
        for (int i = 0; i < 12 && !game.game().over(); ++i)
            game.tick();
        saveShot(game, folder + u"/game-over.png"_s);
    }
    return 0;
}
