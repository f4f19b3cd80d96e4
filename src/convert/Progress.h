#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace convert {

// Database texts made safe for a terminal line: UTF-8, with control characters (line breaks,
// escape sequences) shown as '?'.
std::string terminalText(std::u16string_view text);

// A UTF-8 text of several lines made safe for a terminal in the same way: its line ends (CR LF or
// LF) stay, every other control character is shown as '?'.
std::string terminalLines(std::string_view text);

// Whether the stream is a terminal (where database texts are shown through terminalText).
bool isTerminal(std::FILE* stream);

// A UTF-8 text as it goes to the stream: through terminalLines on a terminal, which would run an
// escape sequence of a description; exact into a file or a pipe.
std::string shownOn(std::FILE* stream, std::string_view text);

// The progress of several databases converted at once on a terminal: one line for each that
// runs, drawn in place below what the program has written. Shared by the runs' threads.
class ProgressBoard {
public:
    explicit ProgressBoard(std::FILE* stream);

    // A line for a database that starts; its slot for update() and remove().
    int add();
    void update(int slot, std::string line);
    void remove(int slot);
    // Takes the lines off the terminal, runs the writing (of a message, a summary) and draws them
    // again under it, so that nothing written is drawn over.
    void writeAbove(const std::function<void()>& write);

    // The text that draws the lines again: up over those drawn before, then each line.
    static std::string redrawText(int drawnBefore, const std::vector<std::string>& lines);

private:
    void drawLocked();

    std::mutex fMutex;
    std::FILE* fStream;
    std::vector<std::optional<std::string>> fSlots;
    int fDrawn = 0; // lines on the terminal now
};

// Progress of a run on a stream. On a terminal a bar redrawn in place, at most every
// kRedrawInterval, with the group and product being converted; elsewhere one line per group.
class ProgressDisplay {
public:
    // Board: the bar as one line of a ProgressBoard, among other databases' lines.
    enum class Mode { Off, Lines, Bar, Board };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kRedrawInterval{66}; // about 15 a second

    // width: the terminal's columns (the bar's line is kept shorter). The clock is for tests.
    ProgressDisplay(std::FILE* stream, Mode mode, int width, Clock clock = {});
    // A display in Board mode: its bar is the board's line in the slot.
    ProgressDisplay(ProgressBoard& board, int slot, int width, Clock clock = {});

    // A prefix naming the database, when several are converted in one call.
    void setLabel(std::string label) { fLabel = std::move(label); }
    // Pass 1 has no progress texts of its own: the bar counts the rows of repeated keys done.
    void repeatedKeyRows(int done);
    // row of total (row from 1), with the name the run's caption shows.
    void group(int row, int total, const std::u16string& description);
    void product(int row, int total, const std::u16string& posDescription);
    // Removes the bar from the line, so that what follows starts on a clean line.
    void finish();

    int redraws() const { return fRedraws; }

    // The bar mode when the stream is a terminal, plain lines otherwise, nothing when quiet.
    static Mode modeFor(std::FILE* stream, bool quiet);
    static int terminalWidth(std::FILE* stream);

private:
    void redraw(bool force);
    std::string barLine() const;

    std::FILE* fStream;
    ProgressBoard* fBoard = nullptr;
    int fSlot = 0;
    Mode fMode;
    int fWidth;
    Clock fClock;
    std::string fLabel;
    std::u16string fGroup; // the captions, as the window shows them
    std::u16string fProduct;
    int fGroupRow = 0, fGroupTotal = 0;
    int fProductRow = 0, fProductTotal = 0;
    int fRepeatedRows = 0;
    bool fPending = false;
    bool fShown = false;
    std::chrono::steady_clock::time_point fLast{};
    int fRedraws = 0;
};

} // namespace convert
