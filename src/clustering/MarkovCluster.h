#pragma once

// The numerical core of similarity clustering: Markov clustering of a read
// similarity matrix, the weight each read brings into the ranking, and the
// ranking of reads by a damped random walk over the same matrix.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReadCluster.h"

namespace Quorin {
namespace Tarsel {

class DataSet;

// A dense single-precision matrix, row-major.
struct FloatMatrix
{
    FloatMatrix() = default;
    FloatMatrix(size_t rows, size_t cols) : Rows{rows}, Cols{cols}, Values(rows * cols, 0.0f) {}

    float& operator()(size_t r, size_t c) { return Values[r * Cols + c]; }
    float operator()(size_t r, size_t c) const { return Values[r * Cols + c]; }

    size_t Rows = 0;
    size_t Cols = 0;
    std::vector<float> Values;
};

class BadInitialVectorException : public std::runtime_error
{
public:
    explicit BadInitialVectorException(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {
// One step of the clustering on a square matrix: its square, each entry
// raised to the power, columns scaled to unit absolute sum. In parallel, the
// same bits as in one piece.
FloatMatrix MarkovStep(const FloatMatrix& similarity, float power, bool parallel);
}  // namespace detail

// Clusters in the order of their smallest read, reads ascending; every read
// in exactly one cluster. Throws std::invalid_argument "matrix must be
// square!". A column without any weight stays zero when normalised.
std::vector<ReadCluster> MarkovCluster(const FloatMatrix& similarity, uint64_t maxSteps,
                                       float inflation, float loopWeight, float convergence,
                                       float linkThreshold);

// Length times accuracy, lowered for a read whose sequence chains against
// its own reverse complement (both strands of a molecule in one read).
float ReadWeight(const DataSet& reads, size_t index);

// Five damped steps of a random walk with restart at `start`; one rank per
// row. Throws BadInitialVectorException when `start` does not match the rows.
std::vector<float> RankReads(const FloatMatrix& similarity, const std::vector<float>& start,
                             float damping);

}  // namespace Tarsel
}  // namespace Quorin
