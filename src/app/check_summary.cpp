#include "app/check_summary.h"

#include <algorithm>

#include "common/messages_pt.h"

namespace monitor {
namespace {

const db::QueryDef kPromotionCounts{
    "PromotionCounts",
    db::SqlText(R"(select coalesce(status, '') as status, count(*) as promotions
    from promocaoscanntech
   group by 1
   order by 1)"),
    {},
    {}};

const db::QueryDef kUploadCounts{"UploadCounts",
                                 db::SqlText(R"(select
        (select count(*) from venda where scanntech_enviado) as sales_sent,
        (select count(*) from venda where scanntech_cancelamento) as cancellations_sent,
        (select count(*) from logst) as logst_rows,
        (select count(*) from logst where codigoresposta in (401, 403)) as credentials_refused,
        (select dataproximaconsultapromocao from config_scanntech order by id limit 1)
            as dataproximaconsultapromocao)"),
                                 {},
                                 {}};

std::string Delta(std::int64_t before, std::int64_t after) {
    const std::int64_t d = after - before;
    return (d >= 0 ? "+" : "") + std::to_string(d);
}

std::int64_t Total(const std::map<std::string, std::int64_t>& counts) {
    std::int64_t total = 0;
    for (const auto& [status, n] : counts) total += n;
    return total;
}

}  // namespace

CheckSummary::CheckSummary(db::Connection& connection)
    : promotionCounts_(connection, kPromotionCounts), uploadCounts_(connection, kUploadCounts) {}

StoreCounts CheckSummary::Count() {
    StoreCounts c;
    promotionCounts_.Open();
    for (; !promotionCounts_.Eof(); promotionCounts_.Next()) {
        c.promotionsByStatus[promotionCounts_.Field("status").AsString()] =
            promotionCounts_.Field("promotions").AsInteger();
    }
    promotionCounts_.Close();
    uploadCounts_.Open();
    c.salesSent = uploadCounts_.Field("sales_sent").AsInteger();
    c.cancellationsSent = uploadCounts_.Field("cancellations_sent").AsInteger();
    c.logstRows = uploadCounts_.Field("logst_rows").AsInteger();
    c.credentialsRefused = uploadCounts_.Field("credentials_refused").AsInteger();
    c.nextCheck = uploadCounts_.Field("dataproximaconsultapromocao").AsString();
    uploadCounts_.Close();
    return c;
}

std::string CheckSummary::Describe(const StoreCounts& before, const StoreCounts& after) {
    messages::SummaryFigures f;
    bool first = true;
    for (const auto& [status, n] : after.promotionsByStatus) {
        f.promotions += first ? "" : ", ";
        f.promotions += (status.empty() ? std::string(messages::kPromotionWithoutState) : status) +
                        " " + std::to_string(n);
        first = false;
    }
    f.promotionsDelta = Delta(Total(before.promotionsByStatus), Total(after.promotionsByStatus));
    f.salesSent = after.salesSent;
    f.salesDelta = Delta(before.salesSent, after.salesSent);
    f.cancellationsSent = after.cancellationsSent;
    f.cancellationsDelta = Delta(before.cancellationsSent, after.cancellationsSent);
    f.logstDelta = Delta(before.logstRows, after.logstRows);
    f.nextCheck = after.nextCheck;
    f.credentialsRefused =
        std::max<std::int64_t>(0, after.credentialsRefused - before.credentialsRefused);
    return messages::SummaryLine(f);
}

}  // namespace monitor
