/*
 * Decides whether two paths lead to one file, and passes the parts of an output on in order. A
 * part for a file goes straight to the Output, while parts for standard output wait in fHeld until
 * finish() prints them all. For a file, fProblem keeps a failed spool replay, and from then on
 * publish() and finish() return it instead of putting the file in its place.
 */
#include "convert/OutputFile.h"

#include "convert/ConsoleText.h"
#include "convert/Progress.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>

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
    // When links cannot be followed, the dots are still taken out by text alone, so two spellings
    // of a path can match.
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
        // When the system fails to compare the two, the resolved paths below decide.
        if (!ec)
            return same;
    }
    return resolved(one) == resolved(other);
}

OrderedOutput::OrderedOutput(Output output, std::FILE* standardOutput, bool shownOnTerminal)
    : fOutput(std::move(output)), fStandardOutput(standardOutput), fShown(shownOnTerminal) {}

void OrderedOutput::write(std::string text) {
    begin();
    if (fOutput.isStandardOutput())
        fHeld.emplace_back(std::move(text));
    else
        fOutput.write(text);
}

void OrderedOutput::write(Spool spool) {
    begin();
    if (fOutput.isStandardOutput()) {
        fHeld.emplace_back(std::move(spool));
        return;
    }
    // After a failure a spool is not even replayed, so the first reason stays the one reported.
    if (fOutput.problem() || fProblem)
        return;
    if (const auto problem = spool.replay([this](std::string_view piece) { fOutput.write(piece); }))
        fProblem = "cannot write the " + fOutput.what() + " " + fOutput.file() + ": " + *problem;
}

std::optional<std::string> OrderedOutput::publish() {
    // A replay that broke off may have left half a part in the output, so the target keeps its
    // last published version.
    if (fProblem || fOutput.isStandardOutput())
        return fProblem;
    return fOutput.publish();
}

std::optional<std::string> OrderedOutput::finish(const std::string& leading) {
    if (!fOutput.isStandardOutput()) {
        if (fProblem)
            return fProblem;
        return fOutput.finish();
    }
    if (fHeld.empty())
        return fProblem;
    const auto shown = [this](std::string_view text) {
        print(fStandardOutput, fShown ? shownOn(fStandardOutput, text) : std::string(text));
    };
    // The parts are looked through before any is printed, because `leading` has to come first.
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
            // The parts after the failed one are dropped, as the text would have a gap.
            break;
        }
    }
    // A second finish() prints nothing twice but still returns the failure.
    fHeld.clear();
    return fProblem;
}

} // namespace convert
