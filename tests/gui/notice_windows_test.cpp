/*
 * Checks the alert and progress windows that QtNotices opens: the buttons and focus for each alert
 * kind, keys, sizing and centring, alerts waiting one at a time, and the progress animation.
 * ExibeAlerta blocks in the alert's own event loop until it closes, so each alert test gives a
 * ModalScript the checks and the closing keystroke to run inside that loop. The script's rescue
 * closes any alert still open, so a failing test ends instead of hanging.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <string>

#include "gui/qt_notices.h"
#include "modal.h"

namespace monitor {
namespace {

using testing::ModalScript;

// Sends only a key press, delivered at once through sendEvent, with no release.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

/** The widget a key press goes to: the focused button, or the window itself. */
QWidget* KeyTarget(TFAlerta& alerta) {
    return alerta.focusWidget() != nullptr ? alerta.focusWidget() : &alerta;
}

// done(0) ends the alert's loop with result 0, which makes ExibeAlerta return; it is used as the
// rescue.
void CloseAnyAlert(QtNotices& notices) {
    if (notices.AlertWindow() != nullptr) notices.AlertWindow()->done(0);
}

TEST(Alert, EachKindShowsItsButtonsOrBottomLineAndEscAnswersNo) {
    // Every kind is called with the custom captions, but only the personalised kind shows them;
    // the others keep their fixed words.
    struct Case {
        TTipoAlerta tipo;
        bool buttons;
        QString confirm, cancel;
        const char* focus;  // objectName of the focused button; "" for none
    } cases[] = {
        {TTipoAlerta::TAConfirmaCancela, true, "Confirmar", "Cancelar", "BtnConfirmar"},
        {TTipoAlerta::TASimNao, true, "Sim", "Não", "BtnConfirmar"},
        {TTipoAlerta::TAPressioneESC, false, "", "", ""},
        {TTipoAlerta::TANaoSim, true, "Sim", "Não", "BtnCancelar"},
        {TTipoAlerta::TAPersonalizado, true, "Gravar", "Descartar", "BtnConfirmar"},
    };
    QtNotices notices;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tipo));
        bool seen = false;
        ModalScript script(
            [&] {
                TFAlerta& a = *notices.AlertWindow();
                seen = true;
                EXPECT_TRUE(a.isVisible());
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr)
                    << "the tray icon and the timer go on while it waits";
                EXPECT_EQ(a.windowTitle(), "Monitor de Promoções Scanntech");
                EXPECT_FALSE(a.windowIcon().isNull());
                EXPECT_TRUE(a.windowFlags() & Qt::FramelessWindowHint);
                EXPECT_EQ(a.texto->text(), "Deseja continuar?");
                EXPECT_EQ(a.GridPanel1->isVisible(), c.buttons);
                EXPECT_EQ(a.BtnConfirmar->isVisible(), c.buttons);
                EXPECT_EQ(a.BtnCancelar->isVisible(), c.buttons);
                // The bottom line shows only when there are no buttons, yet its text is set for
                // every kind.
                EXPECT_EQ(a.Label2->isVisible(), !c.buttons);
                EXPECT_EQ(a.Label2->text(), "Pressione ESC Para Continuar.");
                if (c.buttons) {
                    EXPECT_EQ(a.BtnConfirmar->text(), c.confirm);
                    EXPECT_EQ(a.BtnCancelar->text(), c.cancel);
                    EXPECT_EQ(a.BtnConfirmar->size(), QSize(75, 28));
                    // Confirm sits to the left of cancel.
                    EXPECT_LT(a.BtnConfirmar->mapTo(&a, QPoint(0, 0)).x(),
                              a.BtnCancelar->mapTo(&a, QPoint(0, 0)).x());
                }
                const QWidget* f = a.focusWidget();
                // Only a focused alert button counts, so the kind without buttons compares an
                // empty name.
                EXPECT_EQ(f == a.BtnConfirmar || f == a.BtnCancelar ? f->objectName() : QString(),
                          c.focus);
                Key(KeyTarget(a), Qt::Key_Escape);  // the window sees it before the button
            },
            [&] { CloseAnyAlert(notices); });
        // Esc answers no whatever the kind, and closing frees the window.
        EXPECT_FALSE(notices.ExibeAlerta("Deseja continuar?", c.tipo, "Gravar", "Descartar"));
        EXPECT_TRUE(seen);
        EXPECT_EQ(notices.AlertWindow(), nullptr) << "freed when closed";
    }
}

TEST(Alert, TheButtonsAnswerYesAndNo) {
    QtNotices notices;
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        ModalScript script(
            [&] {
                TFAlerta& a = *notices.AlertWindow();
                (confirm ? a.BtnConfirmar : a.BtnCancelar)->click();
            },
            [&] { CloseAnyAlert(notices); });
        // Confirm returns true and cancel returns false, the same for the yes/no kind.
        EXPECT_EQ(notices.ExibeAlerta("Excluir?", TTipoAlerta::TASimNao), confirm);
    }
}

TEST(Alert, PressioneEscClosesOnlyWithEscAndCtrlCCopiesExactlyTheMessage) {
    QtNotices notices;
    // Leading and trailing spaces, a newline and a tab must all survive the copy unchanged.
    const std::string message = "  Falha na conexão:\n\ttimeout  ";
    bool checked = false;
    ModalScript script(
        [&] {
            TFAlerta& a = *notices.AlertWindow();
            // The key press alone, followed by the close that the window manager would send; this
            // kind must refuse both.
            Key(&a, Qt::Key_F4, Qt::AltModifier);
            a.close();  // what the window manager does on Alt+F4
            EXPECT_TRUE(a.isVisible());
            QGuiApplication::clipboard()->setText("before");
            Key(&a, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), message);
            EXPECT_TRUE(a.isVisible());
            // Both buttons exist but stay hidden for this kind.
            EXPECT_EQ(a.findChildren<QPushButton*>().size(), 2);
            EXPECT_FALSE(a.BtnConfirmar->isVisible());
            checked = true;
            Key(&a, Qt::Key_Escape);
        },
        [&] { CloseAnyAlert(notices); });
    EXPECT_FALSE(notices.ExibeAlerta(message, TTipoAlerta::TAPressioneESC));
    EXPECT_TRUE(checked);
}

TEST(Alert, IsSizedForItsTextAndCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString longText =
        QString("Não foi possível enviar a venda 1002 ao Scanntech: ").repeated(12);
    for (const QString& text : {QString("Falha"), longText}) {
        SCOPED_TRACE(text.size());
        TFAlerta alerta;
        // Sizes and places the alert without showing it.
        AjustaAlerta(alerta, text);
        const QSize size = alerta.size();
        // A short text gets the fixed minimum of 406 by 136.
        if (text.size() < 10) {
            EXPECT_EQ(size, QSize(406, 136));
        } else {
            // Long text wraps at half the screen width, with tabs expanded and the text trimmed;
            // the window adds 16 to the width and 50 to the height.
            const QRect measured =
                QFontMetrics(alerta.texto->font())
                    .boundingRect(QRect(0, 0, screen.width() / 2, 100000),
                                  Qt::TextWordWrap | Qt::TextExpandTabs, text.trimmed());
            EXPECT_EQ(size, QSize(measured.width() + 16, measured.height() + 50));
            EXPECT_GT(size.width(), 406);
            EXPECT_LE(size.width(), screen.width() / 2 + 16) << "wrapped at half the screen";
            EXPECT_GT(size.height(), 136);
        }
        // Integer centring: on a 1920 by 1080 screen a 406 by 136 alert goes to 960 - 203 = 757
        // and 540 - 68 = 472.
        EXPECT_EQ(alerta.pos(), QPoint(screen.width() / 2 - size.width() / 2,
                                       screen.height() / 2 - size.height() / 2));
    }
}

TEST(Alert, AnAlertAskedForWhileOneIsOpenWaitsForItToClose) {
    QtNotices notices;
    std::vector<QString> shown;
    int mostOpen = 0;
    QTimer watcher;
    // Every 10 ms the watcher counts visible alerts and presses Esc on each newly shown message.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += w->isVisible() && dynamic_cast<TFAlerta*>(w) != nullptr;
        mostOpen = std::max(mostOpen, open);
        if (TFAlerta* a = notices.AlertWindow()) {
            if (shown.empty() || shown.back() != a->Message()) {
                shown.push_back(a->Message());
                // While the first waits, a timer tick asks for another one.
                if (shown.size() == 1) {
                    // Asked for while the first is open, this call returns false.
                    EXPECT_FALSE(notices.ExibeAlerta("segundo", TTipoAlerta::TAPressioneESC));
                }
                Key(a, Qt::Key_Escape);
            }
        }
    });
    watcher.start(10);
    // Gives only a rescue, since the watcher does the closing.
    ModalScript rescue([] {}, [&] { CloseAnyAlert(notices); });
    notices.ExibeAlerta("primeiro", TTipoAlerta::TAPressioneESC);
    // By the time the first call returns, both messages have been shown in order, and never more
    // than one at a time.
    EXPECT_EQ(shown, (std::vector<QString>{"primeiro", "segundo"}));
    EXPECT_EQ(mostOpen, 1);
}

TEST(Progress, ShowsItsMessageKeepsTheBarMovingAndGoesAwayWhenClosed) {
    QtNotices notices;
    // With no progress window open, a message is dropped rather than creating a window.
    notices.MensagemCarregando("ignored");  // no window: nothing happens
    EXPECT_EQ(notices.ProgressWindow(), nullptr);

    notices.ExibeCarregando(false);
    TFCarregando* window = notices.ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(512, 159));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->Label1->text(), "Processando...");
    notices.MensagemCarregando("Conectando ao banco de dados...");
    // An empty message leaves the previous text in place.
    notices.MensagemCarregando("");
    EXPECT_EQ(window->Label1->text(), "Conectando ao banco de dados...");

    const int bar = window->ProgressBar1->value();
    const int spin = window->ActivityIndicator1->Step();
    // About 300 ms of events let the bar and spinner advance; the bar stays between 1 and 99.
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(10);
        QApplication::processEvents();
    }
    EXPECT_NE(window->ProgressBar1->value(), bar);
    EXPECT_NE(window->ActivityIndicator1->Step(), spin);
    EXPECT_GE(window->ProgressBar1->value(), 1);
    EXPECT_LT(window->ProgressBar1->value(), 100);

    // Esc only hides the window; the same object stays with notices.
    Key(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(notices.ProgressWindow(), window) << "hidden, not gone";
    // Passing true frees the window, and a second call finds none to close.
    notices.ExibeCarregando(true);
    EXPECT_EQ(notices.ProgressWindow(), nullptr);
    notices.ExibeCarregando(true);
}

}  // namespace
}  // namespace monitor
