// Answers the modal boxes and dialogs a test provokes, so that no test can
// hang on one. Every box seen is recorded with its title and text.
#pragma once

#include <QDialogButtonBox>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace heliodex::test {

struct SeenBox {
    QString class_name;
    QString title;
    QString text;
    QString informative_text;
    int icon = 0;  // QMessageBox::Icon
    int text_format = 0;  // Qt::TextFormat of a message box's text
};

class ModalWatcher : public QObject {
    Q_OBJECT
public:
    // `answer` decides what to do with each modal widget; by default message
    // boxes are answered with their default (or escape) button, progress
    // dialogs are left to end with their work and other dialogs are rejected.
    explicit ModalWatcher(QObject* parent = nullptr);
    ~ModalWatcher() override;

    void set_answer(std::function<void(QWidget*)> answer) { answer_ = std::move(answer); }
    // Answer the next message boxes with this standard button.
    void answer_with(int standard_button);

    const QList<SeenBox>& seen() const { return seen_; }
    void clear() { seen_.clear(); }

private:
    void poll();
    QTimer timer_;
    QList<SeenBox> seen_;
    std::function<void(QWidget*)> answer_;
    int button_ = 0;
};

}  // namespace heliodex::test
