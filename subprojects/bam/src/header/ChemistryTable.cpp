/*
 * Supplies chemistry lookup tables of rows holding binding kit, sequencing kit, software version
 * and chemistry name. One table is built into the code. The other is read from chemistry.xml in
 * the directory named by ZERN_CHEMISTRY_BUNDLE_DIR and cached per directory for the life of the
 * process.
 */
#include "ChemistryTable.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include <pugixml.hpp>

#include "BundleChemistryMappingException.h"
#include "file/FileOps.h"

namespace Quorin {
namespace BAM {
namespace {

ChemistryTable MakeBuiltInTable()
{
    // Kit part numbers: the first two binding and sequencing kits have plain
    // nine-digit numbers, later ones three groups of three digits.
    const std::string bk1 = "201100001", bk2 = "201100002", bk3 = "201-100-003",
                      bk4 = "201-100-004", bk5 = "201-100-005", bk6 = "201-100-006",
                      bk7 = "201-100-007";
    const std::string sk1 = "202100001", sk2 = "202100002", sk3 = "202-100-003",
                      sk4 = "202-100-004", sk5 = "202-100-005", sk6 = "202-100-006",
                      sk7 = "202-100-007", sk8 = "202-100-008", sk9 = "202-100-009",
                      sk10 = "202-100-010", sk11 = "202-100-011", sk12 = "202-100-012";

    ChemistryTable table;
    // Adds one row per software version, so the first call below adds two rows, for "2.1" and
    // "2.3".
    const auto add = [&table](const std::string& bk, const std::string& sk,
                              std::initializer_list<const char*> versions,
                              const std::string& chemistry) {
        for (const char* v : versions)
            table.push_back({bk, sk, v, chemistry});
    };

    add(bk1, sk1, {"2.1", "2.3"}, "K1-R1");
    add(bk1, sk2, {"2.1", "2.3"}, "K1-R1");
    add(bk2, sk1, {"2.1", "2.3"}, "K1-R1");
    add(bk2, sk2, {"2.1", "2.3"}, "K1-R1");
    add(bk3, sk3, {"3.0", "3.1"}, "M/K2-R2/beta");
    add(bk3, sk4, {"3.1", "3.2", "3.3"}, "M/K2-R2.1");
    add(bk3, sk5, {"3.1", "3.2", "3.3", "4.0", "4.1"}, "M/K2-R2.2");
    add(bk3, sk6, {"3.2", "3.3", "4.0", "4.1"}, "M/K2-R2.3");
    add(bk4, sk7, {"4.0", "4.1"}, "M/K3-R3");
    add(bk4, sk8, {"4.1"}, "M/K3-R3");
    // The nested loops add every binding/sequencing pair: 2 × 4 = 8 rows for "5.0" here, and 2 × 2
    // = 4 in the next loop.
    for (const auto& bk : {bk4, bk5})
        for (const auto& sk : {sk7, sk8, sk9, sk10})
            add(bk, sk, {"5.0"}, "M/K3-R3/5.0");
    for (const auto& bk : {bk6, bk7})
        for (const auto& sk : {sk11, sk12})
            add(bk, sk, {"5.0"}, "M/K3-R3/5.0");
    return table;
}

// The first child element of `mapping` with that exact name, as text; empty
// when the element is missing or holds no text.
std::string Column(const pugi::xml_node& mapping, const char* name)
{
    return mapping.child(name).text().get();
}

}  // namespace

const ChemistryTable& BuiltInChemistryTable()
{
    // A function-local static is built once, on first call, and its initialization is thread-safe
    // under C++11.
    static const ChemistryTable table = MakeBuiltInTable();
    return table;
}

ChemistryTable LoadChemistryMappingFile(const std::string& path)
{
    // Existence is checked first so a missing file gets its own message rather than a parse error.
    if (!FileOps::PathExists(path.c_str()))
        throw BundleChemistryMappingException{path,
                                              "ZERN_CHEMISTRY_BUNDLE_DIR defined but file not found"};

    std::ifstream in{path};
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load(in);
    if (!parsed)
        throw BundleChemistryMappingException{
            path, "unparseable XML, error code:" + std::to_string(static_cast<int>(parsed.status))};

    const pugi::xml_node root = doc.document_element();
    if (!root) throw BundleChemistryMappingException{path, "could not fetch XML root node"};
    if (std::string{root.name()} != "MappingTable")
        throw BundleChemistryMappingException{path, "MappingTable not found"};

    ChemistryTable table;
    try {
        for (const pugi::xml_node& node : root.children()) {
            // Nodes that are not "Mapping" elements are skipped. A missing column becomes an empty
            // string rather than an error.
            if (node.type() != pugi::node_element || std::string{node.name()} != "Mapping") continue;
            table.push_back({Column(node, "BindingKit"), Column(node, "SequencingKit"),
                             Column(node, "SoftwareVersion"), Column(node, "SequencingChemistry")});
        }
    } catch (const std::exception& e) {
        throw BundleChemistryMappingException{path,
                                              std::string{"Mapping entries unparseable - "} + e.what()};
    }
    return table;
}

const ChemistryTable& BundleChemistryTable()
{
    static const ChemistryTable empty;
    // Tables are never removed from the cache, so references into it stay
    // valid; the lock only guards the first load of a directory.
    static std::map<std::string, ChemistryTable> cache;
    static std::mutex cacheMutex;

    const char* dir = std::getenv("ZERN_CHEMISTRY_BUNDLE_DIR");
    // An unset or empty variable returns the shared empty table without taking the lock.
    if (dir == nullptr || *dir == '\0') return empty;

    // The lock covers both lookup and load, so concurrent first calls load a directory once. A
    // load that throws inserts nothing, so the next call tries again.
    const std::lock_guard<std::mutex> lock{cacheMutex};
    const std::string key{dir};
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    // The key is the directory text, so changing the variable between calls selects or loads
    // another entry.
    return cache.emplace(key, LoadChemistryMappingFile(key + "/chemistry.xml")).first->second;
}

}  // namespace BAM
}  // namespace Quorin
