#ifndef _WIN32

#include "support/RegistrySandbox.h"

#include "platform/RegHiveFile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {
std::optional<std::string> currentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void assign(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}
} // namespace

RegistrySandbox::RegistrySandbox()
    : fDir("vellicor-registry"), fOldValue(currentValue(platform::hive::kRegistryDirVariable)) {
    assign(platform::hive::kRegistryDirVariable, fDir.path().string());
}

RegistrySandbox::~RegistrySandbox() {
    assign(platform::hive::kRegistryDirVariable, fOldValue);
}

std::filesystem::path RegistrySandbox::hive(platform::RootKey root) const {
    return fDir.path() / (root == platform::RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE.reg"
                                                                  : "HKEY_CURRENT_USER.reg");
}

void RegistrySandbox::writeHive(platform::RootKey root, const std::string& bytes) const {
    std::ofstream out(hive(root), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + hive(root).string());
}

std::string RegistrySandbox::readHive(platform::RootKey root) const {
    std::ifstream in(hive(root), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : fName(std::move(name)), fOld(currentValue(fName)) {
    assign(fName, value);
}

ScopedEnv::~ScopedEnv() {
    assign(fName, fOld);
}

} // namespace testsupport

#endif
