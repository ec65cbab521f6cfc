/*
 * Builds the migration dialog and opens it. The widget holds the explanation, three status rows
 * (running, failed, done) and the start button. Pressing the button adds StartMigration to the
 * bloc, and the bloc's states come back through connectBuilder to build, which shows the matching
 * row. The dialog's destructor closes the bloc, and that is what the run's isClosed checks respond
 * to.
 */
#include "features/migration/dialogs/migration_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/busy_indicator.h"
#include "widgets/icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kExplanation =
    u"Die Version 2.0.0 ist ein großer Schritt für das Benutzererlebnis in Corvalind. Die Stabilität wurde erheblich "
    "verbessert und bisher verwirrende Texte / Funktionen wurden angepasst.\nDiese Änderungen erforderten jedoch eine "
    "grundlegende Überarbeitung vieler Funktionen.\nUm den Umstieg so einfach wie möglich zu gestalten, bieten wir "
    "diesen Assistenten zur Anpassung Ihrer Daten.\n\nEntscheiden Sie sich dafür diese durchzuführen, kann es in "
    "älteren Versionen von Corvalind zu Problemen kommen. Updaten Sie also am besten all Ihre Geräte auf die Version "
    "2.0.0 und vermeiden Sie es die älteren Versionen zu nutzen. Sollte sich das nicht vermeiden lassen, kann es "
    "unter Umständen nötig sein die Migration erneut auszuführen (Einstellungen > Allgemeine Einstellungen > "
    "Migration)\n\nDie Migration kann einige Zeit dauern, bitte haben Sie Geduld."_s;

// Returns a label without a parent; the caller must put it into a layout, which then gives it an
// owner.
QLabel *coloured(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // palette() is copied here, so the new colour takes effect only through the setPalette call
    // below.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Stacks the parts in one widget so that build can show or hide them together. The layout already
// belongs to box, so adding a part makes box its parent and owner.
QWidget *column(std::initializer_list<QWidget *> parts)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *part : parts)
        layout->addWidget(part);
    return box;
}

} // namespace

MigrationDialog::MigrationDialog(std::shared_ptr<MigrationBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"migrationDialog"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(u"Migration"_s);
    heading->setFont(headingFont(heading->font()));
    top->addWidget(heading, 1);
    m_close = new QToolButton;
    m_close->setIcon(makeIcon(IconKind::Cancel, currentScheme().onSurface));
    m_close->setIconSize(QSize(24, 24));
    m_close->setToolTip(u"Schließen"_s);
    m_close->setAccessibleName(u"Schließen"_s);
    connect(m_close, &QToolButton::clicked, this, &MigrationDialog::closeRequested);
    top->addWidget(m_close, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(coloured(kExplanation, Qt::gray));
    layout->addWidget(coloured(
        u"Wir empfehlen Ihnen unter Einstellungen > Backups ein Backup zu erstellen, bevor Sie die Migration durchführen."_s,
        QColor(kMaterialRed)));

    auto *spinnerRow = new QWidget;
    auto *spinnerLayout = new QHBoxLayout(spinnerRow);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new BusyIndicator;
    spinner->setFixedSize(24, 24);
    spinnerLayout->addWidget(spinner);
    m_progress = new QLabel;
    m_progress->setWordWrap(true);
    spinnerLayout->addWidget(m_progress, 1);
    // The three status rows are all placed in the layout here, one below the other; build decides
    // which of them is visible.
    m_running = column({spinnerRow, coloured(u"Schließen Sie diesen Dialog nicht!"_s, Qt::gray)});
    layout->addWidget(m_running);
    // Starts without text; build fills it with the failure from the state.
    m_failure = coloured({}, QColor(kMaterialRed));
    m_failed = column({new QLabel(u"Beim migrieren der Daten ist ein Fehler aufgetreten:"_s), m_failure});
    layout->addWidget(m_failed);
    m_done = column(
        {new QLabel(u"Die Migration wurde abgeschlossen:"_s), coloured(u"Erfolgreich"_s, QColor(0x2e7d32))});
    layout->addWidget(m_done);

    // The button's callback holds only a weak reference, so it does not prolong the bloc's life,
    // and a press after the bloc is gone does nothing.
    std::weak_ptr<MigrationBloc> weak = m_bloc;
    m_start = new ContainerIconButton({.onPressed =
                                           [weak] {
                                               if (const auto held = weak.lock())
                                                   held->add(migration::StartMigration{});
                                           },
                                       .label = u"Starten"_s,
                                       .tooltip = u"Migration starten"_s,
                                       .expand = false});
    m_start->setAccessibleName(u"Starten"_s);
    layout->addSpacing(8);
    layout->addWidget(m_start, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Connected last because build uses the rows, the labels and the start button, which are null
    // until the lines above have run.
    connectBuilder(this, m_bloc, [this](const MigrationState &state) { build(state); });
}

// Closing the bloc here ties the run to the life of this widget: a migration still in progress
// finds isClosed true at its next check. The constructor must therefore be given a bloc that is
// not null.
MigrationDialog::~MigrationDialog() { m_bloc->close(); }

void MigrationDialog::build(const MigrationState &state)
{
    // Before the first run all three flags are false, so no row shows and only the start button is
    // active. A failure shows the red text and leaves the button active for another try; a
    // finished run shows the done row and disables it.
    m_running->setVisible(state.isRunning);
    m_progress->setText(state.isRunning ? state.statusText : QString());
    m_failed->setVisible(state.hasError && !state.isRunning);
    m_failure->setText(state.hasError ? state.statusText : QString());
    m_done->setVisible(state.isDone);
    m_start->setActive(!state.isRunning && !state.isDone);
}

QCoro::Task<bool> showMigrationDialog(QWidget *context, MigrationDialogInputs inputs)
{
    auto bloc = std::make_shared<MigrationBloc>(std::move(inputs.migration), std::move(inputs.statistics));
    // The bloc is moved into the content, so this function keeps no reference of its own that
    // would outlast the dialog.
    auto *content = new MigrationDialog(std::move(bloc));
    auto *window = new DialogWindow(context, new CustomDialog(content), 700);
    window->setBarrierDismissible(false);
    // The close button only emits closeRequested; this connection turns it into a rejected dialog,
    // which ends the wait below.
    QObject::connect(content, &MigrationDialog::closeRequested, window, &QDialog::reject);
    co_await runDialog(window);
    co_return false;
}

} // namespace corvalind
