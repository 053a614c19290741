// The literal search against a plain byte-by-byte search: every
// instruction set the processor has, case on and off, literals shorter and
// longer than a vector step, hits in the last bytes. Haystacks live in
// buffers of exactly their size, so a read past the end is caught by the
// address sanitizer.
#include "search/byte_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"

namespace qv {
namespace {

// The first occurrence by definition: every position, folded when asked.
size_t plain_find(const std::string& hay, const std::string& lit, bool fold) {
    const std::string h = fold ? upper_case(hay) : hay;
    size_t at = h.find(lit);
    return at == std::string::npos ? LiteralSearch::npos : at;
}

// The search over an exact-size copy of hay.
size_t exact_find(const LiteralSearch& s, const std::string& hay) {
    std::unique_ptr<char[]> buf(new char[std::max<size_t>(hay.size(), 1)]);
    std::copy(hay.begin(), hay.end(), buf.get());
    return s.find(buf.get(), hay.size());
}

std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> out;
    for (SimdLevel l : {SimdLevel::avx2, SimdLevel::sse2, SimdLevel::scalar})
        if (simd_available(l)) out.push_back(l);
    return out;
}

TEST(LiteralSearch, EqualsThePlainSearchOnRandomInputs) {
    std::mt19937 rng(7);
    // Few distinct bytes, so that probes agree often and near misses abound.
    const std::string alphabet = "abAB\x84\x8e\r\nzZ";
    int found = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        std::string hay(rng() % 300, 'a');
        for (char& c : hay) c = alphabet[rng() % alphabet.size()];
        const bool fold = rng() % 2;
        std::string lit;
        if (rng() % 3 == 0 && !hay.empty()) {
            // A piece of the haystack itself, often its very end.
            size_t len = 1 + rng() % std::min<size_t>(hay.size(), 80);
            size_t at = rng() % 2 ? hay.size() - len : rng() % (hay.size() - len + 1);
            lit = hay.substr(at, len);
        } else {
            lit.resize(1 + rng() % 6);
            for (char& c : lit) c = alphabet[rng() % alphabet.size()];
        }
        if (fold) lit = upper_case(lit);
        const size_t want = plain_find(hay, lit, fold);
        found += want != LiteralSearch::npos;
        for (SimdLevel level : levels()) {
            LiteralSearch s(lit, fold, level);
            ASSERT_EQ(exact_find(s, hay), want) << "hay '" << hay << "' lit '" << lit << "' fold "
                                                << fold << " level " << static_cast<int>(level);
        }
    }
    EXPECT_GT(found, 600);
}

struct FindCase {
    const char* what;
    std::string hay, lit;
    bool fold;
    size_t want;
};

TEST(LiteralSearch, Edges) {
    const std::string z200(200, 'z');
    const FindCase cases[] = {
        {"hit in the last bytes", z200 + "qvfind", "qvfind", false, 200},
        {"hit cut by the end", z200 + "qvfin", "qvfind", false, LiteralSearch::npos},
        {"literal longer than the haystack", "ab", "abc", false, LiteralSearch::npos},
        {"one byte at the end", z200 + "q", "q", false, 200},
        {"literal longer than a vector step", z200 + std::string(70, 'x') + "y",
         std::string(70, 'x') + "y", false, 200},
        {"case off: lower and mixed forms", z200 + "QvFiNd", "QVFIND", true, 200},
        {"case off: code page 437 letters", z200 + "\x84\x94", "\x8e\x99", true, 200},
        {"case on: other case is no hit", z200 + "QvFiNd", "QVFIND", false, LiteralSearch::npos},
        {"probes agree, the rest differs", std::string(100, 'q') + "qvfind", "qvfind", false, 100},
        {"empty haystack", "", "a", false, LiteralSearch::npos},
    };
    for (const FindCase& c : cases) {
        for (SimdLevel level : levels()) {
            EXPECT_EQ(exact_find(LiteralSearch(c.lit, c.fold, level), c.hay), c.want)
                << c.what << " level " << static_cast<int>(level);
        }
    }
}

// Haystacks longer than the widest step, with near misses (both probe
// bytes agree, the rest differs) before the hit: the hit is found in each
// part of a step, for each way a probe tests its bytes (one form, forms
// one bit apart such as the cases of a letter, other forms).
TEST(LiteralSearch, HitsInEveryPartOfAWideStep) {
    struct Probe {
        const char* what;
        std::string lit, miss, hit;  // miss: probe bytes agree, the rest differs
        bool fold;
    };
    const Probe probes[] = {
        {"one form", "qvfind", "qvfinx", "qvfind", false},
        {"forms one bit apart", "QVFIND", "qVfInX", "qVfInD", true},
        {"other forms", "\x8e\x99Z", "\x84\x94y", "\x84\x94z", true},
    };
    for (const Probe& p : probes) {
        for (size_t at : {0, 20, 40, 70, 100, 127, 128, 140, 200, 255, 300}) {
            std::string hay(320 + p.hit.size(), '.');
            for (size_t m = 3; m + p.miss.size() <= at; m += 37)
                hay.replace(m, p.miss.size(), p.miss);
            hay.replace(at, p.hit.size(), p.hit);
            for (SimdLevel level : levels()) {
                EXPECT_EQ(exact_find(LiteralSearch(p.lit, p.fold, level), hay), at)
                    << p.what << " at " << at << " level " << static_cast<int>(level);
            }
        }
    }
}

// The rarest byte is searched alone while it stays rare; where it is
// common the search goes on with both probes from where it gave up. Hits
// at every place around that change are found.
TEST(LiteralSearch, RareByteThatTurnsOutCommon) {
    for (bool fold : {false, true}) {
        for (size_t at = 0; at < 3000; at += 41) {
            std::string hay;
            while (hay.size() < 4000) hay += "q.q.qvfinx..";  // rare byte, near misses
            hay.replace(at, 6, fold ? "QvFiNd" : "qvfind");
            const std::string lit = fold ? "QVFIND" : "qvfind";
            for (SimdLevel level : levels()) {
                EXPECT_EQ(exact_find(LiteralSearch(lit, fold, level), hay),
                          plain_find(hay, lit, fold))
                    << "at " << at << " fold " << fold << " level " << static_cast<int>(level);
            }
        }
    }
}

TEST(LiteralSearch, ProbesTheRarestBytes) {
    LiteralSearch s("the quiz", false);
    const std::string probes = {s.text()[s.first_probe()], s.text()[s.second_probe()]};
    EXPECT_EQ(probes, "qz");
    LiteralSearch one("x", false);
    EXPECT_EQ(one.first_probe(), 0u);
    EXPECT_EQ(one.second_probe(), 0u);
}

}  // namespace
}  // namespace qv
