// A bar chart of two counts per day, drawn with QPainter.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

namespace monitor {

/** Two counts per day side by side, under a title and over a legend, with a value axis whose
 *  steps are whole numbers and each count written above its bar. */
class DailyChart final : public QWidget {
  public:
    struct Series {
        QString name;
        QColor colour;
    };
    using Counts = std::array<std::int64_t, 2>;

    explicit DailyChart(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetSeries(const Series& first, const Series& second);
    /** One label and one pair of counts per day, oldest first. */
    void SetDays(const QStringList& labels, const std::vector<Counts>& counts);

    const QString& Title() const noexcept { return title_; }
    const std::array<Series, 2>& SeriesNames() const noexcept { return series_; }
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
    std::array<Series, 2> series_;
    QStringList labels_;
    std::vector<Counts> counts_;
};

}  // namespace monitor
