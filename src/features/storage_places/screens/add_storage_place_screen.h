#pragma once

#include "components/catalogue_entry_form.h"
#include "features/storage_places/blocs/add_storage_place_bloc.h"
#include "widgets/page_closer.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;

namespace corvalind {

class CustomAppBar;
class CustomTextField;

struct AddStoragePlaceScreenInputs
{
    // The branches matching a search text, offered in the branch field.
    std::function<QCoro::Task<QList<Branch>>(QString text)> branches{};
    // Leaves the page; when empty the page leaves its page stack.
    std::function<void()> close{};
};

// The editor page of one storage place: index, name, branch and the device groups it is reserved for. Opened for
// a stored place it edits that one, else it creates one; after the first save every further save changes the
// stored place. A place linked to a job offers the forced release of that link.
class AddStoragePlaceScreen : public QWidget
{
    Q_OBJECT
public:
    AddStoragePlaceScreen(std::shared_ptr<AddStoragePlaceBloc> bloc, AddStoragePlaceScreenInputs inputs,
                          QWidget *parent = nullptr);
    ~AddStoragePlaceScreen() override;

    CustomAppBar *appBar() const { return m_appBar; }
    CustomTextField *indexField() const { return m_form.index; }
    CustomTextField *nameField() const { return m_form.name; }
    CustomTextField *branchField() const { return m_branch; }
    ContainerIconButton *saveButton() const { return m_form.save; }
    QWidget *deleteAction() const { return m_delete; }
    QWidget *freeAction() const { return m_free; }
    QWidget *overlay() const;
    // The group tiles in their order.
    QList<QToolButton *> groupTiles() const { return m_tiles; }

    // Checks the form and sends the save; false when a field failed its check or a write is running.
    bool save();
    // Asks, then deletes the place; the page closes once it is gone.
    QCoro::Task<> deleteStoragePlace();
    // Asks, then clears the place's job link.
    QCoro::Task<> forceFree();
    // Whether the form differs from the stored place (or the empty new one): leaving then asks first.
    bool unsavedChanges() const;

private:
    void render(const AddStoragePlaceState &state);
    void listen(const AddStoragePlaceState &state);
    void renderTiles(const AddStoragePlaceState &state);
    void closePage();
    QLayout *buildExtraRows();

    std::shared_ptr<AddStoragePlaceBloc> m_bloc;
    AddStoragePlaceScreenInputs m_inputs;
    CustomAppBar *m_appBar = nullptr;
    QWidget *m_delete = nullptr;
    QToolButton *m_free = nullptr;
    CustomTextField *m_branch = nullptr;
    QLabel *m_branchMark = nullptr;
    QLabel *m_groupsLoading = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QToolButton *> m_tiles;
    QStringList m_tileGroups;
    CatalogueEntryForm m_form;
    PageCloser m_closer;
};

namespace add_storage_place_texts {
inline const QString kNoBranch = QStringLiteral("Keine Filiale");
} // namespace add_storage_place_texts

} // namespace corvalind
