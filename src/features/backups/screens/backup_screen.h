#pragma once

#include "features/backups/blocs/backup_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvalind {

class LoadingOverlay;
class TappableCard;

struct BackupScreenInputs
{
    // The shop as the store state holds it now; none while it is not loaded.
    std::function<std::optional<Store>()> currentStore{};
    // Back from the choice of the two actions: the settings hub.
    std::function<void()> leave{};
    // The file chooser: a path, or none when the user cancelled. The page asks the platform's picker when unset.
    std::function<std::optional<QString>(QWidget *parent)> pickFile{};
};

// The backups page: create a backup of chosen parts of the shop, or restore chosen parts of a backup file.
class BackupScreen : public QWidget
{
    Q_OBJECT
public:
    BackupScreen(std::shared_ptr<BackupBloc> bloc, BackupScreenInputs inputs, QWidget *parent = nullptr);
    ~BackupScreen() override;

    const std::shared_ptr<BackupBloc> &bloc() const { return m_bloc; }
    QString title() const;
    TappableCard *createCard() const { return m_createCard; }
    TappableCard *loadCard() const { return m_loadCard; }
    QPushButton *fileButton() const { return m_fileButton; }
    QPushButton *actionButton() const { return m_actionButton; }
    QPushButton *backButton() const { return m_backButton; }
    // The checkbox of a category in the list; none while the list is not shown.
    QCheckBox *categoryBox(const QString &category) const;
    LoadingOverlay *overlay() const { return m_overlay; }

    void goBack();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(const BackupState &state);
    void buildChoice();
    void buildCategories(const BackupState &state);
    void notify(const BackupState &state);
    void askBeforeRestore(const QString &question);
    void chooseFile();
    void act();

    std::shared_ptr<BackupBloc> m_bloc;
    BackupScreenInputs m_inputs;
    QLabel *m_title = nullptr;
    QPushButton *m_backButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    TappableCard *m_createCard = nullptr;
    TappableCard *m_loadCard = nullptr;
    QPushButton *m_fileButton = nullptr;
    QPushButton *m_actionButton = nullptr;
    QList<std::pair<QString, QCheckBox *>> m_boxes;
    LoadingOverlay *m_overlay = nullptr;
    bool m_wide = true;
};

} // namespace corvalind
