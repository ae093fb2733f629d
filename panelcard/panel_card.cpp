#include "panel_card.h"

#include "image_budget.h"
#include "panel_history_section.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace heliodex {

namespace {

constexpr int kDefaultImageLimit = 520;
constexpr int kMinImageWidth = 240;
constexpr int kImageWidthMargin = 42;

const char* const kImageBoxStyle = "background:#0c151d;border:1px solid #2d4050;border-radius:8px;";
const char* const kNoImage = "Brak grafiki w pakiecie.";
const char* const kUnreadableImage = "Nie można odczytać grafiki.";

// Texts of the panel as the card shows them: literally (the labels are plain
// text) and shortened, however long the record's text is.
QString qs(const std::string& utf8) { return qt_display_text(utf8); }

// The comment box scrolls, so it shows more of a long comment than a label.
constexpr std::size_t kCommentLimit = 20'000;

// Display text for a table, row or column: "-" only when there is no value at
// all (the key is missing, or null); an empty text stays empty and 0 is "0".
QString place_text(const JsonValue& panel, std::string_view key) {
    const JsonValue* v = member(panel, key);
    if (!v || v->IsNull()) return QStringLiteral("-");
    return qs(display_text(v));
}

// The first of `keys` in `media` whose value is not an empty value. Only the
// values are looked at: a path that later proves unreadable is still chosen.
const JsonValue* first_media_path(const JsonValue* media, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue* v = member(media, key);
        if (!is_empty(v)) return v;
    }
    return nullptr;
}

QLabel* make_label(QVBoxLayout* layout, const QString& text, const char* style, bool wrap) {
    auto* label = new QLabel(text, layout->parentWidget());
    label->setStyleSheet(QString::fromUtf8(style));
    label->setWordWrap(wrap);
    layout->addWidget(label);
    return label;
}

QLabel* make_image_label(QVBoxLayout* layout, const QString& text, int min_h) {
    auto* label = new QLabel(text, layout->parentWidget());
    label->setStyleSheet(QString::fromUtf8(kImageBoxStyle));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(min_h);
    layout->addWidget(label);
    return label;
}

}  // namespace

PanelCard::PanelCard(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The card scrolls vertically only: images and texts follow its width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Every widget of the card is created where it stays: moving a built
    // subtree under a new parent restyles all of it again (the application's
    // style sheet), which was a good part of the start-up.
    auto* body = new QWidget(viewport());
    body->setObjectName(QStringLiteral("panelCardBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    eyebrow = make_label(layout, QStringLiteral("ANALIZA PANELU"), "font-size:10px;font-weight:700;color:#d9822b;", false);
    title = make_label(layout, QStringLiteral("Wybierz panel"), "font-size:20px;font-weight:700;color:#f2f6f9;", true);
    subtitle = make_label(layout, QString(), "font-size:11px;color:#aebdca;", true);
    metrics = make_label(layout, QStringLiteral("Brak danych."),
                         "background:#111d27;border:1px solid #334a5b;border-radius:8px;padding:8px;color:#d8e2e9;",
                         true);
    // Texts of a package are shown as they are, never interpreted as markup.
    for (QLabel* l : {title, subtitle, metrics}) l->setTextFormat(Qt::PlainText);
    severity = new QLabel(metrics);
    severity->setObjectName(QStringLiteral("panelSeverity"));
    severity->setTextFormat(Qt::PlainText);
    severity->setWordWrap(true);
    severity->hide();
    // The box's margins come from its style sheet, applied when it is polished.
    metrics->ensurePolished();
    metrics_margins_ = metrics->contentsMargins();
    metrics->installEventFilter(this);
    history = new PanelHistorySection(body);
    layout->addWidget(history);

    gallery_title = make_label(layout, QStringLiteral("GRAFIKI ANALITYCZNE"),
                               "font-size:10px;font-weight:700;color:#90a4b4;padding-top:4px;", false);
    source_title = make_label(layout, QStringLiteral("Termogram źródłowy (R-JPEG)"), "font-weight:700;", false);
    source_info = make_label(layout, QStringLiteral("Obrys badanego modułu, Tmin i Tmax"), "font-size:10px;color:#9fb0bc;",
                             true);
    image_source = make_image_label(layout, QStringLiteral("Brak termogramu źródłowego w pakiecie."), 250);
    roi_title = make_label(layout, QStringLiteral("Rozkład temperatur całego modułu"), "font-weight:700;", false);
    roi_info = make_label(layout,
                          QStringLiteral("Wyprostowany ROI, skala radiometryczna w °C • margines ramy wyłączony z analizy"),
                          "font-size:10px;color:#9fb0bc;", true);
    image_secondary = make_image_label(layout, QStringLiteral("Brak grafiki ROI w pakiecie."), 260);
    hist_title = make_label(layout, QStringLiteral("Rozkład temperatur w obrębie ROI"), "font-weight:700;", false);
    image_histogram = make_image_label(layout, QStringLiteral("Brak histogramu temperatur w pakiecie."), 150);
    comment_title = make_label(layout, QStringLiteral("KOMENTARZ"), "font-size:10px;font-weight:700;color:#90a4b4;", false);

    comment_box = new QTextEdit(body);
    comment_box->setReadOnly(true);
    comment_box->setAcceptRichText(false);
    comment_box->setMinimumHeight(100);
    comment_box->setMaximumHeight(150);
    layout->addWidget(comment_box);

    layout->addStretch(1);
    setWidget(body);
}

void PanelCard::add_section(QWidget* section) {
    auto* layout = static_cast<QVBoxLayout*>(section_parent()->layout());
    layout->insertWidget(layout->count() - 1, section);  // above the stretch
}

void PanelCard::set_base_dir(const std::optional<std::filesystem::path>& dir) { base_dir = dir; }

void PanelCard::show_panel(const JsonPtr& panel_ptr) {
    if (!panel_ptr || !panel_ptr->IsObject()) return;
    const JsonValue& panel = *panel_ptr;
    const JsonPtr previous = shown_panel_;

    const QString panel_id = qs(text_or(member(panel, "panel_id"), ""));
    const QString priority = qs(text_or(member(panel, "priority"), "-"));
    const QString defect = qs(panel_defect_text(panel));
    const QString service = qs(text_or(member(panel, "service_status"), "-"));

    title->setText(panel_id.isEmpty() ? QStringLiteral("Panel") : panel_id);
    subtitle->setText(priority + QStringLiteral("  •  ") + defect + QStringLiteral("  •  ") + service);

    const JsonValue* temp = member(panel, "temperature");
    if (is_empty(temp)) temp = nullptr;  // no temperatures: every member reads as absent
    metrics->setText(QStringLiteral("Tmin: %1    Tavg: %2    Tmax: %3\nTref: %4    ΔT: %5\nStół: %6    Rząd: %7    Kolumna: %8")
                         .arg(qs(fmt_temp(member(temp, "min_c"))), qs(fmt_temp(member(temp, "avg_c"))),
                              qs(fmt_temp(member(temp, "max_c"))), qs(fmt_temp(panel_tref(panel))),
                              qs(fmt_temp(panel_delta_reference(panel))), place_text(panel, "table_id"),
                              place_text(panel, "row"), place_text(panel, "col")));

    const QString comment = qt_text(shorten_for_display(text_or(member(panel, "report_comment"), ""), kCommentLimit));
    comment_box->setPlainText(comment.isEmpty() ? QStringLiteral("Brak komentarza do panelu.") : comment);

    const JsonValue* media = member(panel, "media");
    const JsonValue* source = first_media_path(media, {"source_annotated", "annotated_source"});
    const JsonValue* roi = first_media_path(media, {"thermal_roi", "temperature_map", "roi", "roi_image", "analysis_roi"});
    const JsonValue* hist = first_media_path(media, {"temperature_histogram", "histogram", "roi_histogram"});
    _load_image(source, image_source, 520);
    _load_image(roi, image_secondary, 520);
    _load_image(hist, image_histogram, 230);

    shown_panel_ = panel_ptr;
    _show_severity();
    // Another panel is read from its top, not from where the last one was left.
    if (panel_ptr != previous) verticalScrollBar()->setValue(0);
}

int PanelCard::_available_image_width() const {
    return std::max(kMinImageWidth, viewport()->width() - kImageWidthMargin);
}

void PanelCard::_load_image(const JsonValue* rel, QLabel* label, int max_h) {
    _image_limits[label] = max_h;
    auto show_text = [&](const char* text) {
        _image_pixmaps.erase(label);
        label->clear();
        label->setText(QString::fromUtf8(text));
    };
    if (is_empty(rel) || !base_dir) {
        show_text(kNoImage);
        return;
    }
    // A value that is not a text, or a path that is absolute or climbs out of
    // the working directory, names no file: it is reported like a missing one.
    std::optional<std::filesystem::path> file;
    if (rel->IsString()) file = resolve_in_workdir(*base_dir, std::string_view(rel->GetString(), rel->GetStringLength()));
    QImage image;
    if (file) {
        const std::string utf8 = path_to_utf8(*file);
        QImageReader reader(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        // Read whole: what its decoder would hold is checked first.
        if (image_within_decode_budget(*file, 0, 0)) image = reader.read();
    }
    QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        show_text(kUnreadableImage);
        return;
    }
    label->setText(QString());
    _image_pixmaps[label] = std::move(pixmap);
    _rescale_label_image(label);
}

void PanelCard::_rescale_label_image(QLabel* label) {
    auto it = _image_pixmaps.find(label);
    if (it == _image_pixmaps.end() || it->second.isNull()) return;
    auto lim = _image_limits.find(label);
    const int max_h = lim == _image_limits.end() ? kDefaultImageLimit : lim->second;
    label->setPixmap(it->second.scaled(QSize(_available_image_width(), max_h), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
}

void PanelCard::_rescale_all_images() {
    for (auto& [label, pixmap] : _image_pixmaps) _rescale_label_image(label);
}

void PanelCard::set_severity(const std::optional<SeverityRule>& rule) {
    severity_rule = rule;
    _show_severity();
}

namespace {

// Box of `metrics`: its style's border and padding on each side.
constexpr int kMetricsInset = 9;
constexpr int kSeverityGap = 4;

}  // namespace

void PanelCard::_show_severity() {
    if (!severity_rule || !shown_panel_) {
        severity->hide();
        metrics->setContentsMargins(metrics_margins_);
        return;
    }
    const PanelSeverity s = severity_rule->of(*shown_panel_);
    const std::string_view colour = s.cls == SeverityClass::None ? std::string_view("#aebdca") : severity_color(s.cls);
    severity->setStyleSheet(QStringLiteral("background:transparent;border:none;padding:0;font-weight:700;color:%1;")
                                .arg(QLatin1StringView(colour.data(), qsizetype(colour.size()))));
    severity->setText(qs(severity_card_text(*severity_rule, *shown_panel_)));
    severity->show();
    _place_severity();
}

void PanelCard::_place_severity() {
    if (severity->isHidden()) return;
    const int w = std::max(1, metrics->width() - 2 * kMetricsInset);
    const int h = severity->heightForWidth(w);
    QMargins m = metrics_margins_;
    m.setBottom(m.bottom() + h + kSeverityGap);
    if (metrics->contentsMargins() != m) metrics->setContentsMargins(m);
    severity->setGeometry(kMetricsInset, metrics->height() - kMetricsInset - h, w, h);
}

bool PanelCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == metrics && event->type() == QEvent::Resize) _place_severity();
    return QScrollArea::eventFilter(watched, event);
}

void PanelCard::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Rescale once the layout has settled on the new size.
    QTimer::singleShot(0, this, [this] { _rescale_all_images(); });
}

}  // namespace heliodex
