// The lasting text of the status bar: what the window says about the open
// report stays until an open gives it a new one.
#pragma once

#include <QObject>
#include <QString>

class QStatusBar;

namespace heliodex {

// Menus and actions show their status tips in the same bar and clear it when
// the pointer leaves them; a message with a time-out clears it when it runs
// out. Whenever the bar is left empty, the lasting text comes back.
class StatusText : public QObject {
    Q_OBJECT
public:
    explicit StatusText(QStatusBar* bar);

    void set_text(const QString& text);
    QString text() const { return text_; }

private:
    QStatusBar* bar_;
    QString text_;
};

}  // namespace heliodex
