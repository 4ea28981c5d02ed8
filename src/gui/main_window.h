// The main window (FPrincipal) with its tray icon and monitoring timer.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/monitor_lock.h"
#include "app/monitor_state.h"
#include "app/unhandled_errors.h"
#include "gui/qt_monitor_timer.h"
#include "store/store_database.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace monitor {

/** The main window: the store's company header and the promotion-check interval under a
 *  banner, the tray icon with its menu, and the one-minute monitoring timer. Every showing
 *  reconnects to the database and takes the one-monitor lock (a second monitor says where the
 *  first runs and ends, as does a monitor that finds it held elsewhere later on); minimising
 *  hides the window behind the tray icon; closing it, or "Sair" in the tray menu, ends the
 *  program. */
class TFPrincipal final : public QWidget {
  public:
    TFPrincipal(StoreDatabase& store, UnhandledErrors& errors, QWidget* parent = nullptr);
    ~TFPrincipal() override;

    static constexpr int kClientWidth = 429;
    /** The banner, the header, the footer and the status line under it. */
    /** Three lines: what the check did, what waits, and the sales failing on their own. */
    static constexpr int kStatusHeight = 46;
    static constexpr int kClientHeight = 340 + kStatusHeight;

    QtMonitorTimer& tmImportaPromocao() noexcept { return timer_; }
    /** Connects the timer's tick. */
    QMetaObject::Connection OnTick(std::function<void()> tick);
    /** The one-monitor lock on the main connection (made at the first call, which needs the
     *  main data module). */
    MonitorLock& Lock();
    /** The store is not this monitor's (another holds the lock, or it cannot be asked): says
     *  why, stops the timer and ends the program, at the start or later on. */
    void EndWithoutTheLock(const std::string& why);

    /** Ends the program with a status; by default it leaves the application's event loop. */
    std::function<void(int)> Terminate;
    /** Whether the desktop has a notification area; by default Qt is asked, at each minimise. */
    std::function<bool()> TrayAvailable;
    /** "Consultar agora" and "Atividade" in the tray menu; nothing happens while unset. */
    std::function<void()> CheckNow;
    std::function<void()> ShowActivity;

    /** The status line: how the last check went. */
    void ShowCheckStatus(const std::string& text);
    /** The state at a glance: the tray icon, the tooltip's second line (why) and the status
     *  line's colour. */
    void ShowState(const MonitorStatus& status);
    MonitorState State() const noexcept { return state_; }
    /** A passing notice from the tray icon (a balloon where the desktop has them). */
    void ShowTrayNotice(const std::string& title, const std::string& text);
    /** The last tray notice's text, empty before the first. */
    const QString& LastTrayNotice() const noexcept { return lastTrayNotice_; }

    void FormShow();
    void FormClose();
    void ApplicationEvents1Minimize();
    void PMSAbrirClick();
    void RxTrayIcon1DblClick();
    void Sair1Click();

    QLabel* Image1;
    QLabel* lbRazaosocial;
    QLabel* edtRazaoSocial;
    QLabel* lbcnpj;
    QLabel* edtCnpj;
    QWidget* footerPanel;  // holds lbStatus, btnImportar and lbIntervalo
    QLabel* lbStatus;
    QToolButton* btnImportar;
    QLabel* lbIntervalo;
    QLabel* lastCheckLabel;  // the status line under the footer
    QSystemTrayIcon* RxTrayIcon1;
    QMenu* PMRxAplication;
    QAction* PMSAbrir;
    QAction* checkNowItem;  // "Consultar agora"
    QAction* activityItem;  // "Atividade"
    QAction* Sair1;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Guarded(const std::function<void()>& handler) noexcept;
    void ShowAgain();
    /** Takes the one-monitor lock on the main connection; when another holds it, or it cannot
     *  be asked, says so and ends the program. */
    bool HoldMonitorLock();

    StoreDatabase& store_;
    UnhandledErrors& errors_;
    QtMonitorTimer timer_;
    bool placed_ = false;
    bool connecting_ = false;
    MonitorState state_ = MonitorState::Working;
    QString lastTrayNotice_;
    std::unique_ptr<MonitorLock> lock_;
};

}  // namespace monitor
