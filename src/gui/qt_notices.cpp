/*
 * Puts the program's notices on screen from any thread: a call made off the windows' thread is
 * re-issued there, and the caller blocks until it finishes. Alerts run in a local event loop
 * rather than an application-modal one, so the timer and tray keep working and may ask for another
 * alert meanwhile. That alert is queued and shown after the open one closes. The progress window
 * is created once, kept until closed, and its message is updated in place.
 */
#include "gui/qt_notices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

#include "common/messages_pt.h"
#include "gui/pictures.h"

namespace monitor {

void NameAsTheProgram(QWidget& window) {
    // A title the window already set is kept.
    if (window.windowTitle().isEmpty()) {
        window.setWindowTitle(QString::fromUtf8(messages::kProgramTitle));
    }
    window.setWindowIcon(MonitorIcon());
}

void RunUntilAnswered(QDialog& dialog) {
    // Shown without blocking the other windows: while it waits, the tray icon's menu and
    // tooltip and the timer go on (an application-modal dialog would hold them all).
    dialog.setWindowModality(Qt::NonModal);
    NameAsTheProgram(dialog);
    QEventLoop loop;
    // The dialog's finished signal comes on accept, reject or done, and it ends the local loop so
    // RunUntilAnswered returns.
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
}

namespace {

/** Runs `call` on the windows' thread and waits for it: the database connection is made on a
 *  worker thread, and tells its progress and its failure from there. */
template <class Call>
bool OnTheWindowsThread(Call call) {
    QCoreApplication* app = QCoreApplication::instance();
    // False tells the caller to do the work itself, either because it already runs on the windows'
    // thread or because there is no application to hand the call to.
    if (app == nullptr || QThread::currentThread() == app->thread()) return false;
    // The blocking connection waits for the call to end, so the callers' lambdas can capture their
    // locals by reference.
    QMetaObject::invokeMethod(app, std::move(call), Qt::BlockingQueuedConnection);
    return true;
}

}  // namespace

QtNotices::QtNotices() = default;
QtNotices::~QtNotices() = default;

bool QtNotices::ExibeAlerta(const std::string& text, TTipoAlerta kind,
                            const std::string& confirmCaption, const std::string& cancelCaption) {
    bool asked = false;
    if (OnTheWindowsThread(
            [&] { asked = ExibeAlerta(text, kind, confirmCaption, cancelCaption); })) {
        return asked;
    }
    Request request{text, kind, confirmCaption, cancelCaption};
    // Non-null only while Show is running, so this is an alert asked for from inside an open
    // alert's loop.
    if (alertWindow_ != nullptr) {
        waiting_.push_back(std::move(request));
        return false;
    }
    const bool answer = Show(request);
    // Queued alerts are shown one after another, and their answers are dropped; each one's loop
    // may queue more, which this loop also drains.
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
    // Clears the pointer on every exit from Show, including an exception, so no later alert is
    // queued behind a window that no longer exists.
    struct Forget {
        TFAlerta*& alerta;
        ~Forget() { alerta = nullptr; }
    } forget{alertWindow_};
    const QString text = QString::fromStdString(request.text);
    AjustaAlerta(alerta, text);
    alerta.Prepare(text, request.kind, QString::fromStdString(request.confirmCaption),
                   QString::fromStdString(request.cancelCaption));
    RunUntilAnswered(alerta);
    return alerta.Resposta;
}

void QtNotices::ExibeCarregando(bool close) {
    if (OnTheWindowsThread([&] { ExibeCarregando(close); })) return;
    if (close) {
        progressWindow_.reset();
        return;
    }
    if (!progressWindow_) {
        progressWindow_ = std::make_unique<TFCarregando>();
        NameAsTheProgram(*progressWindow_);
    }
    progressWindow_->show();
    // Lets the window paint before the caller's work goes on; it is raised afterwards so that it
    // ends up on top.
    QCoreApplication::processEvents();
    progressWindow_->raise();
}

void QtNotices::MensagemCarregando(const std::string& message) {
    if (OnTheWindowsThread([&] { MensagemCarregando(message); })) return;
    if (!progressWindow_ || message.empty()) return;
    progressWindow_->Label1->setText(QString::fromStdString(message));
    // Paints the new text at once rather than scheduling it, since the caller's thread may be
    // busy.
    progressWindow_->Label1->repaint();
    QCoreApplication::processEvents();
}

}  // namespace monitor
