/*
 * Polls from a timer for the active modal widget, so that it also works while the test is blocked
 * in a box's nested event loop. A tick that finds a widget first records it, then answers it:
 * through the callback if one is set, otherwise by the built-in rules.
 */
#include "modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

namespace heliodex::test {

ModalWatcher::ModalWatcher(QObject* parent) : QObject(parent) {
    timer_.setInterval(15);
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start();
}

ModalWatcher::~ModalWatcher() = default;

void ModalWatcher::answer_with(int standard_button) { button_ = standard_button; }

void ModalWatcher::poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    QPointer<QWidget> guard(w);
    SeenBox box;
    box.class_name = QString::fromLatin1(w->metaObject()->className());
    box.title = w->windowTitle();
    if (auto* mb = qobject_cast<QMessageBox*>(w)) {
        box.text = mb->text();
        box.informative_text = mb->informativeText();
        box.icon = mb->icon();
        box.text_format = mb->textFormat();
    }
    // A box that stays open is recorded again on each tick, so one box can have several entries.
    seen_.append(box);
    if (answer_) {
        answer_(w);
        // The callback may already have closed or deleted the widget, in which case guard is null
        // or hidden.
        if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard &&
            !qobject_cast<QProgressDialog*>(guard.data())) {
            if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
        }
        return;
    }
    if (auto* mb = qobject_cast<QMessageBox*>(w)) {
        QAbstractButton* b = button_ ? mb->button(static_cast<QMessageBox::StandardButton>(button_)) : nullptr;
        if (!b) b = mb->defaultButton();
        if (!b) b = mb->escapeButton();
        if (b) b->click();
        else mb->done(0);
        return;
    }
    // A progress dialog ends with its work; rejecting it would cancel that.
    if (qobject_cast<QProgressDialog*>(w)) return;
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
}

}  // namespace heliodex::test
