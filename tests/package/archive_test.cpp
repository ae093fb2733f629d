#include "archive.h"
#include "errors.h"
#include "package_builder.h"
#include "package_reader.h"
#include "paths.h"
#include "raw_zip.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace heliodex;
namespace fs = std::filesystem;

namespace {

fs::path tmp_path(const QTemporaryDir& dir, const char* name) { return utf8_path(dir.filePath(name).toStdString()); }

std::string slurp(const fs::path& p) { return read_file_bytes(p); }

}  // namespace

TEST(ResolveInWorkdir, StaysInside) {
    const fs::path base = "/work/solpak_x";
    const std::pair<const char*, const char*> cases[] = {
        {"maps/ir.png", "/work/solpak_x/maps/ir.png"},
        {"./maps//ir.png", "/work/solpak_x/maps/ir.png"},
        {"a/../b.png", "/work/solpak_x/b.png"},
        {"media\\P1\\roi.png", "/work/solpak_x/media/P1/roi.png"},
        {"../x.png", nullptr},
        {"a/../../x.png", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:/Windows/x.png", nullptr},
        {"c:x.png", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const auto& [rel, expected] : cases) {
        const auto got = resolve_in_workdir(base, rel);
        if (expected) {
            ASSERT_TRUE(got.has_value()) << rel;
            EXPECT_EQ(got->generic_string(), expected) << rel;
        } else {
            EXPECT_FALSE(got.has_value()) << rel;
        }
    }
}

TEST(SanitizeEntryName, DropsRootDriveAndParentSteps) {
    const std::pair<const char*, const char*> cases[] = {
        {"data/project.json", "data/project.json"}, {"../../evil.txt", "evil.txt"},
        {"/abs/x.txt", "abs/x.txt"},                {"C:\\win\\y.txt", "win/y.txt"},
        {"a/../../z.txt", "a/z.txt"},               {"./a/./b", "a/b"},
        {"..", ""},                                 {"dir/", "dir"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(sanitize_entry_name(name), expected) << name;
}

TEST(ZipArchive, ExtractsStoredAndDeflatedEntriesInside) {
    QTemporaryDir dir;
    const fs::path zip = tmp_path(dir, "p.solpak");
    const std::string big(200000, 'x');
    tools::PackageBuilder()
        .add("manifest.json", "{\"site_name\": \"Farma\"}", false)
        .add("data/project.json", big, true)
        .add("empty/", "", false)
        .add("../../outside.txt", "escape", true)
        .add("/abs.txt", "abs", true)
        .add("C:\\drive.txt", "drive", true)
        .add_symlink("link", "/etc/passwd")
        .write(zip);
    const fs::path out = tmp_path(dir, "work/solpak_1");
    fs::create_directories(out);
    ZipArchive archive(zip);
    archive.extract_all(out);
    EXPECT_EQ(slurp(out / "manifest.json"), "{\"site_name\": \"Farma\"}");
    EXPECT_EQ(slurp(out / "data/project.json"), big);
    EXPECT_TRUE(fs::is_directory(out / "empty"));
    EXPECT_EQ(slurp(out / "outside.txt"), "escape");
    EXPECT_EQ(slurp(out / "abs.txt"), "abs");
    EXPECT_EQ(slurp(out / "drive.txt"), "drive");
    EXPECT_FALSE(fs::exists(tmp_path(dir, "outside.txt")));
    EXPECT_FALSE(fs::exists(tmp_path(dir, "work/outside.txt")));
    EXPECT_FALSE(fs::is_symlink(out / "link"));
    EXPECT_FALSE(fs::exists(out / "link"));
}

TEST(ZipArchive, ReadsOneEntryByExactName) {
    QTemporaryDir dir;
    const fs::path zip = tmp_path(dir, "p.solpak");
    tools::PackageBuilder().add("manifest.json", "{}", true).add("data/Manifest.json", "x").write(zip);
    ZipArchive archive(zip);
    EXPECT_EQ(archive.read_entry("manifest.json"), "{}");
    EXPECT_THROW(archive.read_entry("MANIFEST.JSON"), ArchiveError);
    EXPECT_THROW(archive.read_entry("data/project.json"), ArchiveError);
}

TEST(ZipArchive, ReadsWhatExtractionLeavesAtThePath) {
    // Entries in archive order, and what a document's path reads of them: the
    // path resolves as the open resolves it, and of several entries extracted
    // to one place the last counts, exactly as on disk after extraction.
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string name;
        std::optional<std::string> expected;  // none: no such entry
    };
    const Case cases[] = {
        {{{"data/project.json", "p"}}, "./data/project.json", "p"},
        {{{"data/project.json", "p"}}, "data//project.json", "p"},
        {{{"data/project.json", "p"}}, "data/x/../project.json", "p"},
        {{{"data/project.json", "p"}}, "data\\project.json", "p"},
        {{{"/data/project.json", "p"}}, "/data/project.json", std::nullopt},
        {{{"../project.json", "p"}}, "../project.json", std::nullopt},
        {{{"C:/p.json", "p"}}, "C:/p.json", std::nullopt},
        {{{"manifest.json", "first"}, {"manifest.json", "last"}}, "manifest.json", "last"},
        {{{"manifest.json", "first"}, {"./manifest.json", "last"}}, "manifest.json", "last"},
        {{{"../manifest.json", "climbing"}, {"manifest.json", "last"}}, "manifest.json", "last"},
        {{{"manifest.json", "first"}, {"/manifest.json", "last"}}, "manifest.json", "last"},
        {{{"manifest.json/", ""}}, "manifest.json", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const fs::path zip = tmp_path(dir, ("p" + std::to_string(n++) + ".solpak").c_str());
        tools::PackageBuilder b;
        for (const auto& [entry, content] : c.entries) b.add(entry, content);
        b.write(zip);
        ZipArchive archive(zip);
        if (!c.expected) {
            EXPECT_THROW(archive.read_entry(c.name), ArchiveError) << c.name;
            continue;
        }
        EXPECT_EQ(archive.read_entry(c.name), *c.expected) << c.name;
        const fs::path out = tmp_path(dir, "out");
        archive.extract_all(out);
        EXPECT_EQ(read_file_bytes(*resolve_in_workdir(out, c.name)), *c.expected) << c.name;
    }
}

TEST(ZipArchive, RefusesFilesThatAreNoArchive) {
    QTemporaryDir dir;
    const fs::path bogus = tmp_path(dir, "bogus.solpak");
    std::ofstream(bogus) << "this is not a zip archive at all";
    try {
        ZipArchive archive(bogus);
        FAIL() << "opened a text file";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("ZIP"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ZipArchive(tmp_path(dir, "missing.solpak")), ArchiveError);
    // Found by fuzzing: an empty archive in memory leaked its buffer.
    for (const char* bytes : {"", "PK", "PK\x05\x06"}) {
        EXPECT_THROW(ZipArchive::from_bytes(bytes, "pusty.solpak"), ArchiveError) << bytes;
    }
}

// The reason a file cannot be opened is the system's, said in Polish, after
// the file's path.
TEST(ZipArchive, AFileThatCannotBeOpenedIsNamedWithAPolishReason) {
    QTemporaryDir dir;
    const fs::path folder = tmp_path(dir, "folder.solpak");
    fs::create_directory(folder);
    const fs::path locked = tmp_path(dir, "zablokowany.solpak");
    std::ofstream(locked) << "PK";
    fs::permissions(locked, fs::perms::none);
    // Whoever may read any file (an administrator) reads this one too.
    const bool locked_is_unreadable = !std::ifstream(locked).is_open();
    const struct {
        const char* name;
        fs::path path;
        const char* reason;
    } cases[] = {
        {"missing", tmp_path(dir, "brak.solpak"), "plik nie istnieje"},
        {"a folder", folder, "to folder, a nie plik"},
        {"unreadable", locked, "brak uprawnień"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == locked && !locked_is_unreadable) continue;
        try {
            ZipArchive archive(c.path);
            ADD_FAILURE() << "opened";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), "Nie można otworzyć pliku: " + path_to_utf8(c.path) + " (" + c.reason + ")");
        }
    }
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(SystemErrorText, SaysTheSystemsReasonInPolish) {
    const std::pair<std::errc, const char*> table[] = {
        {std::errc::no_such_file_or_directory, "plik lub folder nie istnieje"},
        {std::errc::permission_denied, "brak uprawnień"},
        {std::errc::no_space_on_device, "brak miejsca na dysku"},
        {std::errc::is_a_directory, "to folder, a nie plik"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(system_error_text(std::make_error_code(code)), text);
    EXPECT_EQ(system_error_text(std::error_code(987654, std::generic_category())), "błąd systemu nr 987654");
    // A failure of the standard library is described in Polish too.
    const fs::filesystem_error fs_failure("x", fs::path("/nie/ma"), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(failure_text(fs_failure), "Błąd systemu plików: /nie/ma (plik lub folder nie istnieje).");
    EXPECT_EQ(failure_text(std::bad_alloc()), "Za mało pamięci.");
    EXPECT_EQ(failure_text(FileError("Opis.")), "Opis.");
}

TEST(ZipArchive, RefusesWhatDoesNotFitOnTheDisk) {
    QTemporaryDir dir;
    try {
        ensure_disk_space(std::uint64_t(1) << 62, utf8_path(dir.path().toStdString()));
        FAIL() << "accepted an archive larger than any disk";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("Za mało miejsca"), std::string::npos);
    }
    EXPECT_NO_THROW(ensure_disk_space(1024, utf8_path(dir.path().toStdString())));
}

TEST(ZipArchive, DamagedEntriesAreRefusedWhetherExtractedOrRead) {
    std::string text(100000, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7919) % 26);
    struct Case {
        const char* name;
        std::function<tools::RawEntry()> entry;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // The stream ends well before the size the entry declares, without any error of its own.
        {"yields fewer bytes than declared", [&] { auto e = tools::deflated_entry("d.txt", text); e.size += 5; return e; }, "Uszkodzony plik d.txt w pakiecie (niepełne dane)"},
        {"stored data ends before the archive does", [&] { auto e = tools::stored_entry("d.txt", text); e.comp_size += 200000; e.size += 200000; return e; }, "Uszkodzony plik d.txt"},
        {"deflate stream cut short", [&] { auto e = tools::deflated_entry("d.txt", text); e.data.resize(e.data.size() / 2); e.comp_size = e.data.size(); return e; }, "Uszkodzony plik d.txt"},
        {"yields more bytes than declared", [&] { auto e = tools::deflated_entry("d.txt", text); e.size -= 5; return e; }, "Uszkodzony plik d.txt"},
        {"CRC wrong", [&] { auto e = tools::deflated_entry("d.txt", text); e.crc ^= 1; return e; }, "Uszkodzony plik d.txt"},
        {"deflate data corrupt", [&] { auto e = tools::deflated_entry("d.txt", text); e.data[10] ^= 0x55; return e; }, "Uszkodzony plik d.txt"},
        {"encrypted", [&] { auto e = tools::deflated_entry("d.txt", text); e.flags |= 1; return e; }, "d.txt"},
        {"bzip2 data that is none", [&] { auto e = tools::deflated_entry("d.txt", text); e.method = 12; return e; }, "d.txt"},
    };
    for (const Case& c : cases) {
        const std::string bytes = tools::raw_zip({tools::stored_entry("manifest.json", "{}"), c.entry()});
        QTemporaryDir dir;
        try {
            ZipArchive::from_bytes(bytes, "p.solpak").read_entry("d.txt");
            ADD_FAILURE() << c.name << ": read";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
        try {
            ZipArchive::from_bytes(bytes, "p.solpak").extract_all(utf8_path(dir.path().toStdString()));
            ADD_FAILURE() << c.name << ": extracted";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
        // The sound entry before it still reads.
        EXPECT_EQ(ZipArchive::from_bytes(bytes, "p.solpak").read_entry("manifest.json"), "{}") << c.name;
    }
}

TEST(ZipArchive, DeclaredSizesThatOverflowWhenSummedStillFailTheSpaceCheck) {
    std::vector<tools::RawEntry> entries;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        auto e = tools::stored_entry(name, "x");
        e.zip64 = true;
        e.size = (std::uint64_t(1) << 63) + 1;  // the three wrap round to a few bytes
        e.comp_size = 1;
        entries.push_back(e);
    }
    const ZipArchive archive = ZipArchive::from_bytes(tools::raw_zip(entries), "p.solpak");
    EXPECT_EQ(archive.declared_size(), std::numeric_limits<std::uint64_t>::max());
    QTemporaryDir dir;
    EXPECT_THROW(ensure_disk_space(archive.declared_size(), utf8_path(dir.path().toStdString())), ArchiveError);
    EXPECT_THROW(archive.extract_all(utf8_path(dir.path().toStdString())), ArchiveError);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ZipArchive, CompressionRatioBound) {
    const std::uint64_t mb = 1 << 20;
    struct Case {
        std::uint64_t size;
        std::uint64_t compressed;
        bool refused;
    };
    const Case cases[] = {
        {100 * mb, 0, false},           // not over 100 MB
        {100 * mb + 1, 0, true},        // nothing stored for it at all
        {100 * mb + 1, 1, true},
        {1000 * mb, mb, false},         // exactly 1,000:1
        {1000 * mb + 1, mb, true},
        {1024 * mb, 2 * mb, false},
        {~std::uint64_t(0), ~std::uint64_t(0) / 1001, true},
    };
    for (const Case& c : cases) {
        if (c.refused) {
            try {
                check_compression_ratio("big.bin", c.size, c.compressed);
                ADD_FAILURE() << c.size << " from " << c.compressed;
            } catch (const ArchiveError& e) {
                EXPECT_NE(std::string(e.what()).find("big.bin"), std::string::npos);
                EXPECT_NE(std::string(e.what()).find("1000:1"), std::string::npos);
            }
        } else {
            EXPECT_NO_THROW(check_compression_ratio("big.bin", c.size, c.compressed)) << c.size;
        }
    }
}

TEST(ZipArchive, TotalSizeBound) {
    const std::uint64_t mb = 1 << 20;
    struct Case {
        std::uint64_t declared;
        std::uint64_t archive;
        const char* refusal;  // fragment of the refusal; nullptr: accepted
    };
    const Case cases[] = {
        {100 * mb, 0, nullptr},                      // the free allowance alone
        {100 * mb + 1, 0, "200:1"},
        {100 * mb + 200 * 3 * mb, 3 * mb, nullptr},  // exactly 200:1 beyond the allowance
        {100 * mb + 200 * 3 * mb + 1, 3 * mb, "200:1"},
        {3072 * mb, 3 * mb + 600 * 1024, "3072 MB"},  // 30 entries of 100 MB of zeros
        {64 * 1024 * mb, 64 * 1024 * mb, nullptr},   // a huge honest package
        {64 * 1024 * mb + 1, 64 * 1024 * mb, "65536 MB"},
        {~std::uint64_t(0), ~std::uint64_t(0), "65536 MB"},
    };
    for (const Case& c : cases) {
        if (!c.refusal) {
            EXPECT_NO_THROW(check_total_size(c.declared, c.archive)) << c.declared << " from " << c.archive;
            continue;
        }
        try {
            check_total_size(c.declared, c.archive);
            ADD_FAILURE() << c.declared << " from " << c.archive;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Pakiet odrzucony: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

TEST(ZipArchive, ManyEntriesOverTheTotalAreRefusedBeforeAnythingIsWritten) {
    // Each entry alone passes the ratio bound; together they are 3 GB from 3 MB.
    tools::RawEntry zeros = tools::deflated_run("z0.bin", '\0', 100ull << 20);
    std::vector<tools::RawEntry> entries = {tools::stored_entry("manifest.json", "{}")};
    for (int i = 0; i < 30; ++i) {
        zeros.name = "media/z" + std::to_string(i) + ".bin";
        entries.push_back(zeros);
    }
    const std::string bytes = tools::raw_zip(entries);
    ASSERT_LT(bytes.size(), 4u << 20);
    QTemporaryDir dir;
    const ZipArchive archive = ZipArchive::from_bytes(bytes, "p.solpak");
    EXPECT_EQ(archive.archive_size(), bytes.size());
    try {
        archive.extract_all(utf8_path(dir.path().toStdString()));
        FAIL() << "extracted 3 GB";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Pakiet odrzucony: ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // One of them is read on its own as before.
    EXPECT_EQ(archive.read_entry("media/z7.bin").size(), 100u << 20);
}

TEST(ZipArchive, ZipBombIsRefusedBeforeAnythingIsWritten) {
    const std::string bytes = tools::raw_zip({tools::stored_entry("manifest.json", "{}"),
                                              tools::deflated_run("bomb.bin", '\0', std::uint64_t(1) << 30)});
    ASSERT_LT(bytes.size(), 2u << 20);
    QTemporaryDir dir;
    try {
        ZipArchive::from_bytes(bytes, "p.solpak").extract_all(utf8_path(dir.path().toStdString()));
        FAIL() << "extracted a ZIP bomb";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("bomb.bin"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_THROW(ZipArchive::from_bytes(bytes, "p.solpak").read_entry("bomb.bin"), ArchiveError);
}

TEST(ZipArchive, ExtractionReportsItsProgress) {
    tools::PackageBuilder builder;
    builder.add("manifest.json", "{}");
    std::string big(3 << 20, 'q');
    builder.add("big.bin", big, false);
    for (int i = 0; i < 20; ++i) builder.add("small/" + std::to_string(i) + ".txt", std::string(100, 'x'));
    QTemporaryDir dir;
    const fs::path zip = tmp_path(dir, "p.solpak");
    builder.write(zip);
    const fs::path out = tmp_path(dir, "work");
    fs::create_directories(out);
    std::vector<ExtractProgress> seen;
    ZipArchive(zip).extract_all(out, [&](const ExtractProgress& p) { seen.push_back(p); });
    ASSERT_GT(seen.size(), 22u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].bytes_done, seen[i - 1].bytes_done);
        EXPECT_GE(seen[i].entries_done, seen[i - 1].entries_done);
        EXPECT_LE(seen[i].bytes_done, seen[i].bytes_total);
    }
    EXPECT_EQ(seen.back().entries_done, 22u);
    EXPECT_EQ(seen.back().entries_total, 22u);
    EXPECT_EQ(seen.back().bytes_done, seen.back().bytes_total);
    EXPECT_EQ(seen.back().bytes_total, 2 + big.size() + 2000);
}

TEST(ZipArchive, ReadEntryMemoryFollowsTheDataNotTheDeclaredSize) {
    // An entry that declares 90 MB but holds ten bytes: refused as damaged
    // after reading ten bytes, not after reserving 90 MB.
    auto e = tools::stored_entry("manifest.json", "0123456789");
    e.size = 90u << 20;
    e.comp_size = 10;
    e.method = 0;
    const std::string bytes = tools::raw_zip({e});
    try {
        ZipArchive::from_bytes(bytes, "p.solpak").read_entry("manifest.json");
        FAIL() << "read an entry that lies about its size";
    } catch (const ArchiveError& ex) {
        EXPECT_NE(std::string(ex.what()).find("Uszkodzony plik manifest.json"), std::string::npos) << ex.what();
    }
}

TEST(PackageReader, ProjectEntryName) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "data/project.json"},
        {R"({"data": null})", "data/project.json"},
        {R"({"data": {}})", "data/project.json"},
        {R"({"data": {"report": "r.json"}})", "data/project.json"},
        {R"({"data": {"project": "x/p.json"}})", "x/p.json"},
        {R"({"data": {"project": null}})", nullptr},
        {R"({"data": {"project": ""}})", nullptr},
        {R"({"data": {"project": 5}})", nullptr},
        // A `data` that is not an object has no `project` member.
        {R"({"data": "x"})", "data/project.json"},
        {R"({"data": [1]})", "data/project.json"},
        {R"({"data": 7})", "data/project.json"},
        {R"({"data": true})", "data/project.json"},
    };
    for (const auto& [json, expected] : cases) {
        auto manifest = parse_json(json, "manifest.json");
        if (expected) {
            EXPECT_EQ(project_entry_name(*manifest), expected) << json;
        } else {
            EXPECT_THROW(project_entry_name(*manifest), FormatError) << json;
        }
    }
}

TEST(PackageReader, LoadsProjectStraightFromTheArchive) {
    QTemporaryDir dir;
    const fs::path zip = tmp_path(dir, "p.solpak");
    tools::PackageBuilder()
        .add("manifest.json", R"({"data": {"project": "d/p.json"}})")
        .add("d/p.json", R"({"panels": [{"temperature": {"max_c": 60, "string_reference_c": 40}}]})")
        .write(zip);
    auto docs = load_solpak_project(zip);
    EXPECT_EQ((*docs.project)["panels"][0]["temperature"]["delta_reference_c"].GetDouble(), 20.0);
    EXPECT_TRUE(fs::is_empty(utf8_path(dir.path().toStdString())) == false);

    // The project entry is found as the open finds it.
    const std::pair<const char*, bool> names[] = {
        {"./d/p.json", true}, {"d//p.json", true}, {"/d/p.json", false}, {"../p.json", false}, {"C:/p.json", false},
    };
    for (const auto& [name, readable] : names) {
        const fs::path other = tmp_path(dir, "q.solpak");
        tools::PackageBuilder()
            .add("manifest.json", std::string(R"({"data": {"project": ")") + name + R"("}})")
            .add("d/p.json", R"({"panels": []})")
            .add(name, R"({"panels": [1]})")
            .write(other);
        if (readable) {
            EXPECT_TRUE(load_solpak_project(other).project->IsObject()) << name;
        } else {
            EXPECT_THROW(load_solpak_project(other), ArchiveError) << name;
        }
    }
}
