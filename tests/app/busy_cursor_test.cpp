// The busy pointer while a package opens, gone again after it, whether the
// open succeeds or fails.
#include "app_fixtures.h"
#include "modal_watcher.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

tools::PackageBuilder small_package() {
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Kursor"})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "A", "table_id": "T1", "row": 1, "col": 1, "priority": "P3", "defect": "Hot-spot",
             "polygon_2d": [[100, 100], [160, 100], [160, 140], [100, 140]]}]})");
    return b;
}

TEST(BusyCursor, ShownWhileOpeningAndGoneAfter) {
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto window = make_window(packages.path());
    window->show();
    std::vector<Qt::CursorShape> seen;
    // The defect list fills while the open runs (its model reports the rows
    // even while the list itself is kept quiet).
    QObject::connect(window->list->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        seen.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    window->load_report_path(write_package(packages, small_package(), "kursor.solpak"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A failed open shows its box with the ordinary pointer, and leaves none behind.
    const QString broken = packages.filePath("zepsuty.solpak");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("to nie jest archiwum");
    }
    std::vector<const QCursor*> during_box;
    watcher.set_answer([&](QWidget* box) {
        during_box.push_back(QGuiApplication::overrideCursor());
        box->close();
    });
    window->load_report_path(broken);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(during_box.size(), 1u);
    EXPECT_EQ(during_box[0], nullptr);
}

}  // namespace
