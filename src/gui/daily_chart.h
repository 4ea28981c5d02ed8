// A bar chart of a few counts per day, drawn with QPainter.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace monitor {

/** A few counts per day side by side (one bar per series), under a title and over a legend,
 *  with a value axis whose steps are whole numbers and each count written above its bar. */
class DailyChart final : public QWidget {
  public:
    struct Series {
        QString name;
        QColor colour;
    };
    /** One count per series. */
    using Counts = std::vector<std::int64_t>;

    explicit DailyChart(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetSeries(const std::vector<Series>& series);
    /** One label and one count per series for each day, oldest first. */
    void SetDays(const QStringList& labels, const std::vector<Counts>& counts);

    const QString& Title() const noexcept { return title_; }
    const std::vector<Series>& SeriesNames() const noexcept { return series_; }
    const QStringList& Labels() const noexcept { return labels_; }
    const std::vector<Counts>& DayCounts() const noexcept { return counts_; }
    /** The top of the value axis: a round number at or above the largest count, at least 4. */
    std::int64_t AxisTop() const noexcept;

    QSize sizeHint() const override { return {560, 240}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    std::vector<Series> series_;
    QStringList labels_;
    std::vector<Counts> counts_;
};

}  // namespace monitor
