#pragma once

#include "bloc/bloc.h"
#include "features/shell/blocs/home_status.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace corvalind {

enum class HomeOverlayKind { releaseNotes };

// Something drawn centred over the whole home content. The state names it; the home screen draws it, so
// the state stays a plain value and this library free of widgets.
struct HomeOverlay
{
    HomeOverlayKind kind = HomeOverlayKind::releaseNotes;
    // Every symbol grey: the shop's reduced-colour style.
    bool reducedColor = false;

    bool operator==(const HomeOverlay &) const = default;
};

struct HomeState
{
    HomeStatus status = HomeStatus::dashboard;
    std::optional<QString> jobId;
    std::optional<QString> individualPartId;
    std::optional<QString> invoiceId;
    std::optional<QString> maintenanceId;
    std::optional<QString> deliveryNoteNumber;
    bool loading = false;
    std::optional<HomeOverlay> overlay;
    // Why the last code led nowhere (German, for the user); the screen shows it.
    std::optional<QString> message;

    // A field not given keeps its value; an id or the overlay given as none clears it, and an empty id
    // counts as not given. `loading` and `message` are never carried over: they belong to one answer.
    struct Changes
    {
        std::optional<HomeStatus> status{};
        std::optional<std::optional<QString>> jobId{};
        std::optional<std::optional<QString>> individualPartId{};
        std::optional<std::optional<QString>> invoiceId{};
        std::optional<std::optional<QString>> maintenanceId{};
        std::optional<std::optional<QString>> deliveryNoteNumber{};
        bool loading = false;
        std::optional<std::optional<HomeOverlay>> overlay{};
        std::optional<QString> message{};
    };
    HomeState copyWith(const Changes &changes) const;

    bool operator==(const HomeState &) const = default;
};

namespace home_texts {
inline const QString kNoJobForCode = QStringLiteral("Kein Auftrag mit dieser Nummer oder diesem Code gefunden.");
inline const QString kMalformedCode = QStringLiteral(
    "Das ist kein gültiger Code. Erkannt werden Auftragsnummern, Codes mit „jb-“, „pt-“, „iv-“ oder „wt-“ "
    "und die Codes der Rückgabekarten, jeweils ohne Leerzeichen.");
inline const QString kCodeNotChecked = QStringLiteral(
    "Der Code konnte nicht geprüft werden. Bitte versuchen Sie es erneut.");
} // namespace home_texts

// The events of the home state holder; their own namespace, because other state holders use the same
// event names.
namespace home {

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
    HomeOverlay overlay;
};
struct HomeRemoveOverlay
{ };
struct HomeLoadVersionComparison
{
    bool reducedColor = false;
};

} // namespace home

using HomeEvent = std::variant<home::HomeChangeMenu, home::HomeOpenJob, home::OpenedTarget, home::ResetIds,
                               home::HomeShowOverlay, home::HomeRemoveOverlay, home::HomeLoadVersionComparison>;

// The id of the job a code without prefix names, or none: the live job (not archived) with that return-card
// code and the highest number, else the job with that number. Built over the job repository by the one who
// makes the bloc.
using JobCodeLookup = std::function<QCoro::Task<std::optional<QString>>(QString code)>;

// The navigation of the signed-in user: which home page is shown, the record a page is to open once,
// the lookup of scanned codes and the overlay over the home content.
class HomeBloc : public Bloc<HomeEvent, HomeState>
{
public:
    explicit HomeBloc(JobCodeLookup lookup);

private:
    void onChangeMenu(const home::HomeChangeMenu &event);
    QCoro::Task<> onOpenJob(home::HomeOpenJob event);
    void onOpenedTarget(const home::OpenedTarget &event);
    void onResetIds(const home::ResetIds &event);
    void onShowOverlay(const home::HomeShowOverlay &event);
    void onRemoveOverlay(const home::HomeRemoveOverlay &event);
    void onLoadVersionComparison(const home::HomeLoadVersionComparison &event);

    JobCodeLookup m_lookup;
};

} // namespace corvalind
