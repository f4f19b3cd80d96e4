#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

// The size of a terminal in character cells.
struct TerminalSize {
    int rows = 24;
    int columns = 80;
};

// What the overall line of a night tells.
struct NightCount {
    std::size_t done = 0, total = 0, failed = 0;
};

// "12 of 100 done, 2 failed, 3 min 05 s, about 21 min 40 s left": the estimate once one is done.
std::string overallLine(const NightCount& count, std::chrono::steady_clock::duration elapsed);

// One running database's line on the board, and how long it has gone without an answer.
struct BoardJob {
    std::string label;
    std::string line; // its progress (empty before the first)
    std::chrono::steady_clock::duration silent{};
};

// A database silent this long shows "waiting for NAME ... N s" instead of its progress.
inline constexpr std::chrono::seconds kSilentAfter{1};

// The board's lines for a terminal of the size: a line per running database up to what fits,
// "... and N more running" for the rest, the overall line last; never more lines than the
// terminal's rows less one, none wider than its columns less one (so nothing wraps or scrolls).
std::vector<std::string> boardLines(const std::vector<BoardJob>& jobs, const std::string& overall,
                                    TerminalSize size);

// The progress of several databases converted in one call on a terminal: a line for each that
// runs and the overall line, drawn in place below what the program has written; finished
// databases' lines are written above it and stay. Shared by the runs' threads; a ticker redraws
// it twice a second, so that the elapsed time and a silent database's wait go on counting.
class ProgressBoard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Size = std::function<TerminalSize()>;

    // total: the databases of the call. size and clock are for tests (default: the stream's
    // terminal, the steady clock); without a ticker nothing is redrawn unasked.
    // The shortest time between two redraws for progress, and the ticker's redraw of the times.
    static constexpr std::chrono::milliseconds kBoardInterval{100};
    static constexpr std::chrono::milliseconds kTickInterval{500};

    explicit ProgressBoard(std::FILE* stream, std::size_t total = 0, Size size = {},
                           Clock clock = {}, bool ticker = false);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    // A line for a database that starts; its slot for update() and remove().
    int add(std::string label = {});
    // The database's progress: it answered just now. Drawn at once, or by the next redraw when
    // the board was drawn less than kBoardInterval ago.
    void update(int slot, std::string line);
    void remove(int slot);
    // A database finished; its line (outcome and duration) is written above the board.
    void finished(bool failed, const std::string& line);
    // Takes the lines off the terminal, runs the writing (of a message, a summary) and draws them
    // again under it, so that nothing written is drawn over.
    void writeAbove(const std::function<void()>& write);
    // Draws the board again (the ticker's call).
    void redraw();

    // The text that draws the lines again: up over those drawn before, then each line.
    static std::string redrawText(int drawnBefore, const std::vector<std::string>& lines);

private:
    struct Slot {
        std::string label;
        std::string line;
        std::chrono::steady_clock::time_point answered;
    };
    void drawLocked();
    void tick(std::stop_token stop);

    std::mutex fMutex;
    std::FILE* fStream;
    Size fSize;
    Clock fClock;
    std::chrono::steady_clock::time_point fStart;
    NightCount fCount;
    std::vector<std::optional<Slot>> fSlots;
    int fDrawn = 0; // lines on the terminal now
    std::chrono::steady_clock::time_point fLastDraw{};
    bool fPending = false; // a progress update not drawn yet
    std::condition_variable_any fWake;
    std::jthread fTicker;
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
    // Pass 1 has no progress texts of its own: the bar counts the rows of repeated keys done, of
    // the total when it is known (repeatedKeyTotal).
    void repeatedKeyTotal(int total) { fRepeatedTotal = total; }
    void repeatedKeyRows(int done);
    // A step without a group or product (the commit, the report): named on the line.
    void step(std::string name);
    // row of total (row from 1), with the name the run's caption shows.
    void group(int row, int total, const std::u16string& description);
    void product(int row, int total, const std::u16string& posDescription);
    // Removes the bar from the line, so that what follows starts on a clean line.
    void finish();

    int redraws() const { return fRedraws; }

    // The bar mode when the stream is a terminal, plain lines otherwise, nothing when quiet.
    static Mode modeFor(std::FILE* stream, bool quiet);
    static int terminalWidth(std::FILE* stream);
    static TerminalSize terminalSize(std::FILE* stream);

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
    int fRepeatedTotal = -1;
    std::string fStep;
    bool fPending = false;
    bool fShown = false;
    std::chrono::steady_clock::time_point fLast{};
    int fRedraws = 0;
};

} // namespace convert
