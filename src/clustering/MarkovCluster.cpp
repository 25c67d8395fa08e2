#include "MarkovCluster.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

// Eigen's threaded product picks its blocking of the inner dimension from
// the thread count, which changes the order of the sums and with it the last
// bits of the result; clustering must not depend on the worker count.
#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>

#include <quorin/align/ChainSeeds.h>
#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>
#include <quorin/data/Sequence.h>

#include "common/ParallelBlocks.h"
#include "readsets/DataSet.h"

namespace Quorin {
namespace Tarsel {

namespace {

using Matrix = Eigen::MatrixXf;
using RowMajorMap =
    Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

Matrix ToEigen(const FloatMatrix& m)
{
    return Matrix(RowMajorMap(m.Values.data(), static_cast<Eigen::Index>(m.Rows),
                              static_cast<Eigen::Index>(m.Cols)));
}

// Column c scaled to unit absolute sum. A column without weight has nowhere
// to send its mass and is left at zero rather than turned into NaN, which
// would spread through every later product.
void NormalizeColumn(Matrix& m, Eigen::Index c)
{
    const float sum = m.col(c).cwiseAbs().sum();
    if (sum != 0.0f) m.col(c) /= sum;
}

void NormalizeColumns(Matrix& m)
{
    for (Eigen::Index c = 0; c < m.cols(); ++c)
        NormalizeColumn(m, c);
}

float Inflate(float x, float power) { return std::pow(x, power); }

// Columns per block of the parallel step: a multiple of the product kernel's
// column panel (4), and wide enough that every block goes through the
// blocked product rather than the small-matrix or matrix-vector one.
constexpr Eigen::Index kStepColumns = 16;
// Below this many reads the step is too small to share out.
constexpr Eigen::Index kParallelStepReads = 64;

// Eigen cuts the inner dimension of a product into pieces sized from the
// first-level cache it finds on the processor, and sums piece by piece: with
// another cache size the last bits of a large step change. One size for
// every processor keeps the clustering the same everywhere; it is the one of
// the machines the results were first made on, so they stay as they were.
constexpr std::ptrdiff_t kProductL1Bytes = 48 * 1024;

// Eigen keeps the size in a global that every product reads: it is set
// before the first product, and again should anything else have changed it.
void PinProductBlocking()
{
    static std::mutex pinning;
    std::lock_guard<std::mutex> lock{pinning};
    if (Eigen::l1CacheSize() != kProductL1Bytes)
        Eigen::setCpuCacheSizes(kProductL1Bytes, Eigen::l2CacheSize(), Eigen::l3CacheSize());
}

// One step of the clustering: out = a * a, each entry raised to the power
// with powf, columns scaled to unit absolute sum.
void InflatedStep(const Matrix& a, float power, Matrix& out, bool parallel = true)
{
    PinProductBlocking();
    const Eigen::Index n = a.cols();
    if (!parallel || n < kParallelStepReads) {
        out = a * a;
        out = out.unaryExpr([power](float x) { return Inflate(x, power); });
        NormalizeColumns(out);
        return;
    }
    // A column of a product depends on the same column of the right factor
    // only, and the blocked product sums every entry over the inner dimension
    // in the same order whatever the number of columns it is given, as long
    // as the blocks start on its column panels: blocks of columns computed
    // apart give the bits of the whole product. Inflation and scaling are
    // per entry and per column, on the same addresses' alignment as before.
    out.resize(n, n);
    const auto blocks = static_cast<size_t>(n / kStepColumns);
    ParallelForBlocks(blocks, [&](size_t t) {
        const Eigen::Index first = static_cast<Eigen::Index>(t) * kStepColumns;
        const Eigen::Index width = t + 1 == blocks ? n - first : kStepColumns;
        auto columns = out.middleCols(first, width);
        columns.noalias() = a * a.middleCols(first, width);
        columns = columns.unaryExpr([power](float x) { return Inflate(x, power); });
        for (Eigen::Index c = first; c < first + width; ++c)
            NormalizeColumn(out, c);
    });
}

float MaxAbsDifference(const Matrix& a, const Matrix& b)
{
    if (a.size() == 0) return 0.0f;
    return (a - b).cwiseAbs().maxCoeff();
}

size_t FindRoot(std::vector<size_t>& parent, size_t x)
{
    size_t root = x;
    while (parent[root] != root)
        root = parent[root];
    while (parent[x] != root) {
        const size_t next = parent[x];
        parent[x] = root;
        x = next;
    }
    return root;
}

}  // namespace

namespace detail {

FloatMatrix MarkovStep(const FloatMatrix& similarity, float power, bool parallel)
{
    Matrix out;
    InflatedStep(ToEigen(similarity), power, out, parallel);
    FloatMatrix result{similarity.Rows, similarity.Cols};
    Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
        result.Values.data(), out.rows(), out.cols()) = out;
    return result;
}

}  // namespace detail

std::vector<ReadCluster> MarkovCluster(const FloatMatrix& similarity, uint64_t maxSteps,
                                       float inflation, float loopWeight, float convergence,
                                       float linkThreshold)
{
    if (similarity.Rows != similarity.Cols) throw std::invalid_argument("matrix must be square!");
    const size_t n = similarity.Rows;
    if (n == 0) return {};

    Matrix a = ToEigen(similarity);
    a.diagonal().setConstant(loopWeight);
    NormalizeColumns(a);

    Matrix result;
    if (maxSteps == 0) {
        result = a;
    } else {
        uint64_t steps = 0;
        Matrix b;
        while (true) {
            InflatedStep(a, inflation, b);
            if (MaxAbsDifference(b, a) < convergence) {
                result = std::move(b);
                break;
            }
            InflatedStep(b, inflation, a);
            const float change = MaxAbsDifference(a, b);
            steps += 2;
            if (steps >= maxSteps || change < convergence) {
                result = std::move(a);
                break;
            }
        }
    }

    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    std::vector<uint64_t> rank(n, 0);
    for (size_t o = 0; o < n; ++o) {
        for (size_t i = o + 1; i < n; ++i) {
            const auto ei = static_cast<Eigen::Index>(i);
            const auto eo = static_cast<Eigen::Index>(o);
            if (!(result(eo, ei) > linkThreshold || result(ei, eo) > linkThreshold)) continue;
            const size_t ro = FindRoot(parent, o);
            const size_t ri = FindRoot(parent, i);
            if (ro == ri) continue;
            if (rank[ro] < rank[ri]) {
                parent[ro] = ri;
            } else {
                parent[ri] = ro;
                if (rank[ro] == rank[ri]) ++rank[ro];
            }
        }
    }

    std::vector<ReadCluster> clusters;
    std::vector<size_t> clusterOfRoot(n, n);
    for (size_t p = 0; p < n; ++p) {
        const size_t root = FindRoot(parent, p);
        if (clusterOfRoot[root] == n) {
            clusterOfRoot[root] = clusters.size();
            clusters.emplace_back();
        }
        clusters[clusterOfRoot[root]].push_back(p);
    }
    return clusters;
}

float ReadWeight(const DataSet& reads, size_t index)
{
    const ConstReadView read = reads.GetRead(index);
    const std::string& seq = read.Sequence;
    const size_t length = seq.size();
    float weight = static_cast<float>(length) * read.Accuracy;
    if (length <= 5) return weight;

    constexpr uint64_t q = 6;
    const Consensus::QGramIndex rcIndex{q, {Data::ReverseComplement(seq)}};
    std::vector<Consensus::ChainRecord> records;
    std::vector<Consensus::ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<Consensus::ChainEnd> ends;
    Consensus::PrepareChainRecords(rcIndex.Hits(seq, false), q, records, links, scores);
    if (records.empty()) return weight;

    const Consensus::ChainSeedsParams params{10, 18, 5, 0, -4, -8, 200};
    Consensus::ChainSeeds(ends, links, records, scores, params);
    const auto chains = Consensus::ChainsFromEnds(ends, links, records);
    if (chains.empty() || chains.front().empty()) return weight;
    const auto& chain = chains.front();
    const float span = static_cast<float>(chain.back().End1 - chain.front().Begin1);
    const float m = static_cast<float>(chain.size());
    const float l = static_cast<float>(length);
    weight = weight * (1.0f - (span / l) * (m / (l - 5.0f)));
    return weight;
}

std::vector<float> RankReads(const FloatMatrix& similarity, const std::vector<float>& start,
                             float damping)
{
    if (similarity.Rows != similarity.Cols) throw std::invalid_argument("matrix must be square!");
    Matrix a = ToEigen(similarity);
    Eigen::VectorXf b = Eigen::Map<const Eigen::VectorXf>(start.data(),
                                                          static_cast<Eigen::Index>(start.size()));
    if (start.size() != similarity.Rows)
        throw BadInitialVectorException("initial vector has an incompatible shape");
    NormalizeColumns(a);
    // A start vector without weight gives no restart mass instead of NaN.
    const float total = b.sum();
    if (total != 0.0f) b /= total;
    Eigen::VectorXf r = b;
    for (int step = 0; step < 5; ++step) {
        Eigen::VectorXf product = Eigen::VectorXf::Zero(a.rows());
        product.noalias() += a * r;
        r = (1.0f - damping) * b + damping * product;
    }
    return std::vector<float>(r.data(), r.data() + r.size());
}

}  // namespace Tarsel
}  // namespace Quorin
