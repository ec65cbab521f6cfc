/*
 * Mirrors the status filter held by JobBloc as a list of check boxes. connectBuilder passes states
 * to render, which swaps between busy indicator and list, rebuilds the boxes when the available
 * statuses change and sets their check marks. Clicks travel the other way as ToggleStatusSelection
 * events, and the visible change comes back with a later state. showFilterStatusDialog wraps the
 * widget in a modal window and waits for it to close.
 */
#include "features/jobs/dialogs/filter_status_dialog.h"
#include "components/theme.h"

#include "bloc/bloc_connections.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "widgets/busy_indicator.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
constexpr int kWidth = 500;
} // namespace

// The bloc is kept as a weak pointer, so this member does not prolong its life; a click after it
// is gone sends nothing.
FilterStatusDialog::FilterStatusDialog(std::shared_ptr<JobBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(bloc)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *title = new QLabel(u"Nach Status filtern"_s, body);
    title->setFont(headingFont(title->font()));
    top->addWidget(title, 1);
    m_close = new QToolButton(body);
    m_close->setIcon(makeIcon(IconKind::Cancel));
    m_close->setIconSize({24, 24});
    m_close->setAutoRaise(true);
    m_close->setToolTip(u"Schließen"_s);
    connect(m_close, &QToolButton::clicked, this, &FilterStatusDialog::closeRequested);
    top->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *help = new QLabel(u"Filtern Sie nach bestimmten Status. Die Auswahl bleibt auch nach einem Neustart "
                            "bestehen und kann daher nur durch ein Abwählen aller Status oder den Zurücksetzen "
                            "Button gelöscht werden."_s,
                            body);
    help->setWordWrap(true);
    setMutedText(help);
    column->addWidget(help);

    m_progress = new BusyIndicator(BusyIndicator::Shape::Circular, body);
    m_progress->setFixedSize(40, 40);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_list = new QWidget(body);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    column->addWidget(m_list);
    column->addStretch(1);
    setMaximumWidth(kWidth);

    // Without a bloc render never runs, so the busy indicator stays up and the list stays empty.
    if (bloc)
        connectBuilder(this, bloc, [this](const JobState &state) { render(state); });
}

void FilterStatusDialog::render(const JobState &state)
{
    m_progress->setVisible(!state.availableStatus);
    m_list->setVisible(state.availableStatus.has_value());
    // Boxes are rebuilt only for a different status list; a mere toggle leaves the widgets, and
    // with them the keyboard focus, in place. An unset list differs from an empty one: the first
    // shows the indicator, the second a list without boxes.
    if (state.availableStatus != m_shown) {
        m_shown = state.availableStatus;
        qDeleteAll(m_boxes);
        m_boxes.clear();
        for (const Status &status : m_shown.value_or(QList<Status>())) {
            auto *box = new QCheckBox(status.name, m_list);
            box->setCursor(Qt::PointingHandCursor);
            const QString id = status.id;
            // The box follows the state; a click only asks for the change.
            connect(box, &QCheckBox::clicked, this, [this, box, id] {
                if (const auto bloc = m_bloc.lock()) {
                    // Qt has already flipped the box when clicked arrives, so this puts back the
                    // mark for the current state before the toggle is requested. setChecked does
                    // not emit clicked, so there is no loop.
                    box->setChecked(bloc->state().selectedStatus.contains(id));
                    bloc->add(jobs::ToggleStatusSelection{.statusId = id});
                }
            });
            m_listLayout->addWidget(box);
            m_boxes.append(box);
        }
    }
    // m_boxes and m_shown have the same length and order, so index i pairs a box with its status
    // id. With no list loaded m_boxes is empty and m_shown is not dereferenced.
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(state.selectedStatus.contains(m_shown->at(i).id));
}

QCoro::Task<bool> showFilterStatusDialog(QWidget *context, std::shared_ptr<JobBloc> bloc)
{
    auto *content = new FilterStatusDialog(std::move(bloc));
    auto *window = new DialogWindow(context, new CustomDialog(content), kWidth);
    QObject::connect(content, &FilterStatusDialog::closeRequested, window, &QDialog::reject);
    co_await runDialog(window);
    co_return false;
}

} // namespace corvalind
