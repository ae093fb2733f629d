// What a document may be, judged before it is read whole or parsed: its
// size and its count of values.
#include "archive.h"
#include "document_budget.h"
#include "errors.h"
#include "json.h"
#include "package_reader.h"
#include "raw_zip.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
namespace fs = std::filesystem;

namespace {

struct CountCase {
    const char* what;
    std::string text;
    std::uint64_t values;
};

TEST(DocumentBudget, ValuesAreCountedWithoutParsing) {
    const CountCase cases[] = {
        {"scalars", R"([1, -2.5e3, true, false, null, NaN, -Infinity, "x"])", 9},
        {"names count as values", R"({"a": {"b": []}, "c": ""})", 7},
        {"escaped quotes and backslashes", R"(["a\"b", "c\\", "\\\"", 1])", 5},
        {"digits and literals inside texts", R"(["1 2 3 true", "[{"])", 3},
        {"an unclosed text", R"([1, "abc)", 3},
    };
    for (const CountCase& c : cases) {
        // Below twice the limit a text is not scanned: pad it with blanks.
        const std::string padded = c.text + std::string(2 * c.values + 2, ' ');
        EXPECT_TRUE(json_values_within(padded, c.values)) << c.what;
        EXPECT_FALSE(json_values_within(padded, c.values - 1)) << c.what;
    }
}

TEST(DocumentBudget, DocumentsOverTheBudgetAreRefusedBeforeTheParse) {
    // 41 million zeros: 82 MB of text, far over the count of values.
    std::string zeros = "{\"unused\": [";
    zeros.reserve(std::size_t(MAX_DOCUMENT_VALUES + 1000000) * 2 + 64);
    for (std::uint64_t i = 0; i <= MAX_DOCUMENT_VALUES; ++i) zeros += "0,";
    zeros += "0]}";
    try {
        parse_json(zeros, "data/project.json");
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Pakiet odrzucony: plik data/project.json zawiera ponad 40 000 000 wartości JSON, a "
                               "dokument może ich mieć najwyżej 40 000 000.");
    }

    // A file larger than the budget is refused before it is read.
    QTemporaryDir dir;
    const fs::path big = fs::path(dir.path().toStdString()) / "project.json";
    tools::write_bytes(big, "{}");
    fs::resize_file(big, MAX_DOCUMENT_BYTES + 1);  // sparse: nothing is written
    try {
        read_json_file(big, "data/project.json");
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Pakiet odrzucony: plik data/project.json ma 513 MB, a dokument może mieć najwyżej 512 MB.");
    }
}

TEST(DocumentBudget, AnEntryIsReadOnlyUpToTheSizeAsked) {
    const std::string bytes = tools::raw_zip({tools::stored_entry("manifest.json", "{\"site_name\": \"" + std::string(5000, 's') + "\"}")});
    const ZipArchive archive = ZipArchive::from_bytes(bytes, "p.solpak");
    EXPECT_EQ(archive.read_entry("manifest.json").size(), 5017u);
    try {
        archive.read_entry("manifest.json", 4096);
        ADD_FAILURE() << "read";
    } catch (const ArchiveError& e) {
        EXPECT_STREQ(e.what(), "Pakiet odrzucony: plik manifest.json ma 5 kB, a dokument może mieć najwyżej 4 kB.");
    }
}

}  // namespace
