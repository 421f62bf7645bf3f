// The seeded generator of typed OPTION 0 sessions, shared by the dialogue's and the service's property tests.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tracekit::testing {

// A seeded generator of typed OPTION 0 sessions. Its answers follow the
// order of the questions, but a refused answer is followed by the next one
// as a new try, so the dialogue and the answers may fall out of step; each
// layer's answers end with a word and every session with answers that end it.
struct SessionGenerator {
    std::mt19937 random;

    explicit SessionGenerator(unsigned seed) : random(seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    bool one_in(int count) { return pick(count) == 0; }

    template <typename T>
    T any_of(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(pick(static_cast<int>(values.size())))];
    }

    static std::string text(double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.4f", value);
        return buffer;
    }

    std::string height() {
        if (one_in(6)) return any_of<std::string>({"999.4", "999.6", "1000", "-99.9994", "-99.9996", "-100", "0"});
        return text(uniform(80.0, 700.0));
    }

    // A frequency to start a trace at, MHz.
    double start_frequency(double low, double high) {
        if (one_in(8)) return any_of<double>({-10.0, -9.9996, -1000.0, -999.9996, -20.0, -1.0004, -0.0004, 0.0125});
        return uniform(low, high);
    }

    // A critical frequency, MHz, near `usual` or at an edge.
    std::string critical(double usual, const std::vector<std::string>& edges) {
        if (one_in(5)) return "99";
        if (one_in(6)) return any_of(edges);
        return text(usual);
    }

    // The answers of one layer: its critical frequency (sometimes after a
    // try that is refused) and points rising from `low`, ended by a word.
    void layer(std::vector<std::string>& answers, const std::string& critical_answer, double low, double high) {
        answers.push_back(critical_answer);
        double frequency = start_frequency(low, high);
        const int points = pick(7);
        for (int k = 0; k < points; ++k) {
            answers.push_back(text(frequency) + " " + height());
            frequency += one_in(8) ? -0.01 : uniform(0.01, 1.5);
        }
        if (one_in(3)) answers.push_back(critical_answer + " " + height());
        answers.push_back(any_of<std::string>({"END", "end", "stop"}));
    }

    std::vector<std::string> session() {
        std::vector<std::string> answers = {
            "GENERATED STATION", text(uniform(-90.0, 90.0)), text(uniform(0.0, 359.999)), text(uniform(0.2, 2.5)),
            text(uniform(-89.0, 89.0)), text(uniform(0.0, 250.0)),
        };
        const int ionograms = 1 + pick(3);
        for (int i = 0; i < ionograms; ++i) {
            if (one_in(4)) answers.push_back(any_of<std::string>({"1995 6 15 -10000 0 0", "10000 1 1 0 0 0",
                                                                  "1995 2 29 0 0 0"}));
            answers.push_back(any_of<std::string>({"1995", "96", "2005"}) + " " + std::to_string(1 + pick(12)) + " " +
                              std::to_string(1 + pick(28)) + " " +
                              (one_in(6) ? any_of<std::string>({"-999", "9999"}) : std::to_string(pick(24))) +
                              " " + std::to_string(pick(60)) + " 0");
            const double foe = uniform(0.5, 4.0);
            const double fof1 = foe + uniform(0.2, 3.0);
            const double fof2 = fof1 + uniform(0.2, 6.0);
            layer(answers, critical(foe, {"0.3004", "6.0004", "2.1", "6"}), 0.5, foe);
            layer(answers, critical(fof1, {"9.99", "9.9", "4.225"}), foe, fof1);
            layer(answers, critical(fof2, {"84", "150", "10000", "9999.9", "25", "-1000"}), fof1, fof2);
            answers.push_back(i + 1 < ionograms ? "y" : "n");
        }
        // Answers that end a session that fell out of step.
        for (int k = 0; k < 3; ++k) {
            for (const char* answer : {"END", "99", "END", "99", "END", "99", "n"}) answers.push_back(answer);
        }
        return answers;
    }
};

}  // namespace tracekit::testing
