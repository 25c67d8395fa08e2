#pragma once

// Reading a model form's tables from the tree of a model file.

#include <stdexcept>

#include <boost/property_tree/ptree.hpp>

#include <quorin/exception/ModelError.h>

namespace Quorin {
namespace Consensus {
namespace FormSupport {

// Runs read(), which fills a form's tables from a model file; any shape or
// number problem it meets makes the file malformed.
template <typename Read>
void ReadTables(Read&& read)
{
    try {
        read();
    } catch (const std::invalid_argument&) {
        throw Exception::MalformedModelFile();
    } catch (const boost::property_tree::ptree_error&) {
        throw Exception::MalformedModelFile();
    }
}

}  // namespace FormSupport
}  // namespace Consensus
}  // namespace Quorin
