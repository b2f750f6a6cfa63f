#include "database/Connection.h"

#include "database/Account.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include <Ice/Properties.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace Database {

namespace {

eng::Logger logger("com.corvane.server.database.Connection", __FILE__);

const char* const FOLDER_PROPERTY = "VQM.ServerDB";
const char* const KEY_PROPERTY = "VQM.RecordKey";

std::string systemError(int error) {
    return std::strerror(error);
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes a rename inside the folder durable; a folder that cannot be opened or
// synced counts as a failed write, so the record is written again later.
bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

} // namespace

Connection::Connection(const std::string& folder, const std::string& key) : m_folder(folder), m_key(key) {
    if (!isValidScrambleKey(m_key))
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            std::string(KEY_PROPERTY) + " must be 140 ASCII letters and digits");
    std::string path = eng::simplifyPath(m_folder);
    // Only the last level: a missing parent means a wrong setting, not a new database.
    if (!eng::directoryExists(path)) eng::createDirectory(path);
}

const std::string& Connection::defaultKey() {
    return defaultScrambleKey();
}

std::string Connection::pathOf(const std::string& fileName) const {
    return eng::simplifyPath(m_folder) + "/" + fileName;
}

bool Connection::write(const eng::Handle<Object>& record) {
    std::string text = record->toJSON();
    std::string fileName;
    try {
        fileName = record->getFileName();
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(logger, "Could not name database file of record `%s': %s", record->getId(), e.message());
        return false;
    }
    if (!isSafeRecordName(fileName)) {
        ENG_LOG_ERROR(logger, "Refused database file name of record `%s'", record->getId());
        return false;
    }
    std::vector<uint8_t> bytes = encodeRecord(text, m_key);
    std::string folder = eng::simplifyPath(m_folder);
    std::string path = folder + "/" + fileName;

    // The temporary file lives in the same folder, so the rename cannot cross
    // file systems, and begins with '.', so it can never be taken for a record.
    std::string temp = folder + "/." + fileName + ".XXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        ENG_LOG_ERROR(logger, "Could not open database file: %s\n%s", path, systemError(errno));
        return false;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.data(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.data());
        ENG_LOG_ERROR(logger, "Could not write database file: %s\n%s", path, systemError(error));
        return false;
    }
    if (!syncFolder(folder)) {
        ENG_LOG_ERROR(logger, "Could not sync database folder: %s\n%s", folder, systemError(errno));
        return false;
    }
    return true;
}

bool Connection::readFile(const std::string& fileName, std::vector<uint8_t>& bytes) const {
    std::string path = pathOf(fileName);
    if (!eng::fileExists(path)) return false;
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in) {
        int error = errno;
        throw eng::IOException(__FILE__, __LINE__,
                               "Could not read database file: " + path + "\n" + systemError(error), error);
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        int error = errno;
        throw eng::IOException(__FILE__, __LINE__,
                               "Could not read database file: " + path + "\n" + systemError(error), error);
    }
    return true;
}

eng::Handle<Account> Connection::readAccount(const std::string& userId) {
    std::string fileName = recordFileName('a', userId);
    std::vector<uint8_t> bytes;
    if (!readFile(fileName, bytes)) return nullptr;
    try {
        return decodeAccountRecord(bytes, m_key);
    } catch (const eng::ReadException& e) {
        throw eng::ReadException(__FILE__, __LINE__, "Damaged database file: " + pathOf(fileName) + ": " + e.message());
    }
}

eng::Handle<Player> Connection::readPlayer(const std::string& userId) {
    std::string fileName = recordFileName('p', userId);
    std::vector<uint8_t> bytes;
    if (!readFile(fileName, bytes)) return nullptr;
    try {
        return decodePlayerRecord(bytes, m_key);
    } catch (const eng::ReadException& e) {
        throw eng::ReadException(__FILE__, __LINE__, "Damaged database file: " + pathOf(fileName) + ": " + e.message());
    }
}

ConnectionManager::ConnectionManager(const Ice::PropertiesPtr& properties) {
    std::string folder = properties->getProperty(FOLDER_PROPERTY);
    std::string key = properties->getPropertyWithDefault(KEY_PROPERTY, defaultScrambleKey());
    m_connection = new Connection(folder, key);
}

} // namespace Database
