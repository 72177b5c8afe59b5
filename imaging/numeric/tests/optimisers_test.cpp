/*
 * Checks the simplex minimisers and the matrix helpers on problems small enough to solve by hand.
 * The minimiser tests hand plain C callbacks to the solver, capture what it prints and compare the
 * returned point with the known solution. The matrix tests work on row-major arrays and, for text,
 * on temporary files. The constants of the multiplier method, the matrix print format and the
 * vertex list are shared between calls, so a test that changes one clears it first or puts it back
 * afterwards.
 */
#include "imaging/numeric/optimisers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace q7n::optimisers_test {
namespace {

double bowl(int, double* x) {
    return (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2);
}

// Records the simplex's first vertices: the objective sees every vertex of the start simplex first.
std::vector<std::vector<double>> gSeen;
// Copies the coordinates out instead of keeping the pointer, so each entry survives whatever the
// solver later does with its buffer.
double recordVertices(int n, double* x) {
    gSeen.emplace_back(x, x + n);
    return x[0] + x[1];
}

// Googletest allows one stdout capture at a time, so run must not start another.
std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(NelderMead, FindsTheMinimumOfABowlAndReportsEveryIteration) {
    double x[2] = {0, 0};
    double best = -1;
    int iterations = 0;
    const std::string out = captured([&] { NelderMeadSimplexMethod(2, bowl, x, 1.0, &best, 1000, 1e-20); });
    iterations = int(countOf(out, "convergence judge = "));
    // The stop tests the variance of the values (1e-20), so values agree to about 1e-10 and the
    // point to about 1e-5.
    EXPECT_NEAR(x[0], 1.0, 1e-4);
    EXPECT_NEAR(x[1], 2.0, 1e-4);
    // With a tolerance of zero this demands equality: best must be the objective at the very point
    // returned in x.
    EXPECT_NEAR(best, bowl(2, x), 0.0);
    EXPECT_LT(best, 1e-8);
    EXPECT_GT(iterations, 1);
    EXPECT_LE(iterations, 1000);
    EXPECT_EQ(countOf(out, "\n"), std::size_t(iterations)); // nothing else is written
}

TEST(NelderMead, StartsFromTheRegularUnitSimplex) {
    gSeen.clear();
    double x[2] = {0, 0};
    double best = 0;
    // An iteration limit of 0 keeps the run short, as only the start vertices matter here.
    captured([&] { NelderMeadSimplexMethod(2, recordVertices, x, 1.0, &best, 0, 0.0); });
    ASSERT_GE(gSeen.size(), 3u);
    // The second and third vertices are (cos 15°, sin 15°) and its mirror image, so all three
    // sides have length 1.
    const double expected[3][2] = {
        {0, 0}, {0.9659258262890683, 0.2588190451025207}, {0.2588190451025207, 0.9659258262890683}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(gSeen[std::size_t(k)][0], expected[k][0], 1e-12);
        EXPECT_NEAR(gSeen[std::size_t(k)][1], expected[k][1], 1e-12);
    }
}

// Minimise x + y on the disc x^2 + y^2 <= 2: the solution is (-1, -1).
double plane(int, double* x) {
    return x[0] + x[1];
}
// A point is feasible where g is at most 0: the origin gives -2, and the solution (-1, -1) gives
// 0, on the rim.
void disc(int, double* x, int, double* g) {
    g[0] = x[0] * x[0] + x[1] * x[1] - 2.0;
}
// Minimise (x - 2)^2 + (y - 2)^2 on the line x + y = 2: the solution is (1, 1).
double far(int, double* x) {
    return (x[0] - 2) * (x[0] - 2) + (x[1] - 2) * (x[1] - 2);
}
// An equality holds where h is 0. The start point (0, 0) gives -2, so this case begins off the
// line.
void line(int, double* x, int, double* h) {
    h[0] = x[0] + x[1] - 2.0;
}

TEST(MultiplierMethod, SolvesInequalityAndEqualityConstrainedProblems) {
    MultiplierMethodSimplexSetConsts(2000, 1e-20);
    struct Case {
        const char* name;
        SimplexObjective f;
        int nineq;
        SimplexConstraints g;
        int ncond;
        SimplexConstraints h;
        double ex, ey;
    } cases[] = {
        {"disc", plane, 1, disc, 0, nullptr, -1.0, -1.0},
        {"line", far, 0, nullptr, 1, line, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x[2] = {0, 0};
        const std::string out =
            captured([&] { MultiplierMethodSimplex(2, c.f, c.nineq, c.g, c.ncond, c.h, x, 0.5, 50, 1e-6); });
        EXPECT_NEAR(x[0], c.ex, 1e-3);
        EXPECT_NEAR(x[1], c.ey, 1e-3);
        EXPECT_NE(out.find("gmax = "), std::string::npos);
        EXPECT_NE(out.find("------------------------------------\n"), std::string::npos);
    }
    // Nothing in the loop returns early, so this reset is reached even when an expectation fails.
    MultiplierMethodSimplexSetConsts(1000, 1e-20);
}

TEST(MatrixLibrary, SearchesColumnsAndInvertsMatrices) {
    const double col[3] = {-3, 3, 2};
    int row = -1;
    double value = 0;
    matrixsearchcolumnmaxabs(3, 1, col, 0, 0, 3, &row, &value);
    EXPECT_EQ(row, 0); // the first of equal magnitudes
    EXPECT_EQ(value, 3.0);

    const double a[16] = {4, 1, 2, 0.5, 1, 5, 0, 1, 2, 0, 6, 1, 0.5, 1, 1, 3};
    double work[16], inv[16], product[16], unit[16];
    // The inverse is given a copy because the product below needs the original matrix.
    matrixcopy(4, 4, work, a);
    matrixinverse(4, inv, work, 1e-12);
    matrixmatrix(4, 4, 4, product, inv, a);
    matrixunit(4, unit);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], unit[i], 1e-12) << i;

    // A pivot that needs a row exchange.
    const double b[9] = {0, 2, 1, 1, 0, 0, 3, 1, 1};
    double wb[9], ib[9], pb[9], ub[9];
    matrixcopy(3, 3, wb, b);
    matrixinverse(3, ib, wb, 1e-12);
    matrixmatrix(3, 3, 3, pb, b, ib);
    matrixunit(3, ub);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(pb[i], ub[i], 1e-12) << i;
}

TEST(MatrixLibrary, VectorAndRowOperations) {
    const double a[6] = {1, 2, 3, 4, 5, 6}; // 2 x 3
    const double x[3] = {1, 0, -1};
    double y[2], r[3], c[2];
    matrixvector(2, 3, y, a, x);
    EXPECT_EQ(y[0], -2.0);
    EXPECT_EQ(y[1], -2.0);
    matrixrowvector(2, 3, r, a, 1);
    EXPECT_EQ(r[2], 6.0);
    matrixcolumnvector(2, 3, c, a, 1);
    EXPECT_EQ(c[0], 2.0);
    EXPECT_EQ(c[1], 5.0);
    EXPECT_EQ(vectorvector(3, a, x), -2.0);
    double m[6];
    matrixcopy(2, 3, m, a);
    // Row 0 is now 4 5 6 and row 1 is 1 2 3, which the two steps below build on.
    matrixrowexchange(2, 3, m, 0, 1);
    EXPECT_EQ(m[0], 4.0);
    matrixrowadd(2, 3, m, 0, -4.0, 1); // row 0 -= 4 * row 1
    EXPECT_EQ(m[0], 0.0);
    EXPECT_EQ(m[2], -6.0);
    matrixrowscalar(2, 3, m, 1, 2.0);
    EXPECT_EQ(m[5], 6.0);
}

TEST(MatrixText, ReadsBackWhatItWritesWithASpaceEndedFormat) {
    const double a[6] = {1.5, -2.25, 3, 4e-3, 5, 6.125};
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    matrixprintformat("%lf ");
    matrixfprint(f, 2, 3, a);
    std::rewind(f);
    double* back = nullptr;
    EXPECT_EQ(matrixallocfscan(f, 2, 3, &back), 6);
    ASSERT_NE(back, nullptr);
    // Each value is exact in the six decimals that %lf prints, so nothing is lost on the way
    // through the file.
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(back[i], a[i]);
    std::free(back);
    std::fclose(f);

    // The default conversion adds no separator.
    matrixprintformat("%lf");
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const double v[2] = {1, 2};
    vectorfprint(f, 2, v);
    std::rewind(f);
    char text[64] = {};
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    EXPECT_STREQ(text, "1.0000002.000000\n");
    std::fclose(f);
}

TEST(MatrixText, ShortInputReadsOnlyWhatIsThere) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("1 2 x", f);
    std::rewind(f);
    matrixprintformat("%lf ");
    double v[4] = {0, 0, 0, 0};
    EXPECT_EQ(vectorfscan(f, 4, v), 2);
    EXPECT_EQ(v[1], 2.0);
    // The x stops the scan after two numbers, and the third slot keeps its initial 0.
    EXPECT_EQ(v[2], 0.0);
    std::fclose(f);
    matrixprintformat("%lf");
}

} // namespace
} // namespace q7n::optimisers_test
