#include "gui/messagewindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 6;
// How often a shown window looks for its frame: every 25 ms, for 5 seconds (kFrameChecks).
constexpr int kFrameCheckMs = 25;

}  // namespace

MessageWindow::MessageWindow(const QString& applicationTitle)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    setWindowTitle(tr("%1 Message").arg(applicationTitle));

    lblDateTime_ = new QLabel(this);
    lblDateTime_->setObjectName(QStringLiteral("lblDateTime"));
    lblDateTime_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txtMsgText_ = new QPlainTextEdit(this);
    txtMsgText_->setObjectName(QStringLiteral("txtMsgText"));
    txtMsgText_->setReadOnly(true);
    txtMsgText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtMsgText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMsgText_->setFrameShape(QFrame::StyledPanel);
    // The text sits on the window's own colour, as a note rather than an edit field.
    txtMsgText_->setBackgroundRole(QPalette::Window);
    QPalette memo = txtMsgText_->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Window));
    txtMsgText_->setPalette(memo);

    button1_ = new QPushButton(tr("&OK"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setDefault(true);
    connect(button1_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button1_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);
    layout->addWidget(lblDateTime_);
    layout->addWidget(txtMsgText_, 1);
    layout->addLayout(buttons);

    setTabOrder(button1_, txtMsgText_);
    button1_->setFocus();
    resize(kDefaultSize);

    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(kFrameCheckMs);
    connect(frameWatch_, &QTimer::timeout, this, &MessageWindow::checkFrame);
}

void MessageWindow::setContents(const MessageWindowRequest& request) {
    lblDateTime_->setText(request.dateTimeLabel);
    txtMsgText_->setPlainText(request.text);
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != request.stayOnTop) {
        // Changing the flag hides a shown window; it comes back at once with the new flag.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, request.stayOnTop);
        if (shown) show();
    }
}

QSize MessageWindow::frameExtra() const {
    if (!isVisible()) return {};
    return frameGeometry().size() - geometry().size();
}

void MessageWindow::place(const MessageWindowRequest& request, bool fresh, bool keepPlace) {
    const QSize extra = frameExtra();
    // Until the window manager has framed the window, the outer size is not known: the
    // placing is made again once it is.
    if (isVisible() && !extra.isEmpty())
        placedUnframed_.reset();
    else
        placedUnframed_.emplace(request, fresh, keepPlace);
    if (!keepPlace) {
        QSize size = this->size();
        if (request.width && *request.width > 0) size.setWidth(*request.width - extra.width());
        if (request.height && *request.height > 0) size.setHeight(*request.height - extra.height());
        resize(size.expandedTo(minimumSizeHint()));
    }

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    const QSize outer = this->size() + extra;
    const int centreX = area.x() + area.width() / 2 - outer.width() / 2;
    const int centreY = area.y() + area.height() / 2 - outer.height() / 2;
    QPoint at = pos();
    if (request.centred) {
        at = QPoint(centreX, centreY);
    } else if (!keepPlace) {
        // A fresh window that is given no place starts centred.
        if (fresh && (!request.left || !request.top)) at = QPoint(centreX, centreY);
        if (request.centreLeft)
            at.setX(centreX);
        else if (request.left)
            at.setX(*request.left);
        if (request.centreTop)
            at.setY(centreY);
        else if (request.top)
            at.setY(*request.top);
    }
    move(at);
}

void MessageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeAgainIfFramed(true);
    // The window manager frames the window some time after it is shown, without an event
    // that says so: the frame is looked for a little while.
    if (placedUnframed_) {
        frameChecks_ = 0;
        frameWatch_->start();
    }
}

void MessageWindow::placeAgainIfFramed(bool showing) {
    if (!placedUnframed_ || !isVisible() || (!showing && frameExtra().isEmpty())) return;
    const auto [request, fresh, keepPlace] = *std::exchange(placedUnframed_, std::nullopt);
    place(request, fresh, keepPlace);
}

void MessageWindow::checkFrame() {
    placeAgainIfFramed(false);
    if (!placedUnframed_ || ++frameChecks_ >= kFrameChecks) frameWatch_->stop();
}

QString MessageWindow::dateTimeLabel() const {
    return lblDateTime_->text();
}

QString MessageWindow::text() const {
    return txtMsgText_->toPlainText();
}
