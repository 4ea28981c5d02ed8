// Notices for the desktop: the alert and progress windows.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "gui/alert_window.h"
#include "gui/progress_window.h"
#include "notices/notices.h"

class QDialog;
class QWidget;

namespace monitor {

/** The program's icon, and its title unless the window has one, on a small window: what the
 *  task bar and the window list show of it. */
void NameAsTheProgram(QWidget& window);

/** Shows a dialog and waits until it is answered, without blocking the other windows. */
void RunUntilAnswered(QDialog& dialog);

/** The notices of the desktop: the progress window and the modal alert, each existing at most
 *  once, on the windows' thread whichever thread asks for them. An alert asked for while another is
 * still open (the open one lets the timer and the tray through) is not stacked on top of it: it
 * waits, and is shown once the open one closes, and the call that asked answers "not confirmed" at
 * once. */
class QtNotices final : public Notices {
  public:
    QtNotices();
    ~QtNotices() override;

    bool ExibeAlerta(const std::string& text, TTipoAlerta kind,
                     const std::string& confirmCaption = {},
                     const std::string& cancelCaption = {}) override;
    void ExibeCarregando(bool close) override;
    void MensagemCarregando(const std::string& message) override;

    /** The windows while they exist, none otherwise. */
    TFAlerta* AlertWindow() const noexcept { return alertWindow_; }
    TFCarregando* ProgressWindow() const noexcept { return progressWindow_.get(); }

  private:
    struct Request {
        std::string text;
        TTipoAlerta kind;
        std::string confirmCaption;
        std::string cancelCaption;
    };
    bool Show(const Request& request);

    TFAlerta* alertWindow_ = nullptr;
    std::unique_ptr<TFCarregando> progressWindow_;
    std::deque<Request> waiting_;
};

}  // namespace monitor
