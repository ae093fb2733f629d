// Helpers of the map view tests: documents, images and a loaded view.
#pragma once

#include "map2d_view.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace heliodex::test {

// Parses JSON text, failing the test on malformed text.
JsonDocPtr json(const std::string& text);

// A panel record with a rectangular outline; `extra` is spliced into the
// object (", \"priority\": \"P3\"" and the like).
std::string rect_panel(const std::string& id, double x, double y, double w, double h, const std::string& extra = "");

// {"panels": [ ...joined... ]}
std::string project_of(const std::vector<std::string>& panels);

// Writes a one-colour image with QImage::save.
void write_image(const std::filesystem::path& file, int w, int h, const QColor& colour, const char* format = "PNG");

// Writes a PNG by hand, chunk by chunk: an 8-bit RGB image of the declared
// size whose rows are `data_rows` rows of zeros (fewer than declared gives a
// truncated image). Used for sizes that QImage itself cannot hold.
void write_raw_png(const std::filesystem::path& file, quint32 width, quint32 height, quint32 data_rows);

class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::filesystem::path base() const;
    // Loads the view with these documents (kept alive in the fixture).
    void load(const std::string& manifest_text, const std::string& project_text);
    // Shows the view and waits until it is on screen.
    void show();

    QTemporaryDir dir;
    std::unique_ptr<Map2DView> view;
    JsonDocPtr manifest;
    JsonDocPtr project;
};

// The panel record at `index` of the loaded project.
const JsonValue* panel_at(const JsonDocPtr& project, int index);

}  // namespace heliodex::test
