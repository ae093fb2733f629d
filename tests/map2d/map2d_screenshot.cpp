// Shows a small farm (map image, labels, a highlighted panel) and saves the
// view to a PNG: map2d_screenshot OUT.png [layer mode]
#include "map2d_view.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

using namespace heliodex;

// Builds 64 panels as JSON text and a gradient picture in a temporary directory, loads both into
// the view and grabs it to a PNG. The picture has to be on disk before the load, since the
// manifest names it relative to that directory. A timer takes the grab from inside the event loop
// and then ends it, so the locals it captures by reference are still alive.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("map.png");
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("P0–P4");
    QTemporaryDir dir;

    // A dark "orthomosaic" with a gradient.
    QImage map(1200, 700, QImage::Format_RGB32);
    QPainter p(&map);
    QLinearGradient g(0, 0, 1200, 700);
    g.setColorAt(0, QColor(40, 52, 40));
    g.setColorAt(1, QColor(70, 66, 50));
    p.fillRect(map.rect(), g);
    p.end();
    map.save(dir.filePath("map.png"));

    const char* priorities[] = {"P0", "P1", "P2", "P3", "P4"};
    std::string panels;
    int n = 0;
    for (int t = 0; t < 4; ++t) {
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 8; ++c, ++n) {
                // Tables stand two by two: t = 3, r = 1, c = 2 gives x = 90 + 540 + 104 = 734 and
                // y = 120 + 280 + 74 = 474. The largest corner, (1042, 543), stays inside the 1200
                // x 700 picture.
                const double x = 90 + (t % 2) * 540 + c * 52, y = 120 + (t / 2) * 280 + r * 74;
                auto num = [](double v) { return std::to_string(v); };
                if (!panels.empty()) panels += ",";
                // The running n varies the data without randomness: n = 6 gives P2, HOT-SPOT and
                // 20 + 78 % 65 = 33 degrees.
                panels += "{\"panel_id\": \"T" + std::to_string(t + 1) + "-" + std::to_string(r + 1) + "-" +
                          std::to_string(c + 1) + "\", \"table_id\": \"T" + std::to_string(t + 1) +
                          "\", \"row\": " + std::to_string(r + 1) + ", \"col\": " + std::to_string(c + 1) +
                          ", \"priority\": \"" + priorities[(n * 7) % 5] + "\", \"defect\": \"" +
                          (n % 6 == 0 ? "HOT-SPOT" : "BRAK DEFEKTU") + "\", \"temperature\": {\"max_c\": " +
                          std::to_string(20 + (n * 13) % 65) + "}, \"polygon_2d\": [[" + num(x) + "," + num(y) +
                          "],[" + num(x + 48) + "," + num(y + 1) + "],[" + num(x + 47) + "," + num(y + 70) + "],[" +
                          num(x - 1) + "," + num(y + 69) + "]]}";
            }
        }
    }
    auto manifest = parse_json(R"({"maps": {"preview": "map.png"}})", "manifest");
    auto project = parse_json("{\"panels\": [" + panels + "]}", "project");

    Map2DView view;
    view.resize(1400, 900);
    view.show();
    view.load(dir.path().toStdString(), manifest, project);
    view.set_mode(mode);
    view.set_selected_panel("T2-1-3");
    // Half a second in the event loop lets the pending layout and paint events run before the
    // grab.
    QTimer::singleShot(500, [&] {
        view.grab().save(out);
        app.quit();
    });
    return app.exec();
}
