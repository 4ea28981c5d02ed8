/*
 * Loads pictures from Qt resources at the screen's pixel density and builds the program's icons,
 * one file per size, with the tray icon chosen by the monitor state.
 */
#include "gui/pictures.h"

#include <QFile>
#include <QPainter>

namespace monitor {

QPixmap Picture(const QString& resource, QSize box, qreal devicePixelRatio) {
    QString file = resource;
    if (devicePixelRatio > 1.0) {
        QString larger = resource;
        larger.insert(larger.lastIndexOf('.'), "@2x");
        if (QFile::exists(larger)) file = larger;
    }
    // The box in logical pixels times the ratio: 429×146 at ratio 2 gives 858×292.
    const QSize pixels = box * devicePixelRatio;
    QPixmap pixmap(pixels);
    // Transparent first, so a missing picture still yields an empty pixmap of the right size.
    pixmap.fill(Qt::transparent);
    const QPixmap source(file);
    if (!source.isNull()) {
        // Scaled keeping its aspect ratio and centred, leaving transparent margins.
        const QPixmap scaled = source.size() == pixels ? source
                                                       : source.scaled(pixels, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation);
        QPainter painter(&pixmap);
        painter.drawPixmap((pixels.width() - scaled.width()) / 2,
                           (pixels.height() - scaled.height()) / 2, scaled);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon MonitorIcon() {
    QIcon icon;
    for (const int s : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/monitor/icon-%1.png").arg(s), QSize(s, s));
    }
    return icon;
}

QIcon TrayIcon(MonitorState state) {
    const char* name = "working";
    switch (state) {
        case MonitorState::Working:
            break;
        case MonitorState::Checking:
            name = "checking";
            break;
        case MonitorState::Attention:
            name = "attention";
            break;
        case MonitorState::Failing:
            name = "failing";
            break;
    }
    QIcon icon;
    for (const int s : {16, 24, 32, 48, 64}) {
        icon.addFile(QString(":/monitor/tray-%1-%2.png").arg(name).arg(s), QSize(s, s));
    }
    return icon;
}

}  // namespace monitor
