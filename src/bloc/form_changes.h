#pragma once

#include "bloc/bloc_connections.h"

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvalind {

// "Changed since loaded" of an editor's state holder. The editor settles the form's value whenever the form
// shows the stored record as it is (loaded, saved, or the empty new record); the form counts as changed while
// its value differs from the settled one. Creation and change times are left out of the comparison: a form
// stamps them with the moment it is read, which says nothing about what the user typed.
// A state holder that owns the whole form settles it itself; one whose texts live in a page (or a web form)
// is told by that page, and settles the record it stored itself after a successful save.
template <class Form>
class FormChanges
{
public:
    virtual ~FormChanges() = default;

    // The form now shows the stored record (or the empty new record) unchanged.
    void settleForm(Form form) { m_settled = comparableForm(std::move(form)); }
    // Whether `form` holds something the stored record does not. A form that was never settled (its record is
    // still loading) holds nothing to lose.
    bool formChanged(const Form &form) const { return m_settled && !(*m_settled == comparableForm(form)); }
    bool formSettled() const { return m_settled.has_value(); }

protected:
    // What of a form is compared. A state holder whose form carries more that the user does not type (say,
    // what a load fills in beside the form) leaves that out as well.
    virtual Form comparableForm(Form form) const
    {
        if constexpr (requires(Form & f) { f.createdAt = {}; })
            form.createdAt = {};
        if constexpr (requires(Form & f) { f.updatedAt = {}; })
            form.updatedAt = {};
        return form;
    }

private:
    std::optional<Form> m_settled;
};

// The two texts of a catalogue entry's form named by an index and a name, as typed.
struct IndexNameForm
{
    QString index;
    QString name;

    bool operator==(const IndexNameForm &) const = default;
};

// Settles the form of `bloc` with what `form` reads: at once (the page has just shown the record it opened with,
// or the empty new one), then whenever the state's status turns into one of `statuses` (a record was loaded or
// saved into the form), while `context` lives. Connect it after the page's own builder and listener, so the
// form has taken the record first.
template <typename BlocT, typename ReadForm>
void settleFormWhen(QObject *context, const std::shared_ptr<BlocT> &bloc, ReadForm form,
                    std::initializer_list<decltype(BlocT::StateType::status)> statuses)
{
    using State = typename BlocT::StateType;
    const std::vector<decltype(State::status)> wanted(statuses);
    bloc->settleForm(form());
    std::weak_ptr<BlocT> weak = bloc;
    connectListener<BlocT>(
        context, bloc,
        [weak, form](const State &) {
            if (const std::shared_ptr<BlocT> held = weak.lock())
                held->settleForm(form());
        },
        [wanted](const State &previous, const State &next) {
            return previous.status != next.status && std::ranges::find(wanted, next.status) != wanted.end();
        });
}

} // namespace corvalind
