/*
 * Fills the activity window from the store whenever it is shown or refreshed. It builds three
 * parts: a table that merges the failed checks held in memory with the latest logged exchanges,
 * newest first; a line counting what waits to be sent; and a chart of daily counts over the last
 * kDays days. The constructor builds the three widgets once. Refresh runs the three fill steps in
 * order and, when any of them throws, puts the error text in the pending line. SetFailedChecks
 * only stores its rows, which appear at the next Refresh.
 */
#include "gui/activity_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include "app/activity_words.h"
#include "common/date_time.h"
#include "common/messages_pt.h"
#include "gui/daily_chart.h"
#include "gui/qt_font.h"
#include "store/activity_queries.h"
#include "upload/pending_pass.h"

namespace monitor {
namespace {

// Zero-padded day/month/year hour:minute:second, 19 characters; FillPending keeps only its first
// 10, the date.
QString TimeText(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
    return buf;
}

// Day and month only, for the chart's labels.
QString DayText(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    return QString::asprintf("%02d/%02d", p.day, p.month);
}

// The size is passed explicitly, so the view needs no terminating null.
QString Words(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caller hands the item to the table through setItem, which takes ownership; vertical centring
// is always added to the alignment given, and the item can be selected but not edited.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// Status 0 means no answer; FillExchanges gives failed checks 0, so they are red. A 404 or 500,
// for example, falls through to amber.
QColor OutcomeColour(std::int64_t status) {
    if (status == 200) return {223, 240, 216};
    if (status == 0 || status == 401 || status == 403) return {242, 210, 210};
    return {252, 236, 196};
}

// Qt::Window makes it a top-level window even when it has a parent.
ActivityWindow::ActivityWindow(TDM1& dm, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), dm_(dm), clock_(clock) {
    setObjectName("Atividade");
    setWindowTitle(Words(messages::kActivityTitle));
    resize(640, 600);
    setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 8, false));

    exchanges = new QTableWidget(0, 5, this);
    exchanges->setObjectName("exchanges");
    exchanges->setHorizontalHeaderLabels({messages::kColumnTime, messages::kColumnType,
                                          messages::kColumnSale, messages::kColumnStatus,
                                          messages::kColumnDuration});
    exchanges->verticalHeader()->setVisible(false);
    exchanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    exchanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    exchanges->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Row height is the font height plus 6 pixels, so rows stay compact at the 8-point font.
    exchanges->verticalHeader()->setDefaultSectionSize(exchanges->fontMetrics().height() + 6);

    pending = new QLabel(this);
    pending->setObjectName("pending");
    pending->setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 9, true));
    // Plain text, so an error message containing '<' shows as typed instead of being read as
    // markup.
    pending->setTextFormat(Qt::PlainText);

    chart = new DailyChart(this);
    chart->setObjectName("chart");
    // The title is the words, then the day count, then more words; with kDays at 14 the number
    // "14" sits in between.
    chart->SetTitle(Words(messages::kActivityChartTitle) + QString::number(kDays) +
                    Words(messages::kActivityChartDays));
    // The series order must match the counts FillChart passes: sales, cancellations, refused.
    chart->SetSeries({{Words(messages::kActivityChartSales), QColor(92, 170, 82)},
                      {Words(messages::kActivityChartCancellations), QColor(70, 120, 200)},
                      {Words(messages::kActivityChartRefused), QColor(210, 84, 72)}});
    chart->setMinimumHeight(240);

    auto* layout = new QVBoxLayout(this);
    // The table and the chart share the spare height 3 to 2; the pending line keeps its own
    // height.
    layout->addWidget(exchanges, 3);
    layout->addWidget(pending);
    layout->addWidget(chart, 2);
}

void ActivityWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show started by code refreshes; a window the system re-exposes keeps its contents.
    if (!event->spontaneous()) Refresh();
}

void ActivityWindow::Refresh() {
    try {
        FillExchanges();
        FillPending();
        FillChart();
    } catch (const std::exception& e) {
        pending->setText(QString::fromStdString(
            messages::WithRawDetail(messages::kCannotReadDatabase, e.what())));
    }
}

void ActivityWindow::SetFailedChecks(std::vector<FailedCheckRow> checks) {
    failedChecks_ = std::move(checks);
}

void ActivityWindow::FillExchanges() {
    struct Line {
        TDateTime time;
        QString kind;
        QString sale;
        QString answer;
        QString duration;
        QString detail;
        QColor colour;
    };
    std::vector<Line> lines;
    // The checks that failed before Scanntech answered have no exchange of their own; each
    // goes above the exchanges logged in the same second, which came before its end.
    for (auto f = failedChecks_.rbegin(); f != failedChecks_.rend(); ++f) {
        // Walking backwards lists the later failed checks first. Because they go in before any
        // exchange, the stable sort keeps each one above the exchanges of the same millisecond.
        lines.push_back({f->time, Words(messages::kActivityCheck), QString(),
                         QString::fromStdString(f->reason), QString(),
                         QString::fromStdString(f->detail), OutcomeColour(0)});
    }
    // This fetches up to kExchanges rows, so together with the failed checks the list can exceed
    // the limit until it is cut below.
    for (const ActivityRow& r : ActivityQueries(dm_.ZConnection1).Latest(kExchanges)) {
        lines.push_back({r.time, QString::fromStdString(ExchangeKindWords(r)),
                         r.codvenda ? QString::number(*r.codvenda) : QString(),
                         QString::fromStdString(ExchangeAnswerWords(r.status)),
                         QString::number(r.durationMs), QString(), OutcomeColour(r.status)});
    }
    // Newest first; stable_sort keeps the insertion order among equal times.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return ToMilliseconds(a.time) > ToMilliseconds(b.time);
    });
    // For example, 5 failed checks plus 200 exchanges give 205 lines, and the 5 oldest after
    // sorting are dropped.
    if (lines.size() > static_cast<std::size_t>(kExchanges)) lines.resize(kExchanges);
    exchanges->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const Line& l = lines[static_cast<std::size_t>(i)];
        exchanges->setItem(i, 0, Cell(TimeText(l.time)));
        exchanges->setItem(i, 1, Cell(l.kind));
        exchanges->setItem(i, 2, Cell(l.sale, Qt::AlignRight));
        exchanges->setItem(i, 3, Cell(l.answer));
        exchanges->setItem(i, 4, Cell(l.duration, Qt::AlignRight));
        // Every cell gets the colour, so the whole row shows the outcome; only failed-check rows
        // have a detail, and so a tooltip.
        for (int c = 0; c < exchanges->columnCount(); ++c) {
            exchanges->item(i, c)->setBackground(l.colour);
            if (!l.detail.isEmpty()) exchanges->item(i, c)->setToolTip(l.detail);
        }
    }
    exchanges->resizeColumnsToContents();
}

void ActivityWindow::FillPending() {
    // Any throw here reaches Refresh's catch.
    const upload::PendingCounts counts = upload::CountPending(dm_);
    // There are three cases, none, one, or a count filled into %1; the cancellation clause is
    // added only when there is at least one.
    QString text = counts.sales == 0   ? QString(messages::kNoSaleWaiting)
                   : counts.sales == 1 ? QString(messages::kOneSaleWaiting)
                                       : QString(messages::kSalesWaiting).arg(counts.sales);
    if (counts.cancellations > 0) {
        text += counts.cancellations == 1
                    ? QString(messages::kOneWithCancellation)
                    : QString(messages::kWithCancellation).arg(counts.cancellations);
    }
    // Only the date part, the first 10 characters.
    if (counts.oldest) text += messages::kOldestOf + TimeText(*counts.oldest).left(10);
    pending->setText(text + ".");
}

void ActivityWindow::FillChart() {
    // With kDays at 14, first is 13 days before today's midnight, so the range covers 14 days
    // including today.
    const TDateTime today = DateOf(clock_.Now());
    const TDateTime first = AddSeconds(today, -(kDays - 1) * kSecondsPerDay);
    std::map<std::int64_t, DaySales> byDay;
    for (const DaySales& d : ActivityQueries(dm_.ZConnection1).SalesPerDay(first)) {
        // Keys are the milliseconds of each row's midnight, so lookups by the computed days match
        // whatever time d.day carries.
        byDay[ToMilliseconds(DateOf(d.day))] = d;
    }
    QStringList labels;
    std::vector<DailyChart::Counts> counts;
    for (int i = 0; i < kDays; ++i) {
        const TDateTime day = AddSeconds(first, i * kSecondsPerDay);
        const auto found = byDay.find(ToMilliseconds(day));
        labels << DayText(day);
        // A day with no row still gets a label and zeros, so the chart always has kDays entries.
        if (found == byDay.end()) {
            counts.push_back({0, 0, 0});
        } else {
            counts.push_back(
                {found->second.sales, found->second.cancellations, found->second.refused});
        }
    }
    chart->SetDays(labels, counts);
}

}  // namespace monitor
