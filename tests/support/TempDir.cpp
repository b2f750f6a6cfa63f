/*
 * Creates a uniquely named folder under the system's temporary path, reads and writes files below
 * it, and separately saves an environment variable so that a destructor can put it back.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "thq-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With ec a failed removal is reported there instead of thrown, which in a destructor would
    // end the program.
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    std::string p = file(name);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name.c_str());
    m_hadValue = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv; m_hadValue tells an
    // empty old value from an unset one.
    if (old) m_oldValue = old;
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : m_name(name) {
    const char* old = std::getenv(name.c_str());
    m_hadValue = old != nullptr;
    if (old) m_oldValue = old;
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_hadValue)
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace testsupport
