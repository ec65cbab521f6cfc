#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "repositories/error_repository/error_repo.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddErrorStatus { initial, loading, saved, deleted, error };

// The fault editor: the fault being edited (after a save, the fault as the backend stored it; none while a
// new one is made) and the text of the last failure. With `messageOverride` the message is the whole notice,
// else it is the detail of the save failure's notice.
struct AddErrorState
{
    AddErrorStatus status = AddErrorStatus::initial;
    std::optional<Error> error{};
    std::optional<QString> message{};
    bool messageOverride = false;

    bool operator==(const AddErrorState &) const = default;
};

namespace add_error {
struct AddError
{
    Error error;
};
struct EditError
{
    Error error;
};
struct DeleteError
{
    Error error;
};
} // namespace add_error

using AddErrorEvent = std::variant<add_error::AddError, add_error::EditError, add_error::DeleteError>;

// Creates, changes and deletes one fault. A failure keeps the fault of the state, so the page keeps what
// was typed and the user can save again. "Changed since loaded" compares the form's two texts with those it
// showed for the stored fault (or the empty new one).
class AddErrorBloc
    : public Bloc<AddErrorEvent, AddErrorState>
    , public FormChanges<IndexNameForm>
{
public:
    AddErrorBloc(std::optional<Error> error, std::shared_ptr<ErrorRepository> errors);

private:
    QCoro::Task<> onAdd(add_error::AddError event);
    QCoro::Task<> onEdit(add_error::EditError event);
    QCoro::Task<> onDelete(add_error::DeleteError event);
    QCoro::Task<> save(Error error, bool create);
    void emitStatus(AddErrorStatus status);
    void emitFailure(std::optional<QString> message, bool messageOverride);

    std::shared_ptr<ErrorRepository> m_errors;
};

namespace add_error_texts {
inline const QString kSaved = QStringLiteral("der Fehler wurde erfolgreich gespeichert");
// A deletion that failed; the page stays open with the fault.
QString deleteFailed(const std::optional<QString> &detail);
} // namespace add_error_texts

} // namespace corvalind
