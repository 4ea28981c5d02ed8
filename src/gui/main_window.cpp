/*
 * Builds the fixed-size main window, its tray icon and menu, and drives the start of monitoring. A
 * non-spontaneous show runs FormShow, which connects to the store on a worker thread, takes the
 * one-monitor lock and only then starts the tick timer; while it connects, connecting_ holds back
 * ticks, the check-now item and further show handling. Menu items, tray clicks, ticks and window
 * events run inside Guarded, which hands any exception to the error handler instead of letting it
 * reach the event loop. Terminate and TrayAvailable are hooks that callers may replace.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "app/check_outcome.h"
#include "app/exit_status.h"
#include "app/interval_text.h"
#include "common/messages_pt.h"
#include "gui/off_the_loop.h"
#include "gui/pictures.h"
#include "gui/qt_font.h"

namespace monitor {
namespace {

constexpr int kBannerHeight = 146;
constexpr int kFooterHeight = 113;
const QColor kText(35, 35, 35);
const QColor kGrey(128, 128, 128);
const QString kTrayTitle = QString::fromUtf8(messages::kProgramTitle);
constexpr qreal kSmallestHeaderPoints = 4;

/** Shows a header value whole on one line: the label's font made smaller, as far as needed, for
 *  a text wider than the label (a company name has up to 60 characters). */
void ShowWhole(QLabel* label, const QString& text, const QFont& normal) {
    // Starts from the normal font on every call, so a shorter text regains full size; shrinks in
    // 0.25-point steps until the text fits the width less 8 pixels, stopping at 4 points even if
    // it still overflows.
    QFont font = normal;
    const int room = label->width() - 8;
    while (QFontMetricsF(font).horizontalAdvance(text) > room &&
           font.pointSizeF() > kSmallestHeaderPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    label->setFont(font);
    label->setText(text);
}

/** The status line's font; made smaller, as far as needed, for a line that would wrap past the
 *  label's height in the faces a computer has (Windows' Tahoma is wider than DejaVu Sans). */
QFont StatusFont() {
    return MakeFont({"Tahoma", "DejaVu Sans"}, 8, false);
}
constexpr qreal kSmallestStatusPoints = 6;

void ShowWrappedWhole(QLabel* label, const QString& text) {
    // Resets to the 8-point status font each time, then shrinks in 0.25-point steps while the
    // wrapped text is taller than the label, down to 6 points.
    QFont font = StatusFont();
    label->setFont(font);
    label->setText(text);
    while (label->heightForWidth(label->width()) > label->height() &&
           font.pointSizeF() > kSmallestStatusPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        label->setFont(font);
    }
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QFont& font,
              const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // Plain text, so a company name containing markup characters is shown as written.
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

}  // namespace

// CustomizeWindowHint with only these hints gives a title bar, system menu, minimise and close
// buttons, and no maximise button; the size is fixed below.
TFPrincipal::TFPrincipal(StoreDatabase& store, UnhandledErrors& errors, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      store_(store),
      errors_(errors),
      timer_(this) {
    setObjectName("FPrincipal");
    setWindowTitle("Monitor de Promoções Scanntech Versão: 17");
    setWindowIcon(MonitorIcon());
    setFixedSize(kClientWidth, kClientHeight);
    setFont(MakeFont({"Tahoma", "DejaVu Sans"}, 8, false));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Terminate = [](int status) { QCoreApplication::exit(status); };
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kClientWidth, kBannerHeight);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(
        Picture(":/monitor/banner.png", QSize(kClientWidth, kBannerHeight), devicePixelRatioF()));

    const QFont header = MakeFont({"Roboto Bk", "Roboto", "Tahoma", "DejaVu Sans"}, 10, false);
    lbRazaosocial = Label(this, "lbRazaosocial", "Razão social", header, kText);
    edtRazaoSocial = Label(this, "edtRazaoSocial", QString(), header, kGrey);
    lbcnpj = Label(this, "lbcnpj", "CNPJ", header, kText);
    edtCnpj = Label(this, "edtCnpj", QString(), header, kGrey);
    lbRazaosocial->setGeometry(0, 150, kClientWidth, 18);
    edtRazaoSocial->setGeometry(0, 168, kClientWidth, 18);
    lbcnpj->setGeometry(0, 189, kClientWidth, 18);
    edtCnpj->setGeometry(0, 207, kClientWidth, 18);

    footerPanel = new QWidget(this);
    footerPanel->setObjectName("footerPanel");
    footerPanel->setGeometry(0, kClientHeight - kStatusHeight - kFooterHeight, kClientWidth,
                             kFooterHeight);
    lbStatus = Label(footerPanel, "lbStatus", "Consulta de Promoções",
                     MakeFont({"Tahoma", "DejaVu Sans"}, 12, true), kText);
    lbStatus->setGeometry(0, 5, kClientWidth, 22);
    btnImportar = new QToolButton(footerPanel);
    btnImportar->setObjectName("btnImportar");
    btnImportar->setAutoRaise(true);
    btnImportar->setIconSize(QSize(50, 50));
    QIcon import(":/monitor/import.png");
    import.addFile(":/monitor/import@2x.png", QSize(100, 100));
    btnImportar->setIcon(import);
    btnImportar->setGeometry((kClientWidth - 58) / 2, 29, 58, 54);
    btnImportar->setEnabled(false);
    lbIntervalo = Label(footerPanel, "lbIntervalo", QString(),
                        MakeFont({"Tahoma", "DejaVu Sans"}, 8, true), kText);
    lbIntervalo->setWordWrap(true);
    lbIntervalo->setGeometry(4, 85, kClientWidth - 8, 26);

    lastCheckLabel = Label(this, "lastCheckLabel", kNoCheckYet, StatusFont(), kText);
    lastCheckLabel->setWordWrap(true);
    lastCheckLabel->setGeometry(4, kClientHeight - kStatusHeight, kClientWidth - 8,
                                kStatusHeight - 4);

    PMRxAplication = new QMenu(this);
    PMRxAplication->setObjectName("PMRxAplication");
    PMSAbrir = PMRxAplication->addAction("Abrir");
    PMSAbrir->setObjectName("PMSAbrir");
    checkNowItem = PMRxAplication->addAction(messages::kCheckNowItem);
    checkNowItem->setObjectName("checkNowItem");
    activityItem = PMRxAplication->addAction(messages::kActivityItem);
    activityItem->setObjectName("activityItem");
    Sair1 = PMRxAplication->addAction("Sair");
    Sair1->setObjectName("Sair1");
    // Every action runs inside Guarded, so a throwing handler shows its message instead of
    // escaping into Qt's event loop.
    connect(PMSAbrir, &QAction::triggered, this, [this] { Guarded([this] { PMSAbrirClick(); }); });
    connect(checkNowItem, &QAction::triggered, this, [this] {
        Guarded([this] {
            // Ignored while unset or while the connection is being made.
            if (CheckNow && !connecting_) CheckNow();
        });
    });
    connect(activityItem, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (ShowActivity) ShowActivity();
        });
    });
    connect(Sair1, &QAction::triggered, this, [this] { Guarded([this] { Sair1Click(); }); });

    RxTrayIcon1 = new QSystemTrayIcon(TrayIcon(state_), this);
    RxTrayIcon1->setObjectName("RxTrayIcon1");
    RxTrayIcon1->setToolTip(kTrayTitle + QString("\n") + kNoCheckYet);
    RxTrayIcon1->setContextMenu(PMRxAplication);
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick) Guarded([this] { RxTrayIcon1DblClick(); });
            });
    // Without a notification area the icon stays hidden; ShowTrayNotice then only records the
    // text.
    if (QSystemTrayIcon::isSystemTrayAvailable()) RxTrayIcon1->show();
}

TFPrincipal::~TFPrincipal() = default;

void TFPrincipal::ShowCheckStatus(const std::string& text) {
    ShowWrappedWhole(lastCheckLabel, QString::fromStdString(text));
}

void TFPrincipal::ShowState(const MonitorStatus& status) {
    // The icon is rebuilt only when the state changes or when it is still null; tooltip and colour
    // are refreshed on every call.
    if (status.state != state_ || RxTrayIcon1->icon().isNull()) {
        RxTrayIcon1->setIcon(TrayIcon(status.state));
    }
    state_ = status.state;
    RxTrayIcon1->setToolTip(kTrayTitle + QString("\n") + QString::fromStdString(status.why));
    // The status line in the state's colour.
    QColor colour = kText;
    if (status.state == MonitorState::Attention) colour = QColor(150, 90, 0);
    if (status.state == MonitorState::Failing) colour = QColor(180, 30, 24);
    QPalette p = lastCheckLabel->palette();
    p.setColor(QPalette::WindowText, colour);
    lastCheckLabel->setPalette(p);
}

void TFPrincipal::ShowTrayNotice(const std::string& title, const std::string& text) {
    // Recorded before the visibility check, so LastTrayNotice holds the text even where no balloon
    // can be shown.
    lastTrayNotice_ = QString::fromStdString(text);
    if (RxTrayIcon1->isVisible()) {
        RxTrayIcon1->showMessage(QString::fromStdString(title), lastTrayNotice_, TrayIcon(state_));
    }
}

QMetaObject::Connection TFPrincipal::OnTick(std::function<void()> tick) {
    // The tick is moved into the lambda; it is skipped while FormShow connects, and the returned
    // connection lets the caller disconnect it.
    return connect(&timer_.Timer(), &QTimer::timeout, this, [this, tick = std::move(tick)] {
        if (!connecting_) Guarded(tick);
    });
}

MonitorLock& TFPrincipal::Lock() {
    // Made once, on the first call, on the main connection; later calls return the same lock.
    // Throws when the main data module does not exist yet.
    if (!lock_) {
        TDM1* dm = store_.DM1();
        if (dm == nullptr) throw std::runtime_error(messages::kMainModuleMissing);
        lock_ = std::make_unique<MonitorLock>(dm->ZConnection1);
    }
    return *lock_;
}

void TFPrincipal::EndWithoutTheLock(const std::string& why) {
    // Stops the timer before saying why, so no further check starts from it.
    timer_.SetEnabled(false);
    // A failing error handler is swallowed so that Terminate is always reached.
    try {
        errors_.ShowUnhandled(why);
    } catch (...) {
        // Ending is what matters now.
    }
    Terminate(kExitFailure);
}

// Handler exceptions go to the error handler, with e.what() or the unknown-error message; if the
// error handler throws too, that is dropped, which keeps the noexcept promise.
void TFPrincipal::Guarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        try {
            errors_.ShowUnhandled(e.what());
        } catch (...) {
            // The default handler itself failed; nothing is left to show it with.
        }
    } catch (...) {
        try {
            errors_.ShowUnhandled(messages::kUnknownError);
        } catch (...) {
        }
    }
}

void TFPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred on the available area of its screen, or of the primary one, only at the first
    // showing; later showings keep where the user left it.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
            const QRect desktop = s->availableGeometry();
            move(desktop.center() -
                 QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
    }
    // Spontaneous show events come from the window system (restoring, mapping); the window
    // "becomes visible" when the program shows it.
    if (!event->spontaneous() && !connecting_) Guarded([this] { FormShow(); });
}

void TFPrincipal::FormShow() {
    lbStatus->setText("Consulta de Promoções");
    // The connection is made off the event loop, so that the progress window keeps moving
    // while the server takes its time; ticks wait until it is made.
    connecting_ = true;
    bool connected = false;
    try {
        // OffTheLoop keeps the event loop running, so a show event arriving now finds connecting_
        // set and does not start a second connection.
        connected = OffTheLoop([this] { return store_.ConectarBanco(); });
    } catch (...) {
        // An exception clears the flag before going on, so ticks are not held back for good.
        connecting_ = false;
        throw;
    }
    connecting_ = false;
    // Terminate by default only asks the event loop to exit, so this method carries on; hence the
    // later steps check connected again.
    if (!connected) Terminate(store_.ConfigurationError() ? kExitConfiguration : kExitFailure);
    // A failed connection skips the lock; a refused lock has already ended the program through
    // EndWithoutTheLock.
    const bool held = connected && HoldMonitorLock();
    if (held) {
        const QFont header = lbRazaosocial->font();
        ShowWhole(edtRazaoSocial, QString::fromStdString(store_.RazaoSocial()), header);
        ShowWhole(edtCnpj, QString::fromStdString(store_.Cnpj()), header);
    }
    if (TDM1* dm = store_.DM1()) {
        lbIntervalo->setText(QString::fromStdString(IntervalText(dm->QConfigScannTech)));
    }
    // The interval is set on every showing; enabling the timer waits for the held lock just below.
    timer_.SetInterval(kMonitorTickInterval);
    btnImportar->setEnabled(false);
    // A program that is ending makes no tick.
    if (held) timer_.SetEnabled(true);
}

bool TFPrincipal::HoldMonitorLock() {
    std::string refusal;
    try {
        MonitorLock& lock = Lock();
        // The check writes on the framework connection too.
        lock.Watch(store_.DBPostgres());
        // True keeps the lock; otherwise the lock's text saying where it is held becomes the
        // reason to end.
        if (lock.Hold()) return true;
        refusal = lock.HeldElsewhereText();
    } catch (const std::exception& e) {
        // A failure to make or ask the lock, such as a missing data module, ends the program the
        // same way.
        refusal = e.what();
    }
    EndWithoutTheLock(refusal);
    return false;
}

void TFPrincipal::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    // The close is always accepted; FormClose asks Terminate for status 0.
    event->accept();
}

void TFPrincipal::FormClose() {
    Terminate(0);
}

void TFPrincipal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only a state change that leaves the window minimised hides it; restoring passes by.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        Guarded([this] { ApplicationEvents1Minimize(); });
    }
}

void TFPrincipal::ApplicationEvents1Minimize() {
    // Without a notification area nothing could bring a hidden window back: it stays
    // minimised on the task bar instead.
    if (!TrayAvailable()) return;
    // Deferred until the state change is handled, and checked again, since the window may be
    // restored before the callback runs.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized()) hide();
    });
}

void TFPrincipal::ShowAgain() {
    // Clears only the minimised bit and adds active, keeping any other state; raise and
    // activateWindow then bring it in front.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TFPrincipal::PMSAbrirClick() {
    ShowAgain();
}

void TFPrincipal::RxTrayIcon1DblClick() {
    ShowAgain();
}

void TFPrincipal::Sair1Click() {
    // Goes through closeEvent, so Sair ends the program exactly as closing the window does.
    close();
}

}  // namespace monitor
