// The "Atividade" window: recent exchanges, what waits to be sent, accepted movements per day.
#pragma once

#include <QWidget>

#include "common/clock.h"
#include "gui/daily_chart.h"
#include "store/dm1.h"

class QLabel;
class QTableWidget;

namespace monitor {

/** "Atividade": the last 200 exchanges with Scanntech coloured by outcome, what waits to be
 *  sent, and the sale movements accepted and not accepted per day over the last 14 days. Read
 *  from the store each time it is shown. */
class ActivityWindow final : public QWidget {
  public:
    ActivityWindow(TDM1& dm, const Clock& clock, QWidget* parent = nullptr);

    static constexpr int kExchanges = 200;
    static constexpr int kDays = 14;

    /** Reads the store again; a failure is shown in the pending line instead of the counts. */
    void Refresh();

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
};

/** The colour of an exchange's row: green for 200, red for no answer or refused credentials,
 *  amber for any other status. */
QColor OutcomeColour(std::int64_t status);

}  // namespace monitor
