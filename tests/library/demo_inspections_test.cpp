// The demo pair of the sample generator: the same farm a year apart gives the
// comparison something in every list.
#include "json.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"
#include "report_compare.h"
#include "sample_package.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace heliodex {
namespace {

PackageDocuments write_and_read(const QTemporaryDir& dir, const char* name, const tools::SampleOptions& o) {
    const auto path = utf8_path(dir.filePath(name).toStdString());
    tools::write_sample_package(path, o);
    return load_solpak_project(path);
}

TEST(DemoInspections, AYearLaterEveryKindOfChangeShows) {
    QTemporaryDir dir;
    tools::SampleOptions older;
    older.inspection_date = "2025-06-12";
    older.with_images = false;
    older.with_model = false;
    tools::SampleOptions newer = older;
    newer.inspection_date = "2026-06-16";
    newer.follow_up = true;
    const PackageDocuments a = write_and_read(dir, "older.solpak", older);
    const PackageDocuments b = write_and_read(dir, "newer.solpak", newer);

    // The same farm: the same site and the same panels.
    EXPECT_EQ(display_text(member(*a.manifest, "site_name")), display_text(member(*b.manifest, "site_name")));
    const auto pa = project_panels(a.project), pb = project_panels(b.project);
    ASSERT_EQ(pa.size(), 144u);
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(panel_id_text(*pa[i]), panel_id_text(*pb[i]));

    const ComparisonResult r = compare_report_projects(a.project, b.project);
    EXPECT_GE(r.new_defects.size(), 2u);
    EXPECT_GE(r.resolved_defects.size(), 2u);
    EXPECT_GE(r.persistent_defects.size(), 2u);
    EXPECT_GE(r.priority_changes.size(), 1u);
    EXPECT_GE(r.status_changes.size(), 2u);
    EXPECT_GE(r.temperature_changes.size(), 2u);
    // Modules without a defect in either inspection keep their temperatures,
    // so the changes stay a readable few.
    EXPECT_LT(r.changed_panels.size(), pa.size() / 3);
    // A mended module is settled again.
    for (const DefectItem& item : r.resolved_defects) {
        ASSERT_TRUE(item.new_panel);
        const std::string service = display_text(member(item.new_panel, "service_status"));
        EXPECT_TRUE(service == "NAPRAWIONY" || service == "WYMIENIONY") << service;
    }
}

TEST(DemoInspections, WithoutFollowUpTheFarmIsTheSame) {
    QTemporaryDir dir;
    tools::SampleOptions o;
    o.with_images = false;
    o.with_model = false;
    const PackageDocuments a = write_and_read(dir, "a.solpak", o);
    const PackageDocuments b = write_and_read(dir, "b.solpak", o);
    EXPECT_TRUE(compare_report_projects(a.project, b.project).changed_panels.empty());
}

}  // namespace
}  // namespace heliodex
