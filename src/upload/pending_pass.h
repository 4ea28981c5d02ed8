// The pending sales, a sale at a time: what the check's pass sends, what it leaves for the next
// check, and what the window and the status command count as waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "common/date_time.h"
#include "db/query.h"
#include "store/dm1.h"
#include "upload/upload_pass.h"

namespace monitor::upload {

/** The pending selection (TDM1's QVendasReenviar) read a sale at a time. The selection lists a
 *  sale once per payment, and uploading a sale twice in one pass would clear the flags the first
 *  upload set and post the same movement twice: each distinct sale comes once, at its first
 *  row. */
class PendingSales {
  public:
    /** Reopens the selection: the sales pending now. */
    explicit PendingSales(db::Query& vendas);

    /** Moves to the next sale not met yet (the selection's current row is its first row);
     *  false at the end. */
    bool Next();
    std::int32_t Codvenda() const;
    /** The sales after the current one that have not been met yet; reads to the end. */
    std::size_t CountRest();
    /** Every sale met so far (after CountRest: every sale the selection listed). */
    std::vector<std::int32_t> Met() const;

  private:
    db::Query& vendas_;
    std::set<std::int64_t> met_;
    bool started_ = false;
};

/** The sales block's pass: calls `send` for every pending sale once, in the selection's order,
 *  asking `stop` before each. A failure of `send` ends the pass and escapes. Returns how many
 *  pending sales `stop` left unsent (0 when every one went); `listed`, when given, receives
 *  every sale the selection listed once the pass has ended without a failure. */
std::size_t SendEachPendingSale(db::Query& vendas, const std::function<void(std::int32_t)>& send,
                                const std::function<bool()>& stop = {},
                                std::vector<std::int32_t>* listed = nullptr);

/** The sales block's pass as a check runs it: `send` for every pending sale once, asking `pass`
 *  before each. A sale that fails on its own is skipped through the pass (named, reported, tried
 *  again at the next check) and the pass goes on; a database gone or credentials refused end it
 *  and escape. Returns how many pending sales the pass's end left unsent. */
std::size_t SendEachPendingSale(db::Query& vendas, UploadPass& pass,
                                const std::function<void(std::int32_t)>& send,
                                std::vector<std::int32_t>* listed = nullptr);

/** What the next check would upload, counted per sale with the pass's own selection. */
struct PendingCounts {
    /** Every sale the next check uploads. */
    std::int64_t sales = 0;
    /** Those among them with a cancelled status: their cancellation goes too. */
    std::int64_t cancellations = 0;
    /** The emission date of the oldest of them. */
    std::optional<TDateTime> oldest;
};

PendingCounts CountPending(TDM1& dm);
/** The same among `sales` only, found by their keys: what a pass that listed `sales` left
 *  pending, at the cost of those sales alone (the whole selection reads every sale of venda,
 *  whose only index is its key). */
PendingCounts CountPending(TDM1& dm, const std::vector<std::int32_t>& sales);

/** A sale that a pass skipped, and when its error-log entry was written. */
struct SkippedSale {
    std::int32_t codvenda = 0;
    TDateTime loggedAt;
};

/** The sales that are failing: skipped by a pass and not tried with a request since. */
struct FailingSales {
    std::int64_t sales = 0;
    /** The emission date of the oldest of them: past the pending window it is lost. */
    std::optional<TDateTime> oldest;
};

/** Of the sales `skipped` (a sale more than once: its latest skip counts), those with no
 *  exchange logged for them after their skip (its whole second): the window's and `--status`'s
 *  count of sales failing. */
FailingSales CountFailing(TDM1& dm, const std::vector<SkippedSale>& skipped);

}  // namespace monitor::upload
