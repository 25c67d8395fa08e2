// Read filters from the "Filters" of a dataset.

#include "quorin/bam/filter/QriFilter.h"

#include <cctype>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/dataset/Filter.h"
#include "quorin/bam/record/LocalContextBits.h"
#include "quorin/bam/filter/QriColumnFilters.h"
#include "quorin/bam/filter/QriComputedValueFilters.h"
#include "QriMovieNameFilter.h"
#include "QriQueryNameFilter.h"
#include "QriReferenceNameFilter.h"
#include "QriZmwModuloFilter.h"
#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {

namespace {

// Kinds of filter property; propertyKinds maps each accepted name, with several aliases per kind,
// to one of these, and TypedFilter switches on the result.
enum class QriFilterProperty
{
    ALIGNED_END,
    ALIGNED_LENGTH,
    ALIGNED_START,
    BARCODE,
    BARCODE_FORWARD,
    BARCODE_REVERSE,
    BARCODE_QUALITY,
    IDENTITY,
    LOCAL_CONTEXT,
    MOVIE,
    QUERY_END,
    QUERY_LENGTH,
    QUERY_START,
    QUERY_NAME,
    QUERY_NAMES_FROM_FILE,
    READ_ACCURACY,
    REFERENCE_END,
    REFERENCE_START,
    REFERENCE_NAME,
    ZMW
};

// Keyed by the lower-cased property name.
const std::unordered_map<std::string, QriFilterProperty> propertyKinds = {
    {"ae", QriFilterProperty::ALIGNED_END},
    {"aend", QriFilterProperty::ALIGNED_END},
    {"alignedlength", QriFilterProperty::ALIGNED_LENGTH},
    {"as", QriFilterProperty::ALIGNED_START},
    {"astart", QriFilterProperty::ALIGNED_START},
    {"readstart", QriFilterProperty::ALIGNED_START},
    {"bc", QriFilterProperty::BARCODE},
    {"barcode", QriFilterProperty::BARCODE},
    {"bcf", QriFilterProperty::BARCODE_FORWARD},
    {"bcr", QriFilterProperty::BARCODE_REVERSE},
    {"bq", QriFilterProperty::BARCODE_QUALITY},
    {"bcq", QriFilterProperty::BARCODE_QUALITY},
    {"accuracy", QriFilterProperty::IDENTITY},
    {"identity", QriFilterProperty::IDENTITY},
    {"cx", QriFilterProperty::LOCAL_CONTEXT},
    {"movie", QriFilterProperty::MOVIE},
    {"qe", QriFilterProperty::QUERY_END},
    {"qend", QriFilterProperty::QUERY_END},
    {"length", QriFilterProperty::QUERY_LENGTH},
    {"querylength", QriFilterProperty::QUERY_LENGTH},
    {"qs", QriFilterProperty::QUERY_START},
    {"qstart", QriFilterProperty::QUERY_START},
    {"qname", QriFilterProperty::QUERY_NAME},
    {"qname_file", QriFilterProperty::QUERY_NAMES_FROM_FILE},
    {"rq", QriFilterProperty::READ_ACCURACY},
    {"te", QriFilterProperty::REFERENCE_END},
    {"tend", QriFilterProperty::REFERENCE_END},
    {"ts", QriFilterProperty::REFERENCE_START},
    {"tstart", QriFilterProperty::REFERENCE_START},
    {"pos", QriFilterProperty::REFERENCE_START},
    {"rname", QriFilterProperty::REFERENCE_NAME},
    {"zm", QriFilterProperty::ZMW},
    {"zmw", QriFilterProperty::ZMW},
};

// Local context names are matched exactly as written, after trimming only; unlike property names
// they are not lower-cased, and an unknown name makes at() throw std::out_of_range.
const std::unordered_map<std::string, LocalContextBits> localContextNames = {
    {"NO_LOCAL_CONTEXT", NO_LOCAL_CONTEXT}, {"ADAPTER_BEFORE", ADAPTER_BEFORE},
    {"ADAPTER_AFTER", ADAPTER_AFTER},       {"BARCODE_BEFORE", BARCODE_BEFORE},
    {"BARCODE_AFTER", BARCODE_AFTER},       {"FORWARD_PASS", FORWARD_PASS},
    {"REVERSE_PASS", REVERSE_PASS},
};

// Lower-cases each char with the global locale's ctype facet, so property and hash names match
// regardless of case.
std::string ToLower(std::string text)
{
    const std::locale locale;
    for (char& c : text)
        c = std::tolower(c, locale);
    return text;
}

// Strips leading and trailing whitespace as the global locale classifies it; all-space input
// yields an empty string.
std::string Trim(const std::string& text)
{
    const std::locale locale;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(text[begin], locale))
        ++begin;
    while (end > begin && std::isspace(text[end - 1], locale))
        --end;
    return text.substr(begin, end - begin);
}

// "[a,b]", "(a,b)", "{a,b]" ... lose their brackets; the two are not matched.
std::string WithoutListBrackets(const std::string& value)
{
    // A single-character value such as "[" stays unchanged, because its one character would also
    // have to be a closing bracket; "()" becomes empty.
    const std::string opening = "[({";
    const std::string closing = "])}";
    if (!value.empty() && opening.find(value.front()) != std::string::npos &&
        closing.find(value.back()) != std::string::npos)
        return value.substr(1, value.size() - 2);
    return value;
}

// One comma is enough for a value to count as a list, so "5," is a list.
bool IsList(const std::string& value) { return value.find(',') != std::string::npos; }

// The low 32 bits of an unsigned number (a minus sign wraps around).
uint32_t Unsigned32(const std::string& value)
{
    return static_cast<uint32_t>(std::stoul(value));
}

int16_t BarcodeIndex(const std::string& value)
{
    // boost::numeric_cast throws boost::bad_numeric_cast, a std::exception, for values outside
    // int16_t such as "40000"; std::stoi throws for non-numeric text.
    return boost::numeric_cast<int16_t>(std::stoi(value));
}

template <typename T, typename Parse>
std::vector<T> ParseList(const std::string& value, Parse parse)
{
    // Each comma-separated part is parsed in order; a part that fails to parse throws, and no
    // partial list is returned.
    std::vector<T> values;
    for (const auto& part : Split(value, ','))
        values.push_back(parse(part));
    return values;
}

template <typename FilterT>
QriFilter BarcodeListFilter(const std::string& value, Compare::Type type, const char* name)
{
    if (value.empty())
        throw std::runtime_error{std::string{"empty value for "} + name + " filter property"};
    const std::string bare = WithoutListBrackets(value);
    // The list form builds the filter from the values alone and does not use `type`; a single
    // value uses it. "[3,4]" gives the list {3, 4}, and "3" gives the single value 3.
    if (IsList(bare))
        return FilterT{ParseList<int16_t>(bare, BarcodeIndex)};
    return FilterT{BarcodeIndex(bare), type};
}

QriFilter BarcodePairFilter(const std::string& value, Compare::Type type)
{
    if (value.empty())
        throw std::runtime_error{"empty value for barcode filter property"};
    const std::string bare = WithoutListBrackets(value);
    // One value matches either end. Exactly two values set forward, then reverse, so "[1,2]" gives
    // forward 1 and reverse 2. Three values throw.
    if (!IsList(bare))
        return QriBarcodeFilter{BarcodeIndex(bare), type};
    const auto parts = Split(bare, ',');
    if (parts.size() != 2)
        throw std::runtime_error{"only 2 barcode values expected"};
    return QriBarcodesFilter{BarcodeIndex(parts[0]), BarcodeIndex(parts[1]), type};
}

QriFilter ZmwFilter(const std::string& value, Compare::Type type)
{
    if (value.empty())
        throw std::runtime_error{"empty value for ZMW filter property"};
    const std::string bare = WithoutListBrackets(value);
    // Same shape as the barcode lists, with int32_t ZMW numbers parsed by std::stoi.
    if (IsList(bare))
        return QriZmwFilter{ParseList<int32_t>(bare, [](const std::string& s) { return std::stoi(s); })};
    return QriZmwFilter{std::stoi(bare), type};
}

QriFilter LocalContextFilter(const std::string& value, Compare::Type type)
{
    if (value.empty())
        throw std::runtime_error{"empty value for local context filter property"};
    // A leading digit selects the numeric form, masked to the low 8 bits, so "257" gives 1.
    // Otherwise the value is a '|'-separated list of flag names, each trimmed and OR-ed into one
    // byte.
    if (std::isdigit(static_cast<unsigned char>(value.front())))
        return QriLocalContextFilter{static_cast<uint8_t>(std::stoi(value) & 0xFF), type};
    uint8_t flags = 0;
    for (const auto& part : Split(value, '|'))
        flags |= localContextNames.at(Trim(part));
    return QriLocalContextFilter{flags, type};
}

// Needs a Hash attribute naming uint32cast or boosthashcombine, in any letter case, and a nonzero
// Modulo. The property's own Operator is not consulted; the comparison is always EQUAL.
QriFilter ZmwModuloFilter(const internal::DataSetElement& property)
{
    const auto& attributes = property.Attributes();
    const auto hash = attributes.find("Hash");
    if (hash == attributes.end())
        throw std::runtime_error{"Modulo filter not supported on property: "};
    ZmwHashType hashType;
    const std::string hashName = ToLower(hash->second);
    if (hashName == "uint32cast")
        hashType = ZmwHashType::UINT32_CAST;
    else if (hashName == "boosthashcombine")
        hashType = ZmwHashType::HASH_COMBINE;
    else
        throw std::runtime_error{"unsuppoerted hash type: " + hash->second};

    const uint32_t denominator = Unsigned32(attributes.at("Modulo"));
    // No remainder exists for 0; refused here rather than selecting nothing.
    if (denominator == 0)
        throw std::runtime_error{"Modulo filter denominator must not be 0"};
    const uint32_t value = Unsigned32(property.Attribute("Value"));
    return QriZmwModuloFilter{denominator, value, hashType, Compare::EQUAL};
}

// One read name per line, taken verbatim.
std::vector<std::string> ReadNamesFromFile(const std::string& path)
{
    std::ifstream in{path};
    if (!in)
        throw std::runtime_error{"could not open read name file: " + path};
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
        names.push_back(line);
    // Only bad() is checked, because a normal end of file also sets failbit, so a fail() check
    // would reject every file. A last line without a newline is still kept, and an empty file
    // yields no names.
    if (in.bad())
        throw std::runtime_error{"could not read read name file: " + path};
    return names;
}

// Builds one leaf filter from a Property element: the ZMW modulo form is picked first, then the
// lower-cased name selects the kind, and the value text is parsed into that kind's numeric or name
// type.
QriFilter TypedFilter(const internal::DataSetElement& property, const DataSetDocument& dataset)
{
    const Property::ConstView view{property};
    const std::string& name = view.Name();
    const std::string& value = view.Value();

    // This check compares the name as written, before lower-casing, and returns before the
    // Operator is parsed.
    if (name == "zm" && property.Attributes().count("Modulo") != 0)
        return ZmwModuloFilter(property);

    // The operator is parsed for every other property, including the movie and query-name ones
    // whose filters do not take it.
    const Compare::Type type = Compare::FromOperatorText(view.Operator());
    // An unknown name makes at() throw std::out_of_range, which FromDataSetProperty reports
    // together with the element's attributes.
    switch (propertyKinds.at(ToLower(name))) {
        case QriFilterProperty::ALIGNED_END:
            return QriAlignedEndFilter{Unsigned32(value), type};
        case QriFilterProperty::ALIGNED_LENGTH:
            return QriAlignedLengthFilter{Unsigned32(value), type};
        case QriFilterProperty::ALIGNED_START:
            return QriAlignedStartFilter{Unsigned32(value), type};
        case QriFilterProperty::BARCODE:
            return BarcodePairFilter(value, type);
        case QriFilterProperty::BARCODE_FORWARD:
            return BarcodeListFilter<QriBarcodeForwardFilter>(value, type, "barcode_forward");
        case QriFilterProperty::BARCODE_REVERSE:
            return BarcodeListFilter<QriBarcodeReverseFilter>(value, type, "barcode_reverse");
        case QriFilterProperty::BARCODE_QUALITY:
            // Only the low 8 bits of the parsed number are kept, so "300" gives 44.
            return QriBarcodeQualityFilter{static_cast<uint8_t>(std::stoul(value)), type};
        case QriFilterProperty::IDENTITY:
            // Both "identity" and "accuracy" compute identity from the alignment; the read's own
            // accuracy column is filtered only under "rq".
            return QriIdentityFilter{std::stof(value), type};
        case QriFilterProperty::LOCAL_CONTEXT:
            return LocalContextFilter(value, type);
        case QriFilterProperty::MOVIE:
            return QriMovieNameFilter{value};
        case QriFilterProperty::QUERY_END:
            return QriQueryEndFilter{std::stoi(value), type};
        case QriFilterProperty::QUERY_LENGTH:
            return QriQueryLengthFilter{std::stoi(value), type};
        case QriFilterProperty::QUERY_START:
            return QriQueryStartFilter{std::stoi(value), type};
        case QriFilterProperty::QUERY_NAME:
            return QriQueryNameFilter{value};
        case QriFilterProperty::QUERY_NAMES_FROM_FILE:
            // The file path is resolved against the dataset before it is opened.
            return QriQueryNameFilter{ReadNamesFromFile(dataset.ResolvePath(value))};
        case QriFilterProperty::READ_ACCURACY:
            // The constructor clamps the threshold, so "1.5" compares against 1.0.
            return QriReadAccuracyFilter{std::stof(value), type};
        case QriFilterProperty::REFERENCE_END:
            return QriReferenceEndFilter{Unsigned32(value), type};
        case QriFilterProperty::REFERENCE_START:
            return QriReferenceStartFilter{Unsigned32(value), type};
        // Any other operator, such as "<", is turned into EQUAL.
        case QriFilterProperty::REFERENCE_NAME:
            // Only equality and inequality have a meaning for names.
            return QriReferenceNameFilter{
                value, type == Compare::NOT_EQUAL ? Compare::NOT_EQUAL : Compare::EQUAL};
        case QriFilterProperty::ZMW:
            return ZmwFilter(value, type);
    }
    // Reached only if a mapped kind has no case above.
    throw std::logic_error{"unhandled filter property"};
}

}  // namespace

// Turns any std::exception raised while building the filter into a std::runtime_error listing the
// raw Name, Value and Operator attributes and the original message; the original exception type is
// not kept.
QriFilter QriFilter::FromDataSetProperty(const internal::DataSetElement& property,
                                         const DataSetDocument& dataset)
{
    try {
        return TypedFilter(property, dataset);
    } catch (const std::exception& e) {
        throw std::runtime_error{"error: could not create filter from XML Property element:\n"
                                 "  Name:     " + property.Attribute("Name") + "\n" +
                                 "  Value:    " + property.Attribute("Value") + "\n" +
                                 "  Operator: " + property.Attribute("Operator") + "\n" +
                                 "  reason:   " + e.what() + "\n"};
    }
}

// Each dataset Filter becomes an ALL_OF of its properties, and the Filters are joined with ANY_OF.
// With no Filters the result has no members and accepts every row. A Filter without properties
// adds an empty ALL_OF, which accepts every row and so makes the whole filter accept everything.
QriFilter QriFilter::FromDataSetFilters(const DataSetDocument& dataset)
{
    QriFilter anyFilter{ANY_OF};
    for (const auto filter : dataset.Root().Filters()) {
        QriFilter allProperties{ALL_OF};
        for (const auto property : filter.Properties())
            allProperties.Append(FromDataSetProperty(property.Element(), dataset));
        anyFilter.Append(std::move(allProperties));
    }
    return anyFilter;
}

}  // namespace BAM
}  // namespace Quorin
