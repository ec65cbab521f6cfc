/*
 * Runs the kiosk page on which customers register themselves. A stack shows either the language
 * tiles or one registration form; a tap on a tile builds the form, and closing it leads back to
 * the tiles. Leaving the kiosk goes through a PIN overlay that lies above the stack. The exit PIN
 * governs both ways: while none is set, the tiles are disabled, no form starts and no entry is
 * accepted. Callbacks hold a QPointer to the page, so one that fires after the page is gone does
 * nothing.
 */
#include "features/customers/screens/self_add_customer.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/customers/screens/kiosk_flags.h"
#include "widgets/icons.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Only a width above this puts the tiles side by side; at exactly 650 they are already stacked.
constexpr int kColumnBelow = 650;

// One language: the flag with rounded corners and the name in bold below; a tap chooses it.
class LanguageTile : public QWidget
{
public:
    LanguageTile(Language language, std::function<void()> chosen)
        : m_language(language)
        , m_chosen(std::move(chosen))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(languageName(language));
        auto *column = new QVBoxLayout(this);
        m_flag = new QLabel;
        m_flag->setAlignment(Qt::AlignCenter);
        auto *name = new QLabel(languageName(language));
        name->setAlignment(Qt::AlignCenter);
        name->setFont(scaledFont(font(), 2.0, true));
        column->addWidget(m_flag);
        column->addWidget(name);
    }

    void setFlagWidth(int unit)
    {
        // Flags have the ratio 5 to 3: a unit of 40 gives 200 by 120 pixels.
        const QSize size(unit * 5, unit * 3);
        QPixmap rounded(size);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 12, 12);
        // The clip has to be set before the flag is drawn; the corners outside it keep the
        // transparent fill.
        painter.setClipPath(clip);
        painter.drawPixmap(0, 0, drawLanguageFlag(m_language, size));
        // Painting ends before the label takes the pixmap, so no painter is active on it when it
        // is copied.
        painter.end();
        m_flag->setPixmap(rounded);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the tile, so a finger or mouse that slides off
        // before letting go chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_chosen();
    }

private:
    Language m_language;
    std::function<void()> m_chosen;
    QLabel *m_flag;
};

} // namespace

SelfAddCustomer::SelfAddCustomer(SelfAddCustomerInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_stack(new QStackedWidget(this))
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    QPointer<SelfAddCustomer> self(this);

    m_choice = new QWidget;
    auto *choice = new QVBoxLayout(m_choice);
    // The window decides the width; the tiles follow it (below each other when narrow).
    choice->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto *back = new QToolButton;
    back->setObjectName(u"back"_s);
    back->setAutoRaise(true);
    back->setIcon(makeIcon(IconKind::ArrowBack, QColor(Qt::gray)));
    back->setIconSize(QSize(28, 28));
    back->setAccessibleName(u"Kiosk verlassen"_s);
    auto *faded = new QGraphicsOpacityEffect(back);
    faded->setOpacity(0.5);
    back->setGraphicsEffect(faded);
    // The arrow does not leave by itself; it only opens the PIN entry.
    connect(back, &QToolButton::clicked, this, [self] {
        if (self)
            self->askForPin();
    });
    choice->addWidget(back, 0, Qt::AlignLeft | Qt::AlignTop);
    choice->addStretch(1);
    m_tileLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_tileLayout->setSpacing(30);
    for (const Language language : {Language::german, Language::english, Language::spanish, Language::turkish}) {
        auto *tile = new LanguageTile(language, [self, language] {
            if (self)
                self->startRegistration(language);
        });
        // arrangeTiles casts every entry of this list back to LanguageTile, so no other kind of
        // widget may be added to it.
        m_tiles << tile;
        m_tileLayout->addWidget(tile);
    }
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addLayout(m_tileLayout);
    centre->addStretch(1);
    choice->addLayout(centre);
    m_missingPin = new QLabel(u"Für den Kiosk ist keine PIN hinterlegt. Legen Sie in den Einstellungen eine Kiosk-PIN "
                              u"fest, damit nur Mitarbeiter den Kiosk verlassen können."_s);
    m_missingPin->setObjectName(u"missingPin"_s);
    static_cast<QLabel *>(m_missingPin)->setWordWrap(true);
    static_cast<QLabel *>(m_missingPin)->setAlignment(Qt::AlignCenter);
    choice->addWidget(m_missingPin);
    choice->addStretch(2);
    m_stack->addWidget(m_choice);

    // The PIN card over the blurred page.
    m_pinOverlay = new QWidget(this);
    m_pinOverlay->setObjectName(u"pinOverlay"_s);
    // Without the automatic fill a plain child widget would not paint the window colour set below.
    // Its alpha of 140 out of 255 darkens the page by about 55 percent and leaves it visible. The
    // overlay is in no layout, so its geometry is set by hand in askForPin and resizeEvent.
    m_pinOverlay->setAutoFillBackground(true);
    QPalette dim = m_pinOverlay->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 140));
    m_pinOverlay->setPalette(dim);
    auto *overlay = new QVBoxLayout(m_pinOverlay);
    auto *card = new QWidget;
    card->setObjectName(u"pinCard"_s);
    card->setAutoFillBackground(true);
    QPalette surface = card->palette();
    surface.setColor(QPalette::Window, currentScheme().surface);
    card->setPalette(surface);
    card->setFixedWidth(300);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 20);
    // Submitting the field takes the same path as the confirm button.
    m_pin = new CustomTextField(
        {.label = u"Pin"_s, .keyboardType = CustomKeyboardType::integer, .obscureText = true, .onSubmitted = [self] {
             if (self)
                 self->confirmPin();
         }});
    cardColumn->addWidget(m_pin);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new ContainerIconButton({.onPressed =
                                                [self] {
                                                    if (self)
                                                        self->cancelPin();
                                                },
                                            .label = u"Abbrechen"_s,
                                            .color = QColor(0xE5, 0x39, 0x35),
                                            .textColor = QColor(Qt::white)});
    auto *confirm = new ContainerIconButton({.onPressed =
                                                 [self] {
                                                     if (self)
                                                         self->confirmPin();
                                                 },
                                             .label = u"Bestätigen"_s,
                                             .textColor = QColor(Qt::white)});
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    cardColumn->addLayout(buttons);
    overlay->addStretch(1);
    overlay->addWidget(card, 0, Qt::AlignHCenter);
    overlay->addStretch(1);
    m_pinOverlay->hide();
    // Comes last because it uses the tile layout, the tiles and the PIN hint, which must all exist
    // by then.
    arrangeTiles();
}

void SelfAddCustomer::startRegistration(Language language)
{
    // The PIN is asked for again here, as the enabled state of the tiles dates from the last
    // arrangeTiles call. A form that is still open also blocks a second one.
    const bool pinSet = m_inputs.exitPin && !m_inputs.exitPin().isEmpty();
    if (!pinSet || !m_inputs.newRegistration || m_form)
        return;
    QPointer<SelfAddCustomer> self(this);
    // A copy is changed, so the stored inputs stay usable for the next customer. The form must not
    // close itself on saving; its close callback brings the kiosk back to the tiles instead.
    AddCustomerScreenInputs editor = m_inputs.editor;
    editor.closeOnSave = false;
    // The callback is called by the form that is about to be removed. The zero timer puts
    // finishRegistration off until control is back in the event loop, and the inner check covers
    // the page going away in between.
    editor.close = [self, language](bool saved) {
        if (self)
            QTimer::singleShot(0, self, [self, language, saved] {
                if (self)
                    self->finishRegistration(language, saved);
            });
    };
    m_form = new AddCustomerScreen(m_inputs.newRegistration(language), std::move(editor));
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
}

void SelfAddCustomer::finishRegistration(Language language, bool saved)
{
    if (m_form) {
        // removeWidget only takes the form out of the stack without deleting it, hence
        // deleteLater. Resetting m_form is what lets startRegistration run again.
        m_stack->removeWidget(m_form);
        m_form->deleteLater();
        m_form = nullptr;
    }
    m_stack->setCurrentWidget(m_choice);
    // The title is in the customer's language, the text below it in German; a form left without
    // saving returns silently.
    if (saved)
        showNotice(this, CustomerTranslator::getTranslation(u"Gespeichert"_s, language),
                   u"der Kunde wurde erfolgreich gespeichert"_s);
}

void SelfAddCustomer::askForPin()
{
    // The page may have any size by now, so the overlay is fitted to it and raised above the stack
    // before the field takes the focus.
    m_pinOverlay->setGeometry(rect());
    m_pinOverlay->show();
    m_pinOverlay->raise();
    m_pin->lineEdit()->setFocus();
}

// Returns true only for a matching PIN, even when no leave hook is set. A wrong entry closes the
// overlay as well, so another try starts again from the back arrow.
bool SelfAddCustomer::confirmPin()
{
    const QString pin = m_inputs.exitPin ? m_inputs.exitPin() : QString();
    // The entry has to be read before the field is cleared; clearing it in every case keeps the
    // digits from showing up at the next opening.
    const QString entered = m_pin->text();
    m_pin->setText(QString());
    m_pinOverlay->hide();
    // Without a PIN of the shop nobody leaves by PIN: an empty entry never matches.
    if (pin.isEmpty() || entered != pin)
        return false;
    if (m_inputs.leave)
        m_inputs.leave();
    return true;
}

void SelfAddCustomer::cancelPin()
{
    m_pin->setText(QString());
    m_pinOverlay->hide();
}

void SelfAddCustomer::arrangeTiles()
{
    m_tileLayout->setDirection(width() > kColumnBelow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A thirtieth of the width is the flag unit. At 1200 it is 40, so four flags of 200 and three
    // gaps of 30 take 890 pixels. At 200 the division gives 6, which is raised to 8, for flags of
    // 40 by 24.
    const int unit = std::max(8, width() / 30);
    for (QWidget *tile : m_tiles)
        static_cast<LanguageTile *>(tile)->setFlagWidth(unit);
    const bool pinSet = m_inputs.exitPin && !m_inputs.exitPin().isEmpty();
    m_missingPin->setVisible(!pinSet);
    // Disabled widgets receive no mouse events, so a tap on a tile has no effect without a PIN,
    // and the hint above explains why.
    for (QWidget *tile : m_tiles)
        tile->setEnabled(pinSet);
}

void SelfAddCustomer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeTiles();
    m_pinOverlay->setGeometry(rect());
    // Below a width of 350 the card keeps 50 pixels free in total: 340 gives 290. The two rules
    // meet at 350, where both give 300, and the card never gets narrower than 100.
    if (QWidget *card = m_pinOverlay->findChild<QWidget *>(u"pinCard"_s))
        card->setFixedWidth(width() > 350 ? 300 : std::max(100, width() - 50));
}

void SelfAddCustomer::keyPressEvent(QKeyEvent *event)
{
    // The system's back action does not leave the kiosk; only the PIN does.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Accepting the event keeps it from travelling on to the parent widgets, where it could
        // still trigger a way back.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvalind
