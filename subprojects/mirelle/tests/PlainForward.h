#pragma once

// The plain, unbanded forward recursion of the pair-HMM in log space: the
// slow, obvious reference that the banded recursors are checked against.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace TestFiles {

inline double LogSumExp(double a, double b)
{
    if (a == -INFINITY) return b;
    if (b == -INFINITY) return a;
    const double m = std::max(a, b);
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

// The log-likelihood of I read bases against J template positions. The read
// starts by matching position 0 (after an assumed A) and ends by matching
// position J - 1; positions in between may be skipped, and extra read bases
// come between template positions. The model enters through
//   match(i, j):  emission of read base i matched to position j,
//   enter(j):     probability of the move that matches position j (1 for 0),
//   insert(i, j): REPEAT and STRAY emissions of read base i after position j,
//                 each weighted by its transition probability,
//   skip(j):      probability of skipping the position after j.
template <typename Match, typename Enter, typename Insert, typename Skip>
double PlainForwardLogLikelihood(size_t I, size_t J, Match&& match, Enter&& enter, Insert&& insert, Skip&& skip)
{
    if (I == 0 || J == 0) return -INFINITY;
    // f[i][j]: i read bases emitted, j template positions consumed.
    std::vector<std::vector<double>> f(I + 1, std::vector<double>(J + 1, -INFINITY));
    f[0][0] = 0.0;
    for (size_t j = 1; j < J; ++j)
        for (size_t i = 0; i < I; ++i) {
            double v = -INFINITY;
            if (i >= 1) v = LogSumExp(v, f[i - 1][j - 1] + std::log(enter(j - 1) * match(i - 1, j - 1)));
            if (i >= 2) v = LogSumExp(v, f[i - 1][j] + std::log(insert(i - 1, j - 1)));
            if (j >= 2) v = LogSumExp(v, f[i][j - 1] + std::log(skip(j - 2)));
            f[i][j] = v;
        }
    return f[I - 1][J - 1] + std::log(match(I - 1, J - 1));
}

}  // namespace TestFiles
