// The editor's state value: what a copy keeps, clears and drops, and the first state of an editor.

#include "features/job_editor/blocs/add_job/add_job_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using Changes = AddJobState::Changes;

// A record with one field set; the records leave their other fields to their defaults.
template <class T, class Set>
T with(Set set)
{
    // Callers name T and the lambda's type is deduced. Value initialisation gives members without
    // a default of their own a defined value, so two records built with the same setter compare
    // alike.
    T record{};
    set(record);
    return record;
}

// A state with every field holding something.
AddJobState fullState()
{
    // User, customer, job and job id come in through initialState(), and the copy below fills the
    // rest. That is why .customer and .job are missing from the list although the clearing test
    // expects both to hold a value.
    Job job;
    job.id = u"job-1"_s;
    AddJobState state = AddJobState::initialState(with<MyUser>([](auto &r) { r.id = u"u1"_s; }),
                                                  with<Customer>([](auto &r) { r.id = u"c1"_s; }), job, u"job-1"_s,
                                                  true, Store{});
    // Designated initialisers have to follow the order in which Changes declares its fields, so a
    // new field is inserted at its place there. The values are chosen to differ from a fresh state
    // where that matters: showHistory and askForExternalKva start as true and are set to false
    // here, and a copy that fell back to the defaults would be noticed.
    return state.copyWith({.status = AddJobStatus::loaded,
                           .referencedJob = job,
                           .jobHistorie = QList<JobHistorie>{JobHistorie::empty()},
                           .checklistItems = QList<ChecklistItem>{ChecklistItem::newCriterion()},
                           .individualParts = QStringList{u"p1"_s},
                           .messageOverride = true,
                           .message = u"Fehler"_s,
                           .statusElement = with<Status>([](auto &r) { r.id = u"s1"_s; }),
                           .storagePlace = with<StoragePlace>([](auto &r) { r.name = u"A1"_s; }),
                           .device = with<Device>([](auto &r) { r.id = u"d1"_s; }),
                           .condition = with<Condition>([](auto &r) { r.name = u"Kratzer"_s; }),
                           .errors = QList<Error>{with<Error>([](auto &r) { r.name = u"Display"_s; })},
                           .loaner = with<Loaner>([](auto &r) { r.name = u"Leihhandy"_s; }),
                           .process = with<Process>([](auto &r) { r.name = u"Standard"_s; }),
                           .worker = with<Worker>([](auto &r) { r.id = u"w1"_s; }),
                           .kvaData = with<Kva>([](auto &r) { r.jobId = u"job-1"_s; }),
                           .deliveryNote = with<DeliveryNote>([](auto &r) { r.goal = u"Reparatur"_s; }),
                           .pin = qint64(123456),
                           .jobSum = 99.5,
                           .kvaStatus = with<Status>([](auto &r) { r.id = u"kva"_s; }),
                           .firstStatus = with<Status>([](auto &r) { r.id = u"first"_s; }),
                           .showHistory = false,
                           .imageTrash = QStringList{u"img"_s},
                           .jobHistorieToShow = JobHistorie::empty(),
                           .jobHistorieImages = QMap<QString, QByteArray>{{u"img"_s, QByteArray("png")}},
                           .jobToSign = with<JobToSign>([](auto &r) { r.id = u"req"_s; }),
                           .code = u"1234"_s,
                           .trackingNumber = u"TN1"_s,
                           .deliveryService = u"DHL"_s,
                           .save = true,
                           .invoices = QList<Invoice>{Invoice{}},
                           .positions = QList<InvoicePosition>{InvoicePosition{}},
                           .maintenance = Maintenance{},
                           .externalKva = with<ExternalKVA>([](auto &r) { r.id = u"ext"_s; }),
                           .askForExternalKva = false,
                           .selectedRequiredPositions = QList<KvaGroup>{KvaGroup{}},
                           .selectedOptionalPositions = QList<KvaGroup>{KvaGroup{}},
                           .jobMissing = true,
                           .focusHistorie = 0,
                           .fieldInError = u"device"_s});
}

// Gives each listed field nothing, one at a time, and checks whether the copy loses the value or
// keeps it. The word "exactly" in the name holds only as far as the table goes, so a new optional
// field in Changes needs a row here. The fields code, focusHistorie and fieldInError have no row,
// because a copy drops them even when nothing is given, which the next test covers.
TEST(AddJobStateCopy, GivingNothingClearsExactlyTheClearableFields)
{
    // One row for one field. Two callbacks are needed because the fields have different types, so
    // the loop cannot reach them through a common member pointer.
    struct Case
    {
        // Only a label for the failure trace.
        const char *field;
        // Writes the field's form of "nothing" into otherwise empty changes: cleared<T>() for a
        // field that can be emptied, std::nullopt for one that cannot.
        std::function<void(Changes &)> giveNothing;
        // Looks only at whether a value is there, not at which one. Whether kept values stay equal
        // is checked by the comparison of whole states in the next test.
        std::function<bool(const AddJobState &)> holdsValue;
        // True when giving nothing must empty the field, false when the copy must keep the old
        // value.
        bool clears;
    };
    // The two groups differ in what the caller can express. In the first, leaving a field out and
    // clearing it are separate requests, so clearing needs the explicit cleared<T>(). In the
    // second, std::nullopt is also what an untouched change holds, so a copy cannot empty these
    // fields. Moving a field from one group to the other changes its initialiser as well as the
    // flag in the last column.
    const Case cases[] = {
        {"job", [](Changes &c) { c.job = cleared<Job>(); }, [](const auto &s) { return s.job.has_value(); }, true},
        {"referencedJob", [](Changes &c) { c.referencedJob = cleared<Job>(); },
         [](const auto &s) { return s.referencedJob.has_value(); }, true},
        {"customer", [](Changes &c) { c.customer = cleared<Customer>(); },
         [](const auto &s) { return s.customer.has_value(); }, true},
        {"statusElement", [](Changes &c) { c.statusElement = cleared<Status>(); },
         [](const auto &s) { return s.statusElement.has_value(); }, true},
        {"storagePlace", [](Changes &c) { c.storagePlace = cleared<StoragePlace>(); },
         [](const auto &s) { return s.storagePlace.has_value(); }, true},
        {"device", [](Changes &c) { c.device = cleared<Device>(); }, [](const auto &s) { return s.device.has_value(); },
         true},
        {"condition", [](Changes &c) { c.condition = cleared<Condition>(); },
         [](const auto &s) { return s.condition.has_value(); }, true},
        {"loaner", [](Changes &c) { c.loaner = cleared<Loaner>(); }, [](const auto &s) { return s.loaner.has_value(); },
         true},
        {"process", [](Changes &c) { c.process = cleared<Process>(); },
         [](const auto &s) { return s.process.has_value(); }, true},
        {"worker", [](Changes &c) { c.worker = cleared<Worker>(); }, [](const auto &s) { return s.worker.has_value(); },
         true},
        {"kvaData", [](Changes &c) { c.kvaData = cleared<Kva>(); }, [](const auto &s) { return s.kvaData.has_value(); },
         true},
        {"deliveryNote", [](Changes &c) { c.deliveryNote = cleared<DeliveryNote>(); },
         [](const auto &s) { return s.deliveryNote.has_value(); }, true},
        {"pin", [](Changes &c) { c.pin = cleared<qint64>(); }, [](const auto &s) { return s.pin.has_value(); }, true},
        {"jobSum", [](Changes &c) { c.jobSum = cleared<double>(); }, [](const auto &s) { return s.jobSum.has_value(); },
         true},
        {"jobToSign", [](Changes &c) { c.jobToSign = cleared<JobToSign>(); },
         [](const auto &s) { return s.jobToSign.has_value(); }, true},
        {"externalKva", [](Changes &c) { c.externalKva = cleared<ExternalKVA>(); },
         [](const auto &s) { return s.externalKva.has_value(); }, true},
        {"selectedRequiredPositions", [](Changes &c) { c.selectedRequiredPositions = cleared<QList<KvaGroup>>(); },
         [](const auto &s) { return s.selectedRequiredPositions.has_value(); }, true},
        {"selectedOptionalPositions", [](Changes &c) { c.selectedOptionalPositions = cleared<QList<KvaGroup>>(); },
         [](const auto &s) { return s.selectedOptionalPositions.has_value(); }, true},
        // For every other field nothing is the same as not giving it.
        {"message", [](Changes &c) { c.message = std::nullopt; }, [](const auto &s) { return s.message.has_value(); },
         false},
        {"kvaStatus", [](Changes &c) { c.kvaStatus = std::nullopt; },
         [](const auto &s) { return s.kvaStatus.has_value(); }, false},
        {"firstStatus", [](Changes &c) { c.firstStatus = std::nullopt; },
         [](const auto &s) { return s.firstStatus.has_value(); }, false},
        {"imageTrash", [](Changes &c) { c.imageTrash = std::nullopt; },
         [](const auto &s) { return s.imageTrash.has_value(); }, false},
        {"jobHistorieToShow", [](Changes &c) { c.jobHistorieToShow = std::nullopt; },
         [](const auto &s) { return s.jobHistorieToShow.has_value(); }, false},
        {"jobHistorieImages", [](Changes &c) { c.jobHistorieImages = std::nullopt; },
         [](const auto &s) { return s.jobHistorieImages.has_value(); }, false},
        {"trackingNumber", [](Changes &c) { c.trackingNumber = std::nullopt; },
         [](const auto &s) { return s.trackingNumber.has_value(); }, false},
        {"deliveryService", [](Changes &c) { c.deliveryService = std::nullopt; },
         [](const auto &s) { return s.deliveryService.has_value(); }, false},
        {"invoices", [](Changes &c) { c.invoices = std::nullopt; },
         [](const auto &s) { return s.invoices.has_value(); }, false},
        {"positions", [](Changes &c) { c.positions = std::nullopt; },
         [](const auto &s) { return s.positions.has_value(); }, false},
        {"maintenance", [](Changes &c) { c.maintenance = std::nullopt; },
         [](const auto &s) { return s.maintenance.has_value(); }, false},
    };
    // A single full state serves all rows. copyWith() returns a new state and this one is const,
    // so no row can influence the next.
    const AddJobState full = fullState();
    for (const Case &c : cases) {
        // Adds the field name to failures in this pass, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(c.field);
        // The field must hold something beforehand, or a cleared copy would prove nothing. It
        // fails when a field is in the table but was left out of fullState(), and as an ASSERT it
        // ends the whole test at that row.
        ASSERT_TRUE(c.holdsValue(full));
        // Fresh changes for each row, so one field at a time is given nothing and the others count
        // as not given.
        Changes changes;
        c.giveNothing(changes);
        // For "job" clears is true, so the copy must hold no value. For "message" it is false, so
        // the copy must still hold one.
        EXPECT_EQ(c.holdsValue(full.copyWith(changes)), !c.clears);
        // The counterpart for the same field: with no changes at all the value survives, so a loss
        // in the line above comes from the cleared field and not from copying.
        EXPECT_TRUE(c.holdsValue(full.copyWith({})));
    }
}

// Pins down which fields belong to a single emitted state: messageOverride, code, focusHistorie
// and fieldInError. An event handler that wants one of them in the next state has to give it
// again.
TEST(AddJobStateCopy, ACopyOfNothingDropsOnlyTheOneShotFields)
{
    const AddJobState full = fullState();
    const AddJobState copy = full.copyWith({});
    EXPECT_FALSE(copy.messageOverride);
    EXPECT_FALSE(copy.code.has_value());
    EXPECT_FALSE(copy.focusHistorie.has_value());
    EXPECT_FALSE(copy.fieldInError.has_value());
    // Shows that the comparison notices at least one of the dropped fields. If it ignored them
    // all, the equality check below would say nothing about them.
    EXPECT_NE(copy, full);

    // The expected state is the full one with just the four one-shot fields reset. Equality
    // therefore covers the remaining compared fields in one step, and a fifth one-shot field would
    // need a reset here too.
    AddJobState expected = full;
    expected.messageOverride = false;
    expected.code.reset();
    expected.focusHistorie.reset();
    expected.fieldInError.reset();
    EXPECT_EQ(copy, expected);
    // The text fields are the same objects in every copy: the screen edits them in place.
    EXPECT_EQ(copy.imeiController, full.imeiController);
    EXPECT_EQ(copy.returnCardController, full.returnCardController);

    // An empty code keeps the one of the state; a new one replaces it.
    EXPECT_EQ(full.copyWith({.code = QString()}).code, u"1234"_s);
    // Together with the line above this gives three outcomes: code left out drops it, an empty one
    // keeps 1234, and 9876 replaces it.
    EXPECT_EQ(full.copyWith({.code = u"9876"_s}).code, u"9876"_s);
    // The flag is set in `full` already, yet the copy has it only because it is given again.
    EXPECT_TRUE(full.copyWith({.messageOverride = true}).messageOverride);
}

TEST(AddJobStateInitial, NewEditorAndEditorOfAJob)
{
    Store shop;
    // The shop's list has one entry, so taking it over can be told apart from starting with an
    // empty list.
    shop.checklist = QList<ChecklistItem>{ChecklistItem::newCriterion()};

    // No customer, job or job id, as for a new job. The lists must then be empty and the checklist
    // must come from the shop.
    const AddJobState fresh = AddJobState::initialState(MyUser{}, std::nullopt, std::nullopt, std::nullopt, false,
                                                        shop);
    EXPECT_EQ(fresh.status, AddJobStatus::initial);
    EXPECT_TRUE(fresh.jobHistorie.isEmpty());
    EXPECT_TRUE(fresh.individualParts.isEmpty());
    EXPECT_TRUE(fresh.errors.isEmpty());
    EXPECT_EQ(fresh.checklistItems, *shop.checklist);
    EXPECT_TRUE(fresh.showHistory);
    EXPECT_TRUE(fresh.askForExternalKva);
    // The text controllers exist even without a job, so they can be dereferenced for a new editor,
    // and they start empty.
    EXPECT_TRUE(fresh.imeiController->text().isEmpty());
    EXPECT_TRUE(fresh.returnCardController->text().isEmpty());

    // The job has no checklist yet, which makes the next state fall back to the shop's list while
    // IMEI, return card, parts and history come from the job.
    Job job;
    job.imei = u"3569"_s;
    job.returnCard = u"RK-7"_s;
    job.usedParts = {u"piece"_s};
    job.historie = QList<JobHistorie>{JobHistorie::empty()};
    const AddJobState withoutOwnList = AddJobState::initialState(MyUser{}, std::nullopt, job, std::nullopt, false,
                                                                 shop);
    EXPECT_EQ(withoutOwnList.checklistItems, *shop.checklist);
    EXPECT_EQ(withoutOwnList.imeiController->text(), u"3569"_s);
    EXPECT_EQ(withoutOwnList.returnCardController->text(), u"RK-7"_s);
    // The job's usedParts appear in the state under the name individualParts.
    EXPECT_EQ(withoutOwnList.individualParts, job.usedParts);
    EXPECT_EQ(withoutOwnList.jobHistorie.size(), 1);

    // Now the job brings a list of its own, and it takes precedence over the shop's.
    job.checklist = QList<ChecklistItem>{{1, 0, u"Display"_s, u"gesprungen"_s}};
    const AddJobState ownList = AddJobState::initialState(MyUser{}, std::nullopt, job, std::nullopt, false, shop);
    EXPECT_EQ(ownList.checklistItems, *job.checklist);
}

} // namespace
} // namespace corvalind
