#include "defect_table.h"

#include "panel_rules.h"

#include <cmath>

namespace heliodex {

namespace {

// Texts keep what the exporter wrote; only absent and null are no value.
TableCell text_cell(const JsonValue* v) {
    if (!v || v->IsNull()) return std::monostate{};
    return display_text(v);
}

// A row or column number, a temperature: a number when it reads as one, so
// that "12" from one exporter and 12 from another sort alike.
TableCell number_cell(const JsonValue* v) {
    if (!v || v->IsNull()) return std::monostate{};
    if (v->IsBool()) return display_text(v);
    if (const auto d = numeric_reading(v)) return *d;
    return display_text(v);
}

}  // namespace

const std::array<std::string, DEFECT_COLUMN_COUNT>& defect_column_titles() {
    static const std::array<std::string, DEFECT_COLUMN_COUNT> titles{
        "Panel", "Stół", "Rząd", "Kolumna", "Priorytet", "Defekt", "Status serwisu",
        "Tmin [°C]", "Tavg [°C]", "Tmax [°C]", "Tref [°C]", "ΔT [°C]", "Komentarz"};
    return titles;
}

std::array<TableCell, DEFECT_COLUMN_COUNT> defect_row(const JsonValue& panel) {
    const JsonValue* temperature = member(panel, "temperature");
    if (temperature && !temperature->IsObject()) temperature = nullptr;
    const TempValue delta = panel_delta_reference(panel);
    TableCell delta_cell = delta.real ? TableCell(*delta.real) : number_cell(delta.value);
    return {
        TableCell(panel_id_text(panel)),
        text_cell(member(panel, "table_id")),
        number_cell(member(panel, "row")),
        number_cell(member(panel, "col")),
        text_cell(member(panel, "priority")),
        text_cell(member(panel, "defect")),
        text_cell(member(panel, "service_status")),
        number_cell(member(temperature, "min_c")),
        number_cell(member(temperature, "avg_c")),
        number_cell(member(temperature, "max_c")),
        number_cell(panel_tref(panel)),
        std::move(delta_cell),
        text_cell(member(panel, "report_comment")),
    };
}

const std::array<std::string, SEVERITY_COLUMN_COUNT>& severity_column_titles() {
    static const std::array<std::string, SEVERITY_COLUMN_COUNT> titles{"ΔTn [°C]", "Klasa ΔTn"};
    return titles;
}

std::array<TableCell, SEVERITY_COLUMN_COUNT> severity_row(const JsonValue& panel, const SeverityRule& rule) {
    const PanelSeverity s = rule.of(panel);
    std::string name = severity_class_name(s.cls);
    if (s.cls != SeverityClass::None && rule.indicative()) name += " (orientacyjna)";
    // One decimal, as the card shows it: a computed quotient has no more.
    return {s.dtn ? TableCell(round_to_shown(*s.dtn)) : TableCell(std::monostate{}), TableCell(std::move(name))};
}

}  // namespace heliodex
