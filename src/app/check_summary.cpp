#include "app/check_summary.h"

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
    std::string text = "promotions";
    if (after.promotionsByStatus.empty()) text += " none";
    bool first = true;
    for (const auto& [status, n] : after.promotionsByStatus) {
        text += first ? " " : ", ";
        text += (status.empty() ? std::string("(no state)") : status) + " " + std::to_string(n);
        first = false;
    }
    text += " (" + Delta(Total(before.promotionsByStatus), Total(after.promotionsByStatus)) + ")";
    text += "; sales sent " + std::to_string(after.salesSent) + " (" +
            Delta(before.salesSent, after.salesSent) + ")";
    text += ", cancellations sent " + std::to_string(after.cancellationsSent) + " (" +
            Delta(before.cancellationsSent, after.cancellationsSent) + ")";
    text += "; logst " + Delta(before.logstRows, after.logstRows);
    text += "; next check " + (after.nextCheck.empty() ? "at the next tick" : after.nextCheck);
    if (const std::int64_t refused = after.credentialsRefused - before.credentialsRefused;
        refused > 0) {
        text += "; Scanntech refused the credentials (401/403) on " + std::to_string(refused) +
                (refused == 1 ? " request" : " requests") +
                ": check usuario and senha in config_scanntech";
    }
    return text;
}

}  // namespace monitor
