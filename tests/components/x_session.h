#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/types.h>

class QWidget;

namespace corvalind::testing {

// An X server of the test's own (Xvfb on a display number it picks itself), optionally with a window manager,
// and real input into it through xdotool. Started before the QApplication, which then connects to it.
class XSession
{
public:
    XSession() = default;
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;
    ~XSession();

    // The programs this needs that are not installed, by name.
    static QStringList missingPrograms(bool windowManager);
    // Starts the server with a screen of `screen` pixels (and the window manager) and points DISPLAY at it;
    // false with `error` set on failure.
    bool start(bool windowManager, QSize screen, QString *error);
    QString display() const { return m_display; }

    // Real input, as the X server delivers it to whichever window is under the pointer or has the focus.
    static bool moveTo(const QWidget *widget, QPoint local);
    static bool moveTo(const QWidget *widget);
    static bool click(const QWidget *widget, QPoint local);
    // The left button held down and let go again where the pointer is.
    static bool press();
    static bool release();
    static bool click(const QWidget *widget);
    static bool wheelDown();
    static bool type(const QString &text);
    static bool key(const QString &name);
    // A window as the X server has it (xwininfo): where it is on screen and whether it is drawn there. None when
    // the server does not know the window.
    struct DrawnWindow
    {
        QRect geometry;
        bool viewable = false;
    };
    static std::optional<DrawnWindow> drawnWindow(quintptr windowId);
    // Waits until `widget` is shown and stays where it is on screen (a window the window manager places, a
    // list that opens and moves what lies below it).
    static bool standsStill(const QWidget *widget, int timeoutMs);
    // Shows the window and makes it the active one: exposed, placed, and active, asking again while it is not (a
    // window manager that just started drops a request for a window it does not manage yet).
    static bool bringToFront(QWidget *window, int timeoutMs);

private:
    static bool xdotool(const QStringList &arguments);
    bool waitForWindowManager();

    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    QString m_display;
};

// Why the real-input tests cannot run here (the programs they need are missing), and what went wrong starting the
// X server when they were there; both empty while the session runs.
struct RealInputSession
{
    QString unavailable;
    QString startFailure;
};
const RealInputSession &realInputSession();

// The fixture of a real-input test: it fails where the X server did not start and is skipped where the programs
// are missing. A derived SetUp calls this one first and stops when the test ended there.
class RealInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!realInputSession().startFailure.isEmpty())
            FAIL() << realInputSession().startFailure.toStdString();
        if (!realInputSession().unavailable.isEmpty())
            GTEST_SKIP() << realInputSession().unavailable.toStdString();
    }
    bool endedInSetUp() const { return IsSkipped() || HasFatalFailure(); }
};

// The entry point of a real-input test binary: its own X server (with a window manager unless the arguments say
// `--no-window-manager`), then the application on it and the tests; offscreen, and skipped, where it cannot run.
// `prepare` runs once the application exists.
inline constexpr QSize kRealInputScreen{1280, 1024};
int runRealInputTests(int argc, char **argv, const std::function<void()> &prepare = {},
                      QSize screen = kRealInputScreen);

} // namespace corvalind::testing
