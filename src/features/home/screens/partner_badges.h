#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace corvalind {

class PartnerBloc;
struct PartnerState;

// One badge per connection of the shop, "Mit <partner> verbunden"; a click opens the partner page.
class PartnerBadges : public QWidget
{
public:
    PartnerBadges(const std::shared_ptr<PartnerBloc> &bloc, std::function<void(QWidget *)> openPartners,
                  QWidget *parent = nullptr);

private:
    void render(const PartnerState &state);

    std::function<void(QWidget *)> m_openPartners;
    QHBoxLayout *m_row = nullptr;
};

} // namespace corvalind
