/*
 * Builds the Input command's dialog in code: a word-wrapped prompt above an edit, a browse button
 * beside it and OK and Cancel below, in a grid of fixed size. The request fixes the caption,
 * default text, password echo, browse mode and time-out once, at construction. showEvent centres
 * the dialog on the primary screen, selects the edit's text and starts the single-shot timer,
 * whose expiry rejects the dialog just as Cancel does. The browse button passes the mode to a
 * replaceable Browser function and copies any non-empty answer into the edit.
 */
#include "gui/inputbox.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// Width of the prompt and the edit: at least the box's classic width, wider for large fonts.
int FieldWidth(const QFontMetrics& metrics) {
    // An average character 7 pixels wide gives 336; at 5 pixels, 240 falls below the floor and 281
    // is used.
    return std::max(281, metrics.averageCharWidth() * 48);
}

}  // namespace

InputBox::InputBox(const InputBoxRequest& request, const QString& applicationTitle)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mode_(request.browse) {
    setObjectName(QStringLiteral("frmInput"));
    // An empty caption gives the application title followed by the translated word Input.
    setWindowTitle(request.caption.isEmpty() ? tr("%1 Input").arg(applicationTitle)
                                             : request.caption);
    const int fieldWidth = FieldWidth(fontMetrics());

    lblPrompt_ = new QLabel(request.prompt, this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setWordWrap(true);
    lblPrompt_->setFixedWidth(fieldWidth);
    // Plain text so a prompt holding markup is shown literally.
    lblPrompt_->setTextFormat(Qt::PlainText);

    txtInput_ = new QLineEdit(request.defaultText, this);
    txtInput_->setObjectName(QStringLiteral("txtInput"));
    txtInput_->setFixedWidth(fieldWidth);
    txtInput_->setEchoMode(request.password ? QLineEdit::Password : QLineEdit::Normal);
    lblPrompt_->setBuddy(txtInput_);

    speedButton1_ = new QToolButton(this);
    speedButton1_->setObjectName(QStringLiteral("SpeedButton1"));
    speedButton1_->setText(QStringLiteral("..."));
    const QString browseHint = mode_ == InputBoxRequest::Browse::Folder ? tr("Browse for a folder")
                                                                        : tr("Browse for a file");
    speedButton1_->setToolTip(browseHint);
    speedButton1_->setAccessibleName(browseHint);
    // Hidden for Browse::None; column 1 of the grid then holds nothing visible.
    speedButton1_->setVisible(mode_ != InputBoxRequest::Browse::None);
    connect(speedButton1_, &QToolButton::clicked, this, &InputBox::browse);

    button1_ = new QPushButton(tr("OK"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setDefault(true);
    connect(button1_, &QPushButton::clicked, this, &QDialog::accept);
    button2_ = new QPushButton(tr("Cancel"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    connect(button2_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button1_);
    buttons->addWidget(button2_);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    // The dialog takes the layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(lblPrompt_, 0, 0);
    layout->addWidget(txtInput_, 1, 0);
    layout->addWidget(speedButton1_, 1, 1);
    layout->addItem(new QSpacerItem(0, 6), 2, 0);
    // The button row spans both columns, under the edit and the browse button.
    layout->addLayout(buttons, 3, 0, 1, 2);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    // Rejecting on time-out gives the same result as Cancel: inputBox sees no value.
    connect(timer1_, &QTimer::timeout, this, &QDialog::reject);
    // A time-out of zero or less leaves the interval at 0, and showEvent then never starts the
    // timer.
    if (request.timeoutMs > 0) timer1_->setInterval(request.timeoutMs);
}

QString InputBox::text() const {
    return txtInput_->text();
}

void InputBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // The dialog is centred on the whole screen geometry of the primary screen.
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    txtInput_->setFocus();
    txtInput_->selectAll();
    // The time-out counts from when the box is shown, not from its construction.
    if (timer1_->interval() > 0) timer1_->start();
}

void InputBox::browse() {
    // An unset browser counts as nothing chosen, and the edit keeps its text.
    const QString chosen = browser_ ? browser_(mode_, this) : QString();
    if (!chosen.isEmpty()) txtInput_->setText(chosen);
}

QString InputBox::browseWithDialogs(InputBoxRequest::Browse mode, QWidget* parent) {
    if (mode == InputBoxRequest::Browse::Folder)
        return QFileDialog::getExistingDirectory(parent, tr("Browse For Folder"));
    return QFileDialog::getOpenFileName(parent, tr("Open"), QString(), tr("All Files (*)"));
}
