/*
 * Builds seeded random emission and transition tables for the Marginal model and writes them out
 * as JSON model text. The constructor fills and normalizes both arrays, and Json serializes them
 * in array order. Tests read the same arrays back to compute the expected values by hand. Because
 * both the model and the expectations come from one instance, a test can change a table entry
 * before calling Json.
 */
#pragma once

// Random Marginal model parameters for tests, written out as a model file.

#include <random>
#include <sstream>
#include <string>

namespace TestFiles {

struct MarginalTables
{
    // Each [move][context] row is normalized to sum to 1.
    double em[3][8][4];  // [MATCH, REPEAT, STRAY][context][read base]
    // Each context row is normalized to sum to 1.
    double tr[8][4];     // [context][MATCH, REPEAT, STRAY, SKIP]

    // Plausible parameters: matches dominate, every probability is positive.
    explicit MarginalTables(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int x = 0; x < 8; ++x) {
            // Contexts x and x+4 favour the same read base, so x=6 favours base 2.
            const int base = x % 4;
            for (int m = 0; m < 3; ++m) {
                double sum = 0.0;
                for (int r = 0; r < 4; ++r) {
                    // Off-base weights lie in 0.02 to 0.12. A match's own base weighs 3 to 4,
                    // which gives it between about 0.89 (3/3.36) and 0.985 (4/4.06) of the row
                    // after normalizing.
                    double v = 0.02 + 0.1 * u(rng);
                    if (m == 0 && r == base) v = 3.0 + u(rng);
                    if (m == 1 && r == base) v = 1.0 + u(rng);
                    // 0.01 is below every off-base weight, so a stray emits the context's base
                    // least often.
                    if (m == 2 && r == base) v = 0.01;
                    em[m][x][r] = v;
                    sum += v;
                }
                for (int r = 0; r < 4; ++r)
                    em[m][x][r] /= sum;
            }
            // A match weighs 6 to 7 against at most 1.4 for the other three, so it gets between
            // about 0.81 and 0.95 of each row, and every entry stays positive.
            const double raw[4] = {6.0 + u(rng), 0.2 + 0.4 * u(rng), 0.1 + 0.3 * u(rng), 0.1 + 0.3 * u(rng)};
            const double sum = raw[0] + raw[1] + raw[2] + raw[3];
            for (int k = 0; k < 4; ++k)
                tr[x][k] = raw[k] / sum;
        }
    }

    // The emission arrays nest [move][context][base] and the transition arrays nest
    // [context][move], exactly as the member arrays are laid out.
    std::string Json(const std::string& chemistry) const
    {
        std::ostringstream out;
        // Seventeen significant digits make every double parse back to the same value, which the
        // exact comparisons in the tests rely on.
        out.precision(17);
        out << "{\"ConsensusModelVersion\": \"3.0.0\", \"ChemistryName\": \"" << chemistry
            << "\", \"ModelForm\": \"Marginal\", \"EmissionParameters\": [";
        for (int m = 0; m < 3; ++m) {
            // A comma goes before each element except the first.
            out << (m ? "," : "") << "[";
            for (int x = 0; x < 8; ++x) {
                out << (x ? "," : "") << "[";
                for (int r = 0; r < 4; ++r)
                    out << (r ? "," : "") << em[m][x][r];
                out << "]";
            }
            out << "]";
        }
        out << "], \"TransitionParameters\": [";
        for (int x = 0; x < 8; ++x) {
            out << (x ? "," : "") << "[";
            for (int k = 0; k < 4; ++k)
                out << (k ? "," : "") << tr[x][k];
            out << "]";
        }
        out << "]}";
        return out.str();
    }
};

}  // namespace TestFiles
