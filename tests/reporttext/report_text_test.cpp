// The rich text of the report sections, built from report and project
// documents given in code.
#include "report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace heliodex;

namespace {

// The returned pointer owns the parsed values. Tests keep it in a named variable for as long as
// they use pointers from member() or references from report_section().
JsonDocPtr doc(const std::string& text) { return parse_json(text, "test"); }

// Given once for each empty piece of text, so a section made of two pieces can show it twice.
const QString kNoContent = "<p>Brak treści tej sekcji w pakiecie raportu.</p>";

// Adds no escaping of its own: callers write the entities they expect, so an escaping error in the
// tested code cannot hide in the helper. The same holds for table_row.
QString para(const QString& inner) { return "<p style='line-height:1.45;'>" + inner + "</p>"; }

QString table_row(const QString& label, const QString& value) {
    return "<tr><td width='34%' style='border-bottom:1px solid #314657;font-weight:700;'>" + label +
           "</td><td style='border-bottom:1px solid #314657;'>" + value + "</td></tr>";
}

// Only the opening tag; expectations append their rows and the closing tag themselves.
const QString kTableStart = "<table width='100%' cellspacing='0' cellpadding='7' style='border-collapse:collapse;'>";

// The arguments fill %1 to %4 in order. The percent sign of width='100%' is followed by a quote
// and not a digit, so arg() leaves it alone.
QString summary_table(int modules, int anomalies, int p34, int measured) {
    return QString("<table width='100%' cellspacing='8'><tr><td><b>%1</b><br>Moduły</td><td><b>%2</b><br>Anomalie</td>"
                   "<td><b>%3</b><br>Priorytet P3/P4</td><td><b>%4</b><br>Moduły z pomiarem</td></tr></table>")
        .arg(modules)
        .arg(anomalies)
        .arg(p34)
        .arg(measured);
}

}  // namespace

TEST(HtmlEscape, CharactersAndValues) {
    EXPECT_EQ(html_escape(QString("a&b<c>\"d'e")), "a&amp;b&lt;c&gt;&quot;d&#x27;e");
    // The ampersand goes first, so references already in the text stay visible.
    EXPECT_EQ(html_escape(QString("&lt;b&gt;")), "&amp;lt;b&amp;gt;");
    EXPECT_EQ(html_escape(QString("Zażółć gęślą jaźń")), "Zażółć gęślą jaźń");

    // Null and a missing member both become empty text, while zero stays visible as "0".
    // paragraphs_html treats zero differently.
    const auto d = doc(R"({"null":null,"num":12.5,"int":-3,"text":"<i>x</i>","zero":0})");
    EXPECT_EQ(html_escape(member(*d, "null")), "");
    EXPECT_EQ(html_escape(member(*d, "absent")), "");
    EXPECT_EQ(html_escape(member(*d, "num")), "12.5");
    EXPECT_EQ(html_escape(member(*d, "int")), "-3");
    EXPECT_EQ(html_escape(member(*d, "zero")), "0");
    EXPECT_EQ(html_escape(member(*d, "text")), "&lt;i&gt;x&lt;/i&gt;");
}

TEST(Paragraphs, SplittingTrimmingAndEscaping) {
    struct Case {
        const char* name;
        QString text;
        QString html;
    };
    // Text splits where two line feeds have nothing but white space between them. Pieces are
    // trimmed at their outer ends only, and a line feed left inside becomes <br>. In
    // "A\r\n\r\nB\r\nC" the lone \r between the first two line feeds still allows the split; the
    // \r after A is trimmed away, but the one after B is inside its piece and stays before the
    // <br>.
    const Case cases[] = {
        {"empty", "", kNoContent},
        {"only white space", " \n\t \r\n ", kNoContent},
        {"one line", "  Jeden akapit.  ", para("Jeden akapit.")},
        {"single break stays in the paragraph", "Linia 1\nLinia 2", para("Linia 1<br>Linia 2")},
        {"blank line with blanks and tabs", "Akapit A\n \t \nAkapit B", para("Akapit A") + para("Akapit B")},
        {"many blank lines and blank ends", "\n\n  A\n\n\n\n\nB  \n\n \n", para("A") + para("B")},
        {"Windows line ends", "A\r\n\r\nB\r\nC", para("A") + para("B\r<br>C")},
        {"markup is text", "<b>gruby</b> & 'cudzysłów'", para("&lt;b&gt;gruby&lt;/b&gt; &amp; &#x27;cudzysłów&#x27;")},
        {"pieces are trimmed", "A  \n\n   B\n  C", para("A") + para("B<br>  C")},
        {"line feed needed on both sides", "A \n B", para("A <br> B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraphs_html(c.text), c.html);
    }
    // Zero, null, false and a missing member count as no content, whereas 12 is shown as its text.
    const auto d = doc(R"({"zero":0,"num":12,"null":null,"f":false,"t":"x\n\ny"})");
    EXPECT_EQ(paragraphs_html(member(*d, "zero")), kNoContent);
    EXPECT_EQ(paragraphs_html(member(*d, "null")), kNoContent);
    EXPECT_EQ(paragraphs_html(member(*d, "f")), kNoContent);
    EXPECT_EQ(paragraphs_html(member(*d, "absent")), kNoContent);
    EXPECT_EQ(paragraphs_html(member(*d, "num")), para("12"));
    EXPECT_EQ(paragraphs_html(member(*d, "t")), para("x") + para("y"));
}

TEST(ReportTextValue, SourcesAndFallbacks) {
    struct Case {
        const char* name;
        const char* report;   // nullptr: no report document
        const char* project;
        QString expected;
    };
    // The first source whose texts object has the key decides alone. If that is the report, its
    // empty text stays empty and its null gives the fallback, and the project is not asked in
    // either case. The project's report_texts follow the same rule. The string "k" and the array
    // ["texts"] contain the wanted names but have no such member, so the lookup moves on to the
    // project.
    const Case cases[] = {
        {"report text", R"({"texts":{"k":"z raportu"}})", R"({"report_texts":{"k":"z projektu"}})", "z raportu"},
        {"empty text in the report stays empty", R"({"texts":{"k":""}})", R"({"report_texts":{"k":"z projektu"}})", ""},
        {"null in the report gives the fallback", R"({"texts":{"k":null}})", R"({"report_texts":{"k":"z projektu"}})",
         "domyślny"},
        {"number as its display text", R"({"texts":{"k":12.0}})", R"({})", "12.0"},
        {"key missing in the report: project", R"({"texts":{"other":"x"}})", R"({"report_texts":{"k":"z projektu"}})",
         "z projektu"},
        {"no texts object: project", R"({"texts":"k"})", R"({"report_texts":{"k":"z projektu"}})", "z projektu"},
        {"report that is no object: project", R"(["texts"])", R"({"report_texts":{"k":"z projektu"}})", "z projektu"},
        {"no report: project", nullptr, R"({"report_texts":{"k":"z projektu"}})", "z projektu"},
        {"project empty text kept", nullptr, R"({"report_texts":{"k":""}})", ""},
        {"project null gives the fallback", nullptr, R"({"report_texts":{"k":null}})", "domyślny"},
        {"project report_texts not an object", nullptr, R"({"report_texts":[]})", "domyślny"},
        {"project that is no object", nullptr, R"([1])", "domyślny"},
        {"nowhere", R"({"texts":{}})", R"({})", "domyślny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer means no report at all, a different case from a parsed report that is not
        // an object.
        const auto report = c.report ? doc(c.report) : JsonDocPtr();
        const auto project = doc(c.project);
        EXPECT_EQ(report_text_value(report.get(), project.get(), "k", "domyślny"), c.expected);
    }
    // Without a fallback the fallback is the empty text.
    EXPECT_EQ(report_text_value(nullptr, nullptr, "k"), "");
}

TEST(ReportSection, OnlyObjectsCount) {
    const auto report = doc(R"({"sections":{"summary":{"panel_count":3},"methodology":"tekst","conclusions":null}})");
    const JsonValue& summary = report_section(report.get(), "summary");
    // The same address, not just an equal value: the reference points into the report and is good
    // only while that document lives.
    EXPECT_EQ(&summary, member(member(*report, "sections"), "summary"));
    // A string, a null and a missing name all give an empty object, so callers can look up members
    // without testing for null first.
    for (const char* name : {"methodology", "conclusions", "recommendations"}) {
        SCOPED_TRACE(name);
        const JsonValue& s = report_section(report.get(), name);
        EXPECT_TRUE(s.IsObject());
        EXPECT_TRUE(s.ObjectEmpty());
    }
    // The array does hold an object with a summary member, but sections must itself be an object,
    // and arrays are not searched.
    const auto no_sections = doc(R"({"sections":[{"summary":{}}]})");
    EXPECT_TRUE(report_section(no_sections.get(), "summary").ObjectEmpty());
    EXPECT_TRUE(report_section(nullptr, "summary").ObjectEmpty());
}

TEST(SectionWindows, DefaultsWithoutAnyReportTexts) {
    const auto project = doc(R"({"panels":[]})");
    struct Case {
        const char* key;
        const char* title;
    };
    // The last key belongs to no section and gets the general title.
    const Case cases[] = {
        {"inspection", "1. Dane badania"},     {"methodology", "2. Metodyka i zakres analizy"},
        {"summary", "3. Podsumowanie"},        {"recommendations", "6. Zalecenia"},
        {"conclusions", "7. Wnioski końcowe"}, {"other", "Raport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(section_title_and_body(nullptr, project.get(), "Farma Słoneczna", c.key).first,
                  QString::fromUtf8(c.title));
    }
    // Methodology has two pieces, main and verification, and each one reports its own lack of
    // content.
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "F", "methodology").second, kNoContent + kNoContent);
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "F", "recommendations").second, kNoContent);
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "F", "conclusions").second, kNoContent);
    // An unknown key, here the empty one, has a message of its own, not the one for empty texts.
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "F", "").second, "<p>Brak danych sekcji.</p>");
    // The header passed in becomes the value of the first row and is escaped on the way.
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "Farma <Słoneczna>", "inspection").second,
              kTableStart + table_row("Obiekt", "Farma &lt;Słoneczna&gt;") + "</table>");
    // With no panels there is no anomaly, so the four zeros come without a status list.
    EXPECT_EQ(section_title_and_body(nullptr, project.get(), "F", "summary").second, summary_table(0, 0, 0, 0));
}

TEST(SectionWindows, TitlesFromTextsAndSections) {
    // The number in a text key is not the number shown to the reader: section_8_title belongs to
    // the recommendations, whose default is "6. Zalecenia", and section_9_title to the
    // conclusions.
    const auto project = doc(R"({"report_texts":{"section_2_title":"Metodyka z projektu","section_8_title":"Zalecenia P"}})");
    const auto report = doc(R"({
        "texts":{"section_1_title":"","section_3_title":null,"section_9_title":"Wnioski R","section_8_title":null},
        "sections":{
            "methodology":{"title":"Tytuł sekcji","main":"M"},
            "conclusions":{"title":""},
            "recommendations":{"text":"R"},
            "summary":{"title":null}
        }})");
    struct Case {
        const char* key;
        const char* title;
    };
    // A title member in the section decides by being present, whatever its value. Only without one
    // does the text lookup run, and the built-in title comes last. The recommendations section has
    // text but no title, so its title goes through that lookup.
    const Case cases[] = {
        {"inspection", ""},                  // empty text in texts stays empty
        {"methodology", "Tytuł sekcji"},     // the section's own title wins over both sources
        {"summary", ""},                     // a null title member still wins: no text
        {"recommendations", "6. Zalecenia"}, // null in texts gives the default, not the project's text
        {"conclusions", ""},                 // an empty title member wins over texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(section_title_and_body(report.get(), project.get(), "F", c.key).first, QString::fromUtf8(c.title));
    }
    // Without texts in the report the project's report_texts speak.
    const auto bare = doc(R"({"sections":{}})");
    // An empty sections object and no texts leave both lookups to the project.
    EXPECT_EQ(section_title_and_body(bare.get(), project.get(), "F", "methodology").first, "Metodyka z projektu");
    EXPECT_EQ(section_title_and_body(bare.get(), project.get(), "F", "recommendations").first, "Zalecenia P");
}

TEST(SectionWindows, BodyMembersAndTheirTextFallbacks) {
    const auto project = doc(R"({"report_texts":{"methodology_main":"Main z projektu","conclusions_text":"W P"}})");
    struct Case {
        const char* name;
        const char* report;
        const char* key;
        QString body;
    };
    // Presence decides, not content: an empty or null main gives the no-content message even
    // though the texts hold TM. Only a missing member lets the text lookup run, first in the
    // report and then in the project. The conclusions given as an array count as an empty section,
    // so they end at the project's "W P".
    const Case cases[] = {
        {"section members", R"({"sections":{"methodology":{"main":"A\n\nB","verification":"V"}}})", "methodology",
         para("A") + para("B") + para("V")},
        {"texts stand in for missing members",
         R"({"texts":{"methodology_main":"TM","methodology_verification":"TV"},"sections":{"methodology":{"title":"x"}}})",
         "methodology", para("TM") + para("TV")},
        {"a present empty member wins over the texts",
         R"({"texts":{"methodology_main":"TM","methodology_verification":"TV"},"sections":{"methodology":{"main":"","verification":null}}})",
         "methodology", kNoContent + kNoContent},
        {"project texts when the report has none", R"({})", "methodology", para("Main z projektu") + kNoContent},
        {"recommendations text", R"({"sections":{"recommendations":{"text":"<b>Wymienić</b> moduł"}}})",
         "recommendations", para("&lt;b&gt;Wymienić&lt;/b&gt; moduł")},
        {"recommendations from texts", R"({"texts":{"recommendations_text":"Zalecenie"}})", "recommendations",
         para("Zalecenie")},
        {"conclusions number member", R"({"sections":{"conclusions":{"text":42}}})", "conclusions", para("42")},
        {"conclusions from project texts", R"({"sections":{"conclusions":[]}})", "conclusions", para("W P")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = doc(c.report);
        EXPECT_EQ(section_title_and_body(report.get(), project.get(), "F", c.key).second, c.body);
    }
}

TEST(InspectionData, RowsValuePreferencesAndLabels) {
    // A row tries several keys in turn and passes over null and empty text. Location goes from
    // null through "" to "Gmina X". Zero, false and an empty array are values, so client 0 is
    // shown and "ignored" is not reached. A row left without a value, such as irradiance,
    // disappears.
    const auto report = doc(R"({
        "texts":{"label_client":"Zleceniodawca","label_wind":"","label_date":null},
        "sections":{"inspection_data":{"data":{
            "object_name":"","site_name":"Farma <PV> & Co",
            "location":null,"address_location":"","site_location":"Gmina X",
            "client":0,"customer":"ignored",
            "date":"2024-06-01",
            "pilot":"Jan 'Pilot' Kowalski",
            "drone_model":"M30T",
            "camera":false,
            "flight_height":60,
            "ambient_temperature":21.5,
            "irradiance":"",
            "wind":[],
            "weather_conditions":"Słonecznie",
            "contractor":"Heliodex Sp. z o.o.",
            "contact_info":"tel. 123",
            "address":{"ulica":"Długa"}
        }}}})");
    const auto project = doc(R"({"inspection_meta":{"irradiance":"900 W/m2"}})");
    // Labels follow the text lookup: the empty label_wind gives an empty label beside "[]", while
    // the null label_date falls back to "Data badania". The address object is written as JSON
    // first and escaped after, which turns its quotes into &quot;.
    const QString expected =
        kTableStart + table_row("Obiekt", "Farma &lt;PV&gt; &amp; Co") + table_row("Lokalizacja", "Gmina X") +
        table_row("Zleceniodawca", "0") + table_row("Data badania", "2024-06-01") +
        table_row("Operator / inspektor", "Jan &#x27;Pilot&#x27; Kowalski") + table_row("Dron", "M30T") +
        table_row("Kamera", "false") + table_row("Wysokość lotu", "60") + table_row("Temperatura otoczenia", "21.5") +
        table_row("", "[]") + table_row("Warunki pogodowe", "Słonecznie") +
        table_row("Wykonawca", "Heliodex Sp. z o.o.") + table_row("Kontakt", "tel. 123") +
        table_row("Adres", "{&quot;ulica&quot;: &quot;Długa&quot;}") + "</table>";
    // The report's data wins over the project's inspection_meta as a whole:
    // the irradiance row stays out although the project has one.
    EXPECT_EQ(inspection_report_html(report.get(), project.get(), "Nagłówek"), expected);
}

TEST(InspectionData, FirstRowFallsBackToTheHeader) {
    struct Case {
        const char* name;
        const char* project;
        const char* header;
        QString html;
    };
    // Only the first row has the header to fall back on, and it is stricter than the others: a 0
    // in object_name gives way to the header, not to the "S" under site, while location 0 is
    // printed. With an empty header the row is left out altogether.
    const Case cases[] = {
        {"no values at all", R"({})", "Farma Północ", kTableStart + table_row("Obiekt", "Farma Północ") + "</table>"},
        {"0 in row 1 gives way, 0 elsewhere stays", R"({"inspection_meta":{"object_name":0,"site":"S","location":0}})",
         "Farma Północ",
         kTableStart + table_row("Obiekt", "Farma Północ") + table_row("Lokalizacja", "0") + "</table>"},
        {"later key of row 1", R"({"inspection_meta":{"object_name":null,"site_name":"","object":"Obiekt A"}})", "H",
         kTableStart + table_row("Obiekt", "Obiekt A") + "</table>"},
        {"empty header leaves row 1 out", R"({"inspection_meta":{"date":"2024"}})", "",
         kTableStart + table_row("Data badania", "2024") + "</table>"},
        {"meta that is not an object", R"({"inspection_meta":"x"})", "H",
         kTableStart + table_row("Obiekt", "H") + "</table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = doc(c.project);
        EXPECT_EQ(inspection_report_html(nullptr, project.get(), c.header), c.html);
    }
    // A data member that is not an object leaves the project's data in charge.
    const auto report = doc(R"({"sections":{"inspection_data":{"data":"x"}}})");
    const auto project = doc(R"({"inspection_meta":{"client":"Klient Z"}})");
    EXPECT_EQ(inspection_report_html(report.get(), project.get(), "H"),
              kTableStart + table_row("Obiekt", "H") + table_row("Klient", "Klient Z") + "</table>");
}

TEST(InspectionData, Notes) {
    const auto project = doc(R"({"report_texts":{"notes_text":"Uwagi z projektu"}})");
    // The notes come after the table, so each case differs only in what follows this common start.
    const QString table = kTableStart + table_row("Obiekt", "H") + "</table>";
    struct Case {
        const char* name;
        const char* report;
        QString tail;
    };
    // Empty section notes give way to the notes_text lookup, unlike an empty methodology member,
    // which stands. In the last case the report's own empty notes_text ends that lookup: the
    // project's notes stay hidden, and the heading goes with them.
    const Case cases[] = {
        {"section notes", R"({"sections":{"inspection_data":{"notes":"N1\n\nN2 <x>"}}})",
         "<h3>Uwagi</h3>" + para("N1") + para("N2 &lt;x&gt;")},
        {"empty notes give the text key",
         R"({"texts":{"notes_text":"Z tekstów","notes_title":"Notatki & uwagi"},"sections":{"inspection_data":{"notes":""}}})",
         "<h3>Notatki &amp; uwagi</h3>" + para("Z tekstów")},
        {"project texts", R"({})", "<h3>Uwagi</h3>" + para("Uwagi z projektu")},
        {"no notes at all", R"({"texts":{"notes_text":""}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = doc(c.report);
        EXPECT_EQ(inspection_report_html(report.get(), project.get(), "H"), table + c.tail);
    }
}

TEST(Summary, SectionModeWithStatusesInCodePointOrder) {
    // Code-point order differs from locale order (upper case first) and from
    // UTF-16 order (a character beyond the basic plane after U+FFEE).
    const auto report = doc(R"({"sections":{"summary":{
        "panel_count":"120","defect_count":7.9,"priority_p34_count":true,
        "status_counts":{"żółty":1,"Zielony":2,"apple":"3","\uffee":4,"\ud835\udd38":5,"<b>":null}}}})");
    // The first characters rise from U+003C through U+005A, U+0061, U+017C and U+FFEE to U+1D538.
    // In UTF-16 the last begins with the surrogate D835, which a plain QString comparison would
    // place before U+FFEE.
    const QString expected = summary_table(120, 7, 1, 0) +
                             "<h3>Status usterek</h3><ul>"
                             "<li>&lt;b&gt;: <b></b></li>"
                             "<li>Zielony: <b>2</b></li>"
                             "<li>apple: <b>3</b></li>"
                             "<li>żółty: <b>1</b></li>"
                             "<li>\uffee: <b>4</b></li>"
                             "<li>\U0001D538: <b>5</b></li>"
                             "</ul>";
    // The section holds everything needed here, so a null project is accepted.
    EXPECT_EQ(summary_report_html(report.get(), nullptr), expected);

    // An empty status object, or none, gives no list.
    const auto no_status = doc(R"({"sections":{"summary":{"panel_count":5,"status_counts":{}}}})");
    EXPECT_EQ(summary_report_html(no_status.get(), nullptr), summary_table(5, 0, 0, 0));
    // A list of pairs is not read as a status object.
    const auto list_status = doc(R"({"sections":{"summary":{"panel_count":5,"status_counts":[["a",1]]}}})");
    EXPECT_EQ(summary_report_html(list_status.get(), nullptr), summary_table(5, 0, 0, 0));
}

TEST(Summary, SectionCountWithoutWholeNumberFails) {
    // Each entry is raw JSON pasted in as it stands, so the strings bring their own quotes. The
    // text "12.5" fails although the number 7.9 is accepted and cut: text must spell a whole
    // number. NaN and Infinity get through the parser and fail only at the conversion.
    for (const char* bad : {R"("12 szt.")", R"("12.5")", "NaN", "[1]", R"({"n":1})", "Infinity"}) {
        SCOPED_TRACE(bad);
        // panel_count is valid, so the message has to name the member that is really at fault.
        const auto report =
            doc(std::string(R"({"sections":{"summary":{"panel_count":1,"measured_defect_count":)") + bad + "}}}");
        try {
            summary_report_html(report.get(), nullptr);
            // Reached only if nothing was thrown. The try block is there because the message is
            // inspected as well as the type.
            ADD_FAILURE() << "no failure";
        } catch (const ReportTextError& e) {
            EXPECT_NE(std::string(e.what()).find("measured_defect_count"), std::string::npos) << e.what();
        }
        // The failure passes through section_title_and_body, and callers can catch it as
        // std::runtime_error.
        EXPECT_THROW(section_title_and_body(report.get(), nullptr, "F", "summary"), std::runtime_error);
    }
}

TEST(Summary, FallbackModeFromPanels) {
    // The bare 7 is no object, which leaves 10 modules. "ok", " Sprawny " and "brak defektu" mean
    // no defect, whatever their case or outer blanks. An empty or missing defect is no anomaly
    // either, even with service_status USZKODZONY, while the number 5 is one despite SPRAWNY.
    const auto project = doc(R"({"panels":[
        {"defect":"ok","priority":"P4","status":"X","temperature":{"max_c":50}},
        {"defect":" Sprawny ","priority":"P4"},
        {"defect":"brak defektu","priority":"P3"},
        {"defect":"","service_status":"USZKODZONY","priority":"P4"},
        {"service_status":"USZKODZONY"},
        {"defect":"Hot spot","priority":"p3 wysoki","status":" Otwarty ","temperature":{"max_c":50}},
        {"defect":"Dioda","priority":"3","status":"","temperature":{"max_c":null}},
        {"defect":"Pęknięcie","priority":"P4","status":"Otwarty","temperature":{"max_c":"n/a"}},
        {"defect":5,"priority":" P3","status":"zamknięty","service_status":"SPRAWNY"},
        {"defect":"Cień","priority":"P2","temperature":0},
        7
    ]})");
    // The five anomalies are Hot spot, Dioda, Pęknięcie, 5 and Cień, and the status counts 2 + 2 +
    // 1 add up to them. Trimming joins " Otwarty " with "Otwarty"; an empty and a missing status
    // share BRAK STATUSU. Priorities of panels without a defect do not count, since the four plain
    // P4 entries alone would exceed the expected 2.
    const QString expected = summary_table(10, 5, 2, 2) +
                             "<h3>Status usterek</h3><ul>"
                             "<li>BRAK STATUSU: <b>2</b></li>"
                             "<li>Otwarty: <b>2</b></li>"
                             "<li>zamknięty: <b>1</b></li>"
                             "</ul>";
    EXPECT_EQ(summary_report_html(nullptr, project.get()), expected);

    // An empty summary section, or one that is not an object, means fallback mode.
    for (const char* r : {R"({"sections":{"summary":{}}})", R"({"sections":{"summary":"x"}})", R"([])"}) {
        SCOPED_TRACE(r);
        const auto report = doc(r);
        EXPECT_EQ(summary_report_html(report.get(), project.get()), expected);
    }

    // No anomalies: no status list.
    const auto calm = doc(R"({"panels":[{"defect":"OK"},{"defect":"BRAK DEFEKTU","status":"x"}]})");
    EXPECT_EQ(summary_report_html(nullptr, calm.get()), summary_table(2, 0, 0, 0));
    // A project without a usable panels array gives zeros and no error, unlike a bad count in the
    // summary section.
    for (const char* p : {R"({})", R"({"panels":null})", R"({"panels":"x"})", R"([])"}) {
        SCOPED_TRACE(p);
        const auto none = doc(p);
        EXPECT_EQ(summary_report_html(nullptr, none.get()), summary_table(0, 0, 0, 0));
    }
}
