// "Changed since loaded": what an editor's state holder compares, and when a page settles the form.

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "bloc/testing/bloc_recorder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <variant>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

struct Record
{
    QString name{};
    int count = 0;
    QDateTime createdAt{};
    QDateTime updatedAt{};

    // Covers the two times as well, so it is stricter than formChanged, which leaves them out.
    bool operator==(const Record &) const = default;
};

enum class EditorStatus { initial, loading, loaded, saved };

struct EditorState
{
    EditorStatus status = EditorStatus::initial;
    Record stored{};

    // The stored record is part of the comparison, so a new text under an unchanged status is
    // still a new state.
    bool operator==(const EditorState &) const = default;
};

struct Show
{
    EditorStatus status;
    Record stored;
};

class EditorBloc
    : public Bloc<std::variant<Show>, EditorState>
    , public FormChanges<Record>
{
public:
    EditorBloc()
        : Bloc(EditorState{})
    {
        on(&EditorBloc::onShow);
    }

private:
    void onShow(const Show &event) { emitState({.status = event.status, .stored = event.stored}); }
};

TEST(FormChanges, ComparesWithTheSettledFormLeavingOutTheTimes)
{
    const QDateTime morning = QDateTime::fromString(u"2026-03-02T08:00:00Z"_s, Qt::ISODate);
    const Record settled{.name = u"Display"_s, .count = 2, .createdAt = morning, .updatedAt = morning};
    struct Case
    {
        const char *name;
        Record form;
        bool changed;
    };
    // The typed text differs from the settled one by its last space alone, so texts are compared
    // untrimmed. The second case moves both times and still counts as unchanged.
    const Case cases[] = {
        {"the same", settled, false},
        {"read at another time", {u"Display"_s, 2, morning.addSecs(60), morning.addDays(1)}, false},
        {"a text typed", {u"Display "_s, 2, morning, morning}, true},
        {"a number chosen", {u"Display"_s, 3, morning, morning}, true},
        {"emptied", {}, true},
    };
    FormChanges<Record> changes;
    EXPECT_FALSE(changes.formChanged(settled)) << "a form never settled holds nothing to lose";
    changes.settleForm(settled);
    for (const Case &c : cases)
        EXPECT_EQ(changes.formChanged(c.form), c.changed) << c.name;
}

TEST(FormChanges, APageSettlesAtOnceAndWhenTheStatusTurnsIntoAListedOne)
{
    auto bloc = std::make_shared<EditorBloc>();
    Record form{.name = u"neu"_s};
    QObject page;
    // The lambda reads form through a reference, so a settle takes what the form holds at that
    // moment. The first settle happens here, though the status initial is not in the list.
    settleFormWhen(&page, bloc, [&] { return form; }, {EditorStatus::loaded, EditorStatus::saved});
    EXPECT_FALSE(bloc->formChanged(form)) << "settled at once";

    struct Step
    {
        const char *name;
        EditorStatus status;
        QString typed;
        bool changedAfter;
    };
    // The settled name goes from neu to geladen to gespeichert. Loading is not listed, so getippt
    // is compared with neu; the second loaded is no turn of status, so geändert is compared with
    // geladen and counts as changed.
    const Step steps[] = {
        {"typing while it loads", EditorStatus::loading, u"getippt"_s, true},
        {"the load fills the form", EditorStatus::loaded, u"geladen"_s, false},
        {"a status kept is no news", EditorStatus::loaded, u"geändert"_s, true},
        {"a save settles", EditorStatus::saved, u"gespeichert"_s, false},
        {"typing after the save", EditorStatus::saved, u"weiter"_s, true},
    };
    for (const Step &step : steps) {
        // The form has to hold the new text before the event is handled, since a turn into a
        // listed status settles it as it is then.
        form.name = step.typed;
        bloc->add(Show{.status = step.status, .stored = form});
        ASSERT_TRUE(waitForIdle(bloc));
        EXPECT_EQ(bloc->formChanged(form), step.changedAfter) << step.name;
    }
}

} // namespace
