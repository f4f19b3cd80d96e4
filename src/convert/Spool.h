#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace convert {

// Text held aside in a temporary file until it can go where it belongs: a database's report rows
// and change map lines wait there while the databases before it in the list are still running,
// so that memory does not grow with the size of a report. The file is made by prepare() or at the
// first write (in platform::temporaryFolder()) and goes with the spool, also when the program is
// killed (it has no name on Linux, and Windows deletes it when it is closed).
class Spool {
public:
    using Writer = std::function<void(std::string_view)>;

    Spool() = default;
    Spool(Spool&& other) noexcept
        : fFile(std::move(other.fFile)), fSize(std::exchange(other.fSize, 0)),
          fError(std::exchange(other.fError, std::nullopt)) {}
    Spool& operator=(Spool&& other) noexcept {
        fFile = std::move(other.fFile);
        fSize = std::exchange(other.fSize, 0);
        fError = std::exchange(other.fError, std::nullopt);
        return *this;
    }

    // Makes the file now, so that a temporary folder that is missing or closed is found before
    // anything changes; returns the reason (kept for error()) when it cannot be made.
    std::optional<std::string> prepare();
    // Appends the text; a failure is kept for error() and later writes are dropped.
    void write(std::string_view text);
    // Sends what is buffered to the file; a failure is kept for error(), which it returns.
    const std::optional<std::string>& flush();
    bool empty() const { return fSize == 0; }
    // Why the spool could not keep what was written to it, if it could not.
    const std::optional<std::string>& error() const { return fError; }

    // Hands everything written, in order, to the writer in pieces that each end at a line end
    // (the last one may not), so that a writer that changes text line by line never sees a line
    // cut in two. Returns the reason when the spool cannot be read back.
    std::optional<std::string> replay(const Writer& writer) const;

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, Close> fFile;
    std::size_t fSize = 0;
    std::optional<std::string> fError;
};

} // namespace convert
