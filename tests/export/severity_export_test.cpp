// The severity columns of the export and the work order grouped by class.
#include "defects_export.h"
#include "panel_rules.h"
#include "work_order.h"

#include <gtest/gtest.h>

using namespace heliodex;

namespace {

// Wraps the text of a JSON array as the project's panels member, so the records go through the
// same normalising and listing as those of a real package. The records are used after the local
// project has gone out of scope, so they have to keep its document alive themselves.
std::vector<JsonPtr> records(const std::string& panels) {
    auto project = parse_json(R"({"panels": )" + panels + "}", "project.json");
    normalize_project_temperature_fields(*project);
    return project_panels(project);
}

std::vector<std::string> ids(const std::vector<JsonPtr>& panels) {
    std::vector<std::string> out;
    for (const JsonPtr& p : panels) out.push_back(panel_id_text(*p));
    return out;
}

}  // namespace

// Exports the same two panels with no rule and then with three rules. Panel A has 60 − 51 = 9 °C
// over its reference; panel B has no temperature.
TEST(SeverityExport, ColumnsFollowTheDefectColumnsOnlyWithARule) {
    DefectExport data;
    data.panels = records(R"([{"panel_id": "A", "temperature": {"max_c": 60, "reference_c": 51}},
                              {"panel_id": "B"}])");
    const std::string plain = defects_csv(data);
    data.severity = SeverityRule{800.0, {}};
    const std::string with = defects_csv(data);
    // Compares only the text before the first CRLF, the header row: a rule may append its two
    // columns but must leave the earlier ones as they were.
    EXPECT_EQ(plain.substr(0, plain.find("\r\n")) + ";ΔTn [°C];Klasa ΔTn", with.substr(0, with.find("\r\n")));
    // 9 × 1000 / 800 = 11.25, written as the card writes it.
    EXPECT_NE(with.find("\r\nA;;;;;;;;;60;51;9;;11,2;naprawa planowa\r\n"), std::string::npos) << with;
    // A panel without a temperature leaves the figure empty but still names its class as missing.
    EXPECT_NE(with.find("\r\nB;;;;;;;;;;;;;;brak klasy\r\n"), std::string::npos) << with;
    // 9 × 1000 / 500 = 18. The class is the same as at 800, but at 500 it is marked as indicative.
    data.severity = SeverityRule{500.0, {}};
    EXPECT_NE(defects_csv(data).find(";18;naprawa planowa (orientacyjna)\r\n"), std::string::npos);
    // A rule without an irradiance cannot scale the 9 °C, so the difference stays in its column
    // while the scaled figure is empty and no class is given.
    data.severity = SeverityRule{};
    EXPECT_NE(defects_csv(data).find("\r\nA;;;;;;;;;60;51;9;;;brak klasy\r\n"), std::string::npos);
}

struct GroupCase {
    const char* name;
    bool by_class;
    std::vector<std::string> order;
};

class WorkOrderByClass : public ::testing::TestWithParam<GroupCase> {};

TEST_P(WorkOrderByClass, GroupsWithinPriorityOnlyWhenAsked) {
    // At 1,000 W/m²: a (P3, 5 → obserwacja), b (P3, none), c (P3, 25 →
    // pilna), d (P4, 12 → planowa), e (P3, 15 → planowa), f (P4, 30 → pilna).
    const auto panels = records(R"([
        {"panel_id": "a", "priority": "P3", "temperature": {"delta_reference_c": 5}},
        {"panel_id": "b", "priority": "P3"},
        {"panel_id": "c", "priority": "P3", "temperature": {"delta_reference_c": 25}},
        {"panel_id": "d", "priority": "P4", "temperature": {"delta_reference_c": 12}},
        {"panel_id": "e", "priority": "P3", "temperature": {"delta_reference_c": 15}},
        {"panel_id": "f", "priority": "P4", "temperature": {"delta_reference_c": 30}}])");
    const SeverityRule rule{1000.0, {}};
    // A null rule means no grouping by class, only by priority.
    EXPECT_EQ(ids(work_order_sequence(panels, GetParam().by_class ? &rule : nullptr)), GetParam().order);
}

// With the rule, P4 still comes before P3: f (30) passes d (12), then c (25), e (15), a (5), and
// b, which has no class, comes last. Without it, each priority keeps the list order.
INSTANTIATE_TEST_SUITE_P(Cases, WorkOrderByClass,
                         ::testing::Values(GroupCase{"list_order", false, {"d", "f", "a", "b", "c", "e"}},
                                           GroupCase{"by_class", true, {"f", "d", "c", "e", "a", "b"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The log's column follows all others, only when the app hands a log over.
TEST(RepairLogExport, ColumnFollowsOnlyWithALog) {
    DefectExport data;
    data.panels = records(R"([{"panel_id": "A", "service_status": "DO NAPRAWY"}, {"panel_id": "B"}])");
    const std::string plain = defects_csv(data);
    // An empty optional means that the log holds nothing on the panel; the row of B then ends in
    // an empty cell.
    data.repair_mark = [](const JsonValue& panel) -> std::optional<RepairMark> {
        if (panel_id_text(panel) != "A") return std::nullopt;
        return RepairMark{"naprawiono", "2026-03-05", "Jan", true};
    };
    const std::string with = defects_csv(data);
    EXPECT_EQ(plain.substr(0, plain.find("\r\n")) + ";Dziennik napraw", with.substr(0, with.find("\r\n")));
    // The package's own status stays in its column.
    EXPECT_NE(with.find("\r\nA;;;;;;DO NAPRAWY;;;;;;;naprawiono (2026-03-05, Jan)\r\n"), std::string::npos) << with;
    EXPECT_NE(with.find("\r\nB;;;;;;;;;;;;;\r\n"), std::string::npos) << with;
    // With both options set the log column stays last, after the two severity columns.
    data.severity = SeverityRule{800.0, {}};
    const std::string both = defects_csv(data);
    EXPECT_EQ(both.substr(0, both.find("\r\n")),
              plain.substr(0, plain.find("\r\n")) + ";ΔTn [°C];Klasa ΔTn;Dziennik napraw");
}
