#pragma once

#include "core/utils/launcher.h"

#include <QStringList>

namespace corvalind::testing {

// The desktop's opener in the tests: records what would be opened or shown in the file manager instead of
// starting a program, and refuses as a desktop without a PDF viewer would when told.
class RecordingLauncher final : public Launcher
{
public:
    bool opens = true; // false: no program to open a file with
    bool reveals = true; // false: no file manager either
    QStringList opened; // every file asked to open, also the refused ones
    QStringList revealed;

    bool openFile(const QString &path) override
    {
        opened << path;
        return opens;
    }
    bool revealFile(const QString &path) override
    {
        revealed << path;
        return reveals;
    }
};

} // namespace corvalind::testing
