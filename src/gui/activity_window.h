// The "Atividade" window: recent exchanges, what waits to be sent, accepted movements per day.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "common/clock.h"
#include "gui/daily_chart.h"
#include "store/dm1.h"

class QLabel;
class QTableWidget;

namespace monitor {

/** A check that failed before Scanntech answered, as the activity list shows it. */
struct FailedCheckRow {
    TDateTime time;
    std::string reason;  // "Falhou: Scanntech não respondeu"
    std::string detail;  // what the error log says of it
};

/** "Atividade": the last 200 exchanges with Scanntech in words and coloured by outcome, with the
 *  checks that failed before any answer among them; what waits to be sent; and the sales and
 *  cancellations accepted, and the sales not accepted, per day over the last 14 days, counted
 *  as the status line counts them. Read from the store each time it is shown. */
class ActivityWindow final : public QWidget {
  public:
    ActivityWindow(TDM1& dm, const Clock& clock, QWidget* parent = nullptr);

    static constexpr int kExchanges = 200;
    static constexpr int kDays = 14;

    /** Reads the store again; a failure is shown in the pending line instead of the counts. */
    void Refresh();
    /** The failed checks listed among the exchanges from the next refresh on. */
    void SetFailedChecks(std::vector<FailedCheckRow> checks);

    QTableWidget* exchanges;
    QLabel* pending;
    DailyChart* chart;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FillExchanges();
    void FillPending();
    void FillChart();

    TDM1& dm_;
    const Clock& clock_;
    std::vector<FailedCheckRow> failedChecks_;
};

/** The colour of an exchange's row: green for 200, red for no answer or refused credentials,
 *  amber for any other status. */
QColor OutcomeColour(std::int64_t status);

}  // namespace monitor
