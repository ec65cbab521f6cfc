#pragma once

#include "features/onboarding/blocs/onboarding_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvalind {

class CustomTextField;
class LoadingOverlay;
class TappableCard;

// The first-run wizard as a full page: one step at a time, drawn from its state holder. `close` is called once
// the state reaches the step `close`.
class OnboardingPage : public QWidget
{
    Q_OBJECT
public:
    OnboardingPage(std::shared_ptr<OnboardingBloc> bloc, std::function<void()> close, QWidget *parent = nullptr);
    ~OnboardingPage() override;

    const std::shared_ptr<OnboardingBloc> &bloc() const { return m_bloc; }
    void setClose(std::function<void()> close) { m_close = std::move(close); }
    QString heading() const;
    // The step's forward button ("Jetzt starten", "Mehr Einstellungen", "Hochladen", "Fertig", …); none on
    // the step `uploading`.
    QPushButton *forwardButton() const { return m_forward; }
    QPushButton *backButton() const { return m_back; }
    // The field with that label of the step `store` or `numbers`.
    CustomTextField *field(const QString &label) const;
    // A catalogue's card on the two selection steps.
    TappableCard *catalogueCard(const QString &categoryName) const;
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *skipButton() const { return m_skip; }
    QLabel *uploadText() const { return m_uploadText; }

private:
    void build(const OnboardingState &state);
    void addIntro(const QString &heading, const QString &text);
    QPushButton *addForward(const QString &label, std::function<void()> pressed);
    void buildTour(const OnboardingState &state);
    void buildStore(const OnboardingState &state);
    void buildNumbers(const OnboardingState &state);
    // Goes to `target` when every one of `fields` passes its checks; else the fields show their messages.
    void moveIfValid(const QList<std::pair<QString, CustomTextField *>> &fields, OnboardingStatus target);
    void buildCatalogues(const OnboardingState &state, bool devices);
    void buildUploading(const OnboardingState &state);
    void addColorRow(const QString &title, const QString &tooltip, const QColor &color, bool main);
    void sendForm();
    void sendNumbers();
    // `form` with the texts of the shown fields that `specs` name.
    template <class Form, class Spec>
    Form typedTexts(Form form, const QList<Spec> &specs) const;
    void react(const OnboardingState &state);
    void move(OnboardingStatus target);

    std::shared_ptr<OnboardingBloc> m_bloc;
    std::function<void()> m_close;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_steps = nullptr;
    QLabel *m_heading = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_skip = nullptr;
    QLabel *m_uploadText = nullptr;
    QList<std::pair<QString, CustomTextField *>> m_fields;
    QList<std::pair<QString, CustomTextField *>> m_numberFields;
    QList<std::pair<QString, TappableCard *>> m_cards;
    LoadingOverlay *m_overlay = nullptr;
    bool m_closed = false;
};

} // namespace corvalind
