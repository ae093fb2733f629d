/*
 * Saves the view now shown, map or 3D, as a PNG file. The visible part is grabbed from the widget,
 * while the whole map is drawn anew from its scene at one pixel per scene unit. Both ways give a
 * QImage, null on failure, which save_view_image() checks before it opens the file.
 */
#include "view_snapshot.h"

#include "main_window.h"
#include "map2d_view.h"
#include "model3d_view.h"
#include "qt_file_error.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStatusBar>

#include <cmath>

namespace heliodex {

QImage grab_view_image(QWidget& view) {
    // grab() draws at the device pixel ratio of the screen the widget is on.
    return view.grab().toImage();
}

QImage render_whole_map(Map2DView& map, double max_pixels) {
    QGraphicsScene* scene = map.scene();
    if (!scene) return {};
    const QRectF rect = scene->sceneRect();
    if (rect.width() <= 0 || rect.height() <= 0) return {};
    // Rounded up so that a fractional edge is not cut: 1000.2 × 500 units need 1001 × 500 pixels.
    const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    // Multiplied as double because int could overflow: 50000 × 50000 is 2500000000, above the
    // 32-bit limit of 2147483647.
    if (double(size.width()) * size.height() > max_pixels) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // A new QImage holds uninitialised pixels, so parts the scene does not paint need this colour.
    image.fill(QColor(0x11, 0x1d, 0x27));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), rect, Qt::KeepAspectRatio);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

void save_view_image(MainWindow& window) {
    const QString title = QStringLiteral("Zapisz widok jako obraz");
    const bool map_shown = window.stack->currentWidget() == window.map2d;
    bool whole_map = false;
    // The choice is offered only for a map whose scene has some width; otherwise the view is
    // grabbed as shown, without asking.
    if (map_shown && window.map2d->sceneRect().width() > 0) {
        QMessageBox ask(QMessageBox::Question, title,
                        QStringLiteral("Zapisać widoczny fragment mapy czy całą mapę w pełnej rozdzielczości obrazu?"),
                        QMessageBox::NoButton, &window);
        QPushButton* visible = ask.addButton(QStringLiteral("Widoczny fragment"), QMessageBox::AcceptRole);
        QPushButton* whole = ask.addButton(QStringLiteral("Cała mapa"), QMessageBox::AcceptRole);
        ask.addButton(QMessageBox::Cancel);
        ask.setDefaultButton(visible);
        ask.exec();
        // Both buttons have the accept role, so the button itself is compared; Cancel or closing
        // the box ends the save.
        if (ask.clickedButton() != visible && ask.clickedButton() != whole) return;
        whole_map = ask.clickedButton() == whole;
    }
    const QString folder = QString::fromStdString(text_or(member(*window.app_config, "reports_folder"), ""));
    const QString name = map_shown ? (whole_map ? QStringLiteral("mapa.png") : QStringLiteral("widok mapy.png"))
                                   : QStringLiteral("widok 3D.png");
    QString path = QFileDialog::getSaveFileName(&window, title, QDir(folder).filePath(name), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().toLower() != u"png") path += QStringLiteral(".png");

    QImage image;
    if (whole_map) image = render_whole_map(*window.map2d);
    else image = grab_view_image(map_shown ? static_cast<QWidget&>(*window.map2d) : static_cast<QWidget&>(*window.model3d));
    if (image.isNull()) {
        QMessageBox::critical(&window, title,
                              whole_map ? QStringLiteral("Mapa jest zbyt duża, by zapisać ją w całości jako jeden obraz. "
                                                         "Zapisz widoczny fragment.")
                                        : QStringLiteral("Nie udało się pobrać obrazu widoku."));
        return;
    }
    // A failed write leaves whatever file was there before.
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    // The order matters: the data goes to a temporary file, and only commit() puts it in place of
    // the target. A step that fails stops the chain, and the uncommitted data is dropped with
    // `file`.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        const std::string reason = writer.error() == QImageWriter::UnsupportedFormatError ? "nieobsługiwany format obrazu"
                                   : writer.error() == QImageWriter::InvalidImageError   ? "nieprawidłowy obraz"
                                                                                         : file_error_text(file);
        QMessageBox::critical(&window, title, QStringLiteral("Nie można zapisać pliku %1: %2.")
                                                  .arg(QFileInfo(path).fileName(), QString::fromStdString(reason)));
        return;
    }
    // These are image pixels: an 800 × 600 view grabbed at a ratio of 1.5 is reported as 1200 ×
    // 900.
    window.statusBar()->showMessage(QStringLiteral("Zapisano obraz %1 × %2: %3")
                                        .arg(image.width())
                                        .arg(image.height())
                                        .arg(QFileInfo(path).fileName()));
}

}  // namespace heliodex
