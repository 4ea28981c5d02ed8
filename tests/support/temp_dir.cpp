/*
 * Creates uniquely named temporary folders and reads and writes whole files as raw bytes.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace monitor::testing {

TempDir::TempDir() {
    // A fresh name that no other process took: create_directory says whether it made it.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps 48 bits, which prints as exactly 12 hex digits.
        std::snprintf(name, sizeof name, "monitor-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        // create_directory returns false when the name already exists, so a folder taken by
        // another process is skipped and a new name is drawn, up to 100 attempts.
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A write error is reported by throwing rather than silently leaving a partial file.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace monitor::testing
