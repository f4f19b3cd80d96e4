/*
 * Shows the progress of running conversions and makes text fit for a terminal. A ProgressDisplay
 * turns the reports of one run into a bar line and either writes it to its stream or hands it to
 * its slot of a ProgressBoard. The board gathers the slots' lines and the overall count and
 * repaints them in place, going up over the fDrawn lines it drew before. Callers and the ticker
 * thread share the board under fMutex; a ProgressDisplay has no lock of its own. Whatever writes
 * to the terminal must keep fDrawn equal to the board lines standing there, or the next repaint
 * lands on the wrong rows.
 */
#include "convert/Progress.h"

#include "convert/ConsoleText.h"
#include "convert/ConvertLog.h"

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

// Cleans the text between line ends piece by piece and puts the line ends back itself. "ab\r\n\tc"
// gives "ab\r\n?c": the CR before the LF stays, while a CR anywhere else becomes '?'. A last line
// without LF gets none.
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

std::string overallLine(const NightCount& count, std::chrono::steady_clock::duration elapsed) {
    std::string line = std::to_string(count.done) + " of " + std::to_string(count.total) +
                       " done, " + std::to_string(count.failed) + " failed, " +
                       durationText(elapsed);
    // With none done there is no average to divide by, and with all done nothing is left. The
    // average counts failed databases as done: 4 of 10 after 60 s is 15 s each, so about 90 s for
    // the other 6.
    if (count.done > 0 && count.done < count.total) {
        const auto left = elapsed / static_cast<long long>(count.done) *
                          static_cast<long long>(count.total - count.done);
        line += ", about " + durationText(left) + " left";
    }
    return line;
}

std::vector<std::string> boardLines(const std::vector<BoardJob>& jobs, const std::string& overall,
                                    TerminalSize size) {
    // At least one column and one row are kept, so a tiny or odd size cannot wrap round to a huge
    // unsigned number.
    const std::size_t width = static_cast<std::size_t>(std::max(size.columns - 1, 1));
    const std::size_t room = static_cast<std::size_t>(std::max(size.rows - 1, 1));
    std::vector<std::string> lines;
    // The overall line takes the last row; the running databases share the rest.
    const std::size_t forJobs = room - 1;
    const bool allFit = jobs.size() <= forJobs;
    // When not all fit, one job row is given up for the "more running" line. With 24 rows and 30
    // jobs, room is 23 and forJobs 22, so 21 jobs are shown, then "... and 9 more running" and the
    // overall line: 23 lines. With 2 rows only the overall line is left.
    const std::size_t shown = allFit ? jobs.size() : (forJobs > 0 ? forJobs - 1 : 0);
    for (std::size_t i = 0; i < shown; ++i) {
        const BoardJob& job = jobs[i];
        std::string line = job.line.empty() ? job.label + ": connecting..." : job.line;
        if (job.silent >= kSilentAfter)
            line = "waiting for " + job.label + " ... " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(job.silent).count()) +
                   " s";
        lines.push_back(cutToColumns(std::move(line), width));
    }
    if (!allFit && forJobs > 0)
        lines.push_back(cutToColumns(
            "... and " + std::to_string(jobs.size() - shown) + " more running", width));
    lines.push_back(cutToColumns(overall, width));
    return lines;
}

// The members are set in the order of the class, so fClock is ready when fStart calls it.
ProgressBoard::ProgressBoard(std::FILE* stream, std::size_t total, Size size, Clock clock,
                             bool ticker)
    : fStream(stream),
      fSize(size ? std::move(size)
                 : Size([stream] { return ProgressDisplay::terminalSize(stream); })),
      fClock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)), fStart(fClock()) {
    fCount.total = total;
    // Dated back by one interval so that the first update() draws at once.
    fLastDraw = fStart - kBoardInterval;
    // Started last, since the thread uses the other members as soon as it runs.
    if (ticker)
        fTicker = std::jthread([this](std::stop_token stop) { tick(stop); });
}

ProgressBoard::~ProgressBoard() {
    // The ticker is joined before the lock is taken: it needs fMutex to leave its wait, so joining
    // under the lock would never end.
    if (fTicker.joinable()) {
        fTicker.request_stop();
        fWake.notify_all();
        fTicker.join();
    }
    const std::lock_guard lock(fMutex);
    if (fDrawn > 0) {
        // The last overall line stays: it tells how the night ended.
        std::fputs(redrawText(fDrawn, {overallLine(fCount, fClock() - fStart)}).c_str(), fStream);
        std::fflush(fStream);
    }
}

// Wakes every kBoardInterval, giving up the lock while it waits, and draws when an update is
// pending or the times are kTickInterval old. The wait's condition is never true, so only the
// timeout or a stop request ends it.
void ProgressBoard::tick(std::stop_token stop) {
    std::unique_lock lock(fMutex);
    while (!stop.stop_requested()) {
        fWake.wait_for(lock, stop, kBoardInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        // With no line on the terminal the ticker stays quiet; the first drawing is left to the
        // other methods.
        if (fDrawn > 0 && (fPending || fClock() - fLastDraw >= kTickInterval))
            drawLocked();
    }
}

// Slots are emptied but never erased, so a number stays good while others come and go, and the
// lowest free one is used again. Nothing is drawn until the next redraw. The wait for an answer
// counts from here.
int ProgressBoard::add(std::string label) {
    const std::lock_guard lock(fMutex);
    Slot slot{std::move(label), std::string(), fClock()};
    for (std::size_t i = 0; i < fSlots.size(); ++i)
        if (!fSlots[i]) {
            fSlots[i] = std::move(slot);
            return static_cast<int>(i);
        }
    fSlots.emplace_back(std::move(slot));
    return static_cast<int>(fSlots.size() - 1);
}

void ProgressBoard::update(int slot, std::string line) {
    const std::lock_guard lock(fMutex);
    // The slot must be one that add() gave and remove() has not emptied; at() checks only the
    // range.
    auto& s = fSlots.at(static_cast<std::size_t>(slot));
    s->line = std::move(line);
    s->answered = fClock();
    // Many databases at once would redraw the whole board hundreds of times a second, which a
    // terminal behind a slow link cannot keep up with: at most one redraw per interval, the
    // ticker draws what waits.
    if (s->answered - fLastDraw >= kBoardInterval)
        drawLocked();
    else
        fPending = true;
}

void ProgressBoard::remove(int slot) {
    const std::lock_guard lock(fMutex);
    fSlots.at(static_cast<std::size_t>(slot)).reset();
    drawLocked();
}

// Counts the database and lets its line scroll up as ordinary output. Its slot is not touched:
// remove() does that.
void ProgressBoard::finished(bool failed, const std::string& line) {
    const std::lock_guard lock(fMutex);
    ++fCount.done;
    if (failed)
        ++fCount.failed;
    if (fDrawn > 0) {
        std::fputs(redrawText(fDrawn, {}).c_str(), fStream);
        // The cursor now stands where the board began. Without this zero the redraw would go up
        // and paint over the finished line.
        fDrawn = 0;
    }
    std::fputs((line + "\n").c_str(), fStream);
    drawLocked();
}

// The lock is held while `write` runs, so that no thread draws in between. `write` must not call
// this board, because the mutex cannot be locked twice by one thread.
void ProgressBoard::writeAbove(const std::function<void()>& write) {
    const std::lock_guard lock(fMutex);
    if (fDrawn > 0) {
        std::fputs(redrawText(fDrawn, {}).c_str(), fStream);
        // Flushed first, as `write` may use another stream to the same terminal.
        std::fflush(fStream);
        fDrawn = 0;
    }
    write();
    drawLocked();
}

void ProgressBoard::redraw() {
    const std::lock_guard lock(fMutex);
    drawLocked();
}

std::string ProgressBoard::redrawText(int drawnBefore, const std::vector<std::string>& lines) {
    // Up to the first line drawn before (the cursor rests below the last one), then every line
    // over the old one, cleared to its end. Old lines left over are cleared one by one, and the
    // cursor goes back to the first of them: clearing to the end of the screen from its top
    // corner would make some terminals (tmux) keep the whole screen in their scrollback.
    std::string text = drawnBefore > 0 ? "\x1b[" + std::to_string(drawnBefore) + "F" : "\r";
    for (const auto& line : lines)
        text += line + "\x1b[K\n";
    // With 5 lines before and 2 now, 3 are left over: each is cleared, with a step down between
    // them, and the cursor goes up 2 to rest just below the new lines.
    const int left = drawnBefore - static_cast<int>(lines.size());
    for (int i = 0; i < left; ++i)
        text += i + 1 < left ? "\x1b[2K\x1b[E" : "\x1b[2K";
    if (left > 1)
        text += "\x1b[" + std::to_string(left - 1) + "F";
    return text;
}

// The caller holds fMutex. The size is asked for at each drawing, so a resized terminal is
// followed.
void ProgressBoard::drawLocked() {
    const auto now = fClock();
    std::vector<BoardJob> jobs;
    for (const auto& slot : fSlots)
        if (slot && !(slot->label.empty() && slot->line.empty()))
            jobs.push_back({slot->label, slot->line, now - slot->answered});
    const std::vector<std::string> lines =
        boardLines(jobs, overallLine(fCount, now - fStart), fSize());
    std::fputs(redrawText(fDrawn, lines).c_str(), fStream);
    std::fflush(fStream);
    fDrawn = static_cast<int>(lines.size());
    fLastDraw = now;
    fPending = false;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, Mode mode, int width, Clock clock)
    : fStream(stream), fMode(mode), fWidth(std::max(width, 20)),
      fClock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {}

// The stream is null because Board mode draws through fBoard alone. Board mode needs this
// constructor, as the other one leaves fBoard null.
ProgressDisplay::ProgressDisplay(ProgressBoard& board, int slot, int width, Clock clock)
    : ProgressDisplay(nullptr, Mode::Board, width, std::move(clock)) {
    fBoard = &board;
    fSlot = slot;
}

void ProgressDisplay::repeatedKeyRows(int done) {
    if (fMode != Mode::Bar && fMode != Mode::Board)
        return;
    fRepeatedRows = done;
    // A step's name would hide the row count in barLine().
    fStep.clear();
    fPending = true;
    redraw(false);
}

void ProgressDisplay::group(int row, int total, const std::u16string& description) {
    if (fMode == Mode::Off)
        return;
    fGroup = engine::groupCaption(row, total, description);
    fStep.clear();
    fGroupRow = row;
    fGroupTotal = total;
    fProduct.clear();
    // The old product must go with its group, or its share would be added to the new group's
    // progress.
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

void ProgressDisplay::step(std::string name) {
    if (fMode != Mode::Bar && fMode != Mode::Board)
        return;
    fStep = std::move(name);
    fPending = true;
    // Forced, because a step may run long with no further call that would draw its name.
    redraw(true);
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
    // In Board mode the line belongs to the board and goes with its slot.
    if (fMode != Mode::Bar || !fShown)
        return;
    std::fputs("\r\x1b[K", fStream);
    std::fflush(fStream);
    // The next redraw then draws at once, whatever the interval.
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

// Works out the part done from the groups, or from the repeated key rows before the first group.
// In group 3 of 8 at product 5 of 20 it is (2 + 0.25) / 8 = 0.28125, which gives 6 of 20 marks and
// 28%.
std::string ProgressDisplay::barLine() const {
    double done = 0;
    // A total of -1 means unknown: the bar stays at 0 and only the row count moves.
    if (fGroupTotal == 0 && fRepeatedTotal > 0)
        done = static_cast<double>(fRepeatedRows) / fRepeatedTotal;
    if (fGroupTotal > 0) {
        const double within =
            fProductTotal > 0 ? static_cast<double>(fProductRow) / fProductTotal : 0.0;
        done = (fGroupRow - 1 + within) / fGroupTotal;
    }
    done = std::clamp(done, 0.0, 1.0);
    constexpr int kBar = 20;
    // The marks are rounded but the percentage is cut down, so at 0.985 the bar is full while the
    // number still says 98%.
    const int filled = static_cast<int>(done * kBar + 0.5);
    std::string line = fLabel.empty() ? "" : fLabel + " ";
    line += "[" + std::string(filled, '#') + std::string(kBar - filled, '-') + "] ";
    const int percent = static_cast<int>(done * 100);
    // Padded to three digits so that the text after it does not shift.
    line += (percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "% ";
    // A named step takes the place of the group and product captions.
    if (!fStep.empty()) {
        line += fStep;
        return cutToColumns(std::move(line), static_cast<std::size_t>(fWidth - 1));
    }
    if (fGroup.empty() && fRepeatedRows > 0)
        line += "Leaving each item key in one row: " + std::to_string(fRepeatedRows) +
                (fRepeatedTotal >= 0 ? " of " + std::to_string(fRepeatedTotal) : std::string()) +
                " rows done";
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

TerminalSize ProgressDisplay::terminalSize(std::FILE* stream) {
    TerminalSize size;
#ifndef _WIN32
    winsize got{};
    // A pipe or file fails here, and some terminals report zero; both keep the default of 24 by
    // 80.
    if (ioctl(fileno(stream), TIOCGWINSZ, &got) == 0 && got.ws_col > 0 && got.ws_row > 0) {
        size.rows = got.ws_row;
        size.columns = got.ws_col;
    }
#else
    static_cast<void>(stream);
#endif
    return size;
}

// Needs only the columns, so a terminal that reports no rows still gives its width here.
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
