// The program's pictures, rendered from their SVG sources into PNG (scripts/render-pictures).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "app/monitor_state.h"

namespace monitor {

/** A picture of the resources (":/monitor/banner.png") in a box of the given size, scaled
 *  proportionally and centred on a transparent background; the double-size rendering beside it
 *  ("banner@2x.png") serves screens of more than one device pixel per pixel. */
QPixmap Picture(const QString& resource, QSize box, qreal devicePixelRatio = 1.0);

/** The program's icon (windows, task bar) in the usual sizes. */
QIcon MonitorIcon();

/** The tray icon for a state, in the sizes tray areas use (16 and 24 pixels and larger). */
QIcon TrayIcon(MonitorState state);

}  // namespace monitor
