// Failures of the package layer. Each carries a Polish description meant to
// be shown to the user as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace heliodex {

class PackageError : public std::runtime_error {
public:
    explicit PackageError(const std::string& what) : std::runtime_error(what) {}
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

}  // namespace heliodex
