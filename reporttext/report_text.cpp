/*
 * Turns the report and project JSON into section titles and HTML bodies. section_title_and_body
 * picks the section by key; the helpers look for a value in the report section first, then in the
 * report's `texts`, then in the project's `report_texts`, and last use a built-in default. The
 * summary is either taken from ready counts in the section or counted from the project's panels.
 * Texts from the JSON are escaped at the point where they are joined into markup, so the lookup
 * functions return them unescaped. Nothing is kept between calls except constant tables.
 */
#include "report_text.h"

#include "qt_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace heliodex {

namespace {

// A value of the wrong type is treated like a missing one, so the lookups below need no type
// checks of their own.
const JsonValue* as_object(const JsonValue* v) { return v && v->IsObject() ? v : nullptr; }

bool absent_or_null(const JsonValue* v) { return !v || v->IsNull(); }

// Display text of a value that is shown in a title or a table: null stands for
// no text at all rather than the word "null".
QString shown_text(const JsonValue* v) { return absent_or_null(v) ? QString() : qt_text(display_text(v)); }

// One shared object that lives until the program ends, so report_section can return a reference
// even when there is no section.
const JsonValue& empty_object() {
    static const JsonValue empty(rapidjson::kObjectType);
    return empty;
}

// A section's member with a text of the report standing in for it: the
// member, whatever its value, when the section has it; otherwise the text.
QString section_text(const JsonValue* report, const JsonValue* project, const JsonValue& section,
                     std::string_view name, std::string_view text_key) {
    if (const JsonValue* v = member(section, name)) return qt_text(text_or(v, ""));
    return report_text_value(report, project, text_key);
}

QString section_title(const JsonValue* report, const JsonValue* project, const JsonValue& section,
                      std::string_view title_key, const QString& default_title) {
    // A title that is present wins even if it is null, which gives an empty title; the report
    // texts and the default are used just when the member is missing.
    if (const JsonValue* v = member(section, "title")) return shown_text(v);
    return report_text_value(report, project, title_key, default_title);
}

// The label key does two jobs: it finds a replacement for the default label among the report
// texts, and it names the row for inspection_value. The value keys are alternative spellings,
// tried in order.
struct InspectionRow {
    std::string_view label_key;
    const char* default_label;
    std::vector<std::string_view> value_keys;
};

// The order here is the order of the printed table. The object row has to stay first, because
// inspection_report_html gives the first row the site label when it has no value. The array size
// must grow with each added row.
const std::array<InspectionRow, 15>& inspection_rows() {
    static const std::array<InspectionRow, 15> rows{{
        {"label_object", "Obiekt", {"object_name", "site_name", "object", "site"}},
        {"label_location", "Lokalizacja", {"location", "address_location", "site_location"}},
        {"label_client", "Klient", {"client", "customer", "client_name"}},
        {"label_date", "Data badania", {"date", "inspection_date", "measurement_date"}},
        {"label_operator", "Operator / inspektor", {"operator", "inspector", "pilot"}},
        {"label_drone", "Dron", {"drone", "drone_model"}},
        {"label_camera", "Kamera", {"camera", "camera_model"}},
        {"label_flight_height", "Wysokość lotu", {"flight_height_agl", "flight_height", "agl"}},
        {"label_ambient_temp", "Temperatura otoczenia", {"ambient_temp", "ambient_temperature"}},
        {"label_irradiance", "Nasłonecznienie", {"irradiance", "solar_irradiance"}},
        {"label_wind", "Wiatr", {"wind", "wind_speed"}},
        {"label_weather", "Warunki pogodowe", {"weather", "weather_conditions"}},
        {"label_contractor", "Wykonawca", {"contractor", "performer"}},
        {"label_contact", "Kontakt", {"contact", "contact_info"}},
        {"label_address", "Adres", {"address", "company_address"}},
    }};
    return rows;
}

// The first value of `keys` in `source` that is present, not null and not the
// empty text; 0 and false count as found.
const JsonValue* first_given(const JsonValue* source, const std::vector<std::string_view>& keys) {
    // With "client" set to the empty text and "customer" to "Solar", the result is "Solar". A text
    // of blanks is not empty and ends the search.
    for (std::string_view key : keys) {
        const JsonValue* v = member(source, key);
        if (absent_or_null(v)) continue;
        if (v->IsString() && v->GetStringLength() == 0) continue;
        return v;
    }
    return nullptr;
}

QString summary_markup(std::int64_t modules, std::int64_t anomalies, std::int64_t p34, std::int64_t measured) {
    return QStringLiteral("<table width='100%' cellspacing='8'><tr><td><b>") + QString::number(modules) +
           QStringLiteral("</b><br>Moduły</td><td><b>") + QString::number(anomalies) +
           QStringLiteral("</b><br>Anomalie</td><td><b>") + QString::number(p34) +
           QStringLiteral("</b><br>Priorytet P3/P4</td><td><b>") + QString::number(measured) +
           QStringLiteral("</b><br>Moduły z pomiarem</td></tr></table>");
}

// Status texts (UTF-8) with the rich text of their counts. A std::map orders
// UTF-8 byte strings exactly as their code points.
using StatusCounts = std::map<std::string, QString>;

// The status names are escaped here, but the counts go in as they are, so callers must supply them
// already escaped. Without any status the heading is left out too.
QString status_markup(const StatusCounts& counts) {
    if (counts.empty()) return {};
    QString out = QStringLiteral("<h3>Status usterek</h3><ul>");
    for (const auto& [status, count] : counts) {
        out += QStringLiteral("<li>") + html_escape(qt_text(status)) + QStringLiteral(": <b>") + count +
               QStringLiteral("</b></li>");
    }
    out += QStringLiteral("</ul>");
    return out;
}

// Uses the counts the report brings along. All four must be integers: a missing or malformed one
// throws ReportTextError with the field name and the value found, and is not filled in from the
// panels.
QString summary_from_section(const JsonValue& section) {
    // The order must match the parameters of summary_markup, to which the numbers are passed by
    // position.
    static constexpr std::array<std::string_view, 4> kCounts{"panel_count", "defect_count", "priority_p34_count",
                                                             "measured_defect_count"};
    std::array<std::int64_t, 4> n{};
    for (size_t i = 0; i < kCounts.size(); ++i) {
        const JsonValue* v = member(section, kCounts[i]);
        const auto value = integer_value(v);
        if (!value) {
            throw ReportTextError("Nieprawidłowe podsumowanie raportu: pole „" + std::string(kCounts[i]) +
                                  "” nie zawiera liczby całkowitej (" + display_text(v) + ").");
        }
        n[i] = *value;
    }
    StatusCounts counts;
    // Unlike the four counts, the status list is optional: if it is missing or not an object, no
    // list is shown.
    if (const JsonValue* sc = as_object(member(section, "status_counts"))) {
        for (const auto& m : sc->GetObject()) {
            // The value is shown as text and not checked to be a number. If a status name occurs
            // twice, the later one replaces the earlier.
            counts[std::string(m.name.GetString(), m.name.GetStringLength())] = html_escape(&m.value);
        }
    }
    return summary_markup(n[0], n[1], n[2], n[3]) + status_markup(counts);
}

// Counts the panels when the report has no summary of its own. Three entries, say an "OK" panel, a
// defective P3 panel with max_c 71 and a stray string, give 2 modules, 1 anomaly, 1 of priority
// P3/P4 and 1 measured.
QString summary_from_panels(const JsonValue* project) {
    const JsonValue* panels = member(project, "panels");
    std::int64_t modules = 0, anomalies = 0, p34 = 0, measured = 0;
    std::map<std::string, std::int64_t> per_status;
    if (panels && panels->IsArray()) {
        for (const JsonValue& panel : panels->GetArray()) {
            if (!panel.IsObject()) continue;  // not a panel record
            ++modules;
            const QString defect = qt_text(text_or(member(panel, "defect"), "")).trimmed().toUpper();
            // Trimming and upper-casing come first, so " ok " also means no defect. The continue
            // keeps such panels out of the priority, measurement and status counts as well, not
            // just out of the anomalies.
            if (defect.isEmpty() || defect == QStringLiteral("BRAK DEFEKTU") || defect == QStringLiteral("SPRAWNY") ||
                defect == QStringLiteral("OK")) {
                continue;
            }
            ++anomalies;
            const QString priority = qt_text(text_or(member(panel, "priority"), "")).toUpper();
            // Only the start is compared, so a priority with words after it, such as "p3 - pilne",
            // counts too.
            if (priority.startsWith(QStringLiteral("P3")) || priority.startsWith(QStringLiteral("P4"))) ++p34;
            if (!absent_or_null(member(member(panel, "temperature"), "max_c"))) ++measured;
            // Blanks around a status are dropped but its case is kept, so "Nowa" and "nowa" are
            // listed as two statuses.
            const QString status = qt_text(text_or(member(panel, "status"), "BRAK STATUSU")).trimmed();
            ++per_status[status.toStdString()];
        }
    }
    StatusCounts counts;
    for (const auto& [status, count] : per_status) counts[status] = QString::number(count);
    return summary_markup(modules, anomalies, p34, measured) + status_markup(counts);
}

}  // namespace

// Looks in the report's `texts` first, then in the project's `report_texts`. A null in the first
// ends the search with the fallback, without asking the project; a null in the second counts as
// missing. An empty text is a valid answer in both and is returned, not replaced.
QString report_text_value(const JsonValue* report, const JsonValue* project, std::string_view key,
                          const QString& fallback) {
    if (const JsonValue* texts = as_object(member(report, "texts"))) {
        if (const JsonValue* v = member(texts, key)) return v->IsNull() ? fallback : qt_text(display_text(v));
    }
    if (const JsonValue* texts = as_object(member(project, "report_texts"))) {
        const JsonValue* v = member(texts, key);
        if (!absent_or_null(v)) return qt_text(display_text(v));
    }
    return fallback;
}

// A section that is missing or not an object comes back as the shared empty object. Otherwise the
// reference points into the report's JSON and must not outlive it.
const JsonValue& report_section(const JsonValue* report, std::string_view name) {
    const JsonValue* section = as_object(member(as_object(member(report, "sections")), name));
    return section ? *section : empty_object();
}

QString html_escape(const QString& text) {
    // Qt's escaping covers & < > and the double quote; the single quote is
    // added because the generated markup quotes its attributes with it.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#x27;"));
}

QString html_escape(const JsonValue* value) { return html_escape(shown_text(value)); }

// Blank lines separate paragraphs and single line breaks become <br>: "A\nB\n \nC" gives one
// paragraph with A<br>B and a second with C. Text that is empty after trimming gives a placeholder
// sentence, so a caller that wants no output for empty text has to test for that first.
QString paragraphs_html(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("<p>Brak treści tej sekcji w pakiecie raportu.</p>");
    // With Unicode properties on, \s also matches such characters as the no-break space, so a line
    // holding nothing else still separates paragraphs.
    static const QRegularExpression kBreak(QStringLiteral("\\n\\s*\\n"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    for (const QString& piece : trimmed.split(kBreak)) {
        const QString p = piece.trimmed();
        if (p.isEmpty()) continue;
        // Escaping comes before the line breaks are replaced; the other way round the inserted
        // <br> would be escaped and shown as text.
        out += QStringLiteral("<p style='line-height:1.45;'>") + html_escape(p).replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
               QStringLiteral("</p>");
    }
    return out;
}

QString paragraphs_html(const JsonValue* value) { return paragraphs_html(qt_text(text_or(value, ""))); }

namespace {

// Where the inspection data's values come from: the report section's `data`,
// else the project's `inspection_meta`; nullptr when neither is an object.
const JsonValue* inspection_source(const JsonValue* report, const JsonValue* project) {
    const JsonValue& section = report_section(report, "inspection_data");
    // An object wins even when it has no members, so an empty `data` keeps `inspection_meta` from
    // being used.
    const JsonValue* source = as_object(member(section, "data"));
    if (!source) source = as_object(member(project, "inspection_meta"));
    return source;
}

}  // namespace

// Finds a value by the label key of its row, such as "label_client", through the same source and
// spellings as the printed table. Returns nullptr for an unknown key or when no value is given;
// the site label that the table may show for the object is not applied here.
const JsonValue* inspection_value(const JsonValue* report, const JsonValue* project, std::string_view label_key) {
    for (const InspectionRow& row : inspection_rows()) {
        if (row.label_key == label_key) return first_given(inspection_source(report, project), row.value_keys);
    }
    return nullptr;
}

QString inspection_report_html(const JsonValue* report, const JsonValue* project, const QString& site_label_text) {
    const JsonValue& section = report_section(report, "inspection_data");
    const JsonValue* source = inspection_source(report, project);

    QString out = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='7' style='border-collapse:collapse;'>");
    bool first_row = true;
    for (const InspectionRow& row : inspection_rows()) {
        const JsonValue* v = first_given(source, row.value_keys);
        QString value;
        if (first_row && is_empty(v)) value = site_label_text;  // the object is at least the site of the header
        else if (v) value = qt_text(display_text(v));
        // Cleared before the row can be skipped, so the site label never slips into a later row.
        first_row = false;
        // A row without a value is dropped together with its label.
        if (value.isEmpty()) continue;
        const QString label = report_text_value(report, project, row.label_key, QString::fromUtf8(row.default_label));
        out += QStringLiteral("<tr><td width='34%' style='border-bottom:1px solid #314657;font-weight:700;'>") +
               html_escape(label) + QStringLiteral("</td><td style='border-bottom:1px solid #314657;'>") +
               html_escape(value) + QStringLiteral("</td></tr>");
    }
    out += QStringLiteral("</table>");

    // Other than in section_text, an empty member does not win here: the report's "notes_text"
    // then takes its place.
    const JsonValue* notes_value = member(section, "notes");
    const QString notes = is_empty(notes_value) ? report_text_value(report, project, "notes_text")
                                                : qt_text(display_text(notes_value));
    // Without this test, empty notes would still print the heading, followed by the placeholder of
    // paragraphs_html.
    if (!notes.isEmpty()) {
        out += QStringLiteral("<h3>") + html_escape(report_text_value(report, project, "notes_title", QStringLiteral("Uwagi"))) +
               QStringLiteral("</h3>") + paragraphs_html(notes);
    }
    return out;
}

// A filled section is used on its own and never mixed with counts from the panels. An exception
// from malformed counts passes through here to the caller.
QString summary_report_html(const JsonValue* report, const JsonValue* project) {
    const JsonValue& section = report_section(report, "summary");
    if (!is_empty(&section)) return summary_from_section(section);
    return summary_from_panels(project);
}

// Returns title and body for one section key. The titles are plain text while the bodies are HTML,
// so a title still needs escaping before it goes into markup.
std::pair<QString, QString> section_title_and_body(const JsonValue* report, const JsonValue* project,
                                                   const QString& site_label_text, const QString& key) {
    if (key == QLatin1String("inspection")) {
        const JsonValue& s = report_section(report, "inspection_data");
        return {section_title(report, project, s, "section_1_title", QStringLiteral("1. Dane badania")),
                inspection_report_html(report, project, site_label_text)};
    }
    if (key == QLatin1String("methodology")) {
        const JsonValue& s = report_section(report, "methodology");
        // The two parts are formatted separately, so if one is empty its own placeholder appears
        // beside the other's text.
        return {section_title(report, project, s, "section_2_title", QStringLiteral("2. Metodyka i zakres analizy")),
                paragraphs_html(section_text(report, project, s, "main", "methodology_main")) +
                    paragraphs_html(section_text(report, project, s, "verification", "methodology_verification"))};
    }
    if (key == QLatin1String("summary")) {
        const JsonValue& s = report_section(report, "summary");
        QString title = section_title(report, project, s, "section_3_title", QStringLiteral("3. Podsumowanie"));
        return {std::move(title), summary_report_html(report, project)};
    }
    if (key == QLatin1String("recommendations")) {
        const JsonValue& s = report_section(report, "recommendations");
        // The number in the key is not the number printed: "section_8_title" goes with the default
        // "6. Zalecenia". The key is what the report texts are searched for, so renumbering the
        // default must leave it alone.
        return {section_title(report, project, s, "section_8_title", QStringLiteral("6. Zalecenia")),
                paragraphs_html(section_text(report, project, s, "text", "recommendations_text"))};
    }
    if (key == QLatin1String("conclusions")) {
        const JsonValue& s = report_section(report, "conclusions");
        return {section_title(report, project, s, "section_9_title", QStringLiteral("7. Wnioski końcowe")),
                paragraphs_html(section_text(report, project, s, "text", "conclusions_text"))};
    }
    // An unknown key gives a neutral title and body instead of an error.
    return {QStringLiteral("Raport"), QStringLiteral("<p>Brak danych sekcji.</p>")};
}

}  // namespace heliodex
