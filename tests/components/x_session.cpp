/*
 * Runs a private X server for a test binary and sends it mouse and keyboard input through external
 * programs. runRealInputTests starts the server before it creates the QApplication, because Qt
 * picks its platform and display at that moment. A missing program or a failed start is kept as
 * text in sessionState, and the application then runs offscreen. The input helpers run xdotool
 * against DISPLAY, while the waiting helpers poll until the screen has caught up. The server
 * outlives the application and is stopped by the destructor of XSession.
 */
#include "x_session.h"

#include "support/private_home.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Handed to posix_spawnp, so a child sees the current environment, including the DISPLAY that
// start() sets before openbox is launched.
extern char **environ;

using namespace Qt::StringLiterals;

namespace corvalind::testing {
namespace {

// The wait for the server and the wait for the window manager each get their own deadline of 30
// seconds.
constexpr int kStartMs = 30000;
// Limits one run of a tool, and in moveTo also the wait for the pointer to arrive.
constexpr int kToolMs = 20000;

// Looks the program up in PATH and returns its pid, or 0 when it could not be started; the members
// use the same 0 for no process. closeInChild names a descriptor the child must not inherit, -1
// for none.
pid_t spawn(const QStringList &arguments, int closeInChild = -1)
{
    // argv points into these strings, so the vector is filled before the first pointer is taken: a
    // later push_back could move the strings and leave the pointers dangling.
    std::vector<std::string> owned;
    for (const QString &argument : arguments)
        owned.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    // The server's and the window manager's chatter stays out of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number, so anything but 0 is a failure.
    return failed ? 0 : pid;
}

void stop(pid_t pid)
{
    // Signalling pid 0 would hit the test's own process group, and -1 nearly every process it may
    // signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Reaps the child, so no zombie remains, and blocks until it has really ended.
    waitpid(pid, nullptr, 0);
}

// The display number Xvfb writes to the descriptor it was given, once it accepts connections.
QString readDisplay(int fd)
{
    // Collects single bytes up to the newline, so "99\n" gives ":99". A timeout, a poll error or
    // the end of the pipe gives an empty string.
    QByteArray number;
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        pollfd wait{fd, POLLIN, 0};
        // Kept at 1 ms or more, because a negative timeout would make poll wait without limit.
        if (poll(&wait, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            break;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return u":"_s + QString::fromLatin1(number);
        number.append(c);
    }
    return {};
}

} // namespace

XSession::~XSession()
{
    // The window manager goes first because it is a client of the server. A process that was not
    // started has pid 0 and is passed over.
    stop(m_windowManager);
    stop(m_server);
}

QStringList XSession::missingPrograms(bool windowManager)
{
    QStringList needed{u"Xvfb"_s, u"xdotool"_s};
    if (windowManager)
        needed << u"openbox"_s << u"xprop"_s << u"xwininfo"_s;
    QStringList missing;
    for (const QString &program : needed)
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

// May return false with the server already running, for example when openbox fails; m_server is
// set by then, so the destructor still stops it.
bool XSession::start(bool windowManager, QSize screen, QString *error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = u"no pipe for Xvfb"_s;
        return false;
    }
    // With -displayfd the server picks a free display itself and writes its number to the pipe.
    // The last part of the screen size is the colour depth: 1280 by 1024 becomes 1280x1024x24.
    m_server = spawn({u"Xvfb"_s, u"-displayfd"_s, QString::number(fds[1]), u"-screen"_s, u"0"_s,
                      u"%1x%2x24"_s.arg(screen.width()).arg(screen.height()), u"-nolisten"_s, u"tcp"_s},
                     fds[0]);
    // Must come before the read. While this process holds the write end open, a server that dies
    // early causes no end of file, and readDisplay would wait out its full time.
    close(fds[1]);
    m_display = m_server ? readDisplay(fds[0]) : QString();
    close(fds[0]);
    if (m_display.isEmpty()) {
        *error = u"Xvfb did not start"_s;
        return false;
    }
    qputenv("DISPLAY", m_display.toUtf8());
    if (!windowManager)
        return true;
    m_windowManager = spawn({u"openbox"_s, u"--sm-disable"_s});
    if (!m_windowManager || !waitForWindowManager()) {
        *error = u"openbox did not take over the display"_s;
        return false;
    }
    return true;
}

bool XSession::waitForWindowManager()
{
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        QProcess probe;
        probe.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
        // A window manager following the EWMH standard sets this property on the root window, and
        // xprop prints "window id" for it once it exists.
        if (probe.waitForFinished(kToolMs) && probe.readAllStandardOutput().contains("window id"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool XSession::xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(u"xdotool"_s, arguments);
    // waitForFinished is also false when the program could not be started. Success means that the
    // input was sent, not that a widget has handled it yet.
    return tool.waitForFinished(kToolMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool XSession::moveTo(const QWidget *widget, QPoint local)
{
    const QPoint at = widget->mapToGlobal(local);
    // Not `--sync`: that waits for a motion, and a pointer already in place never moves.
    if (!xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())}))
        return false;
    const QDeadlineTimer deadline(kToolMs);
    // Waits for the exact target position, so a click that follows is sent from there.
    while (QCursor::pos() != at) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool XSession::moveTo(const QWidget *widget) { return moveTo(widget, widget->rect().center()); }

bool XSession::click(const QWidget *widget, QPoint local)
{
    return moveTo(widget, local) && xdotool({u"click"_s, u"1"_s});
}

bool XSession::click(const QWidget *widget) { return click(widget, widget->rect().center()); }

bool XSession::press() { return xdotool({u"mousedown"_s, u"1"_s}); }

bool XSession::release() { return xdotool({u"mouseup"_s, u"1"_s}); }

// X reports the wheel as buttons; 5 is one step down.
bool XSession::wheelDown() { return xdotool({u"click"_s, u"5"_s}); }

bool XSession::type(const QString &text) { return xdotool({u"type"_s, u"--delay"_s, u"40"_s, text}); }

bool XSession::key(const QString &name) { return xdotool({u"key"_s, name}); }

std::optional<XSession::DrawnWindow> XSession::drawnWindow(quintptr windowId)
{
    QProcess tool;
    tool.start(u"xwininfo"_s, {u"-id"_s, QString::number(windowId)});
    if (!tool.waitForFinished(kToolMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    // "  Absolute upper-left X:  24", "  Width: 800", "  Map State: IsViewable"
    const auto number = [&text](const QString &name) {
        // Takes the first number after the label, with its sign, since a window can lie partly
        // left of or above the screen. The match is case-sensitive, so "Width" does not find
        // "Border width". A missing label gives 0.
        const QRegularExpressionMatch found = QRegularExpression(name + uR"(:\s*(-?\d+))"_s).match(text);
        return found.hasMatch() ? found.captured(1).toInt() : 0;
    };
    return DrawnWindow{QRect(number(u"Absolute upper-left X"_s), number(u"Absolute upper-left Y"_s), number(u"Width"_s),
                             number(u"Height"_s)),
                       text.contains(u"Map State: IsViewable"_s)};
}

bool XSession::standsStill(const QWidget *widget, int timeoutMs)
{
    QRect last;
    int still = 0;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QRect now(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // Counts polls in a row with an unchanged rectangle; a move, a resize or a hidden widget
        // starts again at 0. Three repeats need at least four polls, so about 60 ms of rest.
        still = now == last && widget->isVisible() ? still + 1 : 0;
        if (still >= 3)
            return true;
        last = now;
        // Runs the event loop while waiting; a plain sleep would keep Qt from noticing the moves
        // this looks for.
        QTest::qWait(20);
    }
    return false;
}

bool XSession::bringToFront(QWidget *window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, timeoutMs) || !standsStill(window, int(deadline.remainingTime())))
        return false;
    while (!deadline.hasExpired()) {
        window->raise();
        window->activateWindow();
        // Waits at most a second per request so that it can be repeated: 5000 ms left allow about
        // five attempts.
        if (QTest::qWaitForWindowActive(window, int(std::min<qint64>(1000, deadline.remainingTime()))))
            return true;
    }
    return false;
}

namespace {
// Written by runRealInputTests before the tests run; other files get a const reference to it.
RealInputSession sessionState;
} // namespace

const RealInputSession &realInputSession() { return sessionState; }

int runRealInputTests(int argc, char **argv, const std::function<void()> &prepare, QSize screen)
{
    // First, so the X server, the window manager and the application all keep their files in it.
    const PrivateHome home;
    bool windowManager = true;
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-window-manager")
            windowManager = false;
        else
            arguments.push_back(argv[i]);
    }
    // Counted before the closing null is added. QApplication keeps a reference to count and uses
    // the argument array, so both are declared before it and outlive it.
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    XSession session;
    // The start is not tried when a program is missing, so at most one of the two texts is set:
    // missing programs skip the tests, a failed start fails them.
    if (const QStringList missing = XSession::missingPrograms(windowManager); !missing.isEmpty()) {
        sessionState.unavailable = u"real input needs %1 (scripts/install-deps installs them); missing here: %2"_s.arg(
            u"Xvfb, xdotool, openbox, xprop and xwininfo"_s, missing.join(u", "_s));
    } else if (QString error; !session.start(windowManager, screen, &error)) {
        sessionState.startFailure = error;
    }
    const bool live = sessionState.unavailable.isEmpty() && sessionState.startFailure.isEmpty();
    // Has to be set before the next line, because the platform plugin is loaded when the
    // QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", live ? "xcb" : "offscreen");
    QApplication app(count, arguments.data());
    if (prepare)
        prepare();
    ::testing::InitGoogleTest(&count, arguments.data());
    if (!sessionState.unavailable.isEmpty())
        std::fprintf(stderr, "SKIPPED: %s\n", qPrintable(sessionState.unavailable));
    return RUN_ALL_TESTS();
}

} // namespace corvalind::testing
