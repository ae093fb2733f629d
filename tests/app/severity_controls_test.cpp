/*
 * Checks the severity class of a panel, found from its temperature difference scaled to 1000 W/m²
 * and compared with two thresholds. severity_package() builds a report with chosen differences,
 * and open() loads it with an irradiance text from which the window takes its rule. The tests then
 * work the window's controls and read the result in the card, the outlines, the legend, the
 * filtered list, the settings file and the CSV export. Thresholds are kept in the settings, so
 * these are removed before a test's window is made.
 */
#include "app_fixtures.h"
#include "defect_search_bar.h"
#include "export_actions.h"
#include "layer_legend.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "panel_card.h"
#include "panel_rules.h"
#include "settings.h"
#include "severity_controls.h"
#include "severity_qt.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Four defects with ΔT 4, 9, 20 and none, and the irradiance `irradiance`
// in the report's inspection data (none: the member is left out).
tools::PackageBuilder severity_package(const char* irradiance) {
    // A gives its difference as maximum less reference, 60 - 40 = 20, while B, C and E state it
    // directly and D has none. E has a small difference but is no defect, so it gets an outline on
    // the map and no row in the list. The boxes do not overlap and fit the 220 × 60 preview.
    const std::string project = R"({"panels": [
        {"panel_id": "A", "priority": "P3", "defect": "Hot-spot", "temperature": {"max_c": 60, "reference_c": 40},
         "polygon_2d": [[10, 10], [40, 10], [40, 30], [10, 30]]},
        {"panel_id": "B", "priority": "P3", "defect": "Dioda", "temperature": {"delta_reference_c": 4},
         "polygon_2d": [[50, 10], [80, 10], [80, 30], [50, 30]]},
        {"panel_id": "C", "priority": "P3", "defect": "Dioda", "temperature": {"delta_reference_c": 9},
         "polygon_2d": [[90, 10], [120, 10], [120, 30], [90, 30]]},
        {"panel_id": "D", "priority": "P2", "defect": "Pęknięcie",
         "polygon_2d": [[130, 10], [160, 10], [160, 30], [130, 30]]},
        {"panel_id": "E", "priority": "P0", "defect": "BRAK DEFEKTU", "temperature": {"delta_reference_c": 1},
         "polygon_2d": [[170, 10], [200, 10], [200, 30], [170, 30]]}
    ]})";
    std::string meta = R"({"client": "Klient SA")";
    // The text goes into the JSON as it is, so it must not contain quotes or backslashes.
    if (irradiance) meta += std::string(R"(, "irradiance": ")") + irradiance + "\"";
    meta += "}";
    tools::PackageBuilder b;
    // The paths named in the manifest must match the names under which the entries below are
    // added.
    b.add("manifest.json", R"({"site_name": "Farma", "inspection_date": "2026-06-14",
            "data": {"project": "data/project.json", "report": "data/report.json"},
            "maps": {"preview": "maps/preview.png"}})")
        .add("data/project.json", project)
        .add("data/report.json", R"({"texts": {}, "inspection_meta": )" + meta + "}")
        .add_image("maps/preview.png", 220, 60, QColor(20, 30, 40));
    return b;
}

class Severity : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the window is made: thresholds stored by an earlier test would shift
        // the classes here.
        remove_settings();
        window = make_window(packages.path());
    }
    void open(const char* irradiance, const char* name = "a.solpak") {
        window->load_report_path(write_package(packages, severity_package(irradiance), name));
        // Loading must not have raised a message box. A test that sets an answer for a dialog does
        // so after this call.
        ASSERT_TRUE(watcher.seen().isEmpty());
    }
    // A filter hides rows and leaves them in the list, so hidden ones are skipped here. The ids
    // come in list order, which the comparisons check too.
    QStringList shown_ids() const {
        QStringList out;
        for (int i = 0; i < window->list->count(); ++i) {
            if (!window->list->item(i)->isHidden()) out << window->list->item(i)->text().section(u' ', 0, 0);
        }
        return out;
    }
    void select(const char* id) {
        for (int i = 0; i < window->list->count(); ++i) {
            // The space after the id keeps "A" from matching a longer id that starts with the same
            // letter. If no row matches, the selection stays as it was.
            if (window->list->item(i)->text().startsWith(QString::fromLatin1(id) + u' ')) {
                window->list_clicked(window->list->item(i));
            }
        }
    }
    // Gives 0 if the panel has no outline. QColor::rgb() always sets the alpha byte to 0xff, so 0
    // can never equal an expected colour.
    QRgb outline_rgb(const char* id) const {
        for (ClickablePolygon* o : window->map2d->outlines()) {
            if (QString::fromStdString(panel_id_text(*o->panel)) == QLatin1String(id)) return o->pen().color().rgb();
        }
        return 0;
    }
    // Declared before the window, so the folders outlive it and the loaded package is still there
    // while it closes.
    QTemporaryDir packages, out;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Severity, CardShowsTheNormalisedDifferenceAndClassBesideTheMetrics) {
    open("ok. 800 W/m²");
    // Checked before the rule is dereferenced, since a report without a usable irradiance has
    // none.
    ASSERT_TRUE(window->severity_controls->rule());
    // The number is taken out of free text, with a word before it and the unit after it.
    EXPECT_EQ(window->severity_controls->rule()->irradiance, 800.0);
    // At 800 W/m² a difference grows by 1000 / 800 = 1.25: A from 20 to 25, B from 4 to 5, C from
    // 9 to 11.25. C shows that the scaled value decides, as 9 lies below the lower threshold of 10
    // and 11.25 above it.
    struct Case {
        const char* id;
        const char* line;
    } cases[] = {
        {"A", "ΔTn: 25.0 °C    Klasa: pilna naprawa"},     // 20 × 1000 / 800
        {"B", "ΔTn: 5.0 °C    Klasa: obserwacja"},
        {"C", "ΔTn: 11.2 °C    Klasa: naprawa planowa"},   // 11.25, rounded to even
        {"D", "ΔTn: -    Klasa: brak klasy"},
    };
    for (const Case& c : cases) {
        select(c.id);
        EXPECT_EQ(window->card->severity->text(), QString::fromUtf8(c.line)) << c.id;
        EXPECT_FALSE(window->card->severity->isHidden());
        // The box's own text is the one it always had.
        EXPECT_TRUE(window->card->metrics->text().startsWith(QStringLiteral("Tmin: "))) << c.id;
    }
    // The line lies inside the metrics box, below its text.
    window->show();
    QApplication::processEvents();
    // The geometry is relative to the parent widget, and it is settled once the window has been
    // shown and its events handled.
    const QRect line = window->card->severity->geometry();
    EXPECT_TRUE(window->card->metrics->rect().contains(line)) << line.y() << " " << window->card->metrics->height();
    // The bottom margin reserves the height of the line, so the text of the box cannot run into
    // it.
    EXPECT_GE(window->card->metrics->contentsMargins().bottom(), line.height());
}

TEST_F(Severity, WithoutIrradianceThereIsNoClassAnywhere) {
    // A null pointer leaves the member out of the report, so there is nothing to scale by and no
    // rule.
    open(nullptr);
    select("A");
    EXPECT_EQ(window->card->severity->text(), QStringLiteral("Brak nasłonecznienia w raporcie — klasa nieokreślona."));
    // No class choices in the filter menu.
    for (QAction* a : window->defect_search->filter_menu->actions()) {
        EXPECT_NE(a->text(), severity_layer_mode()) << a->text().toStdString();
    }
    // The layer can still be chosen without irradiance; its outlines then take the colour for no
    // class.
    window->layer_mode->setCurrentText(severity_layer_mode());
    // The highlight of a selected panel would hide the class colour of its outline.
    window->map2d->set_selected_panel(QString());
    EXPECT_EQ(outline_rgb("B"), severity_qcolor(SeverityClass::None).rgb());
    EXPECT_EQ(window->legends->map_legend_widget->content().title, QStringLiteral("Klasa ΔTn: brak nasłonecznienia"));
}

TEST_F(Severity, LowIrradianceMarksTheClassesIndicative) {
    // Below 600 W/m² the classes are still worked out, but the card and the legend mark them as
    // indicative.
    open("450 W/m2");
    select("B");  // 4 × 1000 / 450 = 8.9
    EXPECT_EQ(window->card->severity->text(),
              QStringLiteral("ΔTn: 8.9 °C    Klasa: obserwacja\nKlasa orientacyjna: nasłonecznienie poniżej 600 W/m²"));
    window->layer_mode->setCurrentText(severity_layer_mode());
    EXPECT_TRUE(window->legends->map_legend_widget->content().title.contains(QStringLiteral("orientacyjnie")));
}

TEST_F(Severity, LayerColoursOutlinesByClassAfterTheSpecifiedLayers) {
    // At 1000 W/m² the factor is 1, so the differences in the package are the normalised ones.
    open("1000");
    QStringList layers;
    for (int i = 0; i < window->layer_mode->count(); ++i) layers << window->layer_mode->itemText(i);
    EXPECT_EQ(layers, QStringList({"IR + obrysy", QStringLiteral("P0–P4"), "Defekty", "Serwis", "Termika",
                                   QStringLiteral("Klasa ΔTn"), "Historia"}));
    window->layer_mode->setCurrentText(severity_layer_mode());
    window->map2d->set_selected_panel(QString());  // no highlight over a colour
    // A has exactly 20, so the upper threshold itself already counts as urgent, as the "≥" in the
    // legend says.
    EXPECT_EQ(outline_rgb("A"), severity_qcolor(SeverityClass::Urgent).rgb());
    EXPECT_EQ(outline_rgb("B"), severity_qcolor(SeverityClass::Monitor).rgb());
    EXPECT_EQ(outline_rgb("C"), severity_qcolor(SeverityClass::Monitor).rgb());  // 9 < 10
    EXPECT_EQ(outline_rgb("D"), severity_qcolor(SeverityClass::None).rgb());
    // E is not a defect, yet the layer colours it by its difference of 1 like the others.
    EXPECT_EQ(outline_rgb("E"), severity_qcolor(SeverityClass::Monitor).rgb());
    const LegendContent legend = window->legends->map_legend_widget->content();
    EXPECT_EQ(legend.title, QStringLiteral("Klasa ΔTn"));
    QStringList texts;
    for (const LegendEntry& e : legend.entries) texts << e.text;
    EXPECT_EQ(texts, QStringList({QStringLiteral("ΔTn ≥ 20 °C — pilna naprawa"), QStringLiteral("ΔTn 10–20 °C — naprawa planowa"),
                                  QStringLiteral("ΔTn < 10 °C — obserwacja"), QStringLiteral("brak klasy"),
                                  QStringLiteral("wybrany panel")}));
    // New thresholds re-colour the layer and the legend at once.
    window->severity_controls->set_thresholds({5, 8});
    // C has 9, which now reaches the upper threshold of 8.
    EXPECT_EQ(outline_rgb("C"), severity_qcolor(SeverityClass::Urgent).rgb());
    EXPECT_EQ(window->legends->map_legend_widget->content().entries[0].text, QStringLiteral("ΔTn ≥ 8 °C — pilna naprawa"));
    // Back in a specified layer, the specified colours.
    window->layer_mode->setCurrentText(QStringLiteral("P0–P4"));
    EXPECT_EQ(outline_rgb("A"), QColor("#E77A22").rgb());
}

TEST_F(Severity, FilterByClassCountsInTheTitle) {
    open("1000");
    // D comes first because its priority is P2 and the others have P3. E is missing, as the list
    // holds defects.
    EXPECT_EQ(shown_ids(), QStringList({"D", "A", "B", "C"}));
    window->defect_search->choose_severity(int(SeverityClass::Monitor));
    // B with 4 and C with 9 lie below the lower threshold of 10.
    EXPECT_EQ(shown_ids(), QStringList({"B", "C"}));
    // The number in the title is that of the active filters, not of the rows left.
    EXPECT_EQ(window->defect_search->filters->text(), QStringLiteral("Filtry (1)"));
    window->defect_search->choose_severity(int(SeverityClass::None));
    EXPECT_EQ(shown_ids(), QStringList({"D"}));
    // The choice holds when the thresholds move; the classes follow them.
    window->severity_controls->set_thresholds({4, 30});
    EXPECT_EQ(shown_ids(), QStringList({"D"}));
    window->defect_search->choose_severity(int(SeverityClass::Plan));
    EXPECT_EQ(shown_ids(), QStringList({"A", "B", "C"}));
    // Lifts the class filter, and the four defects are back.
    window->defect_search->choose_severity(ANY_SEVERITY);
    EXPECT_EQ(shown_ids().size(), 4);
}

TEST_F(Severity, ThresholdsAreWrittenOnlyWhenChanged) {
    open("1000");
    // Taken after the report has been opened, because opening may itself write to the settings.
    const QString before = read_settings_text();
    window->severity_controls->set_thresholds({10, 20});  // the defaults: nothing to write
    EXPECT_EQ(read_settings_text(), before);
    EXPECT_FALSE(before.contains(QStringLiteral("dtn_threshold")));
    window->severity_controls->set_thresholds({12.5, 25});
    const QString after = read_settings_text();
    EXPECT_TRUE(after.contains(QStringLiteral("\"dtn_threshold_low\": 12.5"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("\"dtn_threshold_high\": 25"))) << after.toStdString();
    // Invalid pairs never reach the settings.
    window->severity_controls->set_thresholds({30, 20});
    EXPECT_EQ(read_settings_text(), after);
    // A new window reads them back.
    auto second = std::make_unique<MainWindow>();
    // Read from the second window's own configuration, so the values must have gone through the
    // file.
    EXPECT_EQ(stored_thresholds(*second->app_config), (SeverityThresholds{12.5, 25}));
}

TEST_F(Severity, DialogSetsTheThresholds) {
    open("1000");
    // The answer has to be in place before the action is triggered: the dialog is filled in and
    // accepted while trigger() is still running, and the checks follow straight after it.
    watcher.set_answer([](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        // Windows that are not dialogs are left alone.
        if (!dialog) return;
        dialog->findChild<QDoubleSpinBox*>("thresholdLow")->setValue(7);
        dialog->findChild<QDoubleSpinBox*>("thresholdHigh")->setValue(15);
        dialog->accept();
    });
    window->severity_controls->thresholds_action->trigger();
    // Both are checked: the rule in use now, and the configuration from which a later start takes
    // it.
    EXPECT_EQ(window->severity_controls->rule()->thresholds, (SeverityThresholds{7, 15}));
    EXPECT_EQ(stored_thresholds(*window->app_config), (SeverityThresholds{7, 15}));
}

TEST_F(Severity, ExportEndsWithTheClassColumns) {
    open("800 W/m²");
    // Set before the export, which asks for the file name while it runs.
    watcher.set_answer([this](QWidget* w) { choose_file(w, out.filePath("usterki.csv")); });
    export_defects(*window);
    QFile f(out.filePath("usterki.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rows end in CR LF, and the empty piece after the last one is skipped.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header and the four defects; E is not exported.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(";ΔT [°C];Komentarz;ΔTn [°C];Klasa ΔTn"))) << lines[0].toStdString();
    // The rows come in the order of the list, D first. Without a difference the ΔTn field stays
    // empty, hence the two semicolons in a row.
    EXPECT_TRUE(lines[1].startsWith("D;") && lines[1].endsWith(QStringLiteral(";;brak klasy"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("A;") && lines[2].endsWith(QStringLiteral(";25;pilna naprawa"))) << lines[2].toStdString();
    // 11.25 is rounded as on the card, and written with a decimal comma.
    EXPECT_TRUE(lines[4].startsWith("C;") && lines[4].endsWith(QStringLiteral(";11,2;naprawa planowa")))
        << lines[4].toStdString();
}
