/*
 * Maps each StandardTag to its StandardTagInfo, a two-character tag name and a flag, through a
 * table built once. The namespace-scope initializer forces that build during static
 * initialisation, and LookupStandardTag only reads the finished table.
 */
#include "quorin/bam/record/StandardTag.h"

#include <unordered_map>

namespace Quorin {
namespace BAM {

namespace {

const std::unordered_map<int, StandardTagInfo>& StandardTagTable()
{
    // The lambda runs once inside the static's thread-safe initialisation; nothing changes the
    // table afterwards.
    static const std::unordered_map<int, StandardTagInfo> table = [] {
        // QUAL and SEQ carry a name of two blanks rather than a tag name.
        const std::pair<StandardTag, StandardTagInfo> rows[] = {
            {StandardTag::PV, {"pv", true}},  {StandardTag::PT, {"pt", true}},
            {StandardTag::BQ, {"bq", false}}, {StandardTag::BC, {"bc", false}},
            {StandardTag::CX, {"cx", false}}, {StandardTag::DQ, {"dq", false}},
            {StandardTag::DT, {"dt", false}}, {StandardTag::ZM, {"zm", false}},
            {StandardTag::IQ, {"iq", false}}, {StandardTag::IP, {"ip", false}},
            {StandardTag::PQ, {"pq", true}},  {StandardTag::CG, {"CG", false}},
            {StandardTag::MQ, {"mq", false}}, {StandardTag::NP, {"np", false}},
            {StandardTag::PA, {"pa", true}},  {StandardTag::PS, {"ps", true}},
            {StandardTag::PM, {"pm", true}},  {StandardTag::PI, {"pi", true}},
            {StandardTag::PD, {"pd", true}},  {StandardTag::PC, {"pc", true}},
            {StandardTag::PX, {"px", true}},  {StandardTag::PE, {"pe", true}},
            {StandardTag::PG, {"pg", true}},  {StandardTag::PW, {"pw", false}},
            {StandardTag::QE, {"qe", false}}, {StandardTag::QS, {"qs", false}},
            {StandardTag::RQ, {"rq", false}}, {StandardTag::RG, {"RG", false}},
            {StandardTag::SC, {"sc", false}}, {StandardTag::SZ, {"sz", false}},
            {StandardTag::SN, {"sn", false}}, {StandardTag::SF, {"sf", true}},
            {StandardTag::SQ, {"sq", false}}, {StandardTag::ST, {"st", false}},
            {StandardTag::QUAL, {"  ", false}}, {StandardTag::SEQ, {"  ", false}},
        };
        std::unordered_map<int, StandardTagInfo> t;
        for (const auto& row : rows)
            t.emplace(static_cast<int>(row.first), row.second);
        return t;
    }();
    return table;
}

// Built before main, like the other name tables, so that first use on a
// worker thread finds it ready.
[[maybe_unused]] const bool tableBuilt = !StandardTagTable().empty();

}  // namespace

const StandardTagInfo& LookupStandardTag(StandardTag tag)
{
    // at() throws std::out_of_range for any StandardTag value missing from the rows.
    return StandardTagTable().at(static_cast<int>(tag));
}

}  // namespace BAM
}  // namespace Quorin
