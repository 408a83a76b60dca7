#pragma once

// What the system files' tests share: a scratch folder of their own, and files read and written
// whole through the standard library, beside the code under test.

#include "files/fileerror.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>

namespace filestest {

namespace fs = std::filesystem;

// A fresh folder of its own for each test, removed with everything in it.
class Folder {
public:
    Folder()
    {
        std::random_device entropy;
        m_path = fs::temp_directory_path() / ("systemfiles-" + std::to_string(entropy()) + std::to_string(entropy()));
        fs::create_directories(m_path);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    fs::path operator/(const char* name) const { return m_path / name; }
    const fs::path& path() const { return m_path; }
    // Every name in the folder, hidden ones included: a temporary file shows here. As pathText
    // gives them, since string() throws on Windows for a name outside the code page.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_path))
            names.insert(files::pathText(entry.path().filename()));
        return names;
    }

private:
    fs::path m_path;
};

inline void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace filestest
