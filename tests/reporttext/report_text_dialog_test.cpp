// The section window: its widgets, and that it closes as accepted.
#include "report_text_dialog.h"

#include "modal_watcher.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using heliodex::ReportTextDialog;

// Reaches the widgets by their position in the layout (heading, browser, button row) and compares
// each with the dialog's own member, so a change of order fails here as well as a change of style.
TEST(ReportTextDialog, Widgets) {
    QWidget parent;
    // The title carries angle brackets and the body real tags, to show that the first is taken
    // literally and the second as markup.
    ReportTextDialog dialog("1. Dane <badania>", "<p>Treść <b>sekcji</b> <a href='https://example.com/'>link</a></p>",
                            &parent);
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_EQ(dialog.windowTitle(), "1. Dane <badania>");
    EXPECT_EQ(dialog.size(), QSize(860, 650));

    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(18, 16, 18, 16));
    ASSERT_EQ(layout->count(), 3);

    EXPECT_EQ(layout->itemAt(0)->widget(), dialog.heading);
    EXPECT_EQ(dialog.heading->text(), "1. Dane <badania>");
    // Under automatic detection a title with tags could be read as rich text and lose "<badania>".
    EXPECT_EQ(dialog.heading->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.heading->wordWrap());
    EXPECT_EQ(dialog.heading->styleSheet(), "font-size:20px;font-weight:700;color:#f1f5f8;padding:4px 2px 10px 2px;");

    EXPECT_EQ(layout->itemAt(1)->widget(), dialog.browser);
    // The stretch lets the browser take up the spare height.
    EXPECT_EQ(layout->stretch(1), 1);
    EXPECT_TRUE(dialog.browser->isReadOnly());
    EXPECT_TRUE(dialog.browser->openExternalLinks());
    EXPECT_EQ(dialog.browser->styleSheet(),
              "QTextBrowser{background:#111d27;color:#e6edf3;border:1px solid #2d4050;border-radius:10px;padding:14px;"
              "font-size:13px;}");
    // The body is rich text: the markup is gone from the plain text.
    EXPECT_EQ(dialog.browser->toPlainText(), "Treść sekcji link");
    // The plain text keeps only the word "link"; its target is still in the document.
    EXPECT_TRUE(dialog.browser->toHtml().contains("https://example.com/"));

    auto* row = qobject_cast<QHBoxLayout*>(layout->itemAt(2)->layout());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->count(), 2);
    // The spacer comes first and pushes the button to the right.
    EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(row->itemAt(1)->widget(), dialog.close_button);
    EXPECT_EQ(dialog.close_button->text(), "Zamknij");
    EXPECT_EQ(dialog.close_button->minimumWidth(), 110);

    // Positions are settled only once the dialog is shown and its pending events have run.
    dialog.show();
    QApplication::processEvents();
    // The button sits at the right margin, the text fills the width.
    EXPECT_EQ(dialog.close_button->geometry().right(), dialog.width() - 18 - 1);
    EXPECT_EQ(dialog.browser->geometry().width(), dialog.width() - 36);
}

// exec() blocks in its own event loop, so the answer has to be in place before the call; it runs
// inside that loop and its click is what ends the dialog.
TEST(ReportTextDialog, CloseButtonAccepts) {
    heliodex::test::ModalWatcher watcher;
    // The watcher would reject; the button must accept first.
    watcher.set_answer([](QWidget* w) {
        if (auto* d = qobject_cast<ReportTextDialog*>(w)) d->close_button->click();
    });
    ReportTextDialog dialog("T", "<p>x</p>");
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen().front().title, "T");
}
