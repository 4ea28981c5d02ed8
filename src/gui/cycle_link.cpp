#include "gui/cycle_link.h"

#include "store/service_row.h"

namespace monitor {

WindowCycleLink::WindowCycleLink(TFPrincipal& window, MonitorCycle& cycle, TDM1& dm,
                                 const Clock& clock)
    : window_(window),
      dm_(dm),
      clock_(clock),
      cycle_(cycle),
      outcome_(dm, clock,
               [&window](const CheckOutcome& o) { window.ShowCheckStatus(CheckOutcomeText(o)); }) {
    cycle.SetObserver(&outcome_);
    cycle.SetMonitorLock(&window.Lock(), this);
    tick_ = window.OnTick([&cycle] { cycle.tmImportaPromocaoTimer(); });
    window.CheckNow = [&cycle] { cycle.CheckNow(); };
    window.ShowActivity = [this] { ShowActivity(); };
}

WindowCycleLink::~WindowCycleLink() {
    QObject::disconnect(tick_);
    window_.CheckNow = nullptr;
    window_.ShowActivity = nullptr;
    cycle_.SetMonitorLock(nullptr, nullptr);
    cycle_.SetObserver(nullptr);
}

void WindowCycleLink::SayIfTheServiceIsNotSetUp(Notices& notices) {
    if (!dm_.QConfigScannTech.Active() || !dm_.QConfigScannTech.IsEmpty()) return;
    window_.ShowCheckStatus(kNoServiceRowText);
    notices.ExibeAlerta(kNoServiceRowText, TTipoAlerta::TAPressioneESC);
}

void WindowCycleLink::ShowActivity() {
    if (!activity_) activity_ = std::make_unique<ActivityWindow>(dm_, clock_);
    if (activity_->isVisible()) activity_->Refresh();
    activity_->show();
    activity_->raise();
    activity_->activateWindow();
}

}  // namespace monitor
