// The input box of the Input command: a prompt, an edit with an optional browse button for a
// file or a folder, OK and Cancel, and a time-out that closes it as Cancel.
#pragma once

#include <QDialog>
#include <functional>

#include "engine/uihost.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

class InputBox : public QDialog {
    Q_OBJECT
public:
    // Picks a path for the browse button; an empty text means nothing was chosen.
    using Browser = std::function<QString(InputBoxRequest::Browse, QWidget* parent)>;

    InputBox(const InputBoxRequest& request, const QString& applicationTitle);

    // Replaces the file and folder dialogs (tests answer without showing them).
    void setBrowser(Browser browser) { browser_ = std::move(browser); }
    QString text() const;

    // The standard dialogs: a file to open, or a folder.
    static QString browseWithDialogs(InputBoxRequest::Browse mode, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void browse();

    InputBoxRequest::Browse mode_;
    Browser browser_ = &InputBox::browseWithDialogs;
    QLabel* lblPrompt_;
    QLineEdit* txtInput_;
    QToolButton* speedButton1_;
    QPushButton* button1_;
    QPushButton* button2_;
    QTimer* timer1_;
};
