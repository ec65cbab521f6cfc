#pragma once

#include "features/signature_pad/blocs/signature_texts.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace corvalind {

class SignatureField;
class ContainerIconButton;

// The customer signs one request: the declaration on the left, the signature field and its buttons on the right.
// The view belongs to its request: a drawing made here is only ever sent for it.
class SignatureView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const JobToSign &)> cancel;
        std::function<void(const JobToSign &, const QByteArray &png)> confirm;
        std::function<void()> leave; // the back arrow: asks for the exit PIN
    };

    SignatureView(JobToSign request, const SignaturePadSettings &settings, Actions actions, QWidget *parent = nullptr);

    const JobToSign &request() const { return m_request; }
    SignatureField *field() const { return m_field; }
    // The hint shown when "Bestätigen" finds the field empty.
    QLabel *hint() const { return m_hint; }

private:
    QWidget *buildDeclaration(const SignaturePadSettings &settings);
    QWidget *buildSigning();
    void confirm();

    JobToSign m_request;
    Actions m_actions;
    SignatureField *m_field = nullptr;
    QLabel *m_hint = nullptr;
};

} // namespace corvalind
