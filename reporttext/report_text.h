// The sections of the electronic inspection report, built as rich text from
// the report document, with fallbacks to the project document and to the
// program's own Polish defaults.
//
// Every function takes the documents it reads explicitly: `report` is the
// report document (nullptr or a value that is not an object counts as
// absent), `project` the project document, `site_label_text` the site name
// shown in the window's header.
#pragma once

#include "json.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace heliodex {

// A summary count of the report document that holds no whole number.
class ReportTextError : public std::runtime_error {
public:
    explicit ReportTextError(const std::string& what) : std::runtime_error(what) {}
};

// Text `key` of the report: the report's `texts` first (null there gives the
// fallback, an empty text stays empty), then the project's `report_texts`
// (null there is skipped), then `fallback`.
QString report_text_value(const JsonValue* report, const JsonValue* project, std::string_view key,
                          const QString& fallback = QString());

// Member `name` of the report's `sections` when it is an object; otherwise a
// shared empty object. The reference stays valid as long as `report` does.
const JsonValue& report_section(const JsonValue* report, std::string_view name);

// Text safe to put into rich text: & < > " ' as character references.
QString html_escape(const QString& text);
// The same for the display text of a value; null and absent give "".
QString html_escape(const JsonValue* value);

// Paragraphs of a text: blocks separated by a blank line (white space
// allowed on it) become paragraphs, single line breaks become <br>.
QString paragraphs_html(const QString& text);
// The same for a value; an empty value gives the no-content paragraph.
QString paragraphs_html(const JsonValue* value);

// The value of one row of the inspection data table, by its label key (for
// instance "label_irradiance"): the first of the row's keys given in the
// table's source; nullptr when none is.
const JsonValue* inspection_value(const JsonValue* report, const JsonValue* project, std::string_view label_key);

// The inspection data table and its notes.
QString inspection_report_html(const JsonValue* report, const JsonValue* project, const QString& site_label_text);

// The summary: the report's `summary` section when it is a non-empty object,
// otherwise figures computed from the project's panels. Throws
// ReportTextError when a count of the section holds no whole number.
QString summary_report_html(const JsonValue* report, const JsonValue* project);

// Title and rich-text body of the section window for a section key
// ("inspection", "methodology", "summary", "recommendations",
// "conclusions"); any other key gives "Raport" with a no-data paragraph.
std::pair<QString, QString> section_title_and_body(const JsonValue* report, const JsonValue* project,
                                                   const QString& site_label_text, const QString& key);

}  // namespace heliodex
