/*
 * Puts the stored text back whenever the status bar's message becomes empty.
 */
#include "status_text.h"

#include <QStatusBar>

namespace heliodex {

StatusText::StatusText(QStatusBar* bar) : QObject(bar), bar_(bar) {
    connect(bar_, &QStatusBar::messageChanged, this, [this](const QString& message) {
        // Restoring emits messageChanged again, but with text, so it ends there.
        if (message.isEmpty() && !text_.isEmpty()) bar_->showMessage(text_);
    });
}

void StatusText::set_text(const QString& text) {
    text_ = text;
    bar_->showMessage(text_);
}

}  // namespace heliodex
