// The report-section buttons and windows of the real main window, driven by
// the documents it holds.
#include "main_window.h"

#include "modal_watcher.h"
#include "report_text.h"
#include "report_text_dialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

using namespace heliodex;

namespace {

// Runs the real MainWindow with a ModalWatcher answering its modal windows, so a test can call a
// blocking member and carry on. Section windows add one entry to bodies and one to headings, in
// the order shown; message boxes leave a trace only in watcher.seen(). The answer captures this,
// so a Window must stay where it was constructed.
struct Window {
    Window() {
        watcher.answer_with(QMessageBox::No);  // no reports folder at start-up
        window = std::make_unique<MainWindow>();
        // Tests compare seen() with exact sizes, so whatever start-up showed has to be dropped
        // first.
        watcher.clear();
        // Record every section window shown, with its body.
        watcher.set_answer([this](QWidget* w) {
            if (auto* d = qobject_cast<ReportTextDialog*>(w)) {
                // The texts are copied while the dialog is still up; the click then ends it and
                // lets the blocked call return.
                bodies.append(d->browser->toPlainText());
                headings.append(d->heading->text());
                d->close_button->click();
            } else if (auto* mb = qobject_cast<QMessageBox*>(w)) {
                // Ends the box by result code, without going through one of its buttons.
                mb->done(0);
            }
        });
    }
    // Declared before window, so it exists before the main window starts and is destroyed after
    // it.
    test::ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
    QStringList bodies;
    QStringList headings;
};

// Requires exactly five buttons, so an empty map cannot pass the loop unnoticed: with four
// buttons, all disabled, all_enabled(w, false) is still false.
bool all_enabled(const MainWindow& w, bool enabled) {
    if (w.report_text_buttons.size() != 5) return false;
    for (const auto& [key, button] : w.report_text_buttons)
        if (button->isEnabled() != enabled) return false;
    return true;
}

}  // namespace

TEST(MainWindowReportText, NavigationFollowsTheDocuments) {
    Window t;
    MainWindow& w = *t.window;
    EXPECT_TRUE(all_enabled(w, false));

    struct Case {
        const char* name;
        const char* project;
        const char* report;
        bool enabled;
    };
    // Either document is enough. A project counts as soon as it is an object, even an empty one,
    // while a report needs at least one member: {} leaves the buttons off, {"texts":{}} turns them
    // on although texts itself is empty.
    const Case cases[] = {
        {"project object", "{}", "{}", true},
        {"project not an object, empty report", "[]", "{}", false},
        {"project not an object, report with members", "[]", R"({"texts":{}})", true},
        {"project not an object, report not an object", "\"x\"", "[1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.project = parse_json(c.project, "p");
        w.report_data = parse_json(c.report, "r");
        // The documents are set directly as members, so the button states are recomputed by this
        // call.
        w.update_report_text_navigation();
        EXPECT_TRUE(all_enabled(w, c.enabled));
    }
}

TEST(MainWindowReportText, NoProjectGivesTheInformationBox) {
    Window t;
    // An array parses well but is not an object, so it counts as no open project.
    t.window->project = parse_json("[]", "p");
    t.window->show_report_text_section("inspection");
    ASSERT_EQ(t.watcher.seen().size(), 1);
    EXPECT_EQ(t.watcher.seen()[0].title, "Raport elektroniczny");
    EXPECT_EQ(t.watcher.seen()[0].text, "Najpierw otwórz plik .solpak.");
    EXPECT_EQ(t.watcher.seen()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(t.bodies.isEmpty());
}

TEST(MainWindowReportText, SectionWindowsReadTheCurrentDocuments) {
    Window t;
    MainWindow& w = *t.window;
    // The project supplies what the report lacks: the conclusions title and the one panel that the
    // summary counts.
    w.project = parse_json(R"({"report_texts":{"section_9_title":"Wnioski z projektu"},
        "panels":[{"defect":"HOTSPOT","priority":"P4","status":"Nowy"}]})", "p");
    w.report_data = parse_json(R"({"texts":{"section_1_title":"Dane","recommendations_text":"Zalecam <x>."},
        "sections":{"methodology":{"title":"Metody","main":"Główna","verification":"Kontrola"}}})", "r");
    // The label's text is the header of the inspection section and fills its first row when the
    // data names no object.
    w.site_label->setText("Farma Zachód");

    for (const char* key : {"inspection", "methodology", "summary", "recommendations", "conclusions", "x"})
        w.show_report_text_section(key);
    ASSERT_EQ(t.watcher.seen().size(), 6);
    // The sources differ by position: report texts, the section's own title, two built-in
    // defaults, the project's texts, and the general title for the unknown key "x".
    const QStringList titles{"Dane", "Metody", "3. Podsumowanie", "6. Zalecenia", "Wnioski z projektu", "Raport"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.watcher.seen()[i].class_name, "heliodex::ReportTextDialog");
        EXPECT_EQ(t.watcher.seen()[i].title, titles[i]);
        EXPECT_EQ(t.headings[i], titles[i]);
    }
    EXPECT_TRUE(t.bodies[0].contains("Farma Zachód"));
    EXPECT_TRUE(t.bodies[1].contains("Główna"));
    EXPECT_TRUE(t.bodies[1].contains("Kontrola"));
    // The report has no summary section, so the statuses are counted from the project's panels:
    // one HOTSPOT with status Nowy.
    EXPECT_TRUE(t.bodies[2].contains("Nowy: 1"));
    // The angle brackets survive only because the text is escaped before it becomes HTML; as a
    // tag, <x> would be missing from the plain text.
    EXPECT_EQ(t.bodies[3], "Zalecam <x>.");
    EXPECT_EQ(t.bodies[5], "Brak danych sekcji.");

    // The delegating members give the same as the functions behind them.
    EXPECT_EQ(w._report_text_value("section_1_title"), "Dane");
    EXPECT_EQ(w._report_text_value("missing", "zapas"), "zapas");
    // Compares addresses: the section must be the very value inside report_data, not an equal
    // copy.
    EXPECT_EQ(w._report_section("methodology").get(), member(member(*w.report_data, "sections"), "methodology"));
    EXPECT_TRUE(w._report_section("summary")->ObjectEmpty());
    EXPECT_EQ(w._inspection_report_html(), inspection_report_html(w.report_data.get(), w.project.get(), "Farma Zachód"));
    EXPECT_EQ(w._summary_report_html(), summary_report_html(w.report_data.get(), w.project.get()));

    // A report that is not an object counts as none: the project's texts speak.
    w.report_data = parse_json("[1]", "r");
    EXPECT_EQ(w._report_text_value("section_9_title"), "Wnioski z projektu");
    EXPECT_TRUE(w._report_section("methodology")->ObjectEmpty());
}

TEST(MainWindowReportText, SummaryCountFailureShowsNoWindow) {
    Window t;
    MainWindow& w = *t.window;
    // The count is text that is no whole number, so building the summary has to fail.
    w.report_data = parse_json(R"({"sections":{"summary":{"panel_count":"12 szt."}}})", "r");
    EXPECT_THROW(w.show_report_text_section("summary"), ReportTextError);
    // The error leaves while the body is still being built, before a dialog or message box
    // appears, and reaches the caller.
    EXPECT_TRUE(t.watcher.seen().isEmpty());
    EXPECT_THROW(w._summary_report_html(), ReportTextError);
}
