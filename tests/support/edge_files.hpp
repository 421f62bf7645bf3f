// Trace data files near the edges of the PRX record's fields, for the no-asterisks tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/examples.hpp"

namespace tracekit::testing {

// An ionogram block of three layers, each given as its critical-frequency
// line followed by its point lines; the time line comes first and each layer
// gets its end line. In a file after the example header the time line is line
// 3 and foE line 4.
inline std::vector<std::string> ionogram_block(const std::vector<std::string>& e, const std::vector<std::string>& f1,
                                                const std::vector<std::string>& f2) {
    std::vector<std::string> lines = {" 1995    6   15   12    0    0"};
    for (const std::vector<std::string>* layer : {&e, &f1, &f2}) {
        lines.insert(lines.end(), layer->begin(), layer->end());
        lines.push_back("   END");
    }
    return lines;
}

// A seeded generator of trace data files near the edges of the record's
// fields: heights about -100 and 1000 km, frequencies about -10, -1000, 100
// and 10000 MHz, station values about -100 and 1000.
struct EdgeFileGenerator {
    std::mt19937 random;

    explicit EdgeFileGenerator(unsigned seed) : random(seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }

    // A value near one of the edges, one time in `rarity`, or an ordinary one.
    double near(const std::vector<double>& edges, double ordinary_low, double ordinary_high, int rarity) {
        if (pick(rarity) != 0) return uniform(ordinary_low, ordinary_high);
        return edges[static_cast<std::size_t>(pick(static_cast<int>(edges.size())))] + uniform(-1.5, 1.5);
    }

    static std::string text(double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.4f", value);
        return buffer;
    }

    // A layer: its critical-frequency line and a few points rising towards
    // it, ordinary frequencies lying from `low` to `high` MHz.
    std::vector<std::string> layer(double floor, double low, double high) {
        if (pick(4) == 0) return {"   99.000"};
        const int points = pick(5);
        std::vector<double> frequencies;
        for (int k = 0; k < points; ++k) {
            frequencies.push_back(near({-10.0, -1000.0, 100.0, 10000.0, 0.0}, low, high, 8));
        }
        std::sort(frequencies.begin(), frequencies.end());
        double critical = frequencies.empty() ? near({-1000.0, 10000.0}, low, high, 8) : frequencies.back();
        if (pick(2) == 0) critical = std::max(critical, floor + uniform(0.01, 1.0));
        std::vector<std::string> lines = {text(critical)};
        for (const double f : frequencies) {
            lines.push_back(text(f) + " " + text(near({-100.0, 1000.0, 999.5, -99.5}, 80.0, 700.0, 8)));
        }
        return lines;
    }

    std::vector<std::string> file() {
        std::vector<std::string> lines = {"EDGE STATION"};
        std::string constants;
        for (int k = 0; k < 5; ++k) {
            char field[16];
            std::snprintf(field, sizeof field, "%9.3f", near({-100.0, 1000.0}, 0.0, 90.0, 20));
            constants += field;
        }
        lines.push_back(constants);
        const int ionograms = 1 + pick(3);
        for (int i = 0; i < ionograms; ++i) {
            const std::vector<std::string> e = layer(0.3, 0.5, 4.0);
            const std::vector<std::string> f1 = layer(std::stod(e.front()), 3.0, 7.0);
            const double below_f2 = std::max(std::stod(e.front()), std::stod(f1.front()));
            const std::vector<std::string> f2 = layer(below_f2, 4.0, 12.0);
            lines = joined(lines, ionogram_block(e, f1, f2));
        }
        return lines;
    }
};

}  // namespace tracekit::testing
