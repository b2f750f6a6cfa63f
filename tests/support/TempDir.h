// Test helpers: a temporary folder removed with its contents, and an
// environment variable set (or unset) for the lifetime of one object.
#ifndef THQ_TEST_SUPPORT_TEMPDIR_H
#define THQ_TEST_SUPPORT_TEMPDIR_H

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes `contents` to file(name), creating parent folders; returns its path.
    std::string write(const std::string& name, const std::string& contents) const;
    // The contents of file(name); empty when it cannot be read.
    std::string read(const std::string& name) const;

private:
    std::string m_path;
};

class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value); // sets
    explicit ScopedEnv(const std::string& name);                  // unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue;
    std::string m_oldValue;
};

} // namespace testsupport

#endif
