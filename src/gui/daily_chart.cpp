/*
 * Draws a grouped bar chart of per-day counts. Each setter stores its data and schedules a
 * repaint; paintEvent places the title on top, the legend along the bottom, a value axis with grid
 * lines, then for each day one bar per series with its count above and its label below. SetDays
 * shapes the counts to the series set at that moment, so SetSeries must come first.
 */
#include "gui/daily_chart.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace monitor {
namespace {

constexpr int kMargin = 8;

/** The step between the value axis's lines: 1, 2 or 5 times a power of ten, giving at most
 *  five lines up to `top`. */
std::int64_t AxisStep(std::int64_t top) {
    std::int64_t scale = 1;
    for (;;) {
        // Tries 1, 2 and 5 at each power of ten, smallest first, and returns the first step whose
        // five multiples reach top: for top 7, 1×5 falls short and 2 is returned; for top 11 the
        // step is 5. Any top of 5 or less, zero and negatives included, gives 1.
        for (const std::int64_t m : {1, 2, 5}) {
            if (top <= 5 * m * scale) return m * scale;
        }
        scale *= 10;
    }
}

}  // namespace

DailyChart::DailyChart(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void DailyChart::SetTitle(const QString& title) {
    title_ = title;
    update();
}

void DailyChart::SetSeries(const std::vector<Series>& series) {
    series_ = series;
    update();
}

void DailyChart::SetDays(const QStringList& labels, const std::vector<Counts>& counts) {
    labels_ = labels;
    counts_ = counts;
    // Missing days get empty rows and counts beyond the last label are dropped, so row d always
    // belongs to label d.
    counts_.resize(static_cast<std::size_t>(labels_.size()));
    // Each row is padded with zeros or cut to the current series count; series set afterwards
    // leave the rows at the old length.
    for (Counts& c : counts_) c.resize(series_.size(), 0);
    update();
}

std::int64_t DailyChart::AxisTop() const noexcept {
    // Starting at 4 gives an empty or all-zero chart an axis from 0 to 4.
    std::int64_t most = 4;
    for (const Counts& c : counts_) {
        for (const std::int64_t n : c) most = std::max(most, n);
    }
    const std::int64_t step = AxisStep(most);
    // Rounds the largest count up to a multiple of its step: 7 with step 2 gives 8, and 11 with
    // step 5 gives 15.
    return (most + step - 1) / step * step;
}

void DailyChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const QColor ink = palette().color(QPalette::WindowText);
    QRect area = rect().adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(ink);
    const QRect titleBox(area.left(), area.top(), area.width(), QFontMetrics(bold).height() + 6);
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextWordWrap, title_);
    area.setTop(titleBox.bottom() + 4);
    painter.setFont(font());

    // The legend along the bottom, centred.
    const int swatch = line - 4;
    int legendWidth = 0;
    for (const Series& s : series_) legendWidth += swatch + 4 + metrics.horizontalAdvance(s.name);
    legendWidth += 16;
    // Clamped at zero so a legend wider than the area starts at its left edge instead of before
    // it.
    int x = area.left() + std::max(0, (area.width() - legendWidth) / 2);
    const int legendTop = area.bottom() - line;
    for (const Series& s : series_) {
        painter.fillRect(x, legendTop + 2, swatch, swatch, s.colour);
        x += swatch + 4;
        painter.drawText(QRect(x, legendTop, metrics.horizontalAdvance(s.name) + 1, line),
                         Qt::AlignLeft | Qt::AlignVCenter, s.name);
        x += metrics.horizontalAdvance(s.name) + 16;
    }
    area.setBottom(legendTop - 6);

    const std::int64_t top = AxisTop();
    const std::int64_t step = AxisStep(top);
    // The top value has the most digits, so its width fits every axis label.
    const int axisWidth = metrics.horizontalAdvance(QString::number(top)) + 6;
    // Room above the bars for their counts, below them for the days.
    const QRect plot(QPoint(area.left() + axisWidth, area.top() + line),
                     QPoint(area.right(), area.bottom() - line - 4));
    // Maps a count to a pixel row: 0 on the plot's bottom, top on its top edge, in proportion
    // between.
    const auto yOf = [&](std::int64_t v) {
        return plot.bottom() -
               static_cast<int>(static_cast<double>(v) * plot.height() / static_cast<double>(top));
    };
    for (std::int64_t v = 0; v <= top; v += step) {
        const int y = yOf(v);
        painter.setPen(v == 0 ? QColor(120, 120, 120) : QColor(225, 225, 225));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(ink);
        painter.drawText(QRect(area.left(), y - line / 2, axisWidth - 4, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }

    const int days = static_cast<int>(labels_.size());
    if (days == 0) return;
    const double slot = static_cast<double>(plot.width()) / days;
    const int bars = std::max<int>(1, static_cast<int>(series_.size()));
    // The bars share 80% of a day's slot and are at least 2 pixels wide: a 50-pixel slot with 3
    // series gives bars of 13.
    const int bar = std::max(2, static_cast<int>(slot * 0.8 / bars));
    int widest = 0;
    for (const QString& l : labels_) widest = std::max(widest, metrics.horizontalAdvance(l));
    // Every label when they fit side by side, every other one otherwise.
    const int labelEvery = widest + 4 <= slot ? 1 : 2;
    for (int d = 0; d < days; ++d) {
        const int centre = plot.left() + static_cast<int>(slot * d + slot / 2);
        const Counts& c = counts_[static_cast<std::size_t>(d)];
        for (int s = 0; s < static_cast<int>(c.size()) && s < bars; ++s) {
            // Centres the group on the slot: with 3 bars of 13 the first starts 19 pixels left of
            // centre and each next one 13 further.
            const int left = centre - bars * bar / 2 + s * bar;
            const int y = yOf(c[static_cast<std::size_t>(s)]);
            if (c[static_cast<std::size_t>(s)] > 0) {
                painter.fillRect(QRect(QPoint(left, y), QPoint(left + bar - 1, plot.bottom() - 1)),
                                 series_[static_cast<std::size_t>(s)].colour);
                painter.setPen(ink);
                painter.drawText(QRect(left - 10, y - line, bar + 20, line),
                                 Qt::AlignHCenter | Qt::AlignBottom,
                                 QString::number(c[static_cast<std::size_t>(s)]));
            }
        }
        // Counted from the newest day so the last label always shows: with 7 days and every other
        // label, days 6, 4, 2 and 0 are labelled.
        if ((days - 1 - d) % labelEvery == 0) {
            painter.setPen(ink);
            painter.drawText(QRect(centre - static_cast<int>(slot), plot.bottom() + 3,
                                   2 * static_cast<int>(slot), line),
                             Qt::AlignHCenter | Qt::AlignTop, labels_[d]);
        }
    }
}

}  // namespace monitor
