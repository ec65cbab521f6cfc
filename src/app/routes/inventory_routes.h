#pragma once

#include "features/shell/blocs/home_page_context.h"
#include "repositories/part_repository/part_repo.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvalind {

// The pieces of one delivery, by its note number or by one of its pieces (the piece wins); the tax rates are
// listed when none are given. Completes when the page has closed.
struct DeliveryNoteTarget
{
    std::optional<QString> deliveryNoteNumber{};
    std::optional<QString> individualPartId{};
    std::shared_ptr<PartRepository> parts{}; // a new one when none
    QList<Tax> taxes{};
};
QCoro::Task<> routeToDeliveryNote(HomePageContext context, QWidget *caller, DeliveryNoteTarget target);

// One product with its pieces, over the list's part repository.
QCoro::Task<> routeToPartDetails(HomePageContext context, QWidget *caller, std::shared_ptr<PartRepository> parts,
                                 Part part, QList<Tax> taxes);

// The job editor's hook: a piece's delivery.
std::function<QCoro::Task<>(QWidget *context, QString pieceId)> pieceDeliveryRoute(HomePageContext context);

} // namespace corvalind
