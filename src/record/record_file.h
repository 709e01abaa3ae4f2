#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "assessment.h"

namespace aud {

// The two blocks of one report, as they are appended to the record file.
std::string assessment_block(const Assessment& assessment);
std::string specifier_block(const Assessment& assessment);

// Appends reports to a plain-text record file, creating it when absent.
// The file is open only inside each append. Each block reaches the file in a
// single write to a file opened for appending, so runs sharing the file never
// tear each other's blocks.
class RecordFile {
public:
    explicit RecordFile(std::filesystem::path path);

    // Each returns the reason the block could not be written, or no error.
    std::error_code append_assessment_block(const Assessment& assessment) const;
    std::error_code append_specifier_block(const Assessment& assessment) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::error_code append(const std::string& block) const;

    std::filesystem::path path_;
};

}  // namespace aud
