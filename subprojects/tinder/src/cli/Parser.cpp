/*
 * Turns an argument vector into Results using the Parser's own copy of the Interface. Parse resets
 * the results, requires index 0 to hold the program name, and runs a Scan that walks the vector
 * from index 1. Scan sorts each argument into a positional, a long option, the "--" terminator, a
 * lone "-", or a cluster of one-character options. It marks each option it sees by id and stores
 * the value text. Unknown names, missing values and values given to switches throw runtime_error.
 * Parse returns a copy of the collected results.
 */
#include <quorin/cli/Parser.h>

#include <stdexcept>
#include <utility>

namespace Quorin {
namespace CLI {

namespace internal {

struct ParserPrivate
{
    // Owns a copy of the Interface, so later changes to the caller's Interface do not affect
    // parsing.
    explicit ParserPrivate(const Interface& iface) : interface{iface}, results{iface} {}

    Interface interface;
    Results results;
};

}  // namespace internal

namespace {

// One parse over an argument vector; `cursor` may move past an argument taken
// as a value.
class Scan
{
public:
    Scan(const Interface& interface, Results& results, const std::vector<std::string>& arguments)
        : interface_{interface}, results_{results}, arguments_{arguments}
    {}

    // After "--", every argument is positional, including ones that start with '-'. An empty
    // argument is positional too.
    void Run()
    {
        bool optionsEnded = false;
        for (cursor_ = 1; cursor_ < arguments_.size(); ++cursor_) {
            const std::string& argument = arguments_[cursor_];
            if (optionsEnded || argument.empty() || argument[0] != '-') {
                results_.AppendPositional(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.compare(0, 2, "--") == 0) {
                // The name is the text between "--" and the first '=', so "--log-level=DEBUG"
                // gives "log-level". Without '=', find returns npos, and substr takes the rest of
                // the argument.
                const std::string name = argument.substr(2, argument.find('=') - 2);
                results_.MarkSwitchSeen(interface_.OptionIdFor(name));
                ReadValue(name, argument);
            } else if (argument == "-") {
                results_.AppendPositional(argument);
            } else {
                ReadCluster(argument);
            }
        }
    }

private:
    // For example, with v a switch and o taking a value, "-vofile" marks v and then stores "file"
    // for o, and "-vo=file" drops the '='. "-vo" on its own takes the next argument. In "-v=x", v
    // is a switch, so the '=' makes ReadValue throw.
    void ReadCluster(const std::string& argument)
    {
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const std::string name(1, argument[k]);
            const std::string id = interface_.OptionIdFor(name);
            results_.MarkSwitchSeen(id);
            const bool last = k + 1 == argument.size();
            if (interface_.ExpectsValue(name)) {
                if (last) {
                    ReadValue(name, argument);
                } else {
                    const std::size_t from = argument[k + 1] == '=' ? k + 2 : k + 1;
                    results_.StoreValueText(id, argument.substr(from));
                }
                return;
            }
            if (!last && argument[k + 1] == '=') {
                ReadValue(name, argument);  // refuses the value
                return;
            }
        }
    }

    // The value comes from after the first '=' or else from the next argument. Taking the next
    // argument advances the cursor, so Run skips it, and that value may itself start with '-'.
    void ReadValue(const std::string& name, const std::string& argument)
    {
        const std::size_t equals = argument.find('=');
        if (!interface_.ExpectsValue(name)) {
            if (equals != std::string::npos)
                throw std::runtime_error("CLI::Parser - unexpected value after " +
                                         argument.substr(0, equals));
            return;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (cursor_ + 1 >= arguments_.size())
                throw std::runtime_error("CLI::Parser - missing value after " + argument);
            value = arguments_[++cursor_];
        }
        results_.StoreValueText(interface_.OptionIdFor(name), value);
    }

    const Interface& interface_;
    Results& results_;
    const std::vector<std::string>& arguments_;
    std::size_t cursor_ = 1;
};

}  // namespace

Parser::Parser(const Interface& interface)
    : d_{std::make_unique<internal::ParserPrivate>(interface)}
{}

Parser::~Parser() = default;

// The results are reset before the empty check, so each call starts fresh and a failed call leaves
// no earlier values behind.
Results Parser::Parse(const std::vector<std::string>& arguments)
{
    d_->results = Results{d_->interface, arguments};
    if (arguments.empty())
        throw std::runtime_error(
            "CLI::Parser - received an empty argument list (should have at least the program "
            "name)");
    Scan{d_->interface, d_->results, arguments}.Run();
    return d_->results;
}

}  // namespace CLI
}  // namespace Quorin
