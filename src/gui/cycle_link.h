// Ties the main window to the monitoring cycle: status line, tray tooltip, "Consultar agora".
#pragma once

#include <QMetaObject>
#include <memory>
#include <string>

#include "app/check_outcome.h"
#include "app/monitor_cycle.h"
#include "app/monitor_lock.h"
#include "common/clock.h"
#include "gui/activity_window.h"
#include "gui/main_window.h"
#include "notices/notices.h"
#include "store/dm1.h"

namespace monitor {

/** Ties the main window to the monitoring cycle: the timer's tick and "Consultar agora" run the
 *  cycle's tick, which takes the window's monitor lock (found held elsewhere, the window says so
 *  and ends the program); the status line and the tray tooltip after each check; the
 *  "Atividade" window. */
class WindowCycleLink final : private LockObserver {
  public:
    /** Needs the main data module made. */
    WindowCycleLink(TFPrincipal& window, MonitorCycle& cycle, TDM1& dm, const Clock& clock);
    ~WindowCycleLink() override;
    WindowCycleLink(const WindowCycleLink&) = delete;
    WindowCycleLink& operator=(const WindowCycleLink&) = delete;

    /** Says at the start, in the status line and an alert, what every check would fail on: a
     *  config_scanntech without its row (the service says it on standard error). Nothing when
     *  the row is there or the window did not connect. */
    void SayIfTheServiceIsNotSetUp(Notices& notices);

    /** The activity window, made at its first showing. */
    ActivityWindow* Activity() noexcept { return activity_.get(); }

  private:
    void ShowActivity();
    void HeldElsewhere(const std::string& text) override { window_.EndWithoutTheLock(text); }

    TFPrincipal& window_;
    TDM1& dm_;
    const Clock& clock_;
    MonitorCycle& cycle_;
    CheckOutcomeRecorder outcome_;
    std::unique_ptr<ActivityWindow> activity_;
    QMetaObject::Connection tick_;
};

}  // namespace monitor
