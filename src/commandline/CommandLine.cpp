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

std::string extraRefusal(const std::string& argument) {
    if (argument.starts_with("--"))
        return "unknown option " + argument.substr(0, argument.find('='));
    if (argument.starts_with("-") && argument.size() > 1)
        return "unknown option " + argument;
    return "unexpected argument \"" + argument + "\"";
}

} // namespace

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
            throw UsageError(extraRefusal(*extra));
        throw;
    }
}

} // namespace commandline
