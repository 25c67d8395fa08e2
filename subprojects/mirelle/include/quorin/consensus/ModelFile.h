#pragma once

// Readers of the numeric arrays of JSON model files. A node's children are
// taken in document order whatever their keys; every leaf must be one number
// (a number written as a JSON string is accepted). Wrong sizes throw
// std::invalid_argument "bad size (1D)" or "bad size (2D)"; a leaf that is
// not a number throws the property tree's data error.

#include <cstddef>

#include <boost/property_tree/ptree_fwd.hpp>

namespace Quorin {
namespace Consensus {

void ReadModelArray1D(const boost::property_tree::ptree& node, double (&target)[4]);

void ReadModelArray2D(const boost::property_tree::ptree& node, double* target, size_t rows, size_t cols);

template <size_t R, size_t C>
void ReadModelArray2D(const boost::property_tree::ptree& node, double (&target)[R][C])
{
    ReadModelArray2D(node, &target[0][0], R, C);
}

}  // namespace Consensus
}  // namespace Quorin
