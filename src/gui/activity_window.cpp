#include "gui/activity_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include "common/date_time.h"
#include "gui/daily_chart.h"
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
    return status == 0 ? QString("sem resposta") : QString::number(status);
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
    setWindowTitle("Atividade - Monitor de Promoções Scanntech");
    resize(640, 600);
    setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 8, false));

    exchanges = new QTableWidget(0, 5, this);
    exchanges->setObjectName("exchanges");
    exchanges->setHorizontalHeaderLabels({"Hora", "Tipo", "Venda", "Situação", "Duração (ms)"});
    exchanges->verticalHeader()->setVisible(false);
    exchanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    exchanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    exchanges->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    exchanges->verticalHeader()->setDefaultSectionSize(exchanges->fontMetrics().height() + 6);

    pending = new QLabel(this);
    pending->setObjectName("pending");
    pending->setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 9, true));
    pending->setTextFormat(Qt::PlainText);

    chart = new DailyChart(this);
    chart->setObjectName("chart");
    chart->SetTitle(QString("Vendas enviadas por dia, últimos %1 dias").arg(kDays));
    chart->SetSeries({"Aceitas", QColor(92, 170, 82)},
                     {"Recusadas ou sem resposta", QColor(210, 84, 72)});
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
        pending->setText(QString("Não foi possível ler o banco de dados: %1")
                             .arg(QString::fromStdString(e.what())));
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
    QString text = counts.sales == 0   ? QString("Nenhuma venda aguardando envio")
                   : counts.sales == 1 ? QString("1 venda aguardando envio")
                                       : QString("%1 vendas aguardando envio").arg(counts.sales);
    if (counts.cancellations > 0) {
        text += counts.cancellations == 1
                    ? QString(", 1 com cancelamento")
                    : QString(", %1 com cancelamento").arg(counts.cancellations);
    }
    if (counts.oldest) text += ", a mais antiga de " + TimeText(*counts.oldest).left(10);
    pending->setText(text + ".");
}

void ActivityWindow::FillChart() {
    const TDateTime today = DateOf(clock_.Now());
    const TDateTime first = AddSeconds(today, -(kDays - 1) * kSecondsPerDay);
    std::map<std::int64_t, DayMovements> byDay;
    for (const DayMovements& d : ExchangeQueries(dm_.ZConnection1).MovementsPerDay(first)) {
        byDay[ToMilliseconds(DateOf(d.day))] = d;
    }
    QStringList labels;
    std::vector<DailyChart::Counts> counts;
    for (int i = 0; i < kDays; ++i) {
        const TDateTime day = AddSeconds(first, i * kSecondsPerDay);
        const auto found = byDay.find(ToMilliseconds(day));
        labels << DayText(day);
        counts.push_back(found != byDay.end()
                             ? DailyChart::Counts{found->second.accepted, found->second.refused}
                             : DailyChart::Counts{0, 0});
    }
    chart->SetDays(labels, counts);
}

}  // namespace monitor
