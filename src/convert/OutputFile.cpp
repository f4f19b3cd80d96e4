#include "convert/OutputFile.h"

#include "convert/ConsoleText.h"
#include "convert/Progress.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>

namespace convert {

using platform::fromUtf8;

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& file) {
    return fs::path(fromUtf8(file));
}

// The absolute path with its existing part's links and dots resolved.
std::u16string resolved(const std::string& file) {
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(pathOf(file), ec), ec);
    if (ec)
        path = fs::absolute(pathOf(file), ec).lexically_normal();
    std::u16string text = path.u16string();
#ifdef _WIN32
    for (char16_t& c : text)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
#endif
    return text;
}

} // namespace

bool sameFile(const std::string& one, const std::string& other) {
    std::error_code ec;
    const fs::path a = pathOf(one), b = pathOf(other);
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec)
            return same;
    }
    return resolved(one) == resolved(other);
}

std::optional<std::string> checkWritable(const std::string& file, const std::string& what) {
    const fs::path path = pathOf(file);
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return "the " + what + " " + file + " is a folder";
    const bool existed = fs::exists(path, ec);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe)
            return "cannot write the " + what + " " + file + ": " + std::strerror(errno);
    }
    if (!existed)
        fs::remove(path, ec);
    return std::nullopt;
}

OrderedOutput::OrderedOutput(std::string file, std::string what, std::FILE* standardOutput,
                             bool shownOnTerminal)
    : fFile(std::move(file)), fWhat(std::move(what)), fStandardOutput(standardOutput),
      fShown(shownOnTerminal) {}

OrderedOutput::~OrderedOutput() {
    if (fStream)
        std::fclose(fStream);
}

void OrderedOutput::begin() {
    if (fBegun)
        return;
    fBegun = true;
    if (fFile == kStandardOutput)
        return;
#ifdef _WIN32
    fStream = _wfopen(pathOf(fFile).c_str(), L"wb");
#else
    fStream = std::fopen(pathOf(fFile).c_str(), "wb");
#endif
    if (!fStream)
        fail(errno);
}

void OrderedOutput::write(std::string text) {
    begin();
    if (fFile == kStandardOutput)
        fHeld.emplace_back(std::move(text));
    else
        put(text);
}

void OrderedOutput::write(Spool spool) {
    begin();
    if (fFile == kStandardOutput) {
        fHeld.emplace_back(std::move(spool));
        return;
    }
    if (fProblem)
        return;
    if (const auto problem = spool.replay([this](std::string_view piece) { put(piece); }))
        fProblem = "cannot write the " + fWhat + " " + fFile + ": " + *problem;
}

void OrderedOutput::put(std::string_view text) {
    if (fProblem || !fStream)
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), fStream) != text.size())
        fail(errno);
}

void OrderedOutput::fail(int error) {
    if (!fProblem)
        fProblem = "cannot write the " + fWhat + " " + fFile + ": " +
                   std::strerror(error != 0 ? error : EIO);
}

std::optional<std::string> OrderedOutput::finish(const std::string& leading) {
    if (fStream) {
        errno = 0;
        if (std::fflush(fStream) != 0)
            fail(errno);
        errno = 0;
        if (std::fclose(fStream) != 0)
            fail(errno);
        fStream = nullptr;
    }
    if (fFile != kStandardOutput || fHeld.empty())
        return fProblem;
    const auto shown = [this](std::string_view text) {
        print(fStandardOutput, fShown ? shownOn(fStandardOutput, text) : std::string(text));
    };
    bool anyText = false;
    for (const auto& part : fHeld)
        anyText = anyText ||
                  (std::holds_alternative<std::string>(part) ? !std::get<std::string>(part).empty()
                                                             : !std::get<Spool>(part).empty());
    if (anyText && !leading.empty())
        print(fStandardOutput, leading);
    for (const auto& part : fHeld) {
        if (const auto* text = std::get_if<std::string>(&part)) {
            shown(*text);
        } else if (const auto problem = std::get<Spool>(part).replay(shown)) {
            fProblem = "cannot write standard output: " + *problem;
            break;
        }
    }
    fHeld.clear();
    return fProblem;
}

} // namespace convert
