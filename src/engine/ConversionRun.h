#pragma once

#include "data/Query.h"
#include "engine/ChangeBlocks.h"
#include "engine/DuplicateReport.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "platform/LocaleCollation.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace data {
class Transaction;
}

namespace engine {

// One glyph row as the run saw it.
struct GlyphRow {
    int32_t group = 0;             // PRODUCT_GROUP
    int32_t till = 0;              // TILL_ID
    int64_t product = 0;           // SID
    std::u16string key;            // BUTTON as the row held it
    std::u16string posDescription; // the product's POS_DESC (empty for pass-1 rows)
};

enum class SkipReason { AlreadyConverted, RepeatedDescription };

// The steps of a run that show no group or product while they work: a front end says what is
// happening there. Converting the groups is told by groupProgress itself.
enum class RunStep {
    RemovingRepeatedKeys,       // pass 1, with the keys given by an earlier run read after it
    Saving,                     // the commit
    ListingRepeatedDescriptions // the report's statement
};

// What a front end sees of a run: where it is, as numbers and names, and every change with its
// row. The window builds its captions with groupCaption/productCaption; a terminal draws a bar.
class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;
    // row counts from 1; total counts every row, skipped ones included.
    virtual void groupProgress(int row, int total, const std::u16string& description) = 0;
    virtual void productProgress(int row, int total, const std::u16string& posDescription) = 0;
    // Told as a step begins.
    virtual void stepStarted(RunStep step) { static_cast<void>(step); }

    // Pass 1 found this many rows of repeated item keys (told before the first of them).
    virtual void repeatedKeyRowsFound(int total) { static_cast<void>(total); }
    virtual void repeatedKeyRow(const GlyphRow& row, bool kept) {
        static_cast<void>(row), static_cast<void>(kept);
    }
    virtual void groupConverted(int32_t group, const std::u16string& description,
                                int32_t oldGroupNumber, int32_t newGroupNumber) {
        static_cast<void>(group), static_cast<void>(description), static_cast<void>(oldGroupNumber),
            static_cast<void>(newGroupNumber);
    }
    virtual void groupSkipped(int32_t group, const std::u16string& description) {
        static_cast<void>(group), static_cast<void>(description);
    }
    virtual void productRekeyed(const GlyphRow& row, const std::u16string& newKey) {
        static_cast<void>(row), static_cast<void>(newKey);
    }
    virtual void productSkipped(const GlyphRow& row, SkipReason reason) {
        static_cast<void>(row), static_cast<void>(reason);
    }
    // A row of the duplicate description report arrived: the run is still getting answers.
    virtual void duplicateRowRead() {}
};

// "Converting Group 3/12 (Drinks)" and "Converting Product 1/6 (Cola)".
std::u16string groupCaption(int row, int total, const std::u16string& description);
std::u16string productCaption(int row, int total, const std::u16string& posDescription);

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

// Passes 1 to 3 inside the caller's transaction. The run never commits or rolls back, so that a
// preview can run the whole conversion and roll it back; convertAndReport does both.
class ConversionRun {
public:
    ConversionRun(data::Transaction& transaction, ConversionObserver& observer);
    ConversionSummary execute();

private:
    // Pass 1: one row per key.
    void leaveOneRowPerKey();
    void collectTakenKeys();
    // Pass 2: groups, each converted one followed by pass 3 over its products.
    void convertGroups();
    void convertGroup(int32_t group, const std::u16string& description, int32_t oldGroupNumber);
    // Pass 3: the active products of one converted group.
    void rekeyProducts(int32_t group);
    void rekeyProduct(const GlyphRow& row, int32_t& positionCounter);
    // Sends what is queued, then passes on the failure of a row step: a queued change ran
    // before that step when statements went one at a time, so its failure comes first.
    template <typename Changes>
    [[noreturn]] void failAfter(Changes& queued);
    std::u16string freeKey(int32_t& positionCounter) const;

    data::Transaction& fTransaction;
    ConversionObserver& fObserver;
    ConversionSummary fSummary;
    int32_t fGroupCounter = kFirstCounter;

    // Descriptions are compared by their ignore-case sort keys: equal keys mean equal texts.
    platform::IgnoreCaseCollator fCollator;
    std::unordered_set<std::string> fSeenDescriptions;
    // Keys given by an earlier run or by this one; a new key never repeats one of them.
    std::unordered_set<std::u16string> fTakenKeys;

    data::Query fRepeatedKeys;
    detail::RowChanges fRowChanges;
    data::Query fConvertedKeys;
    data::Query fGroups;
    data::Query fUpdateGroup;
    data::Query fGroupProducts;
    detail::Rekeys fRekeys;
};

enum class RunMode {
    Convert, // commit, then report the descriptions as they now collide
    Preview  // report inside the run's transaction, then roll it back
};

struct ConversionOutcome {
    ConversionSummary summary;
    bool anyDuplicates = false; // whether the report had a row
};

// The report failed after the conversion was committed: the conversion stays, with what it
// changed. what() is the report's own failure message.
class ReportFailure : public platform::Failure {
public:
    ReportFailure(const std::string& message, const ConversionSummary& summary)
        : platform::Failure(message), fSummary(summary) {}
    const ConversionSummary& summary() const { return fSummary; }

private:
    ConversionSummary fSummary;
};

// A stop that cut the report short after the conversion was committed: a stop like any other
// (caught as platform::Interrupted), which also tells what the committed conversion changed.
class ReportInterrupted : public platform::Interrupted {
public:
    ReportInterrupted(int signal, const ConversionSummary& summary)
        : platform::Interrupted(signal), fSummary(summary) {}
    const ConversionSummary& summary() const { return fSummary; }

private:
    ConversionSummary fSummary;
};

// The whole conversion as every front end runs it, in the transaction the caller has started:
// passes 1 to 3, then the commit (or, for a preview, the report first and the rollback after),
// then the duplicate description report, each row handed to the sink as it is read. Any failure
// before the commit (Interrupted included) rolls the transaction back and passes on; after the
// commit a failure of the report passes on as ReportFailure, a stop (the sink's own included) as
// ReportInterrupted. beforeCommit, when given, runs after the passes and before the commit (not
// for a preview), in the run's transaction: a failure there is a failure before the commit.
using BeforeCommit = std::function<void(data::Transaction& transaction)>;
ConversionOutcome convertAndReport(data::Transaction& transaction, ConversionObserver& observer,
                                   RunMode mode, const DuplicateRowSink& report,
                                   const BeforeCommit& beforeCommit = {});

} // namespace engine
