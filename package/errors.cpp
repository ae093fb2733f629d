/*
 * Turns error codes and exceptions into Polish text and records the current call stack.
 * failure_text tells the kind of exception by its dynamic type and passes any system code on to
 * system_error_text, which other code also calls directly. capture_call_trace stands apart from
 * both and returns raw addresses without symbol names.
 */
#include "errors.h"

#include "paths.h"

#include <filesystem>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <execinfo.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace heliodex {

// The table is searched in order and the first matching condition gives the phrase; different
// conditions may share one.
std::string system_error_text(const std::error_code& error) {
    // Compared as conditions, so that the codes of any system match.
    static const std::pair<std::errc, const char*> phrases[] = {
        {std::errc::no_such_file_or_directory, "plik lub folder nie istnieje"},
        {std::errc::permission_denied, "brak uprawnień"},
        {std::errc::operation_not_permitted, "brak uprawnień"},
        {std::errc::is_a_directory, "to folder, a nie plik"},
        {std::errc::not_a_directory, "część ścieżki nie jest folderem"},
        {std::errc::no_space_on_device, "brak miejsca na dysku"},
        {std::errc::read_only_file_system, "dysk tylko do odczytu"},
        {std::errc::file_exists, "plik już istnieje"},
        {std::errc::filename_too_long, "zbyt długa nazwa lub ścieżka"},
        {std::errc::too_many_files_open, "otwarto zbyt wiele plików"},
        {std::errc::too_many_files_open_in_system, "otwarto zbyt wiele plików"},
        {std::errc::io_error, "błąd odczytu lub zapisu urządzenia"},
        {std::errc::device_or_resource_busy, "plik jest zajęty"},
        {std::errc::text_file_busy, "plik jest zajęty"},
        {std::errc::file_too_large, "plik jest zbyt duży"},
        {std::errc::not_enough_memory, "za mało pamięci"},
        {std::errc::directory_not_empty, "folder nie jest pusty"},
        {std::errc::invalid_argument, "nieprawidłowa nazwa lub ścieżka"},
        {std::errc::cross_device_link, "nie można przenieść pliku na inny dysk"},
        {std::errc::too_many_symbolic_link_levels, "zbyt wiele dowiązań symbolicznych"},
        {std::errc::no_such_device, "urządzenie jest niedostępne"},
        {std::errc::no_such_device_or_address, "urządzenie jest niedostępne"},
        {std::errc::resource_unavailable_try_again, "zasób jest chwilowo niedostępny"},
        {std::errc::interrupted, "operacja przerwana"},
        {std::errc::operation_not_supported, "operacja nieobsługiwana"},
    };
    for (const auto& [condition, phrase] : phrases) {
        // The comparison goes through the code's category, so Windows error 5 (access denied) in
        // the system category matches permission_denied although the numbers differ.
        if (error == condition) return phrase;
    }
    // The number is the raw value in the code's own category, so the same number can mean
    // different things on different systems.
    return "błąd systemu nr " + std::to_string(error.value());
}

// The order of the tests matters: filesystem_error derives from system_error, and testing the base
// first would lose the path. A PackageError goes out unchanged, as does the text of any type not
// recognised here.
std::string failure_text(const std::exception& failure) {
    if (dynamic_cast<const PackageError*>(&failure)) return failure.what();
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return "Za mało pamięci.";
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        std::string text = "Błąd systemu plików";
        // Only the first path is named; an exception made without one gives just the reason.
        if (!fs->path1().empty()) text += ": " + path_to_utf8(fs->path1());
        return text + " (" + system_error_text(fs->code()) + ").";
    }
    if (const auto* sys = dynamic_cast<const std::system_error*>(&failure)) {
        return "Błąd systemu (" + system_error_text(sys->code()) + ").";
    }
    return failure.what();
}

// Holds at most 64 frames, so up to 63 remain once its own is dropped. On platforms with neither
// call the result is empty.
std::vector<void*> capture_call_trace() {
    void* frames[64];
#if defined(__GLIBC__)
    const int n = backtrace(frames, 64);
#elif defined(_WIN32)
    const int n = CaptureStackBackTrace(0, 64, frames, nullptr);
#else
    const int n = 0;
#endif
    // The first frame is this function itself.
    return n > 1 ? std::vector<void*>(frames + 1, frames + n) : std::vector<void*>();
}

}  // namespace heliodex
