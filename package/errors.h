// Failures of the package layer. Each carries a Polish description meant to
// be shown to the user as it stands.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace heliodex {

// The return addresses of the calls active here, innermost first (empty where
// the system gives none). Taken where a failure is raised, so that a report
// of it shows the code that failed rather than the place that caught it.
std::vector<void*> capture_call_trace();

class PackageError : public std::runtime_error {
public:
    explicit PackageError(const std::string& what) : std::runtime_error(what), trace_(capture_call_trace()) {}
    // The call trace of the place the failure was raised.
    const std::vector<void*>& trace() const { return trace_; }

private:
    std::vector<void*> trace_;
};

// The file system or a file could not be read or written.
class FileError : public PackageError {
public:
    using PackageError::PackageError;
};

// A document is not valid JSON.
class JsonError : public PackageError {
public:
    using PackageError::PackageError;
};

// The archive could not be opened, read or extracted.
class ArchiveError : public PackageError {
public:
    using PackageError::PackageError;
};

// A document is valid JSON but not what the package format allows.
class FormatError : public PackageError {
public:
    using PackageError::PackageError;
};

// A Polish phrase for what the system reported ("plik nie istnieje", "brak
// uprawnień"), to follow a description that names the file; the system's own
// texts are in the system's language, which a user may not read.
std::string system_error_text(const std::error_code& error);

// The description of a failure as a user is shown it: a failure of the
// package layer as it stands; one of the standard library (no memory, a
// file system call) in Polish rather than in its own words.
std::string failure_text(const std::exception& failure);

}  // namespace heliodex
