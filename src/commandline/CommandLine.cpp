#include "commandline/CommandLine.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace commandline {

namespace {

constexpr const char* kDigits = "0123456789";
constexpr const char* kEndOfOptions = "--";

// The option that an argument CLI11 refused names: "--report=x" names --report; in a row of short
// options ("-nj") CLI11 stops at the last one.
const CLI::Option* optionNamedBy(const CLI::App& app, const std::string& argument) {
    if (argument.starts_with("--"))
        return app.get_option_no_throw(argument.substr(0, argument.find('=')));
    return app.get_option_no_throw("-" + argument.substr(argument.size() - 1));
}

// CLI11 refuses an option whose value is missing and a flag given a value alike.
std::string valueRefusal(const CLI::App& app, const std::string& argument) {
    const CLI::Option* option = optionNamedBy(app, argument);
    if (option == nullptr)
        return "cannot read \"" + argument + "\"";
    return option->get_name() +
           (option->get_expected_max() == 0 ? " takes no value" : " needs a value");
}

// The first argument CLI11 did not take, if any; the "--" that ended the options is kept among
// them, but is no extra.
std::optional<std::string> firstExtra(const CLI::App& app) {
    if (app.remaining_size() == 0)
        return std::nullopt;
    for (const std::string& argument : app.remaining())
        if (argument != kEndOfOptions)
            return argument;
    return std::nullopt;
}

std::vector<std::string> longNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

std::string extraRefusal(const CLI::App& app, const std::string& argument) {
    if (argument.starts_with("--")) {
        const std::string given = argument.substr(0, argument.find('='));
        const auto meant = closestName(given, longNames(app));
        return "unknown option " + given + (meant ? " (did you mean " + *meant + "?)" : "");
    }
    if (argument.starts_with("-") && argument.size() > 1)
        return "unknown option " + argument;
    return "unexpected argument \"" + argument + "\"";
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::size_t editDistance(std::string_view one, std::string_view other) {
    // Optimal string alignment: three rows of the table are enough for the swap.
    const std::size_t n = other.size();
    std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
    for (std::size_t j = 0; j <= n; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= one.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const bool same = lowerAscii(one[i - 1]) == lowerAscii(other[j - 1]);
            current[j] =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lowerAscii(one[i - 1]) == lowerAscii(other[j - 2]) &&
                lowerAscii(one[i - 2]) == lowerAscii(other[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[n];
}

std::optional<std::string> closestName(std::string_view given,
                                       const std::vector<std::string>& names) {
    // The beginning of one name only ("--backup"): that one.
    std::optional<std::string> prefixOf;
    int prefixes = 0;
    for (const auto& name : names)
        if (given.size() > 4 && name.size() > given.size() && name.starts_with(given)) {
            prefixOf = name;
            ++prefixes;
        }
    if (prefixes == 1)
        return prefixOf;
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    bool tie = false;
    for (const auto& name : names) {
        const std::size_t distance = editDistance(given, name);
        if (!best || distance < bestDistance) {
            best = name;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance && name != *best) {
            tie = true;
        }
    }
    // "--" counts for nothing: a third of what follows it.
    const std::size_t limit =
        std::max<std::size_t>(1, (given.size() > 2 ? given.size() - 2 : 0) / 3);
    if (!best || tie || bestDistance > limit)
        return std::nullopt;
    return best;
}

Refusal takes(std::string option, std::string what) {
    return [option = std::move(option), what = std::move(what)](const std::string& value) {
        return option + " takes " + what + ", not \"" + value + "\"";
    };
}

CLI::Validator refusing(CLI::Validator check, Refusal refusal) {
    std::string description = check.get_description();
    return CLI::Validator(
        [check = std::move(check), refusal = std::move(refusal)](std::string& value) {
            const std::string given = value;
            if (!check(value).empty())
                throw UsageError(refusal(given));
            return std::string();
        },
        std::move(description));
}

CLI::Validator wholeNumber(long long low, long long high) {
    const CLI::Range range(low, high);
    return CLI::Validator(
        [range](std::string& value) {
            const std::size_t start = value.starts_with('-') ? 1 : 0;
            if (value.size() == start ||
                value.find_first_not_of(kDigits, start) != std::string::npos)
                return std::string("not a whole number in decimal digits");
            const std::size_t firstKept =
                std::min(value.find_first_not_of('0', start), value.size() - 1);
            value.erase(start, firstKept - start);
            return range(value);
        },
        "whole number");
}

CLI::Validator decimalNumber(double low, double high) {
    const CLI::Range range(low, high);
    return CLI::Validator(
        [range](std::string& value) {
            if (value.find_first_not_of("0123456789.eE+-") != std::string::npos ||
                value.find_first_of(kDigits) == std::string::npos)
                return std::string("not a number in decimal notation");
            return range(value);
        },
        "number");
}

void parse(CLI::App& app, const std::vector<std::string>& args) {
    // CLI11 reads a reversed list from its end and leaves in it what it has not read.
    std::vector<std::string> unread(args.rbegin(), args.rend());
    try {
        app.parse(unread);
    } catch (const CLI::ArgumentMismatch&) {
        // It stops at the argument it refuses, the last one it took from the list.
        const std::size_t taken = args.size() - std::min(unread.size(), args.size());
        throw UsageError(taken == 0 ? "cannot read the command line"
                                    : valueRefusal(app, args[taken - 1]));
    } catch (const CLI::Success&) {
        throw; // --help or --version: answered, whatever else the command line holds
    } catch (...) {
        // An unknown option is named first: a misspelt option may be why the rest is wrong.
        if (const std::optional<std::string> extra = firstExtra(app))
            throw UsageError(extraRefusal(app, *extra));
        throw;
    }
}

} // namespace commandline
