#include "convert/Progress.h"

#include "convert/ConsoleText.h"

#include "engine/ConversionRun.h"
#include "platform/TextConv.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace convert {

std::string terminalText(std::u16string_view text) {
    std::u16string clean(text);
    for (char16_t& c : clean)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            c = u'?';
    return platform::toUtf8(clean);
}

std::string terminalLines(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        const bool crlf = lf != std::string_view::npos && end > start && text[end - 1] == '\r';
        if (crlf)
            --end;
        out += terminalText(platform::fromUtf8(text.substr(start, end - start)));
        if (lf == std::string_view::npos)
            break;
        out += crlf ? "\r\n" : "\n";
        start = lf + 1;
    }
    return out;
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream));
#else
    return isatty(fileno(stream));
#endif
}

std::string shownOn(std::FILE* stream, std::string_view text) {
    return isTerminal(stream) ? terminalLines(text) : std::string(text);
}

ProgressBoard::ProgressBoard(std::FILE* stream) : fStream(stream) {}

int ProgressBoard::add() {
    const std::lock_guard lock(fMutex);
    for (std::size_t i = 0; i < fSlots.size(); ++i)
        if (!fSlots[i]) {
            fSlots[i] = std::string();
            return static_cast<int>(i);
        }
    fSlots.emplace_back(std::string());
    return static_cast<int>(fSlots.size() - 1);
}

void ProgressBoard::update(int slot, std::string line) {
    const std::lock_guard lock(fMutex);
    fSlots.at(static_cast<std::size_t>(slot)) = std::move(line);
    drawLocked();
}

void ProgressBoard::remove(int slot) {
    const std::lock_guard lock(fMutex);
    fSlots.at(static_cast<std::size_t>(slot)).reset();
    drawLocked();
}

void ProgressBoard::writeAbove(const std::function<void()>& write) {
    const std::lock_guard lock(fMutex);
    if (fDrawn > 0) {
        std::fputs(redrawText(fDrawn, {}).c_str(), fStream);
        std::fflush(fStream);
        fDrawn = 0;
    }
    write();
    drawLocked();
}

std::string ProgressBoard::redrawText(int drawnBefore, const std::vector<std::string>& lines) {
    // Up to the first line drawn before (the cursor rests below the last one), then every line
    // cleared to its end, and whatever was below the new last line cleared too.
    std::string text = drawnBefore > 0 ? "\x1b[" + std::to_string(drawnBefore) + "F" : "\r";
    for (const auto& line : lines)
        text += line + "\x1b[K\n";
    return text + "\x1b[J";
}

void ProgressBoard::drawLocked() {
    std::vector<std::string> lines;
    for (const auto& slot : fSlots)
        if (slot && !slot->empty())
            lines.push_back(*slot);
    std::fputs(redrawText(fDrawn, lines).c_str(), fStream);
    std::fflush(fStream);
    fDrawn = static_cast<int>(lines.size());
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, Mode mode, int width, Clock clock)
    : fStream(stream), fMode(mode), fWidth(std::max(width, 20)),
      fClock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {}

ProgressDisplay::ProgressDisplay(ProgressBoard& board, int slot, int width, Clock clock)
    : ProgressDisplay(nullptr, Mode::Board, width, std::move(clock)) {
    fBoard = &board;
    fSlot = slot;
}

void ProgressDisplay::repeatedKeyRows(int done) {
    if (fMode != Mode::Bar && fMode != Mode::Board)
        return;
    fRepeatedRows = done;
    fPending = true;
    redraw(false);
}

void ProgressDisplay::group(int row, int total, const std::u16string& description) {
    if (fMode == Mode::Off)
        return;
    fGroup = engine::groupCaption(row, total, description);
    fGroupRow = row;
    fGroupTotal = total;
    fProduct.clear();
    fProductRow = fProductTotal = 0;
    if (fMode == Mode::Lines) {
        const std::string line =
            (fLabel.empty() ? "" : fLabel + ": ") + terminalText(fGroup) + "\n";
        std::fputs(line.c_str(), fStream);
        std::fflush(fStream);
        ++fRedraws;
        return;
    }
    fPending = true;
    redraw(false);
}

void ProgressDisplay::product(int row, int total, const std::u16string& posDescription) {
    if (fMode != Mode::Bar && fMode != Mode::Board)
        return;
    fProduct = engine::productCaption(row, total, posDescription);
    fProductRow = row;
    fProductTotal = total;
    fPending = true;
    redraw(false);
}

void ProgressDisplay::finish() {
    if (fMode != Mode::Bar || !fShown)
        return;
    std::fputs("\r\x1b[K", fStream);
    std::fflush(fStream);
    fShown = false;
    fPending = false;
}

void ProgressDisplay::redraw(bool force) {
    if (!fPending)
        return;
    const auto now = fClock();
    // Redrawing a terminal line costs more than a row of the database on a large store.
    if (!force && fShown && now - fLast < kRedrawInterval)
        return;
    if (fMode == Mode::Board) {
        fBoard->update(fSlot, barLine());
    } else {
        const std::string line = "\r" + barLine() + "\x1b[K";
        std::fputs(line.c_str(), fStream);
        std::fflush(fStream);
    }
    fShown = true;
    fPending = false;
    fLast = now;
    ++fRedraws;
}

std::string ProgressDisplay::barLine() const {
    double done = 0;
    if (fGroupTotal > 0) {
        const double within =
            fProductTotal > 0 ? static_cast<double>(fProductRow) / fProductTotal : 0.0;
        done = (fGroupRow - 1 + within) / fGroupTotal;
    }
    done = std::clamp(done, 0.0, 1.0);
    constexpr int kBar = 20;
    const int filled = static_cast<int>(done * kBar + 0.5);
    std::string line = fLabel.empty() ? "" : fLabel + " ";
    line += "[" + std::string(filled, '#') + std::string(kBar - filled, '-') + "] ";
    const int percent = static_cast<int>(done * 100);
    line += (percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "% ";
    if (fGroup.empty() && fRepeatedRows > 0)
        line += "Leaving each item key in one row: " + std::to_string(fRepeatedRows) + " rows done";
    line += terminalText(fGroup);
    if (!fProduct.empty())
        line += " | " + terminalText(fProduct);

    // Keep the line shorter than the terminal, or it wraps and the redraw goes to a new line.
    return cutToColumns(std::move(line), static_cast<std::size_t>(fWidth - 1));
}

ProgressDisplay::Mode ProgressDisplay::modeFor(std::FILE* stream, bool quiet) {
    if (quiet)
        return Mode::Off;
    return isTerminal(stream) ? Mode::Bar : Mode::Lines;
}

int ProgressDisplay::terminalWidth(std::FILE* stream) {
#ifndef _WIN32
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    static_cast<void>(stream);
#endif
    return 80;
}

} // namespace convert
