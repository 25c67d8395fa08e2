/*
 * Maps comparison operators to Compare::Type values and back. Parsing uses operatorTypes, which
 * accepts symbols, short words and XML-escaped forms such as "&lt;=". Printing uses typeTexts,
 * which gives each type a name and both operator spellings.
 */
#include "quorin/bam/filter/Compare.h"

#include <stdexcept>
#include <unordered_map>

namespace Quorin {
namespace BAM {

namespace {

// The three spellings printed for one type: the enum name, the symbol and the word form.
struct TypeTexts
{
    std::string name;
    std::string symbolic;
    std::string alphabetic;
};

// Built during static initialisation and only read afterwards.
const std::unordered_map<std::string, Compare::Type> operatorTypes = {
    {"==", Compare::EQUAL},
    {"=", Compare::EQUAL},
    {"eq", Compare::EQUAL},
    {"!=", Compare::NOT_EQUAL},
    {"ne", Compare::NOT_EQUAL},
    {"<", Compare::LESS_THAN},
    {"lt", Compare::LESS_THAN},
    {"&lt;", Compare::LESS_THAN},
    {"<=", Compare::LESS_THAN_EQUAL},
    {"lte", Compare::LESS_THAN_EQUAL},
    {"&lt;=", Compare::LESS_THAN_EQUAL},
    {">", Compare::GREATER_THAN},
    {"gt", Compare::GREATER_THAN},
    {"&gt;", Compare::GREATER_THAN},
    {">=", Compare::GREATER_THAN_EQUAL},
    {"gte", Compare::GREATER_THAN_EQUAL},
    {"&gt;=", Compare::GREATER_THAN_EQUAL},
    {"&", Compare::CONTAINS},
    {"~", Compare::NOT_CONTAINS},
};

// Keyed by the enum's integer value, so TextsOf casts before the lookup.
const std::unordered_map<int32_t, TypeTexts> typeTexts = {
    {Compare::EQUAL, {"Compare::EQUAL", "==", "eq"}},
    {Compare::NOT_EQUAL, {"Compare::NOT_EQUAL", "!=", "ne"}},
    {Compare::LESS_THAN, {"Compare::LESS_THAN", "<", "lt"}},
    {Compare::LESS_THAN_EQUAL, {"Compare::LESS_THAN_EQUAL", "<=", "lte"}},
    {Compare::GREATER_THAN, {"Compare::GREATER_THAN", ">", "gt"}},
    {Compare::GREATER_THAN_EQUAL, {"Compare::GREATER_THAN_EQUAL", ">=", "gte"}},
    {Compare::CONTAINS, {"Compare::CONTAINS", "&", "and"}},
    {Compare::NOT_CONTAINS, {"Compare::NOT_CONTAINS", "~", "not"}},
};

const TypeTexts& TextsOf(Compare::Type type)
{
    // A Type value with no entry here, such as one cast from an arbitrary integer, throws.
    const auto found = typeTexts.find(static_cast<int32_t>(type));
    if (found == typeTexts.end())
        throw std::runtime_error{"invalid comparison type encountered"};
    return found->second;
}

}  // namespace

Compare::Type Compare::FromOperatorText(const std::string& text)
{
    // The lookup is exact and case-sensitive, so "EQ" or " ==" throws.
    const auto found = operatorTypes.find(text);
    if (found == operatorTypes.end())
        throw std::runtime_error{text + " is not a valid comparison operator."};
    return found->second;
}

std::string Compare::NameOf(Type type) { return TextsOf(type).name; }

// With alphabetic set, EQUAL prints "eq"; otherwise it prints "==".
std::string Compare::OperatorText(Type type, bool alphabetic)
{
    const TypeTexts& texts = TextsOf(type);
    return alphabetic ? texts.alphabetic : texts.symbolic;
}

}  // namespace BAM
}  // namespace Quorin
