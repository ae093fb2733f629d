// The window that shows one section of the electronic report as rich text.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace heliodex {

class ReportTextDialog : public QDialog {
    Q_OBJECT
public:
    ReportTextDialog(const QString& title, const QString& body_html, QWidget* parent = nullptr);

    QLabel* heading = nullptr;
    QTextBrowser* browser = nullptr;
    QPushButton* close_button = nullptr;
};

}  // namespace heliodex
