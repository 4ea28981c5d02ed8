// A monitoring cycle on a private store with scripted operations, a fake clock and timer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/loop_timer.h"
#include "app/monitor_cycle.h"
#include "app/monitor_lock.h"
#include "app/monitor_operations.h"
#include "app/unhandled_errors.h"
#include "common/cp1252.h"
#include "notices/error_log.h"
#include "store/store_database.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor::testing {

/** Our own operations, scripted: every call is recorded as "SendPendingSale 1001" and the like,
 *  `onCall` may throw, move time on or answer requests (Answer), and a sale that went through
 *  SendPendingSale is flagged in the database as sent, so that the next check no longer lists
 *  it. */
class ScriptedOperations final : public MonitorOperations {
  public:
    explicit ScriptedOperations(const TestDatabase& database) : database_(database) {}

    void SetRequestListener(std::function<void(int)> listener) override {
        listener_ = std::move(listener);
    }
    void ImportaPromocoes() override { Call("ImportaPromocoes"); }
    void ProcessaReenvios(upload::UploadPass& pass) override {
        Call("ProcessaReenvios");
        if (onResend) onResend(pass);
    }
    void SendPendingSale(std::int32_t codvenda) override {
        Call("SendPendingSale " + std::to_string(codvenda));
        database_.Exec(
            "update venda set scanntech_enviado = true, scanntech_cancelamento = true "
            "where codvenda = " +
            std::to_string(codvenda));
    }
    void ProcessaMovimento(std::int32_t codmovimento) override {
        Call("ProcessaMovimento " + std::to_string(codmovimento));
    }

    /** The calls whose text starts with `prefix`, in order. */
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.starts_with(prefix)) out.push_back(c);
        }
        return out;
    }

    /** A request sent by the call under way got this status (0: no answer). */
    void Answer(int status) const {
        if (listener_) listener_(status);
    }

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;
    /** Runs inside ProcessaReenvios, with its pass. */
    std::function<void(upload::UploadPass&)> onResend;

  private:
    void Call(const std::string& call) {
        calls.push_back(call);
        if (onCall) onCall(call);
    }

    const TestDatabase& database_;
    std::function<void(int)> listener_;
};

/** The default error handler, recording; `whileShown` runs while the "box" is open. */
class RecordingErrors final : public UnhandledErrors {
  public:
    void ShowUnhandled(const std::string& message) override {
        messages.push_back(message);
        ++open;
        maxOpen = std::max(maxOpen, open);
        if (whileShown) whileShown(message);
        --open;
    }

    std::vector<std::string> messages;
    std::function<void(const std::string&)> whileShown;
    int open = 0;
    int maxOpen = 0;
};

/** What the cycle told about the store's monitor lock. */
class RecordingLockObserver final : public LockObserver {
  public:
    void HeldElsewhere(const std::string& text) override { heldElsewhere.push_back(text); }
    void HeldAgain() override { ++heldAgain; }

    std::vector<std::string> heldElsewhere;
    int heldAgain = 0;
};

/** The cycle on a real database (a clone of the store, with the sample by default), with the
 *  loop timer counting on a time the test moves together with the wall clock. The window's
 *  show has happened: connected, the monitoring tick's interval, timer on. */
class CycleRig {
  public:
    explicit CycleRig(bool withSample = true) : database(withSample) {
        if (!withSample) {
            database.Exec(
                "insert into emitente (razaosocial, cnpjcpf) values ('Loja', '1');"
                "insert into config_scanntech (minutosentreconsultapromocao) values (2)");
        }
        database.WriteSettingsFile(dir.Path());
        if (!store.ConectarBanco()) throw std::runtime_error("the rig could not connect");
        cycle = std::make_unique<MonitorCycle>(*store.DM1(), operations, timer, clock, log, notices,
                                               errorBox);
        timer.OnTick([this] { cycle->tmImportaPromocaoTimer(); });
        timer.SetInterval(kMonitorTickInterval);
        timer.SetEnabled(true);
    }

    /** The store's monitor lock, taken at every tick as the shells take it. */
    void UseMonitorLock() {
        lock = std::make_unique<MonitorLock>(store.DM1()->ZConnection1);
        lock->Watch(store.DBPostgres());
        cycle->SetMonitorLock(lock.get(), &lockObserver);
    }

    /** Ends both of the monitor's sessions, as a restart of the server would. */
    void DropSessions() {
        AdminExec("select pg_terminate_backend(pid, 5000) from pg_stat_activity where pid in (" +
                  std::to_string(store.DM1()->ZConnection1.BackendPid()) + ", " +
                  std::to_string(store.DBPostgres().BackendPid()) + ")");
    }

    /** Moves both clocks on without firing anything (time spent inside a step). */
    void Move(std::chrono::seconds d) {
        mono += d;
        clock.AdvanceSeconds(d.count());
    }
    /** Lets time pass, firing each tick when its moment comes. */
    void Elapse(std::chrono::seconds d) {
        const LoopTimer::TimePoint target = mono + d;
        while (timer.NextTick() && *timer.NextTick() <= target) {
            Move(std::chrono::duration_cast<std::chrono::seconds>(*timer.NextTick() - mono));
            timer.FireIfDue();
        }
        // A tick that moved time on by itself may have gone past the target already.
        if (target > mono) Move(std::chrono::duration_cast<std::chrono::seconds>(target - mono));
    }

    std::string NextCheck() const {
        return database.Scalar("select dataproximaconsultapromocao from config_scanntech");
    }

    /** (routine, message) of every error-log entry, in order. */
    std::vector<std::pair<std::string, std::string>> LogEntries() const {
        const std::string text = Cp1252ToUtf8(ReadFile(log.LogFile()));
        std::vector<std::pair<std::string, std::string>> out;
        const std::string routine = "Função      : ";
        const std::string error = "Erro        : ";
        for (std::size_t at = text.find(routine); at != std::string::npos;
             at = text.find(routine, at + 1)) {
            const std::size_t r = at + routine.size();
            const std::size_t e = text.find(error, r) + error.size();
            out.emplace_back(text.substr(r, text.find("\r\n", r) - r),
                             text.substr(e, text.find("\r\n", e) - e));
        }
        return out;
    }

    TestDatabase database;
    TempDir dir;
    FakeClock clock;
    LoopTimer::TimePoint mono{};
    RecordingNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    ScriptedOperations operations{database};
    LoopTimer timer{[this] { return mono; }};
    RecordingErrors errors;
    SingleErrorBox errorBox{errors};
    std::unique_ptr<MonitorLock> lock;
    RecordingLockObserver lockObserver;
    std::unique_ptr<MonitorCycle> cycle;
};

}  // namespace monitor::testing
