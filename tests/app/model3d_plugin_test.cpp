// The 3D page as the program builds it from the 3D plugin beside it: the
// model when the plugin is there and loads, the page of a program without 3D
// support when it is missing or does not load. The 3D plugin is loaded only
// when the page is first shown.
#include "app_fixtures.h"
#include "modal_watcher.h"
#include "model3d_plugin_loader.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "sample_package.h"
#include "startup.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

#ifdef HELIODEX_TEST_PLUGIN_DIR

TEST(Model3DPlugin, The3DPageShowsTheModelOnlyWithAPluginThatLoads) {
    QTemporaryDir folder;
    const QString package = folder.filePath("z_modelem.solpak");
    tools::SampleOptions options;
    options.with_images = false;
    tools::write_sample_package(std::filesystem::path(package.toStdString()), options);
    QTemporaryDir missing, unloadable;
    QFile broken(QDir(unloadable.path()).filePath(model3d_plugin_file_name()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("to nie jest biblioteka");
    broken.close();

    struct Case {
        const char* name;
        QString plugin_folder;
        bool shows_model;
    };
    const Case cases[] = {
        {"the plugin beside the program", QStringLiteral(HELIODEX_TEST_PLUGIN_DIR), true},
        {"no plugin", missing.path(), false},
        {"a plugin that does not load", unloadable.path(), false},
    };
    const bool saved = VTK_AVAILABLE;
    ModalWatcher watcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_model3d_plugin_folder_for_tests(c.plugin_folder);
        write_settings_text("{\"reports_folder\": \"" + folder.path().toUtf8() + "\"}");
        const std::unique_ptr<MainWindow> w = show_main_window();
        w->load_report_path(package);
        ASSERT_TRUE(QTest::qWaitFor([] { return !vtk_check_pending(); }, 5000));
        EXPECT_EQ(w->model3d->vtk_widget, nullptr);  // nothing of the 3D page before it is shown

        w->view_mode->setCurrentText(QStringLiteral("Model 3D"));
        QTest::qWait(30);
        EXPECT_EQ(VTK_AVAILABLE, c.shows_model);
        EXPECT_EQ(w->model3d->vtk_widget != nullptr, c.shows_model);
        EXPECT_EQ(!w->model3d->mesh_actors.empty(), c.shows_model);
        if (!c.shows_model) {
            const QList<QLabel*> labels = w->model3d->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->text(), vtk_unavailable_text());
            EXPECT_EQ(w->model3d->layout()->count(), 1);
        }
        EXPECT_TRUE(watcher.seen().isEmpty());
    }
    set_model3d_plugin_folder_for_tests(QStringLiteral(HELIODEX_TEST_PLUGIN_DIR));
    VTK_AVAILABLE = saved;
}

// A model named by something other than a text fails the open where the 3D
// page could show a model; without 3D support (here: no plugin) the value is
// never read and the report opens, even when it is opened before the 3D
// check has run.
TEST(Model3DPlugin, AModelNamedByANumberFailsTheOpenOnlyWith3DSupport) {
    QTemporaryDir folder;
    const QString bad = write_model_named_by_number(folder);
    QTemporaryDir missing;
    const bool saved = VTK_AVAILABLE;
    for (const bool with_plugin : {true, false}) {
        SCOPED_TRACE(with_plugin ? "with the plugin" : "without it");
        set_model3d_plugin_folder_for_tests(with_plugin ? QStringLiteral(HELIODEX_TEST_PLUGIN_DIR) : missing.path());
        ModalWatcher watcher;
        const std::unique_ptr<MainWindow> w = show_main_window();
        ASSERT_TRUE(vtk_check_pending());
        w->load_report_path(bad);
        EXPECT_FALSE(vtk_check_pending());  // this one case settles the check at once
        if (with_plugin) {
            ASSERT_EQ(watcher.seen().size(), 1);
            EXPECT_TRUE(watcher.seen()[0].text.contains(QStringLiteral("Nieprawidłowa wartość model3d w manifeście: 5")));
            EXPECT_TRUE(w->opened_report_path.isEmpty());
        } else {
            EXPECT_TRUE(watcher.seen().isEmpty());
            EXPECT_EQ(w->opened_report_path, bad);
        }
    }
    set_model3d_plugin_folder_for_tests(QStringLiteral(HELIODEX_TEST_PLUGIN_DIR));
    VTK_AVAILABLE = saved;
}

#endif
