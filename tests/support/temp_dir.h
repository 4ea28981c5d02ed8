// A temporary folder removed at the end of the test.
#pragma once

#include <filesystem>
#include <string>

namespace monitor::testing {

/** A fresh folder under the system's temporary folder, removed with everything in it. */
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

/** Whole file as bytes; empty when it does not exist. */
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace monitor::testing
