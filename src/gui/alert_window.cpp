/*
 * A frameless modal alert. Prepare sets the buttons or the ESC line and the text for a kind,
 * AjustaAlerta sizes and centres it for the text, and each showing resets Resposta and sets the
 * focus. HandleKey is reached both from the dialog's key handler and from an event filter on the
 * two buttons, so Ctrl+C, Alt+F4 and ESC act the same wherever the focus is. Arrange places the
 * children by hand inside the painted frame after every Prepare and resize. Resposta ends true
 * only when BtnConfirmar is clicked.
 */
#include "gui/alert_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "gui/notice_frame.h"
#include "gui/qt_font.h"

namespace monitor {
namespace {

// Pixel sizes: space kept free under the text, button row height, and bottom line height.
constexpr int kFreeBelowText = 25;
constexpr int kButtonRowHeight = 28;
constexpr int kBottomLineHeight = 17;
// This is given to Label2 at every showing.
const char* const kBottomLine = "Pressione ESC Para Continuar.";

/** Blanks and control characters off both ends, as the measurement wants. */
QString TrimControls(const QString& text) {
    // Any character at or below ' ' counts as trimmable, so "\n  Erro\t" gives "Erro"; only the
    // measurement uses this, and the label shows the text as given.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= ' ') ++first;
    while (last > first && text[last - 1].unicode() <= ' ') --last;
    return text.mid(first, last - first);
}

}  // namespace

// The members are built in declaration order, so GridPanel1 exists before the buttons that take it
// as parent.
TFAlerta::TFAlerta(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      texto(new QLabel(this)),
      GridPanel1(new QWidget(this)),
      BtnConfirmar(new QPushButton(GridPanel1)),
      BtnCancelar(new QPushButton(GridPanel1)),
      Label2(new QLabel(this)) {
    setObjectName("FAlerta");
    setModal(true);
    texto->setObjectName("texto");
    texto->setFont(MakeFont({"MS Reference Sans Serif", "Verdana", "DejaVu Sans"}, 12, true));
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    texto->setTextFormat(Qt::PlainText);

    GridPanel1->setObjectName("GridPanel1");
    auto* grid = new QGridLayout(GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    // There are two equal columns, confirm aligned right in the left one and cancel aligned left
    // in the right one, so the buttons meet in the middle.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    BtnConfirmar->setObjectName("BtnConfirmar");
    BtnCancelar->setObjectName("BtnCancelar");
    for (QPushButton* b : {BtnConfirmar, BtnCancelar}) {
        b->setFixedSize(75, kButtonRowHeight);
        // Without the filter, a focused button would get keys before HandleKey sees them.
        b->installEventFilter(this);
    }
    grid->addWidget(BtnConfirmar, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(BtnCancelar, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] {
        // Resposta is set before done(), so whoever runs the dialog reads the answer once it ends.
        Resposta = true;
        done(QDialog::Accepted);
    });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        Resposta = false;
        done(QDialog::Rejected);
    });

    Label2->setObjectName("Label2");
    Label2->setFont(MakeFont({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans"}, 10, false));
    Label2->setAlignment(Qt::AlignCenter);

    // This is only the starting size; AjustaAlerta may enlarge it.
    setFixedSize(kBaseWidth, kBaseHeight);
}

void TFAlerta::Prepare(const QString& text, TTipoAlerta kind, const QString& confirmCaption,
                       const QString& cancelCaption) {
    // The panel is hidden first because Arrange reads its visibility to decide how far down the
    // text reaches.
    GridPanel1->setVisible(false);
    if (kind == TTipoAlerta::TAPressioneESC) {
        BtnConfirmar->setVisible(false);
        BtnCancelar->setVisible(false);
        Label2->setVisible(true);
    } else {
        GridPanel1->setVisible(true);
        BtnConfirmar->setVisible(true);
        BtnCancelar->setVisible(true);
        Label2->setVisible(false);
        switch (kind) {
            case TTipoAlerta::TAConfirmaCancela:
                BtnConfirmar->setText("Confirmar");
                BtnCancelar->setText("Cancelar");
                break;
            case TTipoAlerta::TASimNao:
            // TASimNao and TANaoSim differ only in which button showEvent focuses.
            case TTipoAlerta::TANaoSim:
                BtnConfirmar->setText("Sim");
                BtnCancelar->setText("Não");
                break;
            // Any other kind with buttons takes the captions passed in.
            default:
                BtnConfirmar->setText(confirmCaption);
                BtnCancelar->setText(cancelCaption);
                break;
        }
    }
    // The text is kept exactly as given for Ctrl+C.
    message_ = text;
    texto->setText(text);
    TipoAlerta = kind;
    Arrange();
}

void TFAlerta::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    // The reset at each showing stops an earlier answer from carrying over.
    Resposta = false;
    if (BtnConfirmar->isVisibleTo(this)) {
        (TipoAlerta == TTipoAlerta::TANaoSim ? BtnCancelar : BtnConfirmar)->setFocus();
    } else {
        setFocus();
    }
    Label2->setText(kBottomLine);
}

bool TFAlerta::eventFilter(QObject* watched, QEvent* event) {
    // The window sees key presses before its buttons do.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
}

void TFAlerta::keyPressEvent(QKeyEvent* event) {
    // Keys that HandleKey leaves, such as Enter, get QDialog's own handling.
    if (!HandleKey(event)) QDialog::keyPressEvent(event);
}

bool TFAlerta::HandleKey(QKeyEvent* event) {
    // The keypad flag is ignored, but the comparison is otherwise exact, so Ctrl+Shift+C does not
    // copy.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_C && mods == Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(message_);
        return true;
    }
    // Alt+F4 is swallowed; closeEvent also refuses the window manager's close.
    if (event->key() == Qt::Key_F4 && mods == Qt::AltModifier) return true;
    // ESC with any modifiers answers false.
    if (event->key() == Qt::Key_Escape) {
        Resposta = false;
        done(QDialog::Rejected);
        return true;
    }
    return false;
}

void TFAlerta::closeEvent(QCloseEvent* event) {
    // Only ESC or a button ends the alert; the window manager's close (Alt+F4) does not.
    event->ignore();
}

void TFAlerta::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintNoticeFrame(painter, rect());
}

void TFAlerta::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Arrange();
}

void TFAlerta::Arrange() {
    // The panel is the window rectangle inset by the frame width on every side.
    const QRect panel = rect().adjusted(kNoticeFrameWidth, kNoticeFrameWidth, -kNoticeFrameWidth,
                                        -kNoticeFrameWidth);
    const bool buttons = GridPanel1->isVisibleTo(this);
    // With buttons, the text ends 53 pixels above the panel bottom; without them, 25 pixels.
    const int textBottom = panel.bottom() - kFreeBelowText - (buttons ? kButtonRowHeight : 0);
    texto->setGeometry(
        QRect(QPoint(panel.left() + 4, panel.top() + 4), QPoint(panel.right() - 4, textBottom)));
    // The row spans from 45 to 17 pixels above the panel bottom; the geometry is set even while
    // hidden.
    GridPanel1->setGeometry(panel.left(), panel.bottom() - kFreeBelowText - kButtonRowHeight + 8,
                            panel.width(), kButtonRowHeight);
    // Label2 sits from 20 to 3 pixels above the panel bottom.
    Label2->setGeometry(panel.left(), panel.bottom() - kBottomLineHeight - 3, panel.width(),
                        kBottomLineHeight);
}

void AjustaAlerta(TFAlerta& alerta, const QString& text) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 by 768 area is assumed.
    const QRect desktop = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(alerta.texto->font());
    const QRect measured =
        metrics.boundingRect(QRect(0, 0, desktop.width() / 2, 1 << 20),
                             Qt::TextWordWrap | Qt::TextExpandTabs, TrimControls(text));
    // A text measured at 300 by 40 gives 316 by 90 and is raised to 406 by 136, while 600 by 200
    // gives 616 by 250; setFixedSize then triggers Arrange through resizeEvent.
    const int width = std::max(measured.width() + 16, TFAlerta::kBaseWidth);
    const int height = std::max(measured.height() + 50, TFAlerta::kBaseHeight);
    alerta.setFixedSize(width, height);
    // The alert is centred on the primary screen, including that screen's offset.
    alerta.move(desktop.x() + desktop.width() / 2 - width / 2,
                desktop.y() + desktop.height() / 2 - height / 2);
}

}  // namespace monitor
