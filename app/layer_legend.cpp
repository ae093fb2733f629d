/*
 * Builds the colour keys for the map and the 3D view and paints them as small panels over those
 * views. Free functions turn a layer mode text and a severity rule into a LegendContent of titles
 * and swatches; LayerLegend measures, places and paints it. Its setters and the event filter on
 * the host all end in place(), where folding, position and visibility are decided together.
 * LayerLegends ties both panels to the main window: a new layer mode rebuilds their content, and
 * the menu entry drives their visibility and the stored setting. Measuring and painting share the
 * same pixel constants, so the two must change together.
 */
#include "layer_legend.h"

#include "json.h"
#include "main_window.h"
#include "map2d_view.h"
#include "model3d_view.h"
#include "panel_rules.h"
#include "qt_text.h"
#include "settings.h"
#include "severity_controls.h"
#include "severity_qt.h"
#include "view_palette.h"
#include "vtk_gl_widget.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace heliodex {

namespace {

// Pixel sizes shared by unfolded_size() and paintEvent(): the padding, the swatch side, the row
// height and the height of the thermal bar.
constexpr int kPad = 8;
constexpr int kSwatch = 12;
constexpr int kLine = 17;
constexpr int kRampH = 10;

QColor hex(std::string_view s) { return QColor::fromString(QLatin1StringView(s.data(), s.size())); }

// StringRef only points at `p` without copying it, so the text must outlive `v`; the callers pass
// string literals.
QColor priority_2d(const char* p) {
    JsonValue v(rapidjson::StringRef(p));
    return hex(priority_color(&v));
}

// The class is used as an index without a check, so it must lie within the palette; model_legend()
// passes 4 down to 0.
QColor priority_3d(int priority_class) {
    const auto& rgb = MODEL_PRIORITY_RGB[size_t(priority_class)];
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

QColor map_colour(std::uint32_t rgb) { return QColor(QRgb(opaque_rgb(rgb))); }

// Rows have a fixed pixel height, so the font is sized in pixels too and does not grow with the
// application's font. Measuring and painting both take their font from here, which keeps the
// computed width right for the text drawn.
QFont legend_font(const QWidget* w, bool bold) {
    QFont f = w->font();
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// The room beside the title for the fold mark.
constexpr int kMark = 14;

// The click area over a legend's title row. It draws nothing: the legend
// below it draws the title and its fold mark.
class LegendFoldButton : public QAbstractButton {
public:
    // A child of the host and not of the legend: the legend is transparent for mouse events, and
    // that attribute covers a widget's children as well. Without a focus policy a click leaves the
    // keyboard focus in the view. It stays hidden until place() shows it.
    explicit LegendFoldButton(QWidget* host) : QAbstractButton(host) {
        setObjectName("layerLegendFold");
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    // The override is needed although it is empty, as paintEvent() is pure virtual in
    // QAbstractButton.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

QColor thermal_colour(double t) {
    const auto [red, green, blue] = map_thermal_rgb(t);
    return QColor(red, green, blue);
}

LegendContent severity_legend(const std::optional<SeverityRule>& rule) {
    LegendContent c;
    // Without a rule the class ranges are still listed, with the default thresholds, and the title
    // then says that the irradiance is missing.
    const SeverityThresholds th = rule ? rule->thresholds : SeverityThresholds{};
    c.title = severity_layer_mode();
    // The missing or unknown rule is tested first, so `rule` is only dereferenced when it holds a
    // value, and a title gets at most one of the two suffixes.
    if (!rule || !rule->known()) c.title += QStringLiteral(": brak nasłonecznienia");
    else if (rule->indicative()) c.title += QStringLiteral(" (orientacyjnie, G < 600 W/m²)");
    for (SeverityClass k : SEVERITY_CLASSES) {
        c.entries.push_back({severity_qcolor(k), severity_qtext(severity_class_label(k, th))});
    }
    return c;
}

LegendContent history_legend(const QString& title) {
    LegendContent c;
    c.title = title;
    for (const auto& [cls, text] : HISTORY_CLASS_TEXTS) {
        const QColor colour = map_colour(history_rgb(int(cls)));
        // A resolved defect is drawn as its outline alone, and so is its swatch.
        if (cls == HistoryClass::Resolved) c.entries.push_back({QColor(0, 0, 0, 0), qt_text(text), colour});
        else c.entries.push_back({colour, qt_text(text)});
    }
    c.entries.push_back({map_colour(history_rgb(int(HistoryClass::None))), QStringLiteral("bez usterki")});
    return c;
}

// The history and class layers take their entries from the shared builders and return early; the
// other modes fill `c` below. Every path ends with the entry for the selected panel, so a new mode
// that returns early has to add it itself.
LegendContent map_legend(const QString& mode, const std::optional<SeverityRule>& rule) {
    if (mode == history_layer_mode()) {
        LegendContent c = history_legend(QStringLiteral("Historia: względem poprzedniej inspekcji"));
        c.entries.push_back({map_colour(MAP_SELECTED_FILL_RGB), QStringLiteral("wybrany panel"), QColor(Qt::white)});
        return c;
    }
    if (mode == severity_layer_mode()) {
        LegendContent c = severity_legend(rule);
        c.entries.push_back({map_colour(MAP_SELECTED_FILL_RGB), QStringLiteral("wybrany panel"), QColor(Qt::white)});
        return c;
    }
    LegendContent c;
    // Adds the five priorities, highest number first, with `suffix` after the name: an empty
    // suffix gives "P4", the one of the defects layer gives "P4 — usterka".
    auto priorities = [&c](const QString& suffix) {
        for (const char* p : {"P4", "P3", "P2", "P1", "P0"}) c.entries.push_back({priority_2d(p), QString::fromLatin1(p) + suffix});
    };
    if (mode == QStringLiteral("P0–P4")) {
        c.title = QStringLiteral("Priorytety");
        priorities({});
        c.entries.push_back({hex(UNKNOWN_PRIORITY_COLOR), QStringLiteral("bez priorytetu")});
    } else if (mode == QStringLiteral("Defekty")) {
        c.title = QStringLiteral("Defekty");
        priorities(QStringLiteral(" — usterka"));
        c.entries.push_back({hex(UNKNOWN_PRIORITY_COLOR), QStringLiteral("usterka bez priorytetu")});
        c.entries.push_back({map_colour(MAP_SOUND_PANEL_RGB), QStringLiteral("bez usterki")});
    } else if (mode == QStringLiteral("Serwis")) {
        c.title = QStringLiteral("Serwis");
        c.entries.push_back({map_colour(MAP_IN_SERVICE_RGB), QStringLiteral("sprawny, naprawiony, wymieniony")});
        c.entries.push_back({map_colour(MAP_OUT_OF_SERVICE_RGB), QStringLiteral("inny status lub brak")});
    } else if (mode == QStringLiteral("Termika")) {
        c.title = QStringLiteral("Termika: Tmax");
        c.thermal_ramp = true;
        c.entries.push_back({map_colour(MAP_NO_READING_RGB), QStringLiteral("brak odczytu")});
    } else {
        c.title = QStringLiteral("IR + obrysy");
        c.entries.push_back({map_colour(MAP_OUTLINE_RGB), QStringLiteral("obrys panelu")});
    }
    // The highlight of the selected panel: white outline, orange fill.
    c.entries.push_back({map_colour(MAP_SELECTED_FILL_RGB), QStringLiteral("wybrany panel"), QColor(Qt::white)});
    return c;
}

// In the 3D view the selected panel is a plain white swatch, not the orange one with a white
// outline that the map uses. Modes other than history and severity all fall through to the
// priority palette.
LegendContent model_legend(const QString& mode, const std::optional<SeverityRule>& rule) {
    if (mode == history_layer_mode()) {
        LegendContent c = history_legend(QStringLiteral("Model 3D: historia"));
        c.entries.push_back({QColor(Qt::white), QStringLiteral("wybrany panel")});
        return c;
    }
    if (mode == severity_layer_mode()) {
        LegendContent c = severity_legend(rule);
        c.title = QStringLiteral("Model 3D: ") + c.title;
        c.entries.push_back({QColor(Qt::white), QStringLiteral("wybrany panel")});
        return c;
    }
    LegendContent c;
    c.title = QStringLiteral("Model 3D: priorytety");
    // Classes 4 to 1 get a row each; class 0 is added apart because its colour also stands for
    // panels without a priority.
    for (int n = 4; n >= 1; --n) c.entries.push_back({priority_3d(n), QStringLiteral("P%1").arg(n)});
    c.entries.push_back({priority_3d(0), QStringLiteral("P0 lub bez priorytetu")});
    c.entries.push_back({QColor(Qt::white), QStringLiteral("wybrany panel")});
    return c;
}

LayerLegend::LayerLegend(QWidget* host, QWidget* avoid) : QFrame(host), host_(host), avoid_(avoid) {
    setObjectName("layerLegend");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the view below
    setAttribute(Qt::WA_NoSystemBackground);
    // The legend is not in a layout, so it follows its host by watching the host's events.
    host_->installEventFilter(this);
    // A scroll area sets its viewport's place after its own resize event.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(host_)) viewport_ = scroll->viewport();
    if (viewport_) viewport_->installEventFilter(this);
    if (avoid) avoid->installEventFilter(this);
    auto* button = new LegendFoldButton(host);
    // The click takes the same way as a call of set_folded(), so it also ends the automatic
    // folding.
    connect(button, &QAbstractButton::clicked, this, [this] { set_folded(!folded_); });
    fold_button_ = button;
}

// The button belongs to the host, so it would outlive the legend if it were not deleted here.
// Should the host have deleted it first, the QPointer is null and the delete does nothing.
LayerLegend::~LayerLegend() { delete fold_button_; }

void LayerLegend::set_folded(bool folded) {
    // Must be set before place(), which would otherwise work out the fold state from the view's
    // area and overwrite the choice.
    fold_chosen_ = true;
    folded_ = folded;
    place();
    update();
}

void LayerLegend::set_content(const LegendContent& content) {
    content_ = content;
    resize(sizeHint());
    place();
    // New content can have the same size as the old, and an unchanged geometry alone would not
    // cause a repaint.
    update();
}

void LayerLegend::set_wanted(bool wanted) {
    wanted_ = wanted;
    place();
}

void LayerLegend::set_active(bool active) {
    active_ = active;
    place();
}

QSize LayerLegend::sizeHint() const {
    if (!folded_) return unfolded_size();
    const QFontMetrics bold(legend_font(this, true));
    // Folded, the legend is as wide as its title with the mark and 17 + 16 - 2 = 31 pixels high.
    return {bold.horizontalAdvance(content_.title) + kMark + 2 * kPad, kLine + 2 * kPad - 2};
}

// The height adds up the same steps by which paintEvent() moves `y`. Seven entries without the
// ramp give 17 + 7 * 17 = 136, and 150 with the padding; the ramp adds 10 + 4 + 17 = 31.
QSize LayerLegend::unfolded_size() const {
    const QFontMetrics bold(legend_font(this, true)), plain(legend_font(this, false));
    int w = bold.horizontalAdvance(content_.title) + kMark;
    for (const LegendEntry& e : content_.entries) w = std::max(w, kSwatch + 6 + plain.horizontalAdvance(e.text));
    int h = kLine;
    if (content_.thermal_ramp) {
        // A minimum width for the bar, whose two end labels share one row.
        w = std::max(w, 150);
        h += kRampH + 4 + kLine;
    }
    h += kLine * int(content_.entries.size());
    return {w + 2 * kPad, h + 2 * kPad - 2};
}

// Only watches: the event goes on to the base class and is not consumed here. The legend and its
// button are not watched themselves, so moving them in place() does not lead back into this
// filter.
bool LayerLegend::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
        if (watched == host_ || watched == viewport_ || watched == avoid_) place();
        break;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

// The order matters: the fold state decides sizeHint(), the size decides the rectangle, and the
// rectangle decides whether there is room.
void LayerLegend::place() {
    // The map's viewport lies inside the view's frame and scroll bars.
    const QRect area = viewport_ ? viewport_->geometry() : host_->rect();
    if (!fold_chosen_) {
        // A legend that would take a large share of a small view starts folded.
        const QSize full = unfolded_size();
        // Compares areas in 64 bits, as the products could exceed an int. For an unfolded legend
        // of 150 x 150 the limit is 6 * 22500 = 135000: a view of 400 x 300 (120000) folds it, one
        // of 400 x 400 (160000) does not.
        const bool fold = qint64(area.width()) * area.height() < qint64(FOLD_RATIO) * full.width() * full.height();
        if (fold != folded_) {
            folded_ = fold;
            update();
        }
    }
    const QSize size = sizeHint();
    // QRect::bottom() is the last row inside, hence the + 1. With an area of 300 rows from 0 and a
    // height of 150 the top is 299 - 12 - 150 + 1 = 138, the last row is 287, and 12 rows stay
    // free below.
    const QRect where(area.left() + MARGIN, area.bottom() - MARGIN - size.height() + 1, size.width(), size.height());
    bool room = area.width() >= size.width() + 2 * MARGIN && area.height() >= size.height() + 2 * MARGIN;
    // A hidden widget takes no room. The rectangles can only be compared when both widgets have
    // the same parent, since geometry() is in the parent's coordinates; 4 pixels are kept free
    // around the avoided widget.
    if (room && avoid_ && avoid_->isVisible() && avoid_->parentWidget() == host_) {
        room = !where.intersects(avoid_->geometry().adjusted(-4, -4, 4, 4));
    }
    setGeometry(where);
    const bool shown = wanted_ && active_ && room;
    setVisible(shown);
    raise();
    // Covers the top padding and the title row, 25 pixels, so clicks on the entries below still
    // reach the view.
    fold_button_->setGeometry(where.left(), where.top(), where.width(), kPad + kLine);
    fold_button_->setToolTip(folded_ ? QStringLiteral("Rozwiń legendę") : QStringLiteral("Zwiń legendę"));
    fold_button_->setVisible(shown);
    // Raised after the legend, so that the button ends up above it in the host's stacking order.
    fold_button_->raise();
}

void LayerLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x2d, 0x40, 0x50));
    p.setBrush(QColor(10, 20, 29, 220));
    // The inset of half a pixel puts the one pixel outline on pixel centres, where antialiasing
    // does not blur its straight edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);

    int y = kPad;
    p.setFont(legend_font(this, true));
    p.setPen(QColor(0xf1, 0xf5, 0xf8));
    p.drawText(QRect(kPad, y, width() - 2 * kPad - kMark, kLine), Qt::AlignLeft | Qt::AlignVCenter, content_.title);
    // The fold mark: a triangle pointing down while unfolded, right while folded.
    const QPointF c(width() - kPad - 4.5, y + kLine / 2.0);
    const QPolygonF mark = folded_ ? QPolygonF({c + QPointF(-2, -4), c + QPointF(2.5, 0), c + QPointF(-2, 4)})
                                   : QPolygonF({c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 2.5)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc9, 0xd5, 0xde));
    p.drawPolygon(mark);
    // A folded legend is only as high as its title row, so nothing below it would be visible.
    if (folded_) return;
    y += kLine;
    p.setFont(legend_font(this, false));
    if (content_.thermal_ramp) {
        const QRect bar(kPad, y + 2, width() - 2 * kPad, kRampH);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        // Seven stops from 20 to 80 °C, 10 degrees apart; i = 3 puts the colour of 50 °C at 0.5.
        // Between the stops the gradient blends linearly, so the bar approximates thermal_colour()
        // there.
        for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, thermal_colour(20.0 + 10.0 * i));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(bar);
        y += kRampH + 4;
        p.setPen(QColor(0xc9, 0xd5, 0xde));
        const QRect labels(kPad, y, width() - 2 * kPad, kLine);
        p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("20 °C"));
        p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("80 °C"));
        y += kLine;
    }
    for (const LegendEntry& e : content_.entries) {
        // An entry without a border has an invalid QColor and gets a thin dark outline. With a
        // border the outline is 2 pixels wide, which is all that shows of a swatch with a
        // transparent fill.
        p.setPen(e.border.isValid() ? QPen(e.border, 2) : QPen(QColor(0, 0, 0, 120)));
        p.setBrush(e.colour);
        p.drawRoundedRect(QRectF(kPad, y + (kLine - kSwatch) / 2.0, kSwatch, kSwatch), 2, 2);
        p.setPen(QColor(0xdb, 0xe4, 0xea));
        p.drawText(QRect(kPad + kSwatch + 6, y, width() - 2 * kPad - kSwatch - 6, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                   e.text);
        y += kLine;
    }
}

LayerLegends::LayerLegends(MainWindow& window, QMenu* view_menu) : QObject(&window), window_(window) {
    map_legend_widget = new LayerLegend(window.map2d);
    map_legend_widget->set_content(map_legend(window.layer_mode->currentText()));
    // Shown unless the user has hidden it; the member exists only once chosen.
    const bool shown = stored_flag(*window.app_config, "show_legend", true);
    // Over the render window: now, or once it is built (a window shown
    // before its 3D check).
    auto add_model_legend = [this] {
        // Makes the lambda harmless to call again: it does nothing while the render window is
        // missing or once the legend exists.
        if (model_legend_widget || !window_.model3d->vtk_widget) return;
        model_legend_widget = new LayerLegend(window_.model3d->vtk_widget, window_.model3d->info_overlay);
        model_legend_widget->set_content(model_legend(window_.layer_mode->currentText(), current_rule(window_)));
        // A legend built late has missed earlier changes, so it takes the wish from the menu entry
        // and its active state from the window.
        model_legend_widget->set_wanted(toggle->isChecked());
        model_legend_widget->set_active(window_.base_dir.has_value());
    };
    toggle = view_menu->addAction(QStringLiteral("Legenda kolorów"));
    toggle->setCheckable(true);
    toggle->setChecked(shown);
    for (LayerLegend* l : {map_legend_widget, model_legend_widget}) {
        if (l) l->set_wanted(shown);
    }
    // Connected after setChecked(), so that restoring the stored state does not write the setting
    // again.
    connect(toggle, &QAction::toggled, this, &LayerLegends::set_shown);
    // Only possible from here on, because the lambda reads `toggle`.
    add_model_legend();
    connect(window.model3d, &Model3DView::renderWindowBuilt, this, add_model_legend);
    // Before the first report the views are empty: nothing to explain. Every
    // open gives the map its scene rectangle anew.
    auto activate = [this] {
        for (LayerLegend* l : {map_legend_widget, model_legend_widget}) {
            if (l) l->set_active(window_.base_dir.has_value());
        }
    };
    activate();
    connect(window.map2d->scene(), &QGraphicsScene::sceneRectChanged, this, activate);
    connect(window.layer_mode, &QComboBox::currentTextChanged, this, [this] { refresh(); });
}

// Runs by itself only on a change of the layer mode; after a change of the severity rule the
// caller has to run it.
void LayerLegends::refresh() {
    const QString mode = window_.layer_mode->currentText();
    const std::optional<SeverityRule> rule = current_rule(window_);
    map_legend_widget->set_content(map_legend(mode, rule));
    if (model_legend_widget) model_legend_widget->set_content(model_legend(mode, rule));
}

void LayerLegends::set_shown(bool shown) {
    for (LayerLegend* l : {map_legend_widget, model_legend_widget}) {
        if (l) l->set_wanted(shown);
    }
    // When called from code, setChecked() emits toggled() and enters this method once more with
    // the same value. The tick then matches, so it goes no deeper, and both calls store the same
    // setting.
    if (toggle->isChecked() != shown) toggle->setChecked(shown);
    put_setting(*window_.app_config, "show_legend", JsonValue(shown));
    save_app_config(*window_.app_config);
}

LayerLegends* install_layer_legends(MainWindow& window, QMenu* view_menu) {
    return new LayerLegends(window, view_menu);
}

}  // namespace heliodex
