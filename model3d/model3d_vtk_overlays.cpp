// The panel overlays of the 3D view: one translucent polygon per panel with
// a 3D outline, all panels that are not selected merged into one actor.
// The VTK half of the view (see model3d_backend.h): built into the 3D plugin,
// never into the program itself.
#include "model3d_view.h"

#include "panel_outline.h"
#include "panel_rules.h"
#include "qt_text.h"
#include "severity_slot.h"
#include "view_palette.h"

#include <cmath>
#include <cstring>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

namespace heliodex {

using namespace model3d_detail;

namespace {

// Polygons collected for one overlay actor: one cell per panel.
struct OverlayCells {
    std::vector<std::array<double, 3>> points;
    std::vector<vtkIdType> offsets{0};
    std::vector<vtkIdType> connectivity;
    std::vector<unsigned char> rgba;  // one colour with opacity per cell
    std::vector<JsonPtr> panels;      // the panel of each cell

    void add(const JsonPtr& panel, const std::vector<std::array<double, 3>>& outline, const std::array<double, 3>& rgb,
             double opacity) {
        const vtkIdType first = vtkIdType(points.size());
        points.insert(points.end(), outline.begin(), outline.end());
        for (vtkIdType i = 0; i < vtkIdType(outline.size()); ++i) connectivity.push_back(first + i);
        offsets.push_back(vtkIdType(connectivity.size()));
        for (double c : rgb) rgba.push_back(static_cast<unsigned char>(std::lround(c * 255.0)));
        rgba.push_back(static_cast<unsigned char>(std::lround(opacity * 255.0)));
        panels.push_back(panel);
    }

    // The cells as poly data, handed over as whole arrays.
    vtkSmartPointer<vtkPolyData> poly_data(bool with_colours) const {
        auto xyz = vtkSmartPointer<vtkDoubleArray>::New();
        xyz->SetNumberOfComponents(3);
        xyz->SetNumberOfTuples(vtkIdType(points.size()));
        std::memcpy(xyz->GetPointer(0), points.data(), points.size() * sizeof(points[0]));
        auto pts = vtkSmartPointer<vtkPoints>::New();
        pts->SetData(xyz);
        auto off = vtkSmartPointer<vtkIdTypeArray>::New();
        off->SetNumberOfTuples(vtkIdType(offsets.size()));
        std::memcpy(off->GetPointer(0), offsets.data(), offsets.size() * sizeof(vtkIdType));
        auto conn = vtkSmartPointer<vtkIdTypeArray>::New();
        conn->SetNumberOfTuples(vtkIdType(connectivity.size()));
        std::memcpy(conn->GetPointer(0), connectivity.data(), connectivity.size() * sizeof(vtkIdType));
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(off, conn);
        auto poly = vtkSmartPointer<vtkPolyData>::New();
        poly->SetPoints(pts);
        poly->SetPolys(polys);
        if (with_colours) {
            auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
            colours->SetName("OverlayColors");
            colours->SetNumberOfComponents(4);
            colours->SetNumberOfTuples(vtkIdType(panels.size()));
            std::memcpy(colours->GetPointer(0), rgba.data(), rgba.size());
            poly->GetCellData()->SetScalars(colours);
        }
        return poly;
    }
};

}  // namespace

void Model3DView::_rebuild_panel_overlays_vtk() {
    if (!renderer) return;
    for (const auto& a : panel_actors) renderer->RemoveActor(a);
    panel_actors.clear();
    panel_actor_map.clear();

    OverlayCells others;    // one actor for all panels that are not selected
    OverlayCells selected;  // the selected panel (every record with its id)
    // In the class layer each overlay takes the colour of its panel's class.
    const bool by_class = _shows_severity();
    const bool by_history = _shows_history() && !history_classes.isEmpty();
    const SeverityRule rule = severity_rule.value_or(SeverityRule{});
    std::array<std::array<double, 3>, 4> class_rgb{};
    for (SeverityClass c : SEVERITY_CLASSES) {
        const QColor q = severity_qcolor(c);
        class_rgb[severity_slot(c)] = {q.redF(), q.greenF(), q.blueF()};
    }
    for (const JsonPtr& panel : panels) {
        if (!panel) continue;
        const bool defect = is_defect(*panel);
        if (defects_only && !defect) continue;
        if (outline_size(*panel) < 3) continue;
        const auto outline = strict_outline(*panel);
        if (!outline) continue;  // no overlay for this panel; the others go on
        if (selected_panel_id && qt_text(panel_id_text(*panel)) == *selected_panel_id) {
            selected.add(panel, outline->points, {1.0, 1.0, 1.0}, 0.42);
        } else if (by_history) {
            const HistoryClass c = history_classes.value(qt_text(panel_id_text(*panel)), HistoryClass::None);
            const std::array<double, 3> rgb = unit_rgb(history_rgb(int(c)));
            const double opacity = c == HistoryClass::None       ? 0.04
                                   : c == HistoryClass::Resolved ? 0.12
                                   : vivid_overlays              ? VIVID_DEFECT_OPACITY
                                                                 : 0.3;
            others.add(panel, outline->points, rgb, opacity);
        } else {
            const auto rgb = by_class ? class_rgb[severity_slot(rule.of(*panel).cls)]
                                      : _priority_rgb(member(*panel, "priority"));
            const double opacity = !defect ? 0.04 : vivid_overlays ? VIVID_DEFECT_OPACITY : 0.22;
            others.add(panel, outline->points, rgb, opacity);
        }
    }

    auto add_actor = [this](const OverlayCells& cells, bool merged) {
        if (cells.panels.empty()) return;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(cells.poly_data(merged));
        VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
        actor->SetMapper(mapper);
        vtkProperty* prop = actor->GetProperty();
        if (merged) {
            // Colour and opacity of each panel come from its cell's RGBA.
            mapper->SetColorModeToDirectScalars();
            mapper->SetScalarModeToUseCellData();
            mapper->ScalarVisibilityOn();
            prop->SetLineWidth(2.0f);
            // Vivid: no shading either, so that a defect shows its palette
            // colour whichever way its panel faces the light.
            if (vivid_overlays) prop->LightingOff();
        } else {
            mapper->ScalarVisibilityOff();
            prop->SetColor(1.0, 1.0, 1.0);
            prop->SetOpacity(0.42);
            prop->SetLineWidth(5.0f);
        }
        prop->EdgeVisibilityOn();
        renderer->AddActor(actor);
        panel_actors.push_back(actor);
        panel_actor_map[actor.get()] = cells.panels;
    };
    add_actor(others, true);
    add_actor(selected, false);
    overlays_stale_ = false;
    render();
}

}  // namespace heliodex
