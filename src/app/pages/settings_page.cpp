#include "app/pages/settings_page.h"

#include "components/container_icon_button.h"
#include "components/styles.h"
#include "features/shell/blocs/home_bloc.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"settingsPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(30, 30, 30, 30);
    auto *title = new QLabel(homeStatusTitle(HomeStatus::settings));
    title->setFont(headingFont(title->font()));
    column->addWidget(title);
    column->addSpacing(12);
    auto *tiles = new FlowLayout;
    std::weak_ptr<HomeBloc> home = context.home;
    for (const auto &entry : {std::pair{u"Gerätedatenbank"_s, HomeStatus::devices},
                              {u"Fehlerdatenbank"_s, HomeStatus::errors},
                              {u"Zustandsdatenbank"_s, HomeStatus::conditions},
                              {u"Statusverwaltung"_s, HomeStatus::status},
                              {homeStatusTitle(HomeStatus::processes), HomeStatus::processes}}) {
        const HomeStatus status = entry.second;
        auto *tile = new ContainerIconButton({.onPressed =
                                                  [home, status] {
                                                      if (const auto bloc = home.lock())
                                                          bloc->add(home::HomeChangeMenu{.status = status});
                                                  },
                                              .label = entry.first,
                                              .expand = false});
        tile->setAccessibleName(entry.first);
        tiles->addWidget(tile);
    }
    column->addLayout(tiles);
    column->addStretch(1);
    return page;
}

} // namespace corvalind
