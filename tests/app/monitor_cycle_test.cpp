#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/cycle_rig.h"
#include "common/date_time.h"
#include "common/messages_pt.h"
#include "db/connection.h"
#include "support/other_monitor.h"

namespace monitor {
namespace {

using std::chrono::seconds;
using testing::CycleRig;

constexpr seconds kMinute{60};

std::vector<std::string> Routines(const CycleRig& rig) {
    std::vector<std::string> out;
    for (const auto& [routine, message] : rig.LogEntries()) out.push_back(routine);
    return out;
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

TEST(MonitorCycle, ADueCheckRunsEveryStepInOrderAndTheIntervalCountsFromTheResends) {
    CycleRig rig;
    std::vector<bool> timerOnAt;
    TDateTime endOfResends;
    LoopTimer::TimePoint monoEndOfResends;
    rig.operations.onCall = [&](const std::string& call) {
        if (call == "ImportaPromocoes") {
            timerOnAt.push_back(rig.timer.Enabled());
            rig.Move(seconds(30));  // a slow download
        } else if (call == "ProcessaReenvios") {
            timerOnAt.push_back(rig.timer.Enabled());
            rig.Move(seconds(20));
            endOfResends = rig.clock.Now();
            monoEndOfResends = rig.mono;
        } else if (call == "SendPendingSale 1001" || call == "ProcessaMovimento 501") {
            timerOnAt.push_back(rig.timer.Enabled());
            rig.Move(seconds(20));
        }
    };

    rig.Elapse(seconds(59));
    EXPECT_TRUE(rig.operations.calls.empty()) << "the first tick comes a minute after the show";
    rig.Elapse(seconds(1));

    const std::vector<std::string>& calls = rig.operations.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ImportaPromocoes");
    EXPECT_EQ(calls[1], "ProcessaReenvios");
    // Each pending sale once (1002 is listed once per payment).
    std::set<std::string> sales;
    std::size_t i = 2;
    for (; i < calls.size() && calls[i].starts_with("SendPendingSale "); ++i) {
        const std::string cod = calls[i].substr(std::string("SendPendingSale ").size());
        EXPECT_TRUE(sales.insert(cod).second) << "sale " << cod << " uploaded twice";
    }
    EXPECT_EQ(sales, (std::set<std::string>{"1001", "1002", "1003", "1004", "1005"}));
    EXPECT_EQ(std::set<std::string>(calls.begin() + static_cast<long>(i), calls.end()),
              (std::set<std::string>{"ProcessaMovimento 501", "ProcessaMovimento 502",
                                     "ProcessaMovimento 506"}));
    EXPECT_EQ(calls.size(), i + 3);

    EXPECT_EQ(timerOnAt, (std::vector<bool>{false, false, true, true}))
        << "off during the promotion check, on again for the uploads";
    EXPECT_EQ(rig.NextCheck(), FormatSqlTimestamp(AddSeconds(endOfResends, 2 * 60)))
        << "the local time of the end of the resends, plus two minutes";
    ASSERT_TRUE(rig.timer.NextTick());
    EXPECT_EQ(*rig.timer.NextTick(), monoEndOfResends + kMinute)
        << "switching the timer on again restarted its countdown";
    EXPECT_TRUE(rig.notices.alerts.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.log.LogFile()));

    // One minute after the resends the check is not due; two minutes after, exactly due.
    rig.operations.calls.clear();
    rig.operations.onCall = nullptr;
    rig.Elapse(seconds(20));
    EXPECT_TRUE(rig.operations.calls.empty());
    rig.Elapse(kMinute);
    ASSERT_FALSE(rig.operations.calls.empty());
    EXPECT_EQ(rig.operations.calls[0], "ImportaPromocoes");
    EXPECT_TRUE(rig.operations.CallsOf("SendPendingSale").empty()) << "every sale was flagged";
    EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 3u)
        << "closings are never flagged, so they are listed again";
}

TEST(MonitorCycle, TheDueTestComparesTheStoredTimeWithTheLocalClock) {
    CycleRig rig;
    struct Case {
        const char* name;
        long long offset;  // seconds from the tick's moment; nothing: null
        bool isNull;
        bool due;
    } cases[] = {
        {"null", 0, true, true},
        {"equal to the tick's moment", 0, false, true},
        {"one second ahead", 1, false, false},
        {"set a year into the past by another program", -365 * 24 * 3600, false, true},
        {"a minute ahead", 60, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime tick = AddSeconds(rig.clock.Now(), 60);
        rig.database.Exec(
            std::string("update config_scanntech set dataproximaconsultapromocao = ") +
            (c.isNull ? "null" : "'" + FormatSqlTimestamp(AddSeconds(tick, c.offset)) + "'"));
        rig.operations.calls.clear();
        rig.Elapse(kMinute);
        if (c.due) {
            ASSERT_FALSE(rig.operations.calls.empty());
            EXPECT_EQ(rig.operations.calls[0], "ImportaPromocoes");
            EXPECT_EQ(rig.NextCheck(), FormatSqlTimestamp(AddSeconds(tick, 120)));
        } else {
            EXPECT_TRUE(rig.operations.calls.empty()) << "not even the pending uploads run";
        }
        EXPECT_TRUE(rig.timer.Enabled());
        // Sales flagged by one check come back for the next rows.
        rig.database.Exec(
            "update venda set scanntech_enviado = false, scanntech_cancelamento = false "
            "where codvenda in (1001, 1002, 1003, 1005)");
    }
}

TEST(MonitorCycle, ANullOrZeroIntervalChecksAtEveryTick) {
    for (const char* minutes : {"null", "0"}) {
        SCOPED_TRACE(minutes);
        CycleRig rig;
        rig.database.Exec(
            std::string("update config_scanntech set minutosentreconsultapromocao = ") + minutes);
        rig.operations.onCall = [&](const std::string& call) {
            if (call == "ProcessaReenvios") rig.Move(seconds(5));
        };
        rig.Elapse(kMinute);
        EXPECT_EQ(rig.NextCheck(), FormatSqlTimestamp(rig.clock.Now()));
        rig.Elapse(kMinute);
        rig.Elapse(kMinute);
        EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 3u);
        EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 9u);
    }
}

// Minutes out of range neither fail every check (a date the database cannot hold) nor put the
// next one off for years: a negative value is used as 0 and anything beyond 31 days as 31 days,
// and the error log says why once, naming the column.
TEST(MonitorCycle, AStoredIntervalOutOfRangeIsBoundedAndExplainedOnce) {
    constexpr long long kMonth = 31 * 24 * 60;
    struct Case {
        const char* stored;
        long long used;    // minutes after the check's end
        const char* said;  // the start of the log entry; null: none
    } cases[] = {
        {"null", 0, nullptr},
        {"0", 0, nullptr},
        {"30", 30, nullptr},
        {"44640", kMonth, nullptr},
        {"-5", 0, "minutosentreconsultapromocao em config_scanntech vale -5, um número negativo"},
        {"-2147483648", 0,
         "minutosentreconsultapromocao em config_scanntech vale -2147483648, um número negativo"},
        {"44641", kMonth,
         "minutosentreconsultapromocao em config_scanntech vale 44641 minutos, mais de 31 dias"},
        {"2147483647", kMonth,
         "minutosentreconsultapromocao em config_scanntech vale 2147483647 minutos, mais de 31 "
         "dias"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CycleRig rig;
        rig.database.Exec(
            std::string("update config_scanntech set minutosentreconsultapromocao = ") + c.stored);
        rig.Elapse(kMinute);
        ASSERT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 1u);
        EXPECT_EQ(rig.NextCheck(), FormatSqlTimestamp(AddSeconds(rig.clock.Now(), c.used * 60)));
        // Checked again (the stored time set back), with the same value: said only once.
        rig.database.Exec("update config_scanntech set dataproximaconsultapromocao = null");
        rig.Elapse(kMinute);
        EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 2u);
        EXPECT_EQ(rig.NextCheck(), FormatSqlTimestamp(AddSeconds(rig.clock.Now(), c.used * 60)));
        const auto entries = rig.LogEntries();
        if (c.said == nullptr) {
            EXPECT_TRUE(entries.empty()) << entries.front().second;
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first, "ConsultaPromocoes");
            EXPECT_TRUE(entries[0].second.starts_with(c.said)) << entries[0].second;
        }
        EXPECT_TRUE(rig.errors.messages.empty());
        EXPECT_TRUE(rig.notices.alerts.empty());
    }
}

TEST(MonitorCycle, AFailedPromotionCheckIsLoggedWithoutAlertAndRetriedAMinuteLater) {
    struct Case {
        const char* name;
        const char* failingCall;  // the scripted call that throws; null: the schedule write fails
        std::string message;
    } cases[] = {
        {"download", "ImportaPromocoes", "Erro ao consultar promoções: timeout"},
        {"resend requests", "ProcessaReenvios", "HTTP 500 on resend list"},
        {"schedule write", nullptr, "schedule is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        if (c.failingCall == nullptr) {
            rig.database.Exec(
                "create function refuse() returns trigger language plpgsql as $$ begin raise "
                "exception 'schedule is read-only'; end $$; create trigger no_update before update "
                "on config_scanntech for each row execute function refuse()");
        }
        rig.operations.onCall = [&](const std::string& call) {
            if (c.failingCall != nullptr && call == c.failingCall)
                throw std::runtime_error(c.message);
        };
        rig.Elapse(kMinute);
        rig.Elapse(kMinute);

        EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 2u) << "retried";
        EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 6u) << "uploads still ran";
        EXPECT_EQ(rig.NextCheck(), "");
        const auto entries = rig.LogEntries();
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& [routine, message] : entries) {
            EXPECT_EQ(routine, "ConsultaPromocoes");
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
        EXPECT_TRUE(rig.notices.alerts.empty());
        EXPECT_TRUE(rig.errors.messages.empty());
        EXPECT_TRUE(rig.timer.Enabled());
    }
}

// A sale that fails on its own is named and skipped without an alert, and the others go; a
// failure no sale owns (the database out of reach) ends the pass, with the alert, and leaves the
// failed sale and those after it for the next check.
TEST(MonitorCycle, AFailedSaleIsSkippedAndNamedAndADatabaseGoneEndsThePass) {
    struct Case {
        const char* name;
        bool databaseGone;
        std::size_t sent;     // SendPendingSale calls at the first check
        std::size_t offered;  // at the next one
    };
    for (const Case c : {Case{"the sale's own failure", false, 5, 1},
                         Case{"the database out of reach", true, 2, 4}}) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        int sale = 0;
        std::string failed;
        rig.operations.onCall = [&](const std::string& call) {
            if (call.starts_with("SendPendingSale") && ++sale == 2) {
                failed = call;
                if (c.databaseGone) throw db::ConnectFailedError("Falha ao gravar a venda");
                throw std::runtime_error("Falha ao gravar a venda");
            }
        };
        rig.Elapse(kMinute);

        EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), c.sent);
        EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 3u) << "closings still ran";
        const std::int32_t codvenda = std::stoi(failed.substr(failed.find(' ') + 1));
        const std::string message =
            c.databaseGone ? "Falha ao gravar a venda"
                           : messages::SaleSkipped(codvenda, "Falha ao gravar a venda");
        EXPECT_EQ(
            rig.LogEntries(),
            (std::vector<std::pair<std::string, std::string>>{{"EnviaVendasNaoEnviado", message}}));
        if (c.databaseGone) {
            ASSERT_EQ(rig.notices.alerts.size(), 1u);
            EXPECT_EQ(rig.notices.alerts[0].text, "Falha ao gravar a venda");
            EXPECT_EQ(rig.notices.alerts[0].kind, TTipoAlerta::TAPressioneESC);
        } else {
            EXPECT_TRUE(rig.notices.alerts.empty()) << "a bad sale must not stop the window";
        }

        // The next due check offers the failed sale (and those the pass left), not those that
        // went.
        const std::string first = rig.operations.CallsOf("SendPendingSale")[0];
        rig.operations.calls.clear();
        rig.operations.onCall = {};
        rig.Elapse(2 * kMinute);
        const auto again = rig.operations.CallsOf("SendPendingSale");
        EXPECT_EQ(again.size(), c.offered);
        EXPECT_TRUE(Contains(again, failed));
        EXPECT_FALSE(Contains(again, first));
    }
}

TEST(MonitorCycle, AFailedClosingIsAlertedAndStopsTheClosingsOnly) {
    CycleRig rig;
    rig.operations.onCall = [&](const std::string& call) {
        if (call.starts_with("ProcessaMovimento")) throw std::runtime_error("closing refused");
    };
    rig.Elapse(kMinute);
    EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), 5u);
    EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 1u);
    EXPECT_EQ(Routines(rig), (std::vector<std::string>{"EnviaMovimentoNaoEnviado"}));
    ASSERT_EQ(rig.notices.alerts.size(), 1u);
    EXPECT_EQ(rig.notices.alerts[0].text, "closing refused");
}

TEST(MonitorCycle, WithNothingPendingOnlyThePromotionCheckRuns) {
    CycleRig rig(false);
    rig.Elapse(kMinute);
    EXPECT_EQ(rig.operations.calls,
              (std::vector<std::string>{"ImportaPromocoes", "ProcessaReenvios"}));
    EXPECT_NE(rig.NextCheck(), "");
}

TEST(MonitorCycle, AnErrorLogThatCannotBeWrittenNeverStopsMonitoring) {
    CycleRig rig;
    std::filesystem::create_directories(rig.log.LogFile());  // a folder in the file's place
    rig.operations.onCall = [&](const std::string& call) {
        if (call == "ImportaPromocoes") throw std::runtime_error("download failed");
        // The database out of reach ends the pass, with the alert.
        if (call.starts_with("SendPendingSale")) throw db::ConnectFailedError("upload failed");
    };
    rig.Elapse(kMinute);

    EXPECT_TRUE(rig.timer.Enabled()) << "the timer came back on after the failed log write";
    EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 3u);
    ASSERT_EQ(rig.errors.messages.size(), 2u);
    EXPECT_NE(rig.errors.messages[0].find("scanntech-monitor.log"), std::string::npos);
    EXPECT_NE(rig.errors.messages[0].find("download failed"), std::string::npos);
    EXPECT_NE(rig.errors.messages[1].find("upload failed"), std::string::npos);
    ASSERT_EQ(rig.notices.alerts.size(), 1u) << "the upload failure is still shown";
    EXPECT_EQ(rig.notices.alerts[0].text, "upload failed");

    rig.Elapse(kMinute);
    EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 2u) << "monitoring goes on";
}

TEST(MonitorCycle, ADatabaseThatStaysDownShowsOneErrorBoxAtATime) {
    CycleRig rig;
    const std::string name = rig.database.Name();
    testing::AdminExec("alter database " + name + " allow_connections false");
    testing::AdminExec("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                       name + "'");
    bool waited = false;
    rig.errors.whileShown = [&](const std::string&) {
        if (waited) return;
        waited = true;
        rig.Elapse(3 * kMinute);  // the box waits; the timer goes on ticking
    };
    rig.Elapse(kMinute);

    EXPECT_EQ(rig.errors.maxOpen, 1);
    EXPECT_GE(rig.errors.messages.size(), 1u);
    EXPECT_LE(rig.errors.messages.size(), 2u) << "ticks during the box run once it is closed";
    EXPECT_TRUE(rig.operations.calls.empty());
    EXPECT_TRUE(rig.timer.Enabled());
    EXPECT_FALSE(std::filesystem::exists(rig.log.LogFile())) << "the schedule read is not logged";

    testing::AdminExec("alter database " + name + " allow_connections true");
    rig.Elapse(kMinute);
    ASSERT_FALSE(rig.operations.calls.empty()) << "the next tick after the database is back checks";
    EXPECT_EQ(rig.operations.calls[0], "ImportaPromocoes");
}

TEST(MonitorCycle, ATickWhileAnAlertWaitsRunsAfterTheCheckNotInsideIt) {
    CycleRig rig;
    rig.operations.onCall = [&](const std::string& call) {
        if (call == "ImportaPromocoes") throw std::runtime_error("offline");  // stays due
        // The database out of reach ends the pass, with the alert.
        if (call.starts_with("SendPendingSale")) throw db::ConnectFailedError("upload failed");
    };
    std::size_t callsWhenAlertClosed = 0;
    rig.notices.whileShown = [&](const std::string&) {
        if (rig.notices.alerts.size() > 1) return;
        rig.Elapse(2 * kMinute);
        callsWhenAlertClosed = rig.operations.calls.size();
    };
    const std::size_t before = rig.operations.calls.size();
    rig.Elapse(kMinute);

    EXPECT_EQ(callsWhenAlertClosed - before, 2u) << "no check started inside the alert";
    EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 2u)
        << "the ticks that came meanwhile ran one check after it";
    EXPECT_EQ(rig.notices.maxOpen, 1);
    EXPECT_EQ(rig.notices.alerts.size(), 2u);
}

TEST(MonitorCycle, CheckNowRunsACheckThatIsNotDueAndWaitsForOneUnderWay) {
    CycleRig rig;
    rig.database.Exec("update config_scanntech set dataproximaconsultapromocao = '2100-01-01'");
    rig.Elapse(kMinute);
    EXPECT_TRUE(rig.operations.CallsOf("ImportaPromocoes").empty()) << "not due";

    int depth = 0;
    int deepest = 0;
    bool askedAgain = false;
    rig.operations.onCall = [&](const std::string& call) {
        if (call != "ImportaPromocoes") return;
        deepest = std::max(deepest, ++depth);
        // "Consultar agora" clicked while this check runs (a modal alert lets it through).
        if (!askedAgain) {
            askedAgain = true;
            rig.cycle->CheckNow();
        }
        --depth;
    };
    // Changed since the last tick read the row: "Consultar agora" reads it afresh.
    rig.database.Exec("update config_scanntech set minutosentreconsultapromocao = 5");
    rig.cycle->CheckNow();
    EXPECT_EQ(rig.operations.CallsOf("ImportaPromocoes").size(), 2u)
        << "the second ran after the first";
    EXPECT_EQ(deepest, 1) << "never two checks at once";
    EXPECT_EQ(rig.NextCheck(), "2023-12-09 14:39:05") << "five minutes after the clock";
}

// "Consultar agora" is a tick like any other: while another monitor holds the store it checks
// nothing.
TEST(MonitorCycle, CheckNowWaitsForTheStoresLockLikeAnyTick) {
    CycleRig rig;
    rig.UseMonitorLock();
    testing::OtherMonitor other(rig.database);
    ASSERT_TRUE(other.TakeTheLock());

    rig.cycle->CheckNow();
    rig.cycle->CheckNow();
    EXPECT_TRUE(rig.operations.calls.empty());
    ASSERT_EQ(rig.lockObserver.heldElsewhere.size(), 1u) << "said once";
    EXPECT_NE(rig.lockObserver.heldElsewhere[0].find("scanntech-monitord em 127.0.0.1"),
              std::string::npos);

    other.Close();
    ASSERT_TRUE(testing::WaitUntilTheStoreIsFree(rig.database));
    rig.cycle->CheckNow();
    EXPECT_FALSE(rig.operations.CallsOf("ImportaPromocoes").empty());
    EXPECT_EQ(rig.lockObserver.heldAgain, 1);
}

// Two monitors on one store: a restart of the server ends the first one's sessions in the middle
// of its pass, and with them its lock; the second takes the lock at its tick. Before its next
// upload the first asks for the lock again, and stops there; it says so once the check has ended,
// and only once. Were nobody to take the lock, it takes it back and goes on.
TEST(MonitorCycle, AMonitorWhoseLockWentWithItsSessionStopsBeforeItsNextUpload) {
    struct Case {
        const char* name;
        bool uploadReconnects;  // an upload opened the framework session anew before the check
        bool otherTakesIt;
        bool refused;  // the server refuses the monitor's new sessions
        std::size_t sales;
        std::size_t closings;
    };
    const Case cases[] = {
        {"the ended sessions are seen", false, true, false, 2, 0},
        {"the framework session was renewed", true, true, false, 2, 0},
        {"nobody took it", false, false, false, 5, 3},
        {"the lock cannot be asked", false, false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        rig.UseMonitorLock();
        testing::OtherMonitor other(rig.database);
        int sale = 0;
        rig.operations.onCall = [&](const std::string& call) {
            if (!call.starts_with("SendPendingSale") || ++sale != 2) return;
            if (c.refused) rig.store.DM1()->ZConnection1.Params().password = "wrong";
            rig.DropSessions();
            if (c.uploadReconnects) rig.store.DBPostgres().Exec("select 1");
            if (c.otherTakesIt) {
                EXPECT_TRUE(other.TakeTheLock());
            }
        };
        rig.Elapse(kMinute);

        EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), c.sales);
        EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), c.closings);
        EXPECT_TRUE(rig.timer.Enabled());
        EXPECT_TRUE(rig.errors.messages.empty());
        if (c.otherTakesIt) {
            ASSERT_EQ(rig.lockObserver.heldElsewhere.size(), 1u);
            EXPECT_NE(rig.lockObserver.heldElsewhere[0].find("scanntech-monitord em 127.0.0.1"),
                      std::string::npos);
            // Its next tick checks nothing and says nothing more.
            rig.database.Exec("update config_scanntech set dataproximaconsultapromocao = null");
            rig.operations.calls.clear();
            rig.Elapse(kMinute);
            EXPECT_TRUE(rig.operations.calls.empty());
            EXPECT_EQ(rig.lockObserver.heldElsewhere.size(), 1u);
        } else {
            EXPECT_TRUE(rig.lockObserver.heldElsewhere.empty());
        }
        const auto entries = rig.LogEntries();
        if (c.refused) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first, "MonitorLock");
            EXPECT_NE(entries[0].second.find(messages::kLockLostDuringCheck), std::string::npos)
                << entries[0].second;
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST(MonitorCycle, AStopRequestEndsTheCheckBetweenSteps) {
    struct Case {
        const char* name;
        const char* stopAt;  // the call during which the stop comes
        std::vector<std::string> calls;
        bool scheduled;  // the next due time was written
    } cases[] = {
        {"during the download", "ImportaPromocoes", {"ImportaPromocoes"}, false},
        {"during the resends", "ProcessaReenvios", {"ImportaPromocoes", "ProcessaReenvios"}, false},
        {"during a sale",
         "SendPendingSale",
         {"ImportaPromocoes", "ProcessaReenvios", "SendPendingSale"},
         true},
        {"during a closing", "ProcessaMovimento", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        bool stop = false;
        rig.cycle->SetStopRequested([&] { return stop; });
        rig.operations.onCall = [&](const std::string& call) {
            if (call.starts_with(c.stopAt)) stop = true;
        };
        rig.Elapse(kMinute);
        if (!c.calls.empty()) {
            std::vector<std::string> names;
            for (const std::string& call : rig.operations.calls)
                names.push_back(call.substr(0, call.find(' ')));
            EXPECT_EQ(names, c.calls);
        } else {
            EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), 5u);
            EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 1u);
        }
        EXPECT_EQ(rig.NextCheck() != "", c.scheduled);
        EXPECT_TRUE(rig.timer.Enabled());
        EXPECT_FALSE(std::filesystem::exists(rig.log.LogFile())) << "a stop is not a failure";
    }
}

// The run of silent requests is counted request by request, whichever sale sent them: a sale
// accepted whose cancellation goes unanswered ends one run and starts the next.
TEST(MonitorCycle, EveryRequestOfASaleCountsTowardsThePassesSilence) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> sales;  // each SendPendingSale's statuses, in call order
        std::size_t tried;
        const char* entry;  // the end of the silence's error-log entry; null: none
    };
    const Case cases[] = {
        {"every sale accepted, every cancellation unanswered",
         {{200, 0}, {200, 0}, {200, 0}, {200, 0}, {200, 0}},
         5,
         nullptr},
        {"an accepted sale between silent ones", {{0}, {0}, {200, 0}, {0}, {0}}, 5, nullptr},
        {"a sale whose two requests go unanswered",
         {{0}, {0, 0}, {0}, {0}, {0}},
         2,
         "o envio das vendas pendentes parou ali e mais 3 vendas pendentes esperam a próxima "
         "consulta."},
        {"a refusal is an answer", {{0}, {0}, {400}, {0}, {0}}, 5, nullptr},
        {"nothing answered", {{0}, {0}, {0}, {0}, {0}}, 3, "e mais 2 vendas pendentes esperam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        std::size_t sale = 0;
        rig.operations.onCall = [&](const std::string& call) {
            if (!call.starts_with("SendPendingSale")) return;
            for (const int status : c.sales.at(sale++)) rig.operations.Answer(status);
        };
        rig.Elapse(kMinute);
        EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), c.tried);
        EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 3u) << "a pass of its own";
        const auto entries = rig.LogEntries();
        if (c.entry == nullptr) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first, "EnviaVendasNaoEnviado");
            EXPECT_NE(entries[0].second.find("não respondeu a 3 envios seguidos"),
                      std::string::npos);
            EXPECT_NE(entries[0].second.find(c.entry), std::string::npos) << entries[0].second;
        }
        EXPECT_TRUE(rig.notices.alerts.empty()) << "a silent service is no alert";
    }
}

// The resends, the pending sales and the closings are each a pass with a run of its own; the
// promotions' two requests belong to none.
TEST(MonitorCycle, TheResendsTheSalesAndTheClosingsEachCountTheirOwnSilence) {
    CycleRig rig;
    bool resendEnded = false;
    bool resendEndedEarly = true;
    rig.operations.onResend = [&](upload::UploadPass& pass) {
        rig.operations.Answer(0);
        rig.operations.Answer(0);
        resendEndedEarly = pass.Ends();
        rig.operations.Answer(0);
        resendEnded = pass.Ends();
    };
    std::size_t sale = 0;
    rig.operations.onCall = [&](const std::string& call) {
        if (call == "ImportaPromocoes") {
            rig.operations.Answer(0);
            rig.operations.Answer(0);
        } else if (call.starts_with("SendPendingSale")) {
            // Two silent sales: had the resends' run gone on, this pass would end at once.
            rig.operations.Answer(++sale <= 2 ? 0 : 200);
        } else if (call.starts_with("ProcessaMovimento")) {
            rig.operations.Answer(0);
            rig.operations.Answer(0);
        }
    };
    rig.Elapse(kMinute);

    EXPECT_FALSE(resendEndedEarly) << "the promotions' requests counted towards the resends";
    EXPECT_TRUE(resendEnded);
    EXPECT_EQ(rig.operations.CallsOf("SendPendingSale").size(), 5u);
    EXPECT_EQ(rig.operations.CallsOf("ProcessaMovimento").size(), 2u);
    const auto entries = rig.LogEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "EnviaMovimentoNaoEnviado");
    EXPECT_EQ(entries[0].second,
              messages::PassSilenced(3, messages::kClosingsPass, 1, messages::kClosingsLeft))
        << entries[0].second;
}

// The service's watchdog hears from a check under way after every request, and before every
// upload: never two requests, nor two uploads, without a beat between them.
TEST(MonitorCycle, AHeartbeatFollowsEveryRequestAndPrecedesEveryUpload) {
    CycleRig rig;
    std::string events;
    rig.cycle->SetHeartbeat([&] {
        if (!events.ends_with("b")) events += "b";
    });
    rig.operations.onCall = [&](const std::string& call) {
        events += "u";  // an operation starts
        const int requests = call == "ImportaPromocoes" ? 2 : call.starts_with("Send") ? 2 : 0;
        for (int i = 0; i < requests; ++i) {
            events += "r";
            rig.operations.Answer(200);
        }
    };
    rig.Elapse(kMinute);
    ASSERT_EQ(rig.operations.CallsOf("SendPendingSale").size(), 5u);
    EXPECT_EQ(events.find("rr"), std::string::npos) << events;
    // Past the promotions and the resends, every operation is an upload of a pass.
    const std::string uploads = events.substr(events.find("u", events.find("u") + 1) + 1);
    EXPECT_EQ(uploads.find("uu"), std::string::npos) << events;
    EXPECT_EQ(uploads.find("ru"), std::string::npos) << events;
}

}  // namespace
}  // namespace monitor
