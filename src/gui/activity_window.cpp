#include "gui/activity_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "common/date_time.h"
#include "common/messages_pt.h"
#include "gui/qt_font.h"
#include "store/exchange_queries.h"
#include "upload/pending_pass.h"

namespace monitor {
namespace {

QString TimeText(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
    return buf;
}

QString DayText(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    return QString::asprintf("%02d/%02d", p.day, p.month);
}

QString StatusText(std::int64_t status) {
    return status == 0 ? QString(messages::kNoAnswerStatus) : QString::number(status);
}

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

QColor OutcomeColour(std::int64_t status) {
    if (status == 200) return {223, 240, 216};
    if (status == 0 || status == 401 || status == 403) return {242, 210, 210};
    return {252, 236, 196};
}

ActivityWindow::ActivityWindow(TDM1& dm, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), dm_(dm), clock_(clock) {
    setObjectName("Atividade");
    setWindowTitle(messages::kActivityTitle);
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
    exchanges->verticalHeader()->setDefaultSectionSize(exchanges->fontMetrics().height() + 6);

    pending = new QLabel(this);
    pending->setObjectName("pending");
    pending->setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 9, true));
    pending->setTextFormat(Qt::PlainText);

    accepted = new QBarSet(messages::kAccepted);
    accepted->setColor(QColor(92, 170, 82));
    refused = new QBarSet(messages::kRefusedOrSilent);
    refused->setColor(QColor(210, 84, 72));
    auto* series = new QBarSeries;
    series->append(accepted);
    series->append(refused);
    auto* view = new QChart;
    view->addSeries(series);
    view->setTitle(QString(messages::kSalesPerDay).arg(kDays));
    view->legend()->setAlignment(Qt::AlignBottom);
    view->setAnimationOptions(QChart::NoAnimation);
    auto* days = new QBarCategoryAxis;
    days->setObjectName("days");
    // Fourteen "dd/mm" labels side by side do not fit the window's width.
    days->setLabelsAngle(-60);
    days->setLabelsFont(MakeFont({"Tahoma", "DejaVu Sans"}, 7, false));
    view->addAxis(days, Qt::AlignBottom);
    series->attachAxis(days);
    auto* counts = new QValueAxis;
    counts->setLabelFormat("%d");
    view->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart = new QChartView(view, this);
    chart->setObjectName("chart");
    chart->setRenderHint(QPainter::Antialiasing);
    chart->setMinimumHeight(240);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exchanges, 3);
    layout->addWidget(pending);
    layout->addWidget(chart, 2);
}

void ActivityWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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

void ActivityWindow::FillExchanges() {
    const std::vector<ExchangeRow> rows = ExchangeQueries(dm_.ZConnection1).Latest(kExchanges);
    exchanges->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const ExchangeRow& r = rows[static_cast<std::size_t>(i)];
        exchanges->setItem(i, 0, Cell(TimeText(r.time)));
        exchanges->setItem(i, 1, Cell(QString::fromStdString(r.type)));
        exchanges->setItem(
            i, 2, Cell(r.codvenda ? QString::number(*r.codvenda) : QString(), Qt::AlignRight));
        exchanges->setItem(i, 3, Cell(StatusText(r.status), Qt::AlignRight));
        exchanges->setItem(i, 4, Cell(QString::number(r.durationMs), Qt::AlignRight));
        for (int c = 0; c < exchanges->columnCount(); ++c) {
            exchanges->item(i, c)->setBackground(OutcomeColour(r.status));
        }
    }
    exchanges->resizeColumnsToContents();
}

void ActivityWindow::FillPending() {
    const upload::PendingCounts counts = upload::CountPending(dm_);
    QString text = counts.sales == 0   ? QString(messages::kNoSaleWaiting)
                   : counts.sales == 1 ? QString(messages::kOneSaleWaiting)
                                       : QString(messages::kSalesWaiting).arg(counts.sales);
    if (counts.cancellations > 0) {
        text += counts.cancellations == 1
                    ? QString(messages::kOneWithCancellation)
                    : QString(messages::kWithCancellation).arg(counts.cancellations);
    }
    if (counts.oldest) text += messages::kOldestOf + TimeText(*counts.oldest).left(10);
    pending->setText(text + ".");
}

void ActivityWindow::FillChart() {
    const TDateTime today = DateOf(clock_.Now());
    const TDateTime first = AddSeconds(today, -(kDays - 1) * kSecondsPerDay);
    std::map<std::int64_t, DayMovements> byDay;
    for (const DayMovements& d : ExchangeQueries(dm_.ZConnection1).MovementsPerDay(first)) {
        byDay[ToMilliseconds(DateOf(d.day))] = d;
    }
    accepted->remove(0, accepted->count());
    refused->remove(0, refused->count());
    QStringList labels;
    std::int64_t most = 0;
    for (int i = 0; i < kDays; ++i) {
        const TDateTime day = AddSeconds(first, i * kSecondsPerDay);
        const auto found = byDay.find(ToMilliseconds(day));
        const DayMovements d = found != byDay.end() ? found->second : DayMovements{day, 0, 0};
        labels << DayText(day);
        *accepted << static_cast<qreal>(d.accepted);
        *refused << static_cast<qreal>(d.refused);
        most = std::max({most, d.accepted, d.refused});
    }
    QChart* c = chart->chart();
    for (QAbstractAxis* axis : c->axes(Qt::Horizontal)) {
        if (auto* days = qobject_cast<QBarCategoryAxis*>(axis)) {
            days->clear();
            days->append(labels);
        }
    }
    for (QAbstractAxis* axis : c->axes(Qt::Vertical)) {
        if (auto* counts = qobject_cast<QValueAxis*>(axis)) {
            counts->setRange(0, static_cast<qreal>(std::max<std::int64_t>(most, 4)));
            counts->applyNiceNumbers();
        }
    }
}

}  // namespace monitor
