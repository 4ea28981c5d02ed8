// The monitoring cycle: when a check is due, the promotion check and then the pending uploads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor_lock.h"
#include "app/monitor_operations.h"
#include "app/monitor_timer.h"
#include "app/unhandled_errors.h"
#include "common/clock.h"
#include "http/rest_client.h"
#include "notices/error_log.h"
#include "notices/notices.h"
#include "store/check_interval.h"
#include "store/dm1.h"
#include "upload/upload_pass.h"

namespace monitor {

/** Told when a due check starts and when it has ended (the headless service prints a summary). */
class CheckObserver {
  public:
    virtual ~CheckObserver() = default;
    virtual void CheckStarting() {}
    virtual void CheckFinished() {}
    /** A step of the check failed; the failure is being written to the error log. */
    virtual void StepFailed(const std::string& /*routine*/, const std::string& /*message*/) {}
    /** The tick failed before a check could start (the lock or the schedule could not be
     *  read). */
    virtual void TickFailed(const std::string& /*message*/) {}
    /** A request of the check has its status (0: no answer came), logged or not. */
    virtual void RequestDone(int /*status*/) {}
    /** The sales pass has read the whole pending selection, which listed `sales` (each once),
     *  and ended without a failure; told before CheckFinished. */
    virtual void PendingListed(const std::vector<std::int32_t>& /*sales*/) {}
    /** A pass skipped a sale that failed on its own; its error-log entry is being written. */
    virtual void SaleSkipped(std::int32_t /*codvenda*/) {}
    /** Told after RequestDone when the request got no answer or its redirect was refused. */
    virtual void RequestFailed(const http::RequestFailure& /*failure*/) {}
};

/** The monitoring cycle: at every tick of the one-minute timer it takes the store's monitor lock,
 *  re-reads the schedule row and, when the next check is due, runs the promotion check and then
 *  the pending uploads.
 *
 *  The tick handler never lets an error out: failures of the check are written to the error
 *  log; a lock or schedule that cannot be read fails the tick, which goes to the default error
 *  handler. A tick that arrives while another is still running (a modal alert lets the timer
 *  through) does not start a second check; it runs once the running one has ended. */
class MonitorCycle {
  public:
    /** Listens to the requests of `operations` until it goes. */
    MonitorCycle(TDM1& dm, MonitorOperations& operations, MonitorTimer& timer, const Clock& clock,
                 ErrorLog& log, Notices& notices, UnhandledErrors& errors);
    ~MonitorCycle();
    MonitorCycle(const MonitorCycle&) = delete;
    MonitorCycle& operator=(const MonitorCycle&) = delete;

    /** Asked between steps and before each upload of every pass (never between an upload and
     *  its flag); once it answers true the check ends early, leaving the remaining work for the
     *  next one. */
    void SetStopRequested(std::function<bool()> stopRequested) { stop_ = std::move(stopRequested); }
    /** Called wherever the stop request is asked and after every request to the service, so that
     *  a watchdog hears from a check under way at least once per request. */
    void SetHeartbeat(std::function<void()> heartbeat) { heartbeat_ = std::move(heartbeat); }
    void SetObserver(CheckObserver* observer) noexcept { observer_ = observer; }
    /** The one-monitor lock, asked at every tick: a tick without it checks nothing. During a
     *  check it is asked again between two uploads whenever a database session has been renewed
     *  since it was held (a restart frees it, and another monitor may have taken it): held
     *  elsewhere, the check ends there; a lock that cannot be asked ends it too, with an
     *  error-log entry. `observer` is told when another monitor holds it, once each time. */
    void SetMonitorLock(MonitorLock* lock, LockObserver* observer) noexcept {
        lock_ = lock;
        lockObserver_ = observer;
    }

    /** The timer's tick. */
    void tmImportaPromocaoTimer() noexcept;
    /** A tick that runs the check as if it were due ("Consultar agora"): the lock and the
     *  schedule row are read as at any tick, only the due time is not compared. While a check
     *  runs it waits for that one to end, like any tick. */
    void CheckNow() noexcept;
    /** Downloads promotions, obeys resend requests and stores the next due time; switches the
     *  timer on at the end whatever happened. */
    void ConsultaPromocoes() noexcept;
    /** Uploads every pending sale, then passes every pending register movement to the closing
     *  step. A sale that fails on its own is skipped with an error-log entry naming it, and the
     *  others go on; a failure that ends a block (the database gone) leaves the rest of it for
     *  the next check. Each block is a
     *  pass of its own (upload::UploadPass), as are the resend requests: three requests in a
     *  row within it that got no answer at all end it, with one error-log entry. */
    void EnviaPendentes() noexcept;

    /** Whether the stored next due time has come (null counts as due). Re-reads the row. */
    bool CheckDue();
    bool Running() const noexcept { return running_; }

  private:
    void RunTick();
    /** Takes the lock at a tick; false (and the observer told) when another monitor holds it. */
    bool TakeLock();
    void TellHeldElsewhere() noexcept;
    /** During a check: whether the lock is gone. */
    bool LockGone() noexcept;
    bool StopRequested();
    void Heartbeat() noexcept;
    void RequestDone(int status) noexcept;
    void PendingSalesBlock();
    void PendingMovementsBlock();
    /** Logs, without an alert, why the stored interval was not used as it is. */
    void TellIntervalOutOfRange(const CheckInterval& interval) noexcept;
    /** Writes an error-log entry without an alert (a pass the service's silence ended). */
    void LogWithoutAlert(const std::string& routine, const std::string& message) noexcept;
    /** An upload block's failure, if any: logged with the log's alert. */
    void LogAndAlert(const std::string& routine,
                     const std::optional<std::string>& failure) noexcept;
    /** Writes an error-log entry; a log that cannot be written is returned, not thrown, so the
     *  caller can finish its own duties before reporting it. */
    std::optional<std::string> LogFailure(const std::string& routine, const std::string& message,
                                          bool show, bool stepFailed = true) noexcept;
    /** A sale or a resend request a pass skipped: its error-log entry, without an alert, and
     *  the observer told of the sale. */
    void Skipped(const std::string& routine, const upload::SkippedWork& skipped) noexcept;
    void ShowUnhandled(const std::string& message) noexcept;
    void ReportLogFailure(const std::string& logError, const std::string& message,
                          bool show) noexcept;

    TDM1& dm_;
    MonitorOperations& operations_;
    MonitorTimer& timer_;
    const Clock& clock_;
    ErrorLog& log_;
    Notices& notices_;
    UnhandledErrors& errors_;
    std::function<bool()> stop_;
    std::function<void()> heartbeat_;
    CheckObserver* observer_ = nullptr;
    MonitorLock* lock_ = nullptr;
    LockObserver* lockObserver_ = nullptr;
    /** The lock observer has been told that another monitor holds the lock. */
    bool toldHeldElsewhere_ = false;
    /** The stored interval out of range that the error log was last told of: said once. */
    std::optional<std::int64_t> toldInterval_;
    /** A check is under way: the lock is asked again between its uploads. */
    bool checking_ = false;
    /** During this check: the lock is held elsewhere, or could not be asked (why). */
    bool heldElsewhere_ = false;
    std::optional<std::string> lockFailure_;
    /** The pass under way, which hears the requests' statuses. */
    upload::UploadPass* pass_ = nullptr;
    bool running_ = false;
    bool deferred_ = false;
    bool forced_ = false;
};

}  // namespace monitor
