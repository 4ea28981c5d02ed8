// The main data module (TDM1) on the main connection.
#pragma once

#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** The pending selection (TDM1's QVendasReenviar) among the sales named by :sales, their keys
 *  separated by commas: found by key, without reading the rest of venda. */
const db::QueryDef& PendingSalesAmongDef();

/** The main data module: the main connection, the company record shown in the window, the
 *  promotion-check schedule and the two selections of pending work. */
class TDM1 {
  public:
    TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    db::Connection ZConnection1;
    db::Query TabEmitente;
    /** The schedule row; its next due time is written back by Apply(). */
    db::Query QConfigScannTech;
    /** Sales pending upload: one row per settings row and non-cancelled payment. */
    db::Query QVendasReenviar;
    /** Register movements whose daily closing is pending. */
    db::Query QMovimentoReenviar;
};

}  // namespace monitor
