// The message window of Message and MessageModal: the time it was shown, the text read-only
// and an OK button. Closing it in any way destroys it.
#pragma once

#include <QDialog>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/uihost.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class MessageWindow : public QDialog {
    Q_OBJECT
public:
    // Client size of a window that no request has sized yet.
    static constexpr QSize kDefaultSize{265, 170};

    explicit MessageWindow(const QString& applicationTitle);

    // Puts the request's label, text and stay-on-top switch into the window.
    void setContents(const MessageWindowRequest& request);
    // Sizes and places the window as the request says; a fresh window without a position is
    // centred on the primary screen. keepPlace: a shared window that keeps its size and place
    // (it still centres when the request says centred).
    void place(const MessageWindowRequest& request, bool fresh, bool keepPlace = false);

    QString dateTimeLabel() const;
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Width and height the window manager's frame adds to the client area.
    QSize frameExtra() const;
    // Makes the last placing again once the frame is known (or when the window is shown).
    void placeAgainIfFramed(bool showing);
    void checkFrame();

    QLabel* lblDateTime_;
    QPlainTextEdit* txtMsgText_;
    QPushButton* button1_;
    // The frame is known only once the window is shown and framed: a placing made before is
    // made again.
    static constexpr int kFrameChecks = 200;
    QTimer* frameWatch_;
    int frameChecks_ = 0;
    std::optional<std::tuple<MessageWindowRequest, bool, bool>> placedUnframed_;
};
