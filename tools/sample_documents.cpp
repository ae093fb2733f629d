#include "sample_documents.h"

#include "sample_json_writer.h"
#include "sample_number_text.h"

#include <QDate>
#include <QString>

#include <map>

namespace heliodex::tools::sample {
namespace {

std::string created_at(const SampleOptions& opt) {
    if (!opt.created_at.empty()) return opt.created_at;
    const QDate d = QDate::fromString(QString::fromStdString(opt.inspection_date), Qt::ISODate);
    if (!d.isValid()) return opt.inspection_date + "T16:20:00Z";
    return d.addDays(2).toString(Qt::ISODate).toStdString() + "T16:20:00Z";
}

struct Counts {
    int panels = 0, defects = 0, anomalies = 0, p34 = 0, measured = 0;
    int hotspot = 0, crack = 0, diode = 0, soiling = 0, mechanical = 0;
    std::map<std::string, int> status;  // code-point order
};

Counts count(const Farm& f) {
    Counts c;
    c.panels = static_cast<int>(f.panels.size());
    for (const Panel& p : f.panels) {
        if (is_defective(p)) ++c.defects;
        if (p.defect == Defect::None) continue;
        ++c.anomalies;
        if (p.priority == "P3" || p.priority == "P4") ++c.p34;
        if (p.measured) ++c.measured;
        ++c.status[p.status.empty() ? "BRAK STATUSU" : p.status];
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

void write_panel(JsonWriter& w, const Farm& f, const Panel& p, bool compact) {
    w.begin_object(compact);
    w.kv("panel_id", p.id);
    w.kv("table_id", p.table_id);
    w.kv_int("row", p.row);
    w.kv_int("col", p.col);
    w.kv("string_id", "S" + p.table_id.substr(1) + "-" + std::to_string(p.row));
    w.kv("priority", p.priority);
    w.kv("defect", defect_name(p.defect));
    w.kv("service_status", p.service);
    w.kv("status", p.status);
    w.kv("report_comment", p.comment);
    w.key("temperature").begin_object(true);
    auto measured = [&](const char* k, double v) {
        if (p.measured) w.kv_num(k, v, 1);
        else w.key(k).null();
    };
    measured("min_c", p.tmin);
    measured("avg_c", p.tavg);
    measured("max_c", p.tmax);
    if (f.opt.format_1_1) {
        w.kv_num("string_reference_c", p.ref, 1);
        measured("delta_neighbor_c", p.dneighbor);
    } else {
        w.kv_num("reference_c", p.ref, 1);
        measured("delta_reference_c", round1(p.tmax - p.ref));
    }
    w.end();
    if (p.has_media) {
        w.key("media").begin_object(compact);
        w.kv("source_annotated", media_path(p, "source_annotated.png"));
        w.kv("thermal_roi", media_path(p, "thermal_roi.png"));
        w.kv("temperature_histogram", media_path(p, "temperature_histogram.png"));
        w.end();
    }
    w.key("polygon_2d").begin_array(true);
    for (const QPointF& q : p.poly2d) {
        w.begin_array(true);
        w.num(q.x(), 1);
        w.num(q.y(), 1);
        w.end();
    }
    w.end();
    w.key("polygon_3d").begin_array(true);
    for (const Vec3& q : p.poly3d) {
        w.begin_array(true);
        w.num(q.x, 3);
        w.num(q.y, 3);
        w.num(q.z, 3);
        w.end();
    }
    w.end();
    w.key("coordinate_3d").begin_array(true);
    w.num(p.centre.x, 3);
    w.num(p.centre.y, 3);
    w.num(p.centre.z, 3);
    w.end();
    w.end();
}

void write_report(JsonWriter& w, const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    const double share = c.panels ? 100.0 * c.anomalies / c.panels : 0.0;

    w.begin_object();
    w.key("texts").begin_object();
    w.kv("section_1_title", "1. Dane badania");
    w.kv("section_2_title", "2. Metodyka i zakres analizy");
    w.kv("section_3_title", "3. Podsumowanie wyników");
    w.kv("section_8_title", "8. Zalecenia serwisowe");
    w.kv("section_9_title", "9. Wnioski końcowe");
    w.kv("methodology_main",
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
    w.kv("methodology_verification",
         "Wszystkie anomalie o priorytecie P2–P4 zweryfikowano ręcznie na zdjęciach źródłowych "
         "(termogram i RGB). Emisyjność szkła przyjęto jako 0,85, a temperaturę odbitą jako temperaturę "
         "otoczenia.\n\n"
         "Niepewność pomiaru temperatury kamerą wynosi ±2 °C lub ±2% odczytu. Moduły oznaczone jako "
         "NAPRAWIONY naprawiono po badaniu; ich rekordy zachowano do porównania z kolejnymi inspekcjami.");
    w.kv("recommendations_text",
         "Moduły o priorytecie P3 i P4 należy naprawić lub wymienić w pierwszej kolejności.\n\n"
         "Pozostałe anomalie należy zweryfikować podczas najbliższego przeglądu okresowego.");
    w.kv("conclusions_text",
         "Na obiekcie „" + o.site_name + "” zbadano " + std::to_string(c.panels) + " modułów. Stwierdzono " +
             std::to_string(c.anomalies) + " anomalii (" + pl1(share) + "% modułów), w tym " + std::to_string(c.p34) +
             " o wysokim priorytecie (P3/P4).\n\n" +
             (share < 5 ? "Stan techniczny instalacji oceniono jako dobry. "
                        : "Stan techniczny instalacji oceniono jako zadowalający. ") +
             "Usunięcie wskazanych usterek pozwoli ograniczyć straty produkcji i ryzyko dalszej degradacji "
             "modułów.\n\n"
             "Kolejną inspekcję termowizyjną zaleca się wykonać po zakończeniu napraw, nie później niż za "
             "12 miesięcy.");
    w.kv("notes_title", "Uwagi");
    w.kv("notes_text",
         "Pomiar wykonano w godzinach 11:00–13:30 czasu lokalnego.\n"
         "Wyniki odnoszą się do warunków w dniu badania.\n\n"
         "Raport wygenerowano automatycznie; numeracja stołów biegnie od północno-zachodniego narożnika farmy.");
    w.kv("label_object", "Obiekt");
    w.kv("label_location", "Lokalizacja");
    w.kv("label_client", "Zleceniodawca");
    w.kv("label_date", "Data badania");
    w.kv("label_operator", "Operator / inspektor");
    w.kv("label_drone", "Dron");
    w.kv("label_camera", "Kamera");
    w.kv("label_flight_height", "Wysokość lotu");
    w.kv("label_ambient_temp", "Temperatura otoczenia");
    w.kv("label_irradiance", "Nasłonecznienie");
    w.kv("label_wind", "Wiatr");
    w.kv("label_weather", "Warunki pogodowe");
    w.kv("label_contractor", "Wykonawca");
    w.kv("label_contact", "Kontakt");
    w.kv("label_address", "Adres");
    w.end();

    w.key("inspection_meta").begin_object();
    w.kv("object_name", o.site_name);
    w.kv("location", "dz. nr 412/7, obręb Zielona Dolina, gm. Oleśnica, woj. dolnośląskie");
    w.kv("client", "Zielona Dolina Energia sp. z o.o.");
    w.kv("date", o.inspection_date);
    w.kv("operator", "inż. Marta Kowalczyk (świadectwo UAV VLOS/BVLOS)");
    w.kv("drone", "DJI Matrice 350 RTK");
    w.kv("camera", "DJI Zenmuse H20T (radiometryczna, 640 × 512 px)");
    w.kv("flight_height_agl", "35 m AGL");
    w.kv("ambient_temp", pl1(f.ambient) + " °C");
    w.kv("irradiance", "870 W/m²");
    w.kv("wind", "2,5 m/s, SW");
    w.kv("weather", "bezchmurnie, sucho");
    w.kv("contractor", "Termowizja Lotnicza sp. z o.o.");
    w.kv("contact", "biuro@termowizja.example, +48 71 000 00 00");
    w.kv("address", "ul. Słoneczna 12, 50-001 Wrocław");
    w.end();

    w.key("sections").begin_object();
    w.key("summary").begin_object();
    w.kv("title", "3. Podsumowanie wyników");
    w.kv_int("panel_count", c.panels);
    w.kv_int("defect_count", c.anomalies);
    w.kv_int("priority_p34_count", c.p34);
    w.kv_int("measured_defect_count", c.measured);
    w.key("status_counts").begin_object();
    for (const auto& [status, n] : c.status) w.kv_int(status, n);
    w.end();
    w.end();
    w.key("recommendations").begin_object();
    w.kv("title", "8. Zalecenia serwisowe");
    std::string rec;
    rec += "Moduły o priorytecie P3 i P4 (" + std::to_string(c.p34) +
           " szt.) należy naprawić lub wymienić w ciągu 14 dni; punkty gorące o ΔT powyżej 20 K grożą "
           "trwałym uszkodzeniem laminatu.";
    if (c.diode) {
        rec += "\n\nModuły z aktywną diodą bypass (" + std::to_string(c.diode) +
               " szt.): sprawdzić diody w puszkach przyłączeniowych i prądy stringów.";
    }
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
    w.kv("text", rec);
    w.end();
    w.end();
    w.end();
}

}  // namespace

std::string project_json(const Farm& f, bool embed_report) {
    const bool compact = f.panels.size() > 2000;
    std::string out;
    out.reserve(f.panels.size() * (compact ? 620 : 900) + 4096);
    JsonWriter w(out, compact);
    w.begin_object();
    w.kv("format_version", f.opt.format_1_1 ? "1.1" : "1.2");
    w.kv("site_name", f.opt.site_name);
    w.kv("inspection_date", f.opt.inspection_date);
    w.kv("exported_by", "Plenavo 0.31.2");
    w.key("map_image").begin_object(true);
    w.kv_int("width", f.map_w);
    w.kv_int("height", f.map_h);
    w.kv_num("pixels_per_metre", f.scale, 3);
    w.end();
    w.kv("model_units", "m");
    w.key("panels").begin_array();
    for (const Panel& p : f.panels) write_panel(w, f, p, compact);
    w.end();
    if (embed_report) {
        w.key("report");
        write_report(w, f);
    }
    w.end();
    out += '\n';
    return out;
}

std::string manifest_json(const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.kv("site_name", o.site_name);
    w.kv("inspection_date", o.inspection_date);
    w.kv("created_at", created_at(o));
    w.kv_int("panel_count", c.panels);
    w.kv_int("defect_count", c.defects);
    w.kv("schema", o.format_1_1 ? "plenavo.solpak/1.1" : "plenavo.solpak/1.2");
    w.kv("exporter", "Plenavo 0.31.2");
    w.key("data").begin_object();
    w.kv("project", "data/project.json");
    if (o.with_report && !o.report_in_project) w.kv("report", "data/report.json");
    w.end();
    if (o.with_images) {
        w.key("maps").begin_object();
        w.kv("preview", "maps/preview.jpg");
        w.kv("ir", "maps/ir.png");
        w.end();
    }
    if (o.with_model) w.kv("model3d", "model/farm.ply");
    if (o.with_logo) w.kv("logo", "branding/logo.png");
    w.end();
    out += '\n';
    return out;
}

std::string report_json(const Farm& f) {
    std::string out;
    JsonWriter w(out);
    write_report(w, f);
    out += '\n';
    return out;
}

}  // namespace heliodex::tools::sample
