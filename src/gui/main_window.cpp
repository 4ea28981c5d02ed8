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
#include "gui/qt_font.h"
#include "gui/svg_picture.h"

namespace monitor {
namespace {

constexpr int kBannerHeight = 146;
constexpr int kFooterHeight = 113;
const QColor kText(35, 35, 35);
const QColor kGrey(128, 128, 128);
const QString kTrayTitle = "Monitor de Promoções Scanntech";

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QFont& font,
              const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

}  // namespace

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
    Image1->setPixmap(SvgPixmap(":/monitor/banner.svg", QSize(kClientWidth, kBannerHeight)));

    const QFont header = MakeFont({"Roboto Bk", "Roboto", "DejaVu Sans"}, 10, false);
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
    btnImportar->setIcon(QIcon(SvgPixmap(":/monitor/import.svg", QSize(50, 50))));
    btnImportar->setGeometry((kClientWidth - 58) / 2, 29, 58, 54);
    btnImportar->setEnabled(false);
    lbIntervalo = Label(footerPanel, "lbIntervalo", QString(),
                        MakeFont({"Tahoma", "DejaVu Sans"}, 8, true), kText);
    lbIntervalo->setWordWrap(true);
    lbIntervalo->setGeometry(4, 85, kClientWidth - 8, 26);

    lastCheckLabel = Label(this, "lastCheckLabel", kNoCheckYet,
                           MakeFont({"Tahoma", "DejaVu Sans"}, 8, false), kText);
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
    connect(PMSAbrir, &QAction::triggered, this, [this] { Guarded([this] { PMSAbrirClick(); }); });
    connect(checkNowItem, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (CheckNow) CheckNow();
        });
    });
    connect(activityItem, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (ShowActivity) ShowActivity();
        });
    });
    connect(Sair1, &QAction::triggered, this, [this] { Guarded([this] { Sair1Click(); }); });

    RxTrayIcon1 = new QSystemTrayIcon(MonitorIcon(), this);
    RxTrayIcon1->setObjectName("RxTrayIcon1");
    RxTrayIcon1->setToolTip(kTrayTitle + QString("\n") + kNoCheckYet);
    RxTrayIcon1->setContextMenu(PMRxAplication);
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick) Guarded([this] { RxTrayIcon1DblClick(); });
            });
    if (QSystemTrayIcon::isSystemTrayAvailable()) RxTrayIcon1->show();
}

TFPrincipal::~TFPrincipal() = default;

void TFPrincipal::ShowCheckStatus(const std::string& text) {
    const QString status = QString::fromStdString(text);
    lastCheckLabel->setText(status);
    RxTrayIcon1->setToolTip(kTrayTitle + QString("\n") + status);
}

QMetaObject::Connection TFPrincipal::OnTick(std::function<void()> tick) {
    return connect(&timer_.Timer(), &QTimer::timeout, this,
                   [this, tick = std::move(tick)] { Guarded(tick); });
}

MonitorLock& TFPrincipal::Lock() {
    if (!lock_) {
        TDM1* dm = store_.DM1();
        if (dm == nullptr) throw std::runtime_error(messages::kMainModuleMissing);
        lock_ = std::make_unique<MonitorLock>(dm->ZConnection1);
    }
    return *lock_;
}

void TFPrincipal::EndWithoutTheLock(const std::string& why) {
    timer_.SetEnabled(false);
    try {
        errors_.ShowUnhandled(why);
    } catch (...) {
        // Ending is what matters now.
    }
    Terminate(kExitFailure);
}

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
    if (!event->spontaneous()) Guarded([this] { FormShow(); });
}

void TFPrincipal::FormShow() {
    lbStatus->setText("Consulta de Promoções");
    const bool connected = store_.ConectarBanco();
    if (!connected) Terminate(store_.ConfigurationError() ? kExitConfiguration : kExitFailure);
    const bool held = connected && HoldMonitorLock();
    if (held) {
        edtRazaoSocial->setText(QString::fromStdString(store_.RazaoSocial()));
        edtCnpj->setText(QString::fromStdString(store_.Cnpj()));
    }
    if (TDM1* dm = store_.DM1()) {
        lbIntervalo->setText(QString::fromStdString(IntervalText(dm->QConfigScannTech)));
    }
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
        if (lock.Hold()) return true;
        refusal = lock.HeldElsewhereText();
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    EndWithoutTheLock(refusal);
    return false;
}

void TFPrincipal::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
}

void TFPrincipal::FormClose() {
    Terminate(0);
}

void TFPrincipal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        Guarded([this] { ApplicationEvents1Minimize(); });
    }
}

void TFPrincipal::ApplicationEvents1Minimize() {
    // Without a notification area nothing could bring a hidden window back: it stays
    // minimised on the task bar instead.
    if (!TrayAvailable()) return;
    QTimer::singleShot(0, this, [this] {
        if (isMinimized()) hide();
    });
}

void TFPrincipal::ShowAgain() {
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
    close();
}

}  // namespace monitor
