/*
 * Takes snapshots of the store around a check and summarises the change in one line. Each snapshot
 * holds the promotion counts by status, the last exchange-log id and the next promotion-check
 * date. Count must run before the check, because ExchangesSince uses that snapshot's lastLogstId
 * as the lower bound for the exchanges the check logged. Describe then combines the before and
 * after snapshots with those exchange counts into the summary text.
 */
#include "app/check_summary.h"

#include "common/messages_pt.h"
#include "store/exchange_types.h"

namespace monitor {
namespace {

// A null status is grouped as '' so that Describe can label it with the no-state words. Rows come
// ordered by status.
const db::QueryDef kPromotionCounts{
    "PromotionCounts",
    db::SqlText(R"(select coalesce(status, '') as status, count(*) as promotions
    from promocaoscanntech
   group by 1
   order by 1)"),
    {},
    {}};

// max(id) reads the end of the primary key.
const db::QueryDef kStoreState{"StoreState",
                               db::SqlText(R"(select
        (select coalesce(max(id), 0) from logst) as last_id,
        (select dataproximaconsultapromocao from config_scanntech order by id limit 1)
            as dataproximaconsultapromocao)"),
                               {},
                               {}};

// Within one check a sale goes once per pass, so a second accepted movement of the same sale is
// its cancellation.
const db::QueryDef kCheckExchanges{"CheckExchanges",
                                   db::SqlText(R"(select count(*) as exchanges,
        count(*) filter (where codigoresposta in (401, 403)) as credentials_refused,
        count(distinct codvenda) filter (where tipo = )" +
                                               exchange_type::SqlLiteral(exchange_type::kSale) + R"(
                                           and codigoresposta = 200) as sales_sent,
        count(codvenda) filter (where tipo = )" +
                                               exchange_type::SqlLiteral(exchange_type::kSale) + R"(
                                  and codigoresposta = 200) as movements_accepted
    from logst
   where id > :id::integer)"),
                                   {},
                                   {}};

// Zero shows as "+0". A negative value such as -2 shows as "-2", because to_string supplies the
// minus sign.
std::string Delta(std::int64_t d) {
    return (d >= 0 ? "+" : "") + std::to_string(d);
}

// Sums the counts of every status, including the empty one.
std::int64_t Total(const std::map<std::string, std::int64_t>& counts) {
    std::int64_t total = 0;
    for (const auto& [status, n] : counts) total += n;
    return total;
}

}  // namespace

CheckSummary::CheckSummary(db::Connection& connection)
    : promotionCounts_(connection, kPromotionCounts),
      storeState_(connection, kStoreState),
      checkExchanges_(connection, kCheckExchanges) {}

// The map is rebuilt from scratch on each call, so a status with no promotions left is absent
// rather than zero.
StoreCounts CheckSummary::Count() {
    StoreCounts c;
    promotionCounts_.Open();
    for (; !promotionCounts_.Eof(); promotionCounts_.Next()) {
        c.promotionsByStatus[promotionCounts_.Field("status").AsString()] =
            promotionCounts_.Field("promotions").AsInteger();
    }
    promotionCounts_.Close();
    storeState_.Open();
    // The store-state query is built from scalar subqueries, so it returns one row and is read
    // without an Eof check. With an empty log, last_id is 0.
    c.lastLogstId = storeState_.Field("last_id").AsInteger();
    c.nextCheck = storeState_.Field("dataproximaconsultapromocao").AsString();
    storeState_.Close();
    return c;
}

CheckExchanges CheckSummary::ExchangesSince(const StoreCounts& before) {
    // Only rows with an id greater than the before snapshot's last id are counted, which means
    // only the exchanges logged during this check.
    checkExchanges_.SetParam("id", db::Value::Integer(before.lastLogstId));
    checkExchanges_.Open();
    CheckExchanges e;
    e.exchanges = checkExchanges_.Field("exchanges").AsInteger();
    e.credentialsRefused = checkExchanges_.Field("credentials_refused").AsInteger();
    e.salesSent = checkExchanges_.Field("sales_sent").AsInteger();
    // Cancellations are accepted sale movements minus the distinct sales accepted. Example: 5
    // accepted movements over 4 sales gives 1 cancellation, since a sale moves once per pass.
    e.cancellationsSent = checkExchanges_.Field("movements_accepted").AsInteger() - e.salesSent;
    checkExchanges_.Close();
    return e;
}

std::string CheckSummary::Describe(const StoreCounts& before, const StoreCounts& after,
                                   const CheckExchanges& check) {
    messages::SummaryFigures f;
    bool first = true;
    // The map iterates in status order, giving a comma-separated list such as "A 3, B 1". An empty
    // status is printed as the no-state words.
    for (const auto& [status, n] : after.promotionsByStatus) {
        f.promotions += first ? "" : ", ";
        f.promotions += (status.empty() ? std::string(messages::kPromotionWithoutState) : status) +
                        " " + std::to_string(n);
        first = false;
    }
    // The promotion delta compares totals over all statuses. Example: 10 before and 12 after gives
    // "+2".
    f.promotionsDelta = Delta(Total(after.promotionsByStatus) - Total(before.promotionsByStatus));
    // The sales and cancellation figures come from the log counts of this check, not from the
    // difference between the snapshots.
    f.salesDelta = Delta(check.salesSent);
    f.cancellationsDelta = Delta(check.cancellationsSent);
    f.logstDelta = Delta(check.exchanges);
    f.nextCheck = after.nextCheck;
    f.credentialsRefused = check.credentialsRefused;
    return messages::SummaryLine(f);
}

}  // namespace monitor
