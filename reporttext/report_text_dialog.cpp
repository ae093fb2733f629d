#include "report_text_dialog.h"

#include "qt_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace heliodex {

ReportTextDialog::ReportTextDialog(const QString& title, const QString& body_html, QWidget* parent)
    : QDialog(parent) {
    // The title comes from the package: shortened like every label's text.
    const QString shown_title = shortened_for_display(title);
    setWindowTitle(shown_title);
    resize(860, 650);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);

    heading = new QLabel(shown_title);
    heading->setWordWrap(true);
    // The title comes from the package: shown as it is, never as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;color:#f1f5f8;padding:4px 2px 10px 2px;"));
    layout->addWidget(heading);

    browser = new QTextBrowser;
    browser->setReadOnly(true);
    browser->setOpenExternalLinks(true);
    // Text wraps to the width; the full-width tables would otherwise raise an
    // empty horizontal scroll bar because of the frame padding.
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setStyleSheet(QStringLiteral(
        "QTextBrowser{background:#111d27;color:#e6edf3;border:1px solid #2d4050;border-radius:10px;padding:14px;"
        "font-size:13px;}"));
    browser->setHtml(body_html);
    layout->addWidget(browser, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_button = new QPushButton(QStringLiteral("Zamknij"));
    close_button->setMinimumWidth(110);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
}

}  // namespace heliodex
