/*
 * Minimises functions by moving a simplex of n + 1 points and, for constrained problems, wraps
 * that search in rounds of multiplier and penalty updates; the rest is row-major vector and matrix
 * arithmetic with its text input and output. The constrained minimiser hands function_l to the
 * simplex search as its objective, and function_l finds the caller's functions and the current
 * multipliers in the module's variables. The two searches therefore keep separate state: the inner
 * one overwrites its own part on each run while the outer part must survive. Neither may be
 * started again from inside its own callbacks.
 */
#include "imaging/numeric/optimisers.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace q7n::optimiser_state {
namespace {

// Simplex state.
int nvar = 0;
// During a constrained run this is function_l, not the caller's function.
SimplexObjective objective = nullptr;
std::vector<std::vector<double>> simp;
std::vector<double> fvalue, xcentroid, xreflect, xexpand, xcontract;
// Indices of the highest, second highest and lowest vertex, as found by the last rank().
int ih = 0, is = 0, il = 0;
double fmean = 0.0, fvar = 0.0;

// Multiplier-method state.
int mnvar = 0, nineq = 0, ncond = 0;
// Kept apart from objective so that function_l can reach the caller's function while the simplex
// search holds function_l.
SimplexObjective mobjective = nullptr;
SimplexConstraints inequalities = nullptr, conditions = nullptr;
// lm and t are the multiplier and penalty weight per inequality, mu and r the same per equality;
// gvalue and hvalue receive the constraint values, ga and ha their violations.
std::vector<double> lm, t, gvalue, ga, u, mu, r, hvalue, ha, v;
std::vector<double> umat, vmat; // gradient tables, kept for their owners; not filled here
// Iteration limit and variance tolerance of the inner searches; a change stays in force for later
// calls.
int timeoutn = 1000;
double epsn = 1e-20;

std::string format = "%lf";

// One pass over the nvar + 1 values, seeded with vertices 0 and 1, so nvar must be at least 1. A
// new highest value pushes the old one down to second: for 5, 2, 9, 1 the start is ih = 0, is = il
// = 1, then 9 gives ih = 2, is = 0, and 1 gives il = 3.
void rank() {
    if (fvalue[0] > fvalue[1]) {
        ih = 0;
        il = is = 1;
    } else {
        ih = 1;
        il = is = 0;
    }
    for (int k = 2; k <= nvar; ++k) {
        if (fvalue[k] > fvalue[ih]) {
            is = ih;
            ih = k;
        } else if (fvalue[k] > fvalue[is]) {
            is = k;
        } else if (fvalue[k] < fvalue[il]) {
            il = k;
        }
    }
}

double eval(std::vector<double>& x) {
    return objective(nvar, x.data());
}

} // namespace
} // namespace q7n::optimiser_state

double NelderMeadSimplexMethod(int n, SimplexObjective f, double* x, double edge, double* best, int limit,
                               double tolerance) {
    using namespace q7n::optimiser_state;
    nvar = n;
    objective = f;
    simp.assign(static_cast<std::size_t>(n + 1), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    fvalue.assign(static_cast<std::size_t>(n + 1), 0.0);
    xcentroid.assign(static_cast<std::size_t>(n), 0.0);
    xreflect = xexpand = xcontract = xcentroid;
    // p and q place the vertices so that they all lie one edge apart. For n = 2, p is about 0.966
    // and q about 0.259: each new vertex is at distance 1 from the start, and the two differ by
    // sqrt(2) x (p - q) = 1.
    const double s2n = std::sqrt(2.0) * n;
    const double p = (std::sqrt(n + 1.0) + n - 1.0) / s2n;
    const double q = (std::sqrt(n + 1.0) - 1.0) / s2n;
    for (int k = 0; k <= n; ++k) {
        for (int j = 0; j < n; ++j) {
            const double unit = k == 0 ? 0.0 : (j == k - 1 ? p : q);
            simp[k][j] = unit * edge + x[j];
        }
        fvalue[k] = eval(simp[k]);
    }
    fvar = 0.0;
    // With a limit of 0 no ranking takes place, and the start vertex is returned.
    il = 0;
    for (int iter = 0; iter < limit; ++iter) {
        rank();
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            // The worst vertex is left out, so the sum has n terms and is divided by n.
            for (int k = 0; k <= n; ++k)
                if (k != ih) sum += simp[k][j];
            xcentroid[j] = sum / n;
        }
        fmean = 0.0;
        for (int k = 0; k <= n; ++k) fmean += fvalue[k];
        fmean /= n + 1;
        fvar = 0.0;
        for (int k = 0; k <= n; ++k) fvar += (fvalue[k] - fmean) * (fvalue[k] - fmean);
        fvar /= n + 1;
        std::printf("convergence judge = %40.35f\n", fvar);
        // Tested before the step, so a simplex that has converged is not moved again.
        if (tolerance >= fvar) break;
        // Mirrors the worst vertex through the centroid: worst 0 and centroid 4 give 8, and the
        // expansion below then tries 12.
        for (int j = 0; j < n; ++j) xreflect[j] = 2.0 * xcentroid[j] - simp[ih][j];
        const double fr = eval(xreflect);
        if (fr <= fvalue[is]) {
            if (fr >= fvalue[il]) {
                simp[ih] = xreflect;
                fvalue[ih] = fr;
            } else {
                for (int j = 0; j < n; ++j) xexpand[j] = 2.0 * xreflect[j] - xcentroid[j];
                const double fe = eval(xexpand);
                // The expansion is measured against the old best vertex, not against the
                // reflection; if it fails, the reflection is still taken because it beat the best.
                if (fe < fvalue[il]) {
                    simp[ih] = xexpand;
                    fvalue[ih] = fe;
                } else {
                    simp[ih] = xreflect;
                    fvalue[ih] = fr;
                }
            }
        } else {
            // Keeping a slightly better reflection first decides the side of the contraction: with
            // worst 0 and centroid 4 the next point is 6 if the reflection at 8 was kept,
            // otherwise 2.
            if (fr < fvalue[ih]) {
                simp[ih] = xreflect;
                fvalue[ih] = fr;
            }
            for (int j = 0; j < n; ++j) xcontract[j] = 0.5 * xcentroid[j] + 0.5 * simp[ih][j];
            const double fc = eval(xcontract);
            if (fc < fvalue[ih]) {
                simp[ih] = xcontract;
                fvalue[ih] = fc;
            } else {
                // Nothing along this line helped, so the other vertices move halfway towards the
                // best one, which keeps its place and value. The moved ones must be evaluated
                // again.
                for (int k = 0; k <= n; ++k) {
                    if (k == il) continue;
                    for (int j = 0; j < n; ++j) simp[k][j] = (simp[k][j] + simp[il][j]) * 0.5;
                    fvalue[k] = eval(simp[k]);
                }
            }
        }
    }
    for (int j = 0; j < n; ++j) x[j] = simp[il][j];
    if (best) *best = fvalue[il];
    simp.clear();
    fvalue.clear();
    xcentroid.clear();
    xreflect.clear();
    xexpand.clear();
    xcontract.clear();
    return fvar;
}

// Works only while MultiplierMethodSimplex is running, which sets the callbacks and sizes gvalue
// and hvalue for them to write to.
double function_l(int n, double* x) {
    using namespace q7n::optimiser_state;
    double l = mobjective(n, x);
    if (nineq > 0) inequalities(n, x, nineq, gvalue.data());
    for (int i = 0; i < nineq; ++i) {
        const double g = gvalue[i];
        // An inequality far enough inside its bound adds a constant instead of a quadratic term.
        // Both forms agree at the switch, so the function has no jump: with lm = 2 and t = 10 it
        // lies at g = -0.2, where (2 - 1) x -0.2 and -0.5 x 4 / 10 are both -0.2. t starts at 10
        // and only grows, so the division is defined.
        if (t[i] * g + lm[i] >= 0.0)
            l += (lm[i] + 0.5 * t[i] * g) * g;
        else
            l += -0.5 * lm[i] * lm[i] / t[i];
    }
    if (ncond > 0) conditions(n, x, ncond, hvalue.data());
    for (int j = 0; j < ncond; ++j) l += (mu[j] + 0.5 * r[j] * hvalue[j]) * hvalue[j];
    return l;
}

void MultiplierMethodSimplexSetConsts(int innerLimit, double innerTolerance) {
    using namespace q7n::optimiser_state;
    timeoutn = innerLimit;
    epsn = innerTolerance;
}

double MultiplierMethodSimplex(int n, SimplexObjective f, int ni, SimplexConstraints ineq, int nc,
                               SimplexConstraints cond, double* x, double edge, int limit, double tolerance) {
    using namespace q7n::optimiser_state;
    mnvar = n;
    mobjective = f;
    nineq = ni;
    ncond = nc;
    inequalities = ineq;
    conditions = cond;
    // A negative count is treated as no constraints: the arrays are empty and the loops do not
    // run.
    const auto sni = static_cast<std::size_t>(ni > 0 ? ni : 0);
    const auto snc = static_cast<std::size_t>(nc > 0 ? nc : 0);
    lm.assign(sni, 0.0);
    t.assign(sni, 10.0);
    gvalue.assign(sni, 0.0);
    ga.assign(sni, 0.0);
    u.assign(sni, 0.0);
    mu.assign(snc, 0.0);
    r.assign(snc, 10.0);
    hvalue.assign(snc, 0.0);
    ha.assign(snc, 0.0);
    v.assign(snc, 0.0);
    umat.assign(sni * static_cast<std::size_t>(n), 0.0);
    vmat.assign(snc * static_cast<std::size_t>(n), 0.0);

    double best = 0.0;
    double result = NelderMeadSimplexMethod(n, function_l, x, edge, &best, timeoutn, epsn);
    // Large enough that the first round of finite violations is accepted.
    double accepted = static_cast<double>(FLT_MAX);
    int iteration = 0;
    // An inner search that stopped with a variance above the tolerance ends the whole run, and
    // that variance is returned.
    while (result <= tolerance) {
        if (nineq > 0) inequalities(n, x, nineq, gvalue.data());
        if (ncond > 0) conditions(n, x, ncond, hvalue.data());
        double gmax = 0.0, hmax = 0.0;
        for (int i = 0; i < nineq; ++i) {
            // A satisfied inequality without a multiplier counts as 0: g = -0.5, lm = 0 gives
            // max(-0.5, 0). With lm = 2 and t = 10 it counts 0.2, since a multiplier on a slack
            // constraint still has to shrink.
            ga[i] = std::fabs(std::fmax(gvalue[i], -lm[i] / t[i]));
            gmax = std::fmax(gmax, ga[i]);
        }
        for (int j = 0; j < ncond; ++j) {
            ha[j] = std::fabs(hvalue[j]);
            hmax = std::fmax(hmax, ha[j]);
        }
        std::printf("gmax = %lf\thmax = %lf\n", gmax, hmax);
        std::printf("------------------------------------\n");
        // Multipliers change only in a round that is no worse than the last accepted one;
        // otherwise just the penalties below rise.
        if (gmax <= accepted && hmax <= accepted) {
            const double violation = std::fmax(gmax, hmax);
            if (violation < tolerance) break;
            accepted = violation;
            // Uses the penalty of the finished search, so it must precede the increase below. The
            // clamp keeps inequality multipliers from going negative.
            for (int i = 0; i < nineq; ++i) lm[i] = std::fmax(lm[i] + t[i] * gvalue[i], 0.0);
            for (int j = 0; j < ncond; ++j) mu[j] = mu[j] + r[j] * hvalue[j];
        }
        // Only constraints that lag behind get a heavier penalty: violations 0.4 and 0.05 in an
        // accepted round give the threshold 0.1, so the first weight goes from 10 to 100 and the
        // second stays.
        for (int i = 0; i < nineq; ++i)
            if (ga[i] > 0.25 * accepted) t[i] *= 10.0;
        for (int j = 0; j < ncond; ++j)
            if (ha[j] > 0.25 * accepted) r[j] *= 10.0;
        // The limit counts inner searches including the one before the loop: 3 allows three, and 0
        // still makes one.
        if (++iteration >= limit) break;
        // Restarts from the x just reached with a fresh simplex of full edge length.
        result = NelderMeadSimplexMethod(n, function_l, x, edge, &best, timeoutn, epsn);
    }
    lm.clear();
    t.clear();
    gvalue.clear();
    ga.clear();
    u.clear();
    mu.clear();
    r.clear();
    hvalue.clear();
    ha.clear();
    v.clear();
    umat.clear();
    vmat.clear();
    return result;
}

void vectorcopy(int n, double* dst, const double* src) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}
double vectorvector(int n, const double* a, const double* b) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}
void scalarvector(int n, double* dst, double s, const double* src) {
    for (int i = 0; i < n; ++i) dst[i] = s * src[i];
}
void vectoradd(int n, double* dst, const double* a, const double* b) {
    for (int i = 0; i < n; ++i) dst[i] = a[i] + b[i];
}
void vectorsub(int n, double* dst, const double* a, const double* b) {
    for (int i = 0; i < n; ++i) dst[i] = a[i] - b[i];
}
// y must not overlap x or a, because each result is stored before the later rows are computed.
void matrixvector(int n, int m, double* y, const double* a, const double* x) {
    for (int i = 0; i < n; ++i) y[i] = vectorvector(m, a + i * m, x);
}
void matrixrowvector(int, int m, double* dst, const double* a, int row) {
    vectorcopy(m, dst, a + row * m);
}
// Steps by the row length m: with m = 4, column 2 of row 1 is a[6].
void matrixcolumnvector(int n, int m, double* dst, const double* a, int column) {
    for (int i = 0; i < n; ++i) dst[i] = a[i * m + column];
}
void matrixcopy(int n, int m, double* dst, const double* src) {
    vectorcopy(n * m, dst, src);
}
void matrixunit(int n, double* a) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i * n + j] = i == j ? 1.0 : 0.0;
}
void matrixadd(int n, int m, double* c, const double* a, const double* b) {
    vectoradd(n * m, c, a, b);
}
void matrixsub(int n, int m, double* c, const double* a, const double* b) {
    vectorsub(n * m, c, a, b);
}
// c must be separate from a and b, which are still read after the first element is stored.
void matrixmatrix(int n, int m, int l, double* c, const double* a, const double* b) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            double s = 0.0;
            for (int k = 0; k < l; ++k) s += a[i * l + k] * b[k * m + j];
            c[i * m + j] = s;
        }
}
void matrixrowscalar(int, int m, double* a, int row, double s) {
    for (int j = 0; j < m; ++j) a[row * m + j] *= s;
}
// Equal row numbers leave the matrix unchanged, so matrixinverse calls it without a test.
void matrixrowexchange(int, int m, double* a, int r1, int r2) {
    for (int j = 0; j < m; ++j) {
        const double tmp = a[r1 * m + j];
        a[r1 * m + j] = a[r2 * m + j];
        a[r2 * m + j] = tmp;
    }
}
void matrixrowadd(int, int m, double* a, int r1, double s, int r2) {
    for (int j = 0; j < m; ++j) a[r1 * m + j] += s * a[r2 * m + j];
}
// As matrixrowadd, but the source row comes from b, which may be the same matrix as a.
void matrixrowaddtwo(int, int, int m, double* a, const double* b, int r1, double s, int r2) {
    for (int j = 0; j < m; ++j) a[r1 * m + j] += s * b[r2 * m + j];
}
void matrixsearchcolumnmaxabs(int, int m, const double* a, int column, int first, int end, int* row,
                              double* value) {
    int bestRow = first;
    // Starting below zero lets a column of zeros still select its first row; an empty range gives
    // row first and value 0.
    double best = -1.0;
    for (int i = first; i < end; ++i) {
        const double x = std::fabs(a[i * m + column]);
        if (x > best) {
            best = x;
            bestRow = i;
        }
    }
    *row = bestRow;
    *value = best < 0.0 ? 0.0 : best;
}
// Applies the same row operations to a and to out, which starts as the unit matrix. For a = [0 2;
// 4 0] the rows are exchanged, then divided by 4 and 2, which leaves out = [0 0.25; 0.5 0].
void matrixinverse(int n, double* out, double* a, double threshold) {
    matrixunit(n, out);
    int done = 0;
    for (int i = 0; i < n; ++i) {
        int row = i;
        double pivotAbs = 0.0;
        matrixsearchcolumnmaxabs(n, n, a, i, i, n, &row, &pivotAbs);
        if (!(pivotAbs > threshold)) break;
        matrixrowexchange(n, n, a, i, row);
        matrixrowexchange(n, n, out, i, row);
        // Read before the scaling, which turns this element into 1 while out still needs the old
        // value.
        const double pivot = a[i * n + i];
        matrixrowscalar(n, n, a, i, 1.0 / pivot);
        matrixrowscalar(n, n, out, i, 1.0 / pivot);
        for (int k = i + 1; k < n; ++k) {
            const double s = -a[k * n + i];
            matrixrowadd(n, n, a, k, s, i);
            matrixrowaddtwo(n, n, n, out, out, k, s, i);
        }
        done = i + 1;
    }
    // Clears the elements above the diagonal, only for the columns whose pivot was accepted; with
    // none the loop does not run.
    for (int i = done - 1; i > 0; --i)
        for (int k = 0; k < i; ++k) {
            const double s = -a[k * n + i];
            matrixrowadd(n, n, a, k, s, i);
            matrixrowaddtwo(n, n, n, out, out, k, s, i);
        }
}

// The conversion is chosen by the caller at run time; it always converts one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void vectorfprint(std::FILE* f, int n, const double* v) {
    using namespace q7n::optimiser_state;
    for (int i = 0; i < n; ++i) std::fprintf(f, format.c_str(), v[i]);
    std::fprintf(f, "\n");
}
// Stops at the first value that cannot be read and leaves the remaining elements as they were.
int vectorfscan(std::FILE* f, int n, double* v) {
    using namespace q7n::optimiser_state;
    int read = 0;
    for (int i = 0; i < n; ++i) {
        if (std::fscanf(f, format.c_str(), &v[i]) != 1) break;
        ++read;
    }
    return read;
}
#pragma GCC diagnostic pop

void matrixfprint(std::FILE* f, int n, int m, const double* a) {
    for (int i = 0; i < n; ++i) vectorfprint(f, m, a + i * m);
}
int matrixfscan(std::FILE* f, int n, int m, double* a) {
    return vectorfscan(f, n * m, a);
}
// The memory is zeroed, so elements that could not be read are 0. A return of 0 with a non-null
// *out means that nothing was read, and the caller still owns the block.
int matrixallocfscan(std::FILE* f, int n, int m, double** out) {
    *out = static_cast<double*>(
        std::calloc(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), sizeof(double)));
    if (!*out) return 0;
    return matrixfscan(f, n, m, *out);
}
// The text is copied, so the caller's string need not stay alive; null restores the default.
// Printing and reading share it.
void matrixprintformat(const char* conversion) {
    using namespace q7n::optimiser_state;
    format = conversion ? conversion : "%lf";
}
