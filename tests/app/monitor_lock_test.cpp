// One monitor per store database: the advisory lock and what a second monitor is told.
#include "app/monitor_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/messages_pt.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::TestDatabase;

/** Opens `c` on the test database as `user`. */
void Open(db::Connection& c, const TestDatabase& database, const std::string& application,
          const std::string& user = "postgres", const std::string& password = "") {
    c.Params() = database.Params();
    c.Params().applicationName = application;
    c.Params().user = user;
    if (!password.empty()) c.Params().password = password;
    c.Open();
}

/** A login role without any privilege beyond its own sessions, dropped with the object; named
 *  after the test's own database, which no other test shares. */
class PlainRole {
  public:
    explicit PlainRole(const TestDatabase& database) : name_(database.Name() + "_plain") {
        testing::AdminExec("create role " + name_ + " login password 'plain'");
    }
    ~PlainRole() { testing::AdminExec("drop role if exists " + name_); }
    const std::string& Name() const noexcept { return name_; }

  private:
    std::string name_;
};

TEST(MonitorLock, OneSessionHoldsItAndTheOtherIsToldWhere) {
    TestDatabase database;
    PlainRole role(database);
    db::Connection first;
    Open(first, database, "scanntech-monitord");
    MonitorLock held(first);
    ASSERT_TRUE(held.Hold());
    EXPECT_TRUE(held.Hold()) << "asked again by the holder";

    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string where;
    };
    const Case cases[] = {
        {"a user who may see the holder's address", "postgres", "",
         messages::ProgramAt("scanntech-monitord", "127.0.0.1")},
        // Without the right to see another user's sessions, the address reads as null: it is
        // not a local socket.
        {"a user who may not", role.Name(), "plain",
         messages::ProgramAt("scanntech-monitord", messages::kUnknownAddress)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Connection second;
        Open(second, database, "scanntech-monitor", c.user, c.password);
        MonitorLock lock(second);
        EXPECT_FALSE(lock.Hold());
        EXPECT_EQ(lock.HeldElsewhereText(), messages::HeldElsewhere(c.where));
    }

    first.Close();
    db::Connection next;
    Open(next, database, "scanntech-monitor");
    MonitorLock lock(next);
    EXPECT_TRUE(lock.Hold()) << "the session's end freed it";
}

// A restart frees the lock with the session; another monitor may take it before this one notices.
// The lock says when it must be asked again: a session of the main or of the watched connection
// has been opened anew, or is seen to have ended. Nothing is sent to find out.
TEST(MonitorLock, SaysWhenASessionItDependsOnHasEndedOrBeenRenewed) {
    TestDatabase database;
    db::Connection main;
    db::Connection framework;
    Open(main, database, "scanntech-monitor");
    Open(framework, database, "TarveloRetaguarda");
    MonitorLock lock(main);
    lock.Watch(framework);
    EXPECT_TRUE(lock.SessionsRenewed()) << "never held";
    ASSERT_TRUE(lock.Hold());
    EXPECT_FALSE(lock.SessionsRenewed());

    const auto end = [](db::Connection& c) {
        testing::AdminExec("select pg_terminate_backend(" + std::to_string(c.BackendPid()) +
                           ", 5000)");
    };
    struct Case {
        const char* name;
        std::function<void()> happen;
    };
    const Case cases[] = {
        {"the main session ended", [&] { end(main); }},
        {"the framework session ended", [&] { end(framework); }},
        {"the framework session was renewed",
         [&] {
             end(framework);
             framework.Exec("select 1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t trips = main.RoundTripCount() + framework.RoundTripCount();
        c.happen();
        EXPECT_TRUE(lock.SessionsRenewed());
        EXPECT_EQ(main.RoundTripCount() + framework.RoundTripCount(),
                  trips + (std::string(c.name).ends_with("renewed") ? 1 : 0));
        framework.Exec("select 1");  // the check's next statement there
        ASSERT_TRUE(lock.Hold()) << "free: taken again";
        EXPECT_FALSE(lock.SessionsRenewed());
    }
}

}  // namespace
}  // namespace monitor
