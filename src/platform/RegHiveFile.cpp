#ifndef _WIN32

#include "platform/RegHiveFile.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace platform::hive {

namespace {

namespace fs = std::filesystem;

// A file descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd = -1) : fFd(fd) {}
    ~Fd() {
        if (fFd >= 0)
            ::close(fFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fFd; }
    int release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

// The writers' lock: an exclusive flock on a file beside the hive, held until destruction.
class WriterLock {
public:
    explicit WriterLock(const fs::path& lockPath) {
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Somebody else's lock file may be read-only for us; flock works on any descriptor.
        if (fd < 0)
            fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        Fd guard(fd);
        if (fd < 0)
            return;
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0)
            fFd = guard.release();
    }
    ~WriterLock() {
        if (fFd >= 0)
            ::close(fFd); // releases the flock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool held() const { return fFd >= 0; }

private:
    int fFd = -1;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

fs::path hiveFolder(RootKey root) {
    if (const char* dir = std::getenv(kRegistryDirVariable); dir && dir[0])
        return fs::path(dir);
    if (root == RootKey::LocalMachine)
        return fs::path("/etc/vellicor/registry");
    const fs::path config = userConfigFolder();
    return config.empty() ? fs::path() : config / "vellicor";
}

fs::path hivePath(RootKey root) {
    const fs::path folder = hiveFolder(root);
    if (folder.empty())
        return {};
    return folder /
           (root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE.reg" : "HKEY_CURRENT_USER.reg");
}

HiveFile::HiveFile(RootKey root) : fRoot(root), fFolder(hiveFolder(root)), fPath(hivePath(root)) {}

RegStatus HiveFile::load(std::unique_ptr<HiveKey>& out) const {
    if (fPath.empty()) {
        out = std::make_unique<HiveKey>(rootName(fRoot));
        return RegStatus::Ok;
    }
    // Never blocks on a FIFO: only a regular file is read, and only up to a size no settings
    // file comes near (/dev/zero would otherwise fill the memory).
    Fd fd(::open(fPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            out = std::make_unique<HiveKey>(rootName(fRoot));
            return RegStatus::Ok;
        }
        // Settings that exist but cannot be read are not "no settings": the operator must learn
        // which file or folder to open up.
        unreadable(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        unreadable(errno);
    if (!S_ISREG(info.st_mode))
        throw RegistryFileError("Cannot read the registry hive \"" + fPath.string() +
                                "\": it is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxHiveBytes)
        tooLarge();
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            unreadable(errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxHiveBytes) // grown while being read
            tooLarge();
    }
    out = parseHive(bytes, fRoot, fPath.string());
    return RegStatus::Ok;
}

void HiveFile::unreadable(int error) const {
    throw RegistryFileError("Cannot read the registry hive \"" + fPath.string() +
                            "\": " + std::strerror(error));
}

void HiveFile::tooLarge() const {
    throw RegistryFileError("Cannot read the registry hive \"" + fPath.string() +
                            "\": it is larger than " + std::to_string(kMaxHiveBytes >> 20) +
                            " MiB, which no settings file is");
}

bool HiveFile::mayWrite() const {
    if (fFolder.empty())
        return false;
    std::error_code ec;
    fs::create_directories(fFolder, ec);
    struct stat folder {};
    if (::stat(fFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    // The new file is created in the folder and renamed over the old one.
    if (!mayAccess(fFolder, W_OK | X_OK))
        return false;
    struct stat file {};
    if (::stat(fPath.c_str(), &file) != 0)
        return errno == ENOENT;
    if (!S_ISREG(file.st_mode) || !mayAccess(fPath, R_OK | W_OK))
        return false;
    // In a sticky folder only the file's or the folder's owner may replace the file.
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me)
        return false;
    return true;
}

RegStatus HiveFile::update(const Change& change) const {
    if (fPath.empty())
        return RegStatus::AccessDenied;
    WriterLock lock(fs::path(fPath.string() + ".lock"));
    if (!lock.held())
        return RegStatus::Failed;
    std::unique_ptr<HiveKey> root;
    const RegStatus loaded = load(root);
    if (loaded != RegStatus::Ok)
        return loaded;
    bool changed = false;
    const RegStatus status = change(*root, changed);
    if (changed && !save(*root))
        return RegStatus::Failed;
    return status;
}

bool HiveFile::save(const HiveKey& root) const {
    const std::string text = formatHive(root, fRoot);
    std::string pattern = (fFolder / ("." + fPath.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const fs::path temp(name.data());

    // The new file keeps the old one's mode and owner (an administrator editing a user's hive
    // must not take it away from the user).
    mode_t mode = fRoot == RootKey::LocalMachine ? 0644 : 0600;
    struct stat old {};
    const bool hadFile = ::stat(fPath.c_str(), &old) == 0;
    if (hadFile)
        mode = old.st_mode & 07777;
    bool ok = writeAll(fd.get(), text) && ::fchmod(fd.get(), mode) == 0;
    if (ok && hadFile && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
        ok = ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
    ok = ok && ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), fPath.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace platform::hive

#endif
