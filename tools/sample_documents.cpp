/*
 * Turns a Farm into the JSON texts of a sample package: the project document, the manifest, and a
 * report that stands alone or sits inside the project under "report". The writing functions are
 * templates over the RapidJSON writer type, so indented and dense output come from the same code.
 * The writers emit text at once, so calls must follow the order of the document: a key before its
 * value, and an end for each start. Manifest and report both take their numbers from count, which
 * tallies the panels afresh on each call. The Farm is only read.
 */
#include "sample_documents.h"

#include "sample_number_text.h"

#include <QDate>
#include <QString>

#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace heliodex::tools::sample {
namespace {

// The documents are written straight into a std::string, as the output
// stream RapidJSON's writers take.
class StringStream {
public:
    using Ch = char;
    // Keeps a reference, so the string must outlive the stream and the writer built on it.
    explicit StringStream(std::string& out) : out_(out) {}
    void Put(char c) { out_.push_back(c); }
    // Nothing is buffered here; each character is in the string as soon as Put returns.
    void Flush() {}

private:
    std::string& out_;
};

// Indented by two blanks; the documents of a large farm without blanks.
using PrettyJson = rapidjson::PrettyWriter<StringStream>;
using DenseJson = rapidjson::Writer<StringStream>;

rapidjson::SizeType json_size(std::string_view s) { return static_cast<rapidjson::SizeType>(s.size()); }

template <class W>
void put(W& w, std::string_view key, std::string_view text) {
    // The length is passed along because a string_view need not end in a zero byte.
    w.Key(key.data(), json_size(key));
    w.String(text.data(), json_size(text));
}

template <class W>
void put_int(W& w, std::string_view key, long long value) {
    w.Key(key.data(), json_size(key));
    w.Int64(value);
}

// A measured value is written to `decimals` places as the exporter writes
// it: the double nearest to the rounded decimal, which RapidJSON writes as
// the shortest text that reads back as that double (so no digits beyond
// `decimals`); null when it is not a finite number.
template <class W>
void number(W& w, double v, int decimals) {
    if (!std::isfinite(v)) {
        w.Null();
        return;
    }
    // Fixed notation of a huge value can need more than 64 characters; to_chars then reports an
    // error and the value is written unrounded. Normally 41.267 with one decimal becomes the text
    // 41.3 and is read back as the double nearest to it.
    char buf[64];
    const auto text = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    double rounded = v;
    if (text.ec == std::errc()) std::from_chars(buf, text.ptr, rounded);
    // The comparison also holds for negative zero: -0.04 with one decimal reads back as -0.0 and
    // is written as 0.0.
    w.Double(rounded == 0 ? 0.0 : rounded);  // no "-0.0"
}

template <class W>
void put_number(W& w, std::string_view key, double v, int decimals) {
    w.Key(key.data(), json_size(key));
    number(w, v, decimals);
}

// Coordinates are kept on one line in the indented documents.
template <class W>
void one_line_arrays(W& w, bool on) {
    // The test is made at compile time because the dense Writer has no SetFormatOptions; a plain
    // `if` would not compile for it.
    if constexpr (std::is_same_v<W, PrettyJson>) {
        w.SetFormatOptions(on ? rapidjson::kFormatSingleLineArray : rapidjson::kFormatDefault);
    }
}

// An explicit created_at wins. Otherwise the time is 16:20 UTC two days after the inspection, with
// addDays carrying over month and year ends. If the date does not parse as ISO, it is kept as
// given and only the time is appended.
std::string created_at(const SampleOptions& opt) {
    if (!opt.created_at.empty()) return opt.created_at;
    const QDate d = QDate::fromString(QString::fromStdString(opt.inspection_date), Qt::ISODate);
    if (!d.isValid()) return opt.inspection_date + "T16:20:00Z";
    return d.addDays(2).toString(Qt::ISODate).toStdString() + "T16:20:00Z";
}

// Tallies over a farm's panels. `anomalies` counts panels whose defect is not None, and `p34`,
// `measured`, `status` and the five kinds are counted among those alone; `defects` follows
// is_defective instead.
struct Counts {
    int panels = 0, defects = 0, anomalies = 0, p34 = 0, measured = 0;
    int hotspot = 0, crack = 0, diode = 0, soiling = 0, mechanical = 0;
    // The map's order becomes the key order in the JSON, so equal farms give equal text. Strings
    // compare by unsigned bytes, which for UTF-8 is the order of code points.
    std::map<std::string, int> status;  // code-point order
};

Counts count(const Farm& f) {
    Counts c;
    c.panels = static_cast<int>(f.panels.size());
    for (const Panel& p : f.panels) {
        // Must stay ahead of the None check below, so that is_defective decides for each panel,
        // whatever its defect kind.
        if (is_defective(p)) ++c.defects;
        if (p.defect == Defect::None) continue;
        ++c.anomalies;
        if (p.priority == "P3" || p.priority == "P4") ++c.p34;
        if (p.measured) ++c.measured;
        // An anomaly without a status is counted under a label of its own, so the status counts
        // add up to `anomalies`. write_panel still writes the empty status as it is.
        ++c.status[p.status.empty() ? "BRAK STATUSU" : p.status];
        // Without a default case, compilers can warn when a Defect value is added and not counted
        // here.
        switch (p.defect) {
        case Defect::HotSpot: ++c.hotspot; break;
        case Defect::Crack: ++c.crack; break;
        case Defect::Diode: ++c.diode; break;
        case Defect::Soiling: ++c.soiling; break;
        case Defect::Mechanical: ++c.mechanical; break;
        case Defect::None: break;
        }
    }
    return c;
}

// Writes one panel as an object. The key names under "temperature" depend on the format version,
// so they must fit the "format_version" that write_project puts at the top.
template <class W>
void write_panel(W& w, const Farm& f, const Panel& p) {
    w.StartObject();
    put(w, "panel_id", p.id);
    put(w, "table_id", p.table_id);
    put_int(w, "row", p.row);
    put_int(w, "col", p.col);
    // The first character of the table id is replaced by S: table "T07", row 2 gives "S07-2". The
    // id must not be empty, as substr(1) would throw std::out_of_range.
    put(w, "string_id", "S" + p.table_id.substr(1) + "-" + std::to_string(p.row));
    put(w, "priority", p.priority);
    put(w, "defect", defect_name(p.defect));
    put(w, "service_status", p.service);
    put(w, "status", p.status);
    put(w, "report_comment", p.comment);
    w.Key("temperature");
    w.StartObject();
    // A panel that was not measured keeps its temperature keys with null values, so the object has
    // the same shape for each panel of a given format.
    auto measured = [&](const char* k, double v) {
        if (p.measured) put_number(w, k, v, 1);
        else {
            w.Key(k);
            w.Null();
        }
    };
    measured("min_c", p.tmin);
    measured("avg_c", p.tavg);
    measured("max_c", p.tmax);
    // Format 1.1 gives the reference as string_reference_c and a stored difference to the
    // neighbours; 1.2 gives reference_c and the difference of the maximum to it, worked out here.
    // The reference is written even for an unmeasured panel, while either difference is then null.
    if (f.opt.format_1_1) {
        put_number(w, "string_reference_c", p.ref, 1);
        measured("delta_neighbor_c", p.dneighbor);
    } else {
        put_number(w, "reference_c", p.ref, 1);
        measured("delta_reference_c", round1(p.tmax - p.ref));
    }
    w.EndObject();
    // A panel without media has no "media" key at all, rather than empty paths.
    if (p.has_media) {
        w.Key("media");
        w.StartObject();
        put(w, "source_annotated", media_path(p, "source_annotated.png"));
        put(w, "thermal_roi", media_path(p, "thermal_roi.png"));
        put(w, "temperature_histogram", media_path(p, "temperature_histogram.png"));
        w.EndObject();
    }
    // The option stays set on the writer until it is switched off below. Left on, it would also
    // run the panels of the enclosing array together on one line.
    one_line_arrays(w, true);
    w.Key("polygon_2d");
    w.StartArray();
    for (const QPointF& q : p.poly2d) {
        w.StartArray();
        number(w, q.x(), 1);
        number(w, q.y(), 1);
        w.EndArray();
    }
    w.EndArray();
    w.Key("polygon_3d");
    w.StartArray();
    // Three decimals are millimetres here, as the project gives its model units as "m".
    for (const Vec3& q : p.poly3d) {
        w.StartArray();
        number(w, q.x, 3);
        number(w, q.y, 3);
        number(w, q.z, 3);
        w.EndArray();
    }
    w.EndArray();
    w.Key("coordinate_3d");
    w.StartArray();
    number(w, p.centre.x, 3);
    number(w, p.centre.y, 3);
    number(w, p.centre.z, 3);
    w.EndArray();
    one_line_arrays(w, false);
    w.EndObject();
}

// Writes the whole report object: fixed Polish prose with the site name, the date and the tallies
// worked in. Its value can follow a key or be the root of a document, which is how project_json
// and report_json share it.
template <class W>
void write_report(W& w, const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    // A farm without panels gets 0 instead of a division by zero. 12 anomalies among 480 panels
    // give 2.5.
    const double share = c.panels ? 100.0 * c.anomalies / c.panels : 0.0;

    w.StartObject();
    w.Key("texts");
    w.StartObject();
    // The titles of sections 3 and 8 appear again under "sections" below, so a change has to be
    // made in both places.
    put(w, "section_1_title", "1. Dane badania");
    put(w, "section_2_title", "2. Metodyka i zakres analizy");
    put(w, "section_3_title", "3. Podsumowanie wyników");
    put(w, "section_8_title", "8. Zalecenia serwisowe");
    put(w, "section_9_title", "9. Wnioski końcowe");
    put(w, "methodology_main",
        "Badanie termowizyjne farmy fotowoltaicznej " + o.site_name + " wykonano " + o.inspection_date +
            " z pokładu bezzałogowego statku powietrznego wyposażonego w radiometryczną kamerę "
            "termowizyjną oraz kamerę RGB. Naloty przeprowadzono przy stabilnym nasłonecznieniu "
            "(powyżej 700 W/m² w płaszczyźnie modułów), małym zachmurzeniu i prędkości wiatru poniżej "
            "4 m/s, zgodnie z zaleceniami IEC TS 62446-3.\n\n"
            "Zdjęcia wykonano z wysokości 35 m nad terenem z pokryciem podłużnym 80% i poprzecznym 70%. "
            "Na ich podstawie zbudowano ortomozaikę w podczerwieni oraz fotogrametryczny model 3D farmy; "
            "każdy moduł przypisano do stołu, rzędu i kolumny.\n\n"
            "Dla każdego modułu wyznaczono temperaturę minimalną, średnią i maksymalną w prostokątnym "
            "obszarze zainteresowania (ROI) po rektyfikacji geometrycznej, z pominięciem ramy modułu. "
            "Temperaturą odniesienia (Tref) jest typowa temperatura modułów tego samego stołu; różnica "
            "ΔT = Tmax − Tref jest podstawą klasyfikacji.\n\n"
            "Anomalie sklasyfikowano według rodzaju (punkt gorący, pęknięcie ogniwa, aktywna dioda bypass, "
            "zabrudzenie, uszkodzenie mechaniczne) i nadano im priorytet od P0 (brak działań) do P4 "
            "(pilna interwencja).");
    put(w, "methodology_verification",
        "Wszystkie anomalie o priorytecie P2–P4 zweryfikowano ręcznie na zdjęciach źródłowych "
        "(termogram i RGB). Emisyjność szkła przyjęto jako 0,85, a temperaturę odbitą jako temperaturę "
        "otoczenia.\n\n"
        "Niepewność pomiaru temperatury kamerą wynosi ±2 °C lub ±2% odczytu. Moduły oznaczone jako "
        "NAPRAWIONY naprawiono po badaniu; ich rekordy zachowano do porównania z kolejnymi inspekcjami.");
    put(w, "recommendations_text",
        "Moduły o priorytecie P3 i P4 należy naprawić lub wymienić w pierwszej kolejności.\n\n"
        "Pozostałe anomalie należy zweryfikować podczas najbliższego przeglądu okresowego.");
    // The numbers come from the same Counts as the summary below, so prose and figures agree. The
    // verdict uses the unrounded share: below 5 percent the condition is "dobry", from exactly 5
    // on "zadowalający".
    put(w, "conclusions_text",
        "Na obiekcie „" + o.site_name + "” zbadano " + std::to_string(c.panels) + " modułów. Stwierdzono " +
            std::to_string(c.anomalies) + " anomalii (" + pl1(share) + "% modułów), w tym " + std::to_string(c.p34) +
            " o wysokim priorytecie (P3/P4).\n\n" +
            (share < 5 ? "Stan techniczny instalacji oceniono jako dobry. "
                       : "Stan techniczny instalacji oceniono jako zadowalający. ") +
            "Usunięcie wskazanych usterek pozwoli ograniczyć straty produkcji i ryzyko dalszej degradacji "
            "modułów.\n\n"
            "Kolejną inspekcję termowizyjną zaleca się wykonać po zakończeniu napraw, nie później niż za "
            "12 miesięcy.");
    put(w, "notes_title", "Uwagi");
    put(w, "notes_text",
        "Pomiar wykonano w godzinach 11:00–13:30 czasu lokalnego.\n"
        "Wyniki odnoszą się do warunków w dniu badania.\n\n"
        "Raport wygenerowano automatycznie; numeracja stołów biegnie od północno-zachodniego narożnika farmy.");
    put(w, "label_object", "Obiekt");
    put(w, "label_location", "Lokalizacja");
    put(w, "label_client", "Zleceniodawca");
    put(w, "label_date", "Data badania");
    put(w, "label_operator", "Operator / inspektor");
    put(w, "label_drone", "Dron");
    put(w, "label_camera", "Kamera");
    put(w, "label_flight_height", "Wysokość lotu");
    put(w, "label_ambient_temp", "Temperatura otoczenia");
    put(w, "label_irradiance", "Nasłonecznienie");
    put(w, "label_wind", "Wiatr");
    put(w, "label_weather", "Warunki pogodowe");
    put(w, "label_contractor", "Wykonawca");
    put(w, "label_contact", "Kontakt");
    put(w, "label_address", "Adres");
    w.EndObject();

    // The name and date repeat the options and the ambient temperature comes from the farm; the
    // other values are fixed sample text. Numbers are written as text with their units.
    w.Key("inspection_meta");
    w.StartObject();
    put(w, "object_name", o.site_name);
    put(w, "location", "dz. nr 412/7, obręb Zielona Dolina, gm. Oleśnica, woj. dolnośląskie");
    put(w, "client", "Zielona Dolina Energia sp. z o.o.");
    put(w, "date", o.inspection_date);
    put(w, "operator", "inż. Marta Kowalczyk (świadectwo UAV VLOS/BVLOS)");
    put(w, "drone", "DJI Matrice 350 RTK");
    put(w, "camera", "DJI Zenmuse H20T (radiometryczna, 640 × 512 px)");
    put(w, "flight_height_agl", "35 m AGL");
    put(w, "ambient_temp", pl1(f.ambient) + " °C");
    put(w, "irradiance", "870 W/m²");
    put(w, "wind", "2,5 m/s, SW");
    put(w, "weather", "bezchmurnie, sucho");
    put(w, "contractor", "Termowizja Lotnicza sp. z o.o.");
    put(w, "contact", "biuro@termowizja.example, +48 71 000 00 00");
    put(w, "address", "ul. Słoneczna 12, 50-001 Wrocław");
    w.EndObject();

    w.Key("sections");
    w.StartObject();
    w.Key("summary");
    w.StartObject();
    put(w, "title", "3. Podsumowanie wyników");
    put_int(w, "panel_count", c.panels);
    // Counts panels with any defect kind, whereas "defect_count" in the manifest comes from
    // is_defective; the two can differ for the same farm.
    put_int(w, "defect_count", c.anomalies);
    put_int(w, "priority_p34_count", c.p34);
    put_int(w, "measured_defect_count", c.measured);
    w.Key("status_counts");
    // The keys are the status texts found in the data, not a fixed set; a farm without anomalies
    // gets an empty object.
    w.StartObject();
    for (const auto& [status, n] : c.status) put_int(w, status, n);
    w.EndObject();
    w.EndObject();
    w.Key("recommendations");
    w.StartObject();
    put(w, "title", "8. Zalecenia serwisowe");
    // The advice is built paragraph by paragraph, with a blank line between them. The first and
    // the last are written for each farm, even when no panel has P3 or P4; those between appear
    // only if their defect kind occurs.
    std::string rec;
    rec += "Moduły o priorytecie P3 i P4 (" + std::to_string(c.p34) +
           " szt.) należy naprawić lub wymienić w ciągu 14 dni; punkty gorące o ΔT powyżej 20 K grożą "
           "trwałym uszkodzeniem laminatu.";
    if (c.diode) {
        rec += "\n\nModuły z aktywną diodą bypass (" + std::to_string(c.diode) +
               " szt.): sprawdzić diody w puszkach przyłączeniowych i prądy stringów.";
    }
    // Cracked cells and broken glass share one paragraph and one number: 3 cracks and 2 mechanical
    // defects are reported as 5.
    if (c.crack || c.mechanical) {
        rec += "\n\nModuły z pęknięciami ogniw lub uszkodzoną szybą (" + std::to_string(c.crack + c.mechanical) +
               " szt.): zgłosić reklamację producentowi, dołączając termogramy z tego raportu.";
    }
    if (c.soiling) {
        rec += "\n\nZabrudzone moduły (" + std::to_string(c.soiling) +
               " szt.): umyć wodą demineralizowaną i rozważyć częstsze koszenie pod stołami.";
    }
    rec +=
        "\n\nPo wykonaniu napraw zaleca się ponowną inspekcję termowizyjną w celu potwierdzenia ich "
        "skuteczności.";
    put(w, "text", rec);
    w.EndObject();
    w.EndObject();
    w.EndObject();
}

}  // namespace

namespace {

// Writes the project object, with the panels in the farm's order. The report comes last and only
// on request, as a member of the same object.
template <class W>
void write_project(W& w, const Farm& f, bool embed_report) {
    w.StartObject();
    put(w, "format_version", f.opt.format_1_1 ? "1.1" : "1.2");
    put(w, "site_name", f.opt.site_name);
    put(w, "inspection_date", f.opt.inspection_date);
    put(w, "exported_by", "Plenavo 0.31.2");
    w.Key("map_image");
    w.StartObject();
    put_int(w, "width", f.map_w);
    put_int(w, "height", f.map_h);
    put_number(w, "pixels_per_metre", f.scale, 3);
    w.EndObject();
    put(w, "model_units", "m");
    w.Key("panels");
    w.StartArray();
    for (const Panel& p : f.panels) write_panel(w, f, p);
    w.EndArray();
    if (embed_report) {
        w.Key("report");
        write_report(w, f);
    }
    w.EndObject();
}

}  // namespace

std::string project_json(const Farm& f, bool embed_report) {
    // Indentation adds much text per panel, so farms of more than 2000 panels are written without
    // it; one of exactly 2000 is still indented.
    const bool dense = f.panels.size() > 2000;
    std::string out;
    // Only an estimate to avoid repeated reallocation, and the string grows past it if needed:
    // 3000 panels reserve 3000 × 620 + 4096 = 1,864,096 bytes.
    out.reserve(f.panels.size() * (dense ? 620 : 900) + 4096);
    StringStream stream(out);
    // The two writers are unrelated types, so each branch creates its own and instantiates
    // write_project for it.
    if (dense) {
        DenseJson w(stream);
        write_project(w, f, embed_report);
    } else {
        PrettyJson w(stream);
        w.SetIndent(' ', 2);
        write_project(w, f, embed_report);
    }
    // Appended to the string directly, after the root object is closed; the writer must not be
    // used for it, since it would take a further value as JSON.
    out += '\n';
    return out;
}

// Writes the package's table of contents: the inspection's key data, then the paths of the parts.
// Optional parts are named only when their option is set, so a reader can tell from a missing key
// that a part is absent.
std::string manifest_json(const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    std::string out;
    StringStream stream(out);
    PrettyJson w(stream);
    w.SetIndent(' ', 2);
    w.StartObject();
    put(w, "site_name", o.site_name);
    put(w, "inspection_date", o.inspection_date);
    put(w, "created_at", created_at(o));
    put_int(w, "panel_count", c.panels);
    put_int(w, "defect_count", c.defects);
    put(w, "schema", o.format_1_1 ? "plenavo.solpak/1.1" : "plenavo.solpak/1.2");
    put(w, "exporter", "Plenavo 0.31.2");
    w.Key("data");
    w.StartObject();
    put(w, "project", "data/project.json");
    // A report inside the project has no path of its own. project_json takes that choice as a
    // separate argument, so the caller has to keep it in step with report_in_project.
    if (o.with_report && !o.report_in_project) put(w, "report", "data/report.json");
    w.EndObject();
    if (o.with_images) {
        w.Key("maps");
        w.StartObject();
        put(w, "preview", "maps/preview.jpg");
        put(w, "ir", "maps/ir.png");
        w.EndObject();
    }
    if (o.with_model) put(w, "model3d", "model/farm.ply");
    if (o.with_logo) put(w, "logo", "branding/logo.png");
    w.EndObject();
    out += '\n';
    return out;
}

// Gives the same content as the embedded report, but is indented whatever the size of the farm,
// since its length hardly depends on the number of panels.
std::string report_json(const Farm& f) {
    std::string out;
    StringStream stream(out);
    PrettyJson w(stream);
    w.SetIndent(' ', 2);
    write_report(w, f);
    out += '\n';
    return out;
}

}  // namespace heliodex::tools::sample
