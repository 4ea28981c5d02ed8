#include "gui/qt_notices.h"

#include <QCoreApplication>
#include <QLabel>

namespace monitor {

QtNotices::QtNotices() = default;
QtNotices::~QtNotices() = default;

bool QtNotices::ExibeAlerta(const std::string& texto, TTipoAlerta tipo,
                            const std::string& confirmar, const std::string& cancelar) {
    Request request{texto, tipo, confirmar, cancelar};
    if (alertWindow_ != nullptr) {
        waiting_.push_back(std::move(request));
        return false;
    }
    const bool answer = Show(request);
    while (!waiting_.empty()) {
        const Request next = std::move(waiting_.front());
        waiting_.pop_front();
        Show(next);
    }
    return answer;
}

bool QtNotices::Show(const Request& request) {
    TFAlerta alerta;
    alertWindow_ = &alerta;
    struct Forget {
        TFAlerta*& alerta;
        ~Forget() { alerta = nullptr; }
    } forget{alertWindow_};
    const QString text = QString::fromStdString(request.texto);
    AjustaAlerta(alerta, text);
    alerta.Prepare(text, request.tipo, QString::fromStdString(request.confirmar),
                   QString::fromStdString(request.cancelar));
    alerta.exec();
    return alerta.Resposta;
}

void QtNotices::ExibeCarregando(bool fechar) {
    if (fechar) {
        progressWindow_.reset();
        return;
    }
    if (!progressWindow_) progressWindow_ = std::make_unique<TFCarregando>();
    progressWindow_->show();
    QCoreApplication::processEvents();
    progressWindow_->raise();
}

void QtNotices::MensagemCarregando(const std::string& mensagem) {
    if (!progressWindow_ || mensagem.empty()) return;
    progressWindow_->Label1->setText(QString::fromStdString(mensagem));
    progressWindow_->Label1->repaint();
    QCoreApplication::processEvents();
}

}  // namespace monitor
