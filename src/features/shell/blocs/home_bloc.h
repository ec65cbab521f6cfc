#pragma once

#include "bloc/bloc.h"
#include "features/home/blocs/home_status.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

namespace corvalind {

// Something drawn centred over the whole home content (the what's-new overlay). The state keeps the
// description; the home screen makes the widget from it, so the state stays a plain value.
class HomeOverlay
{
public:
    virtual ~HomeOverlay() = default;
    // `close` removes the overlay from the home state (its close control calls it).
    virtual QWidget *create(QWidget *parent, std::function<void()> close) const = 0;
};
using HomeOverlayPtr = std::shared_ptr<const HomeOverlay>;

struct HomeState
{
    HomeStatus status = HomeStatus::dashboard;
    std::optional<QString> jobId;
    std::optional<QString> individualPartId;
    std::optional<QString> invoiceId;
    std::optional<QString> maintenanceId;
    std::optional<QString> deliveryNoteNumber;
    bool loading = false;
    HomeOverlayPtr overlay;

    // A field not given keeps its value; an id or the overlay given as none clears it, and an empty id
    // counts as not given. `loading` is never carried over.
    struct Changes
    {
        std::optional<HomeStatus> status{};
        std::optional<std::optional<QString>> jobId{};
        std::optional<std::optional<QString>> individualPartId{};
        std::optional<std::optional<QString>> invoiceId{};
        std::optional<std::optional<QString>> maintenanceId{};
        std::optional<std::optional<QString>> deliveryNoteNumber{};
        bool loading = false;
        std::optional<HomeOverlayPtr> overlay{};
    };
    HomeState copyWith(const Changes &changes) const;

    bool operator==(const HomeState &) const = default;
};

struct HomeChangeMenu
{
    HomeStatus status = HomeStatus::dashboard;
    std::optional<QString> jobId{};
    std::optional<QString> individualPartId{};
    std::optional<QString> invoiceId{};
    std::optional<QString> maintenanceId{};
};
// What was typed or scanned into the code field.
struct HomeOpenJob
{
    QString code;
};
struct OpenedTarget
{ };
struct ResetIds
{ };
struct HomeShowOverlay
{
    HomeOverlayPtr overlay;
};
struct HomeRemoveOverlay
{ };
struct HomeLoadVersionComparison
{
    bool reducedColor = false;
};

using HomeEvent = std::variant<HomeChangeMenu, HomeOpenJob, OpenedTarget, ResetIds, HomeShowOverlay, HomeRemoveOverlay,
                               HomeLoadVersionComparison>;

// The id of the live job (not archived) with that return-card code and the highest number, or none.
// Built over the job repository by the one who makes the bloc.
using ReturnCardLookup = std::function<QCoro::Task<std::optional<QString>>(QString code)>;

// The navigation of the signed-in user: which home page is shown, the record a page is to open once,
// the lookup of scanned codes and the overlay over the home content.
class HomeBloc : public Bloc<HomeEvent, HomeState>
{
public:
    explicit HomeBloc(ReturnCardLookup lookup);

private:
    QCoro::Task<> onChangeMenu(const HomeChangeMenu &event);
    QCoro::Task<> onOpenJob(const HomeOpenJob &event);
    QCoro::Task<> onOpenedTarget(const OpenedTarget &event);
    QCoro::Task<> onResetIds(const ResetIds &event);
    QCoro::Task<> onShowOverlay(const HomeShowOverlay &event);
    QCoro::Task<> onRemoveOverlay(const HomeRemoveOverlay &event);
    QCoro::Task<> onLoadVersionComparison(const HomeLoadVersionComparison &event);

    ReturnCardLookup m_lookup;
};

} // namespace corvalind
