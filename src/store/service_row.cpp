/*
 * Reads the lowest-id config_scanntech row into a ServiceRow.
 */
#include "store/service_row.h"

#include "db/query.h"

namespace monitor {
namespace {

const db::QueryDef kQServiceRow{"QServiceRow",
                                db::SqlText(R"(select urlbase, dataproximaconsultapromocao
    from config_scanntech order by id limit 1)"),
                                {},
                                {}};

}  // namespace

ServiceRow ReadServiceRow(db::Connection& connection) {
    db::Query q(connection, kQServiceRow);
    q.Open();
    ServiceRow row;
    row.urlbase = q.Field("urlbase").AsString();
    // A null date leaves nextCheck empty, so callers can tell a row with no scheduled check from
    // one with a date.
    if (!q.Field("dataproximaconsultapromocao").IsNull()) {
        row.nextCheck = q.Field("dataproximaconsultapromocao").AsDateTime();
    }
    return row;
}

}  // namespace monitor
