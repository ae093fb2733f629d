/*
 * Opens ZIP archives through libzip, from a path or from bytes in memory, and either reads one
 * entry into a string or streams the entries to a folder. Both ways of opening leave the same
 * state: the libzip handle, a name for messages and the archive's own size, which check_total_size
 * weighs against the declared sizes. Extraction first runs its ratio, total and disk checks on the
 * figures of the archive's directory, then holds each stream to its declared size while copying.
 * Reading one entry compares names sanitised as extraction does, so both agree on which entry a
 * path means. Failures leave as exceptions with Polish text.
 */
#include "archive.h"

#include "errors.h"
#include "paths.h"

#include <zip.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace heliodex {

namespace {

// A Polish phrase for a failure libzip reports; its own texts are English.
std::string zip_error_text(int code, int system_code = 0, int system_type = ZIP_ET_NONE) {
    // Indexed directly by the libzip code, so the order must follow the ZIP_ER_ numbering from 0
    // without gaps; a phrase left out would shift every one after it.
    static const char* const phrases[] = {
        "brak błędu",                                        // ZIP_ER_OK
        "archiwa wieloczęściowe nie są obsługiwane",          // ZIP_ER_MULTIDISK
        "nie można zmienić nazwy pliku tymczasowego",         // ZIP_ER_RENAME
        "nie można zamknąć archiwum",                         // ZIP_ER_CLOSE
        "błąd przesunięcia w pliku",                          // ZIP_ER_SEEK
        "błąd odczytu",                                       // ZIP_ER_READ
        "błąd zapisu",                                        // ZIP_ER_WRITE
        "błędna suma kontrolna CRC",                          // ZIP_ER_CRC
        "archiwum zostało zamknięte",                         // ZIP_ER_ZIPCLOSED
        "plik nie istnieje",                                  // ZIP_ER_NOENT
        "plik już istnieje",                                  // ZIP_ER_EXISTS
        "nie można otworzyć pliku",                           // ZIP_ER_OPEN
        "nie można utworzyć pliku tymczasowego",              // ZIP_ER_TMPOPEN
        "błąd dekompresji",                                   // ZIP_ER_ZLIB
        "za mało pamięci",                                    // ZIP_ER_MEMORY
        "pozycja archiwum została zmieniona",                 // ZIP_ER_CHANGED
        "nieobsługiwana metoda kompresji",                    // ZIP_ER_COMPNOTSUPP
        "nieoczekiwany koniec pliku",                         // ZIP_ER_EOF
        "nieprawidłowy argument",                             // ZIP_ER_INVAL
        "to nie jest archiwum ZIP",                           // ZIP_ER_NOZIP
        "błąd wewnętrzny",                                    // ZIP_ER_INTERNAL
        "niespójne archiwum ZIP",                             // ZIP_ER_INCONS
        "nie można usunąć pliku",                             // ZIP_ER_REMOVE
        "pozycja archiwum została usunięta",                  // ZIP_ER_DELETED
        "nieobsługiwana metoda szyfrowania",                  // ZIP_ER_ENCRNOTSUPP
        "archiwum tylko do odczytu",                          // ZIP_ER_RDONLY
        "plik jest zaszyfrowany, a nie podano hasła",         // ZIP_ER_NOPASSWD
        "nieprawidłowe hasło",                                // ZIP_ER_WRONGPASSWD
        "operacja nieobsługiwana",                            // ZIP_ER_OPNOTSUPP
        "zasób jest nadal w użyciu",                          // ZIP_ER_INUSE
        "błąd ustalania pozycji w pliku",                     // ZIP_ER_TELL
        "nieprawidłowe skompresowane dane",                   // ZIP_ER_COMPRESSED_DATA
        "operacja przerwana",                                 // ZIP_ER_CANCELLED
    };
    // Codes outside the table, such as those a newer libzip may add, fall back to their number: 33
    // gives "błąd archiwum nr 33".
    std::string text = code >= 0 && code < int(std::size(phrases)) ? phrases[code]
                                                                   : "błąd archiwum nr " + std::to_string(code);
    // Only for ZIP_ET_SYS is the second code an errno value; for other types, such as zlib errors,
    // generic_category would give it a wrong meaning.
    if (system_type == ZIP_ET_SYS && system_code != 0) {
        const std::string reason = system_error_text(std::error_code(system_code, std::generic_category()));
        // "cannot open" says nothing the system's reason does not.
        return code == ZIP_ER_OPEN ? reason : text + ": " + reason;
    }
    return text;
}

std::string zip_error_text(const zip_error_t* error) {
    return zip_error_text(zip_error_code_zip(error), zip_error_code_system(error), zip_error_system_type(error));
}

// Rounds up: 1048576 bytes read "1 MB" and 1048577 read "2 MB". Shifting first and adding one
// afterwards cannot overflow, even for a sum that saturating_add has stopped at the largest value.
std::string mb(std::uint64_t bytes) {
    const std::uint64_t whole = bytes >> 20;
    return std::to_string((bytes & ((1u << 20) - 1)) ? whole + 1 : whole) + " MB";
}

// Lets unique_ptr close an open entry on every way out of the read loops, including their throws.
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// For entries made on Unix the upper 16 bits of the external attributes hold the file mode, whose
// type bits 0120000 mean a symbolic link. Attributes 0xA1FF0000 shift down to 0120777, which masks
// to 0120000: a link. Entries from other systems, or with unreadable attributes, count as ordinary
// ones.
bool entry_is_link(zip_t* z, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & 0170000u) == 0120000u;
}

// The comparison is turned round so that it cannot overflow itself. A plain sum could wrap to a
// small number and pass check_total_size.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// `system_code` and `system_type` as libzip gives them with `code`.
[[noreturn]] void throw_open_error(int code, const std::string& name, int system_code = 0,
                                   int system_type = ZIP_ET_NONE) {
    // Both codes mean that the bytes are no sound ZIP archive, which the message says already, so
    // no reason is added.
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
        throw ArchiveError("Plik nie jest poprawnym archiwum ZIP: " + name);
    }
    const std::string reason = zip_error_text(code, system_code, system_type);
    // These codes concern reaching the file rather than its ZIP structure. With ZIP_ER_OPEN and a
    // system error the bracket holds just the system's reason, for example "brak uprawnień".
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
        throw ArchiveError("Nie można otworzyć pliku: " + name + " (" + reason + ")");
    }
    throw ArchiveError("Nie można odczytać archiwum ZIP: " + name + " (" + reason + ")");
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& file) : name_(path_to_utf8(file)) {
    // libzip takes a folder for a file it cannot read as an archive.
    std::error_code ec;
    // The error_code overload returns false when the path cannot be examined, so a missing file
    // goes on to libzip and fails there with its reason.
    if (std::filesystem::is_directory(file, ec)) {
        throw ArchiveError("Nie można otworzyć pliku: " + name_ + " (" +
                           system_error_text(std::make_error_code(std::errc::is_a_directory)) + ")");
    }
    // Opened through a source, so that the system's own reason for a failed
    // open is kept along with libzip's.
    // A size that cannot be learnt bounds nothing but the whole (TOTAL_MAX_SIZE).
    archive_size_ = std::numeric_limits<std::uint64_t>::max();
    // `err` serves both the creation of the source and the opening of the archive. Its codes must
    // be copied out before zip_error_fini.
    zip_error_t err;
    zip_error_init(&err);
#ifdef _WIN32
    // On Windows paths are wide strings, so the source needs its own creating function; 0 and -1
    // ask for the file from its start to its end.
    zip_source_t* src = zip_source_win32w_create(file.c_str(), 0, -1, &err);
#else
    zip_source_t* src = zip_source_file_create(file.c_str(), 0, -1, &err);
#endif
    if (src) {
        // The source has read the file's size already: no second look at the file.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) archive_size_ = st.size;
        // A successful open hands the source over to the archive. After a failed one it still
        // belongs to this code and has to be freed here.
        archive_ = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!archive_) zip_source_free(src);
    }
    const int code = zip_error_code_zip(&err), system_code = zip_error_code_system(&err);
    const int system_type = zip_error_system_type(&err);
    zip_error_fini(&err);
    // Throwing comes last, when source and error are already released. A source that could not be
    // created also ends here, since archive_ is then still null.
    if (!archive_) throw_open_error(code, name_, system_code, system_type);
}

// Any throw below destroys `a`, whose destructor skips a null handle, so only the buffer, the
// source and `err` need releasing by hand.
ZipArchive ZipArchive::from_bytes(std::string_view bytes, const std::string& name) {
    ZipArchive a;
    a.name_ = name;
    a.archive_size_ = bytes.size();
    // An empty file is no archive (libzip would take empty bytes for an empty
    // archive, and neither take nor free their buffer).
    if (bytes.empty()) throw_open_error(ZIP_ER_NOZIP, name);
    // libzip frees its own copy with the source.
    void* copy = std::malloc(bytes.size());
    if (!copy) throw ArchiveError("Za mało pamięci, aby odczytać archiwum ZIP: " + name);
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_error_t err;
    zip_error_init(&err);
    // The 1 makes libzip free the buffer along with the source. That holds only once the source
    // exists, hence the explicit free when creation fails; after a failed open, zip_source_free
    // releases both.
    zip_source_t* src = zip_source_buffer_create(copy, bytes.size(), 1, &err);
    if (!src) {
        std::free(copy);
        zip_error_fini(&err);
        throw ArchiveError("Nie można odczytać archiwum ZIP: " + name);
    }
    a.archive_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!a.archive_) zip_source_free(src);
    const int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    if (!a.archive_) throw_open_error(code, name);
    return a;
}

// Clearing the other handle keeps two destructors from discarding the same archive. The moved-from
// object is fit only for destruction.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : name_(std::move(other.name_)), archive_(other.archive_), archive_size_(other.archive_size_) {
    other.archive_ = nullptr;
}

// The archive was opened read-only, so it is dropped without any attempt to write changes back.
ZipArchive::~ZipArchive() {
    if (archive_) zip_discard(archive_);
}

// Dividing avoids the overflow that compressed_size * BOMB_MAX_RATIO could bring. For 209715200
// bytes, 209716 compressed bytes give a quotient of 999 and pass, while 209715 give 1000 with
// remainder 200 and are refused. An exact 1000 passes. Zero compressed bytes skip both divisions
// and are refused, as the size is already above BOMB_MIN_SIZE.
void check_compression_ratio(std::string_view entry, std::uint64_t size, std::uint64_t compressed_size) {
    if (size <= BOMB_MIN_SIZE) return;
    if (compressed_size != 0 && size / compressed_size < BOMB_MAX_RATIO) return;
    if (compressed_size != 0 && size / compressed_size == BOMB_MAX_RATIO && size % compressed_size == 0) return;
    throw ArchiveError("Pakiet odrzucony: plik " + std::string(entry) + " rozpakowałby się do " + mb(size) + " z " +
                       std::to_string(compressed_size) +
                       " B danych (kompresja ponad 1000:1, tak nie kompresuje się żaden obraz, model ani dokument).");
}

void check_total_size(std::uint64_t declared, std::uint64_t archive_size) {
    // Also catches a sum that declared_size stopped at the largest value.
    if (declared > TOTAL_MAX_SIZE) {
        throw ArchiveError("Pakiet odrzucony: jego pliki zajęłyby po rozpakowaniu " + mb(declared) +
                           ", więcej niż " + mb(TOTAL_MAX_SIZE) + ", które przyjmuje przeglądarka.");
    }
    // Compared as declared / ratio, which cannot overflow.
    const std::uint64_t beyond_free = declared > TOTAL_FREE_SIZE ? declared - TOTAL_FREE_SIZE : 0;
    // The quotient is rounded up so that not even one byte over the bound slips through. A 1 MiB
    // archive may declare 100 + 200 = 300 MiB: that leaves 200 MiB beyond the free part, or
    // exactly 1 MiB after division. One byte more rounds to 1 MiB + 1 and is refused. An archive
    // of unknown size, held as the largest value, always passes this test.
    if (beyond_free / TOTAL_MAX_RATIO + (beyond_free % TOTAL_MAX_RATIO ? 1 : 0) <= archive_size) return;
    throw ArchiveError("Pakiet odrzucony: jego pliki zajęłyby po rozpakowaniu " + mb(declared) + " z " +
                       mb(archive_size) + " archiwum (kompresja ponad " + std::to_string(TOTAL_MAX_RATIO) +
                       ":1, tak nie kompresuje się żaden prawdziwy pakiet).");
}

std::string ZipArchive::read_entry(std::string_view name, std::uint64_t max_size) const {
    const std::string key(name);
    zip_int64_t index = -1;
    // A name that resolves to no path leaves `index` at -1 and is reported as a missing entry.
    if (const auto wanted = workdir_relative(name)) {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* raw = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
            // Skipping empty names also keeps back() below from being called on an empty view.
            if (!raw || !*raw) continue;
            const std::string_view raw_name(raw);
            // Folders and links are not extracted as files.
            if (raw_name.back() == '/' || raw_name.back() == '\\') continue;
            // The loop goes on after a match, so a later entry replaces an earlier one: if entries
            // 2 and 7 both sanitise to the wanted path, 7 is read, just as extraction would leave
            // its bytes on disk.
            if (sanitize_entry_name(raw_name) != *wanted || entry_is_link(archive_, static_cast<zip_uint64_t>(i))) continue;
            index = i;
        }
    }
    if (index < 0) throw ArchiveError("W pakiecie brak pliku " + key + ".");
    zip_stat_t st;
    zip_stat_init(&st);
    // Without a declared size neither the limit nor the length checks below would have anything to
    // compare with.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        throw ArchiveError("Nie można odczytać pliku " + key + " z pakietu.");
    }
    if (st.size > max_size) throw ArchiveError(document_too_large_text(key, st.size, max_size));
    if (st.valid & ZIP_STAT_COMP_SIZE) check_compression_ratio(key, st.size, st.comp_size);
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!f) {
        // A failed open is recorded on the archive, a failed read on the entry's own handle; the
        // two messages therefore ask different objects for the error.
        throw ArchiveError("Nie można odczytać pliku " + key + " z pakietu (" +
                           zip_error_text(zip_get_error(archive_)) + ").");
    }
    // Memory grows with the bytes that really come, not with a size the entry
    // merely declares.
    std::string data;
    // At most 16 MiB are reserved up front; an entry declaring 300 MiB grows beyond that only as
    // its data arrives.
    data.reserve(static_cast<size_t>(std::min<std::uint64_t>(st.size, 1u << 24)));
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
        // Besides broken compressed data, this reports a wrong CRC, which libzip checks on
        // reaching the end of the entry.
        if (n < 0) {
            throw ArchiveError("Uszkodzony plik " + key + " w pakiecie (" + zip_error_text(zip_file_get_error(f.get())) +
                               ").");
        }
        if (n == 0) break;
        // Tested before appending, so `data` never exceeds the declared size, which was already
        // held to `max_size`.
        if (data.size() + static_cast<std::uint64_t>(n) > st.size) {
            throw ArchiveError("Uszkodzony plik " + key + " w pakiecie (więcej danych niż zadeklarowano).");
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    if (data.size() != st.size) throw ArchiveError("Uszkodzony plik " + key + " w pakiecie (niepełne dane).");
    return data;
}

// Counts folders, links and entries that share a path as well, so the sum can differ from what
// extraction leaves on disk. An entry without a readable size adds nothing.
std::uint64_t ZipArchive::declared_size() const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            total = saturating_add(total, st.size);
        }
    }
    return total;
}

void ZipArchive::check_compression_ratios() const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        // The ratio needs both sizes, and the message needs the name; entries lacking one of them
        // are passed over.
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_NAME)) {
            check_compression_ratio(st.name, st.size, st.comp_size);
        }
    }
}

// When the free space cannot be learnt the check passes, and a full disk then shows up as a failed
// write during extraction. A need equal to the free space is accepted.
void ensure_disk_space(std::uint64_t needed, const std::filesystem::path& dest) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(dest, ec);
    if (!ec && needed > space.available) {
        throw ArchiveError("Za mało miejsca na dysku, aby rozpakować pakiet: potrzeba " + mb(needed) + ", wolne " +
                           mb(space.available) + ".");
    }
}

// All refusals based on declared figures come before the first write. A later failure, or an
// exception from `progress`, closes the open entry but leaves in `dest` what was written so far.
void ZipArchive::extract_all(const std::filesystem::path& dest, const ExtractProgressFn& progress) const {
    namespace fs = std::filesystem;
    // A broken or hostile package must never fill the disk.
    check_compression_ratios();
    ExtractProgress done;
    done.bytes_total = declared_size();
    check_total_size(done.bytes_total, archive_size_);
    ensure_disk_space(done.bytes_total, dest);
    std::error_code ec;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // libzip gives a negative count for a null archive; cast unclamped, it would become an
    // enormous total.
    done.entries_total = static_cast<std::uint64_t>(std::max<zip_int64_t>(count, 0));
    std::vector<char> buffer(1 << 18);
    fs::path made_folder;  // the last folder known to exist: entries come folder by folder
    for (zip_int64_t i = 0; i < count; ++i) {
        // Called before the counter moves, so the first report shows 0 entries done. Counting
        // ahead of the `continue` statements makes skipped links and folders count too, which lets
        // the counter reach entries_total.
        if (progress) progress(done);
        ++done.entries_done;
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            throw ArchiveError("Nie można odczytać spisu archiwum (" + zip_error_text(zip_get_error(archive_)) + ").");
        }
        const std::string raw = st.name;
        const std::string rel = sanitize_entry_name(raw);
        // Links are passed over rather than written as files holding their target; a name with
        // nothing left after sanitising has no place below `dest`.
        if (rel.empty() || entry_is_link(archive_, index)) continue;
        const fs::path target = dest / utf8_path(rel);
        const bool is_dir = raw.back() == '/' || raw.back() == '\\';
        if (is_dir) {
            // A folder that already exists is no error here, so repeated folder entries, or ones
            // that follow their files, do no harm.
            fs::create_directories(target, ec);
            if (ec) throw FileError("Nie można utworzyć folderu " + rel + ": " + system_error_text(ec));
            continue;
        }
        // Many archives list a/1.png, a/2.png and so on in a row; remembering the parent saves a
        // file system call for each. Returning to an earlier folder merely repeats a harmless
        // call.
        if (target.parent_path() != made_folder) {
            fs::create_directories(target.parent_path(), ec);
            if (ec) throw FileError("Nie można utworzyć folderu dla " + rel + ": " + system_error_text(ec));
            made_folder = target.parent_path();
        }
        // Opened before the target, so an entry that cannot be opened does not truncate a file
        // already standing there.
        std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(archive_, index, 0));
        if (!f) {
            throw ArchiveError("Nie można odczytać pliku " + raw + " z pakietu (" + zip_error_text(zip_get_error(archive_)) +
                               ").");
        }
        // Truncation lets a later entry with the same path replace an earlier one, the rule
        // read_entry follows when it picks the last match.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) throw FileError("Nie można zapisać pliku " + rel + " w folderze roboczym.");
        std::uint64_t written = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f.get(), buffer.data(), buffer.size());
            if (n < 0) {
                throw ArchiveError("Uszkodzony plik " + raw + " w pakiecie (" + zip_error_text(zip_file_get_error(f.get())) +
                                   ").");
            }
            if (n == 0) break;
            written += static_cast<std::uint64_t>(n);
            // Checked before the block is written: an entry that yields more than it declared
            // would otherwise use disk space that ensure_disk_space never counted.
            if ((st.valid & ZIP_STAT_SIZE) && written > st.size) {
                throw ArchiveError("Uszkodzony plik " + raw + " w pakiecie (więcej danych niż zadeklarowano).");
            }
            out.write(buffer.data(), n);
            if (!out) throw FileError("Nie można zapisać pliku " + rel + " w folderze roboczym (brak miejsca?).");
            done.bytes_done += static_cast<std::uint64_t>(n);
            if (progress) progress(done);
        }
        // A deflate stream that stops early ends without an error of its own.
        if ((st.valid & ZIP_STAT_SIZE) && written != st.size) {
            throw ArchiveError("Uszkodzony plik " + raw + " w pakiecie (niepełne dane).");
        }
    }
    // The closing report, with entries_done equal to entries_total; for an empty archive it is the
    // only one.
    if (progress) progress(done);
}

}  // namespace heliodex
