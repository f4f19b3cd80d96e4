#pragma once

#include <cstdint>
#include <string>

namespace dm_main {
class Tdm;
}

namespace app {

// What a front end sees of a run: the two progress captions. The desktop window sets its status
// labels and lets pending events run; a terminal front end draws a progress bar.
class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;
    virtual void groupProgress(const std::u16string& text) = 0;
    virtual void productProgress(const std::u16string& text) = 0;

    // Each change as it is made, for previews and records; the window ignores them.
    virtual void repeatedKeyRow(const std::u16string& key, int32_t till, bool kept) {
        static_cast<void>(key), static_cast<void>(till), static_cast<void>(kept);
    }
    virtual void groupConverted(int32_t group, const std::u16string& description,
                                int32_t groupNumber) {
        static_cast<void>(group), static_cast<void>(description), static_cast<void>(groupNumber);
    }
    virtual void productRekeyed(int32_t group, const std::u16string& description,
                                const std::u16string& oldKey, const std::u16string& newKey) {
        static_cast<void>(group), static_cast<void>(description), static_cast<void>(oldKey),
            static_cast<void>(newKey);
    }
};

// What a run changed, for summaries.
struct ConversionSummary {
    int duplicateRowsDeleted = 0;        // pass 1: rows of repeated keys removed
    int duplicateKeysKept = 0;           // pass 1: rows kept (with till 0) for repeated keys
    int groupsConverted = 0;             // pass 2: groups renumbered and recoloured
    int groupsSkipped = 0;               // pass 2: groups already converted
    int productsRekeyed = 0;             // pass 3: glyph rows given a new key
    int productsAlreadyConverted = 0;    // pass 3: rows skipped because their key is converted
    int productsRepeatedDescription = 0; // pass 3: rows skipped for a description seen before
};

// Counter rules of the new layout: rows of five columns, row * 100 + column.
constexpr int32_t kFirstCounter = 101;
int32_t nextCounter(int32_t n);
// The new group number: the last three digits of the group key text.
int32_t groupNumberFor(int32_t groupCounter);
// "P01" + group counter + position counter.
std::u16string itemKeyFor(int32_t groupCounter, int32_t positionCounter);
bool isConvertedKey(const std::u16string& key);

// Colours of converted groups and buttons (Windows colour values: red in the low byte).
constexpr int32_t kButtonBackground = 16777215; // white
constexpr int32_t kButtonForeground = 8388608;  // navy

// Passes 1 to 3 on the data module's connection and queries, inside the transaction that the
// caller has started. The caller commits or rolls back; the run itself never does, so that a
// preview can run the whole conversion and roll it back.
class ConversionRun {
public:
    ConversionRun(dm_main::Tdm& dm, ConversionObserver& observer);
    ConversionSummary execute();

private:
    dm_main::Tdm& fDm;
    ConversionObserver& fObserver;
};

} // namespace app
