#include "features/settings/screens/settings_list_parts.h"

#include "widgets/dotted_border.h"
#include "widgets/icons.h"

#include <QToolButton>

namespace corvalind {

namespace {
constexpr int kAddButtonHeight = 50;
constexpr int kAddButtonRadius = 12;
} // namespace

QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed)
{
    auto *plus = new QToolButton;
    plus->setAutoRaise(true);
    plus->setIcon(makeIcon(IconKind::Add, Qt::gray));
    plus->setToolTip(name);
    plus->setAccessibleName(name);
    plus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(plus, &QToolButton::clicked, plus, std::move(onPressed));
    auto *border = new DottedBorder(plus);
    border->setRadius(kAddButtonRadius);
    border->setFixedHeight(kAddButtonHeight);
    return border;
}

} // namespace corvalind
