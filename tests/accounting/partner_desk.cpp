// The shop's side of the accounting connection as a program, for the browser test: the service's stand-in on
// loopback, and the partner page with the home screen's badge row of a signed-in owner. It answers commands on
// standard input, one a line, and writes what the page shows to standard output whenever that changes:
//   open <endpoint> <project> <email> <password> <database> <store> <web address>
//   connect | disconnect | shot <file.png> [width] | quit
// The first line it writes names the stand-in's address and its OAuth client, so the server can be started
// pointing at it.

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "features/home/screens/partner_badges.h"
#include "features/partner_settings/screens/partner_screen.h"
#include "features/shell/blocs/partner_bloc.h"
#include "repositories/common/store_scope.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "support/accounting_stand_in.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class PartnerDesk
{
public:
    explicit PartnerDesk(testing::AccountingStandIn &service)
        : m_service(service)
    { }
    ~PartnerDesk()
    {
        if (m_bloc)
            m_bloc->close();
    }

    QCoro::Task<> run(QStringList command)
    {
        const QString verb = command.value(0);
        if (verb == u"open" && command.size() == 8) {
            try {
                co_await open(command);
            } catch (...) {
                say(u"open failed"_s);
            }
        } else if ((verb == u"connect" || verb == u"disconnect") && toggle()) {
            toggle()->click();
        } else if (verb == u"shot" && m_window) {
            say(shot(command.value(1), command.value(2).toInt()) ? u"shot"_s : u"shot failed"_s);
        } else if (verb == u"quit") {
            QCoreApplication::quit();
        } else {
            say(u"unknown command "_s + command.join(u' '));
        }
    }

private:
    QCoro::Task<> open(QStringList command)
    {
        appwrite::ClientSettings settings;
        settings.endpoint = command[1];
        settings.projectId = command[2];
        auto client = std::make_shared<appwrite::Client>(settings);
        co_await appwrite::Account(*client).createEmailPasswordSession(command[3], command[4]);
        auto scope = std::make_shared<StoreScope>(client, command[5], command[6]);
        const QList<PartnerConfiguration> partners{m_service.configuration(command[7])};
        // The browser is the test's: the address the page would open is handed to it.
        auto repository = std::make_shared<AppwritePartnerRepository>(
            scope, partners, [](const QUrl &address) { say(u"sign-in "_s + address.toString(QUrl::FullyEncoded)); });
        m_bloc = std::make_shared<PartnerBloc>(repository, partners);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *bar = new QWidget(m_window.get());
        bar->setObjectName(u"topBar"_s);
        bar->setStyleSheet(u"#topBar { background: #2196f3; }"_s);
        bar->setMinimumHeight(40);
        auto *barRow = new QVBoxLayout(bar);
        m_badges = new PartnerBadges(m_bloc, {}, bar);
        barRow->addWidget(m_badges, 0, Qt::AlignRight);
        layout->addWidget(bar);
        m_screen = new PartnerScreen(m_bloc, {[](const PartnerState &) { say(u"sync opened"_s); }, {}});
        layout->addWidget(m_screen, 1);
        m_window->resize(900, 700);
        m_window->show();
        m_bloc->subscribe(m_window.get(), [this](const PartnerState &, const PartnerState &) {
            // After the page and the badges have drawn this state.
            QTimer::singleShot(0, m_window.get(), [this] { report(); });
        });
        m_bloc->add(partner::PartnerSubscribe{});
        m_bloc->add(partner::LoadPartnerConnections{});
    }

    // The window as it is, or at `width` (its size afterwards as before): the cards' columns follow the width.
    bool shot(const QString &file, int width)
    {
        const QSize before = m_window->size();
        if (width > 0)
            m_window->resize(width, before.height());
        QCoreApplication::processEvents();
        const bool saved = m_window->grab().save(file);
        m_window->resize(before);
        QCoreApplication::processEvents();
        return saved;
    }

    QPushButton *toggle() const { return m_screen ? m_screen->findChild<QPushButton *>(u"partnerToggle"_s) : nullptr; }

    void report()
    {
        const PartnerState &state = m_bloc->state();
        if (state.status == PartnerStatus::loading || !toggle())
            return;
        QStringList badges;
        for (const QToolButton *badge : m_badges->findChildren<QToolButton *>(u"partnerBadge"_s))
            badges << badge->toolTip();
        const QString line = u"state connections=%1 pending=%2 button=%3 enabled=%4 badges=%5"_s.arg(
            QString::number(state.partnerConnections.size()), QString::number(int(state.signInPending)),
            toggle()->text(), QString::number(int(toggle()->isEnabled())), badges.join(u'|'));
        if (line != m_said)
            say(line);
        m_said = line;
    }

    testing::AccountingStandIn &m_service;
    std::shared_ptr<PartnerBloc> m_bloc;
    std::unique_ptr<QWidget> m_window;
    PartnerScreen *m_screen = nullptr;
    PartnerBadges *m_badges = nullptr;
    QString m_said;
};

} // namespace
} // namespace corvalind

int main(int argc, char **argv)
{
    using namespace corvalind;
    QApplication app(argc, argv);
    testing::AccountingStandIn service;
    PartnerDesk desk(service);
    say(u"stand-in on http://%1 client %2 secret %3"_s.arg(service.host(),
                                                           QLatin1String(testing::AccountingStandIn::kClientId),
                                                           QLatin1String(testing::AccountingStandIn::kClientSecret)));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit(); // the test has gone
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QStringList command = QString::fromUtf8(pending.left(end)).split(u' ', Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            QCoro::Task<> running = desk.run(command); // goes on by itself
        }
    });
    return QApplication::exec();
}
