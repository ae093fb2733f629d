// The model of the 3D view: the PLY model read, the texture image of each
// texture number, and the notice of textures that could not be shown. The
// actors themselves are made by the VTK part (model3d_vtk_model.cpp).
#include "model3d_view.h"

#include "texture_lookup.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>

#include "vtk_gl_widget.h"

namespace heliodex {

void Model3DView::_load_ply_model(const std::filesystem::path& path) {
    const PlyModel model = _read_textured_ply(path);
    _clear_scene();
    _build_model_actors(model, path);
}

std::optional<std::filesystem::path> Model3DView::_texture_image_path(const PlyModel& model,
                                                                      const std::filesystem::path& model_path,
                                                                      int n) {
    return find_texture_image(model, model_path, n);
}

// ---------------------------------------------------------------------------
// The notice of skipped textures: a small panel at the bottom left of the 3D
// picture, until the next model load. It leaves the status bar to the open.

void Model3DView::_show_texture_notice() {
    if (!vtk_widget) return;
    if (skipped_textures.isEmpty()) {
        if (texture_notice) texture_notice->hide();
        return;
    }
    if (!texture_notice) {
        texture_notice = new QLabel(vtk_widget);
        texture_notice->setObjectName("textureNotice");
        texture_notice->setTextFormat(Qt::PlainText);
        texture_notice->setWordWrap(true);
        texture_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        texture_notice->setStyleSheet(
            "QLabel {background: rgba(10, 20, 29, 225);color: #f0f0f0;border: 1px solid #8a96a3;border-radius: "
            "7px;padding: 6px 9px;font-size: 12px;}");
    }
    // A model with very many broken textures lists the first few.
    constexpr qsizetype kShown = 4;
    QStringList lines = skipped_textures.mid(0, kShown);
    if (skipped_textures.size() > kShown) {
        lines << QString::fromUtf8("…oraz %1 innych tekstur.").arg(skipped_textures.size() - kShown);
    }
    texture_notice->setText(lines.join("\n"));
    _position_texture_notice();
    texture_notice->show();
    texture_notice->raise();
}

void Model3DView::_position_texture_notice() {
    if (!texture_notice || !vtk_widget) return;
    // As wide as its longest line allows, within the picture; the text wraps
    // beyond that.
    texture_notice->ensurePolished();
    const QFontMetrics metrics(texture_notice->font());
    int natural = 0;
    for (const QString& line : texture_notice->text().split('\n'))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const int room = std::max(160, std::min(560, vtk_widget->width() - 28));
    texture_notice->setFixedWidth(std::clamp(natural + 24, 160, room));
    texture_notice->adjustSize();
    texture_notice->move(14, std::max(14, vtk_widget->height() - texture_notice->height() - 14));
}

void Model3DView::_hide_texture_notice() {
    skipped_textures.clear();
    if (texture_notice) texture_notice->hide();
}

}  // namespace heliodex
