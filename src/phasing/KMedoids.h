#pragma once

// Grouping of a small list of items around medoids (items of the list) under
// a caller's distance: k-means++ seeding from a Mersenne Twister with a given
// seed, then alternating assignment and medoid update until the medoid set
// stops changing. Deterministic for a given seed; runs on the calling thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include <algorithm>
#include <cmath>

namespace Quorin {
namespace Tarsel {

// The groups of a grouping: medoid index -> member indices, medoid first.
using MedoidGroups = std::map<size_t, std::vector<size_t>>;

// The initial centres: a uniform first pick, then picks with probability
// proportional to the distance from the nearest centre picked so far.
template <typename Point, typename Distance>
std::set<size_t> SeedMedoids(const std::vector<Point>& points, Distance&& distance, uint32_t k,
                             uint32_t seed)
{
    std::set<size_t> centres;
    const size_t n = points.size();
    if (n == 0) return centres;
    std::mt19937 rng{seed};

    // Uniform index by rejection, so that every index is equally likely.
    const uint64_t bucket = uint64_t{0xFFFFFFFFu} / n;
    const uint64_t limit = n * bucket;
    uint64_t v;
    do {
        v = rng();
    } while (v >= limit);
    std::vector<size_t> picks{static_cast<size_t>(v / bucket)};
    centres.insert(picks.front());

    if (k > 1 && n > 1) {
        std::vector<float> weights(n);
        while (picks.size() < k && picks.size() < n) {
            float total = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                float w = std::numeric_limits<float>::max();
                for (size_t c : picks) {
                    const float d = distance(points[i], points[c]);
                    if (d < w) w = d;
                }
                weights[i] = w;
                total += w;
            }
            if (total == 0.0f) break;
            for (float& w : weights)
                w /= total;
            float u = static_cast<float>(rng()) * 0x1p-32f;
            if (u >= 1.0f) u = std::nextafter(1.0f, 0.0f);
            size_t pick = n - 1;
            for (size_t i = 0; i < n; ++i) {
                u -= weights[i];
                if (u < 0.0f) {
                    pick = i;
                    break;
                }
            }
            picks.push_back(pick);
            centres.insert(pick);
        }
    }
    return centres;
}

// Every point joins its nearest centre (the smaller index on a tie); centres
// that attract nobody get no group.
template <typename Point, typename Distance>
MedoidGroups AssignToMedoids(const std::vector<Point>& points, Distance&& distance,
                             const std::set<size_t>& centres)
{
    MedoidGroups groups;
    if (centres.empty()) return groups;
    for (size_t i = 0; i < points.size(); ++i) {
        auto it = centres.begin();
        size_t best = *it;
        float bestDistance = distance(points[i], points[best]);
        for (++it; it != centres.end(); ++it) {
            const float d = distance(points[i], points[*it]);
            if (d < bestDistance) {
                bestDistance = d;
                best = *it;
            }
        }
        groups[best].push_back(i);
    }
    return groups;
}

// Throws std::runtime_error "failed to converge!" when maxIterations rounds
// leave the medoids still moving.
template <typename Point, typename Distance>
MedoidGroups KMedoids(const std::vector<Point>& points, Distance&& distance, uint32_t k,
                      uint32_t seed, uint32_t maxIterations)
{
    if (points.empty()) return {};
    std::set<size_t> centres = SeedMedoids(points, distance, k, seed);
    std::vector<float> costs(points.size(), std::numeric_limits<float>::max());

    for (uint32_t iteration = 0; iteration < maxIterations; ++iteration) {
        MedoidGroups groups = AssignToMedoids(points, distance, centres);
        std::set<size_t> medoids;
        for (const auto& group : groups) {
            const std::vector<size_t>& members = group.second;
            size_t medoid = members.front();
            float medoidCost = 0.0f;
            for (size_t m = 0; m < members.size(); ++m) {
                const size_t p = members[m];
                float cost = 0.0f;
                for (size_t q : members)
                    cost += distance(points[q], points[p]);
                costs[p] = cost;
                if (m == 0 || cost < medoidCost) {
                    medoidCost = cost;
                    medoid = p;
                }
            }
            medoids.insert(medoid);
        }
        if (medoids == centres) {
            for (auto& group : groups)
                std::stable_sort(group.second.begin(), group.second.end(),
                                 [&costs](size_t a, size_t b) { return costs[a] < costs[b]; });
            return groups;
        }
        centres = std::move(medoids);
    }
    throw std::runtime_error("failed to converge!");
}

}  // namespace Tarsel
}  // namespace Quorin
