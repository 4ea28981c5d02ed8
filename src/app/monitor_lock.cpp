#include "app/monitor_lock.h"

#include "common/messages_pt.h"

namespace monitor {
namespace {

// A session that holds the lock already does not take it again: each taking would count.
const db::QueryDef kHold{
    "QMonitorLock",
    db::SqlText("select case when exists (select 1 from pg_locks where locktype = 'advisory' "
                "and pid = pg_backend_pid() and classid = 0 and objid = :key and objsubid = 1 "
                "and granted) then true else pg_try_advisory_lock(:key::bigint) end as held"),
    {},
    {}};

// pg_locks splits a bigint key into its high (classid) and low (objid) halves; objsubid 1.
// pg_stat_activity hides the address of another user's session from a user without the right
// to see it (client_addr and client_port null); a local socket has client_port -1.
const db::QueryDef kHolder{
    "QMonitorLockHolder",
    db::SqlText("select a.application_name, host(a.client_addr) as client_addr, a.client_port "
                "from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                "where l.locktype = 'advisory' and l.granted and l.classid = 0 "
                "and l.objid = :key and l.objsubid = 1 and l.pid <> pg_backend_pid() "
                "and l.database = (select oid from pg_database where datname = "
                "current_database())"),
    {},
    {}};

}  // namespace

MonitorLock::MonitorLock(db::Connection& connection)
    : connection_(connection), hold_(connection, kHold), holder_(connection, kHolder) {
    hold_.SetParam("key", db::Value::Integer(kKey));
    holder_.SetParam("key", db::Value::Integer(kKey));
}

void MonitorLock::Watch(db::Connection& other) {
    if (&other == &connection_) return;
    for (const db::Connection* c : watched_) {
        if (c == &other) return;
    }
    watched_.push_back(&other);
    heldWith_ = 0;  // asked again before anything else is written on it
}

bool MonitorLock::Hold() {
    hold_.Open();
    const bool held = hold_.Field("held").AsBoolean();
    if (held) heldWith_ = Sessions();
    return held;
}

bool MonitorLock::SessionsRenewed() noexcept {
    if (Sessions() != heldWith_ || connection_.SessionEnded()) return true;
    for (db::Connection* c : watched_) {
        if (c->SessionEnded()) return true;
    }
    return false;
}

std::uint64_t MonitorLock::Sessions() const noexcept {
    // Session counts only grow: their sum changes whenever one of them does.
    std::uint64_t sessions = connection_.SessionCount();
    for (const db::Connection* c : watched_) sessions += c->SessionCount();
    return sessions;
}

std::string MonitorLock::HeldElsewhereText() {
    std::string where = messages::kLockHolderUnknown;
    std::string raw;
    try {
        holder_.Open();
        if (!holder_.Eof()) {
            const std::string name = holder_.Field("application_name").AsString();
            const db::Value& address = holder_.Field("client_addr");
            where = messages::ProgramAt(
                name.empty() ? std::string(messages::kProgramWithoutName) : name,
                !address.IsNull()                                ? address.AsString()
                : holder_.Field("client_port").AsInteger() == -1 ? messages::kLocalSocket
                                                                 : messages::kUnknownAddress);
        }
    } catch (const db::DatabaseError& e) {
        where = messages::kLockHolderHidden;
        raw = e.what();
    }
    return messages::WithRawDetail(messages::HeldElsewhere(where), raw);
}

}  // namespace monitor
