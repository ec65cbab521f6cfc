#pragma once

#include "features/settings/blocs/letter_logo/letter_logo_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <functional>

class QLabel;

namespace corvalind {

// Asks the user for one file whose name matches the filter ("Bilder (*.png *.jpg)"); none when cancelled.
using FilePick = std::function<std::optional<QString>(QWidget *parent, QString filter)>;

// "Briefpapier / Logo": the stored logo and letter paper, with a new file picked by a tap on its frame or the stored
// one removed by the frame's delete button, saved in one step.
class LetterLogoScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    LetterLogoScreen(std::shared_ptr<LetterLogoBloc> bloc, FilePick pickFile, QWidget *parent = nullptr);

    QLabel *logoFrame() const { return m_logoFrame; }
    QLabel *letterFrame() const { return m_letterFrame; }

private:
    QWidget *fileBlock(const QString &label, const QString &hint, QLabel *frame, const QString &deleteName,
                       std::function<void()> pick, std::function<void()> remove);
    void render(const LetterLogoState &state);
    void listen(const LetterLogoState &state);

    std::shared_ptr<LetterLogoBloc> m_bloc;
    FilePick m_pickFile;
    QLabel *m_logoFrame = nullptr;
    QLabel *m_letterFrame = nullptr;
    // What each frame was drawn from; none before the first drawing.
    std::optional<std::optional<QByteArray>> m_shownLetter;
    std::optional<std::optional<QByteArray>> m_shownLogo;
};

} // namespace corvalind
