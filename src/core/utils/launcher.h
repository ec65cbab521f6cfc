#pragma once

#include <QString>

namespace corvalind {

// The desktop's side of a saved document: opening it in its application, or showing it in the file manager.
// Behind an interface so tests can see what would be opened and make the desktop refuse.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // Hands the file to the desktop's application for its kind; false when the desktop has nothing to open it
    // with (no launcher or no application found), in which case nothing was started.
    virtual bool openFile(const QString &path) = 0;
    // Shows the folder that holds the file in the file manager; false when that could not be started either.
    virtual bool revealFile(const QString &path) = 0;
};

// The desktop's own opener.
class DesktopLauncher final : public Launcher
{
public:
    bool openFile(const QString &path) override;
    bool revealFile(const QString &path) override;
};

} // namespace corvalind
