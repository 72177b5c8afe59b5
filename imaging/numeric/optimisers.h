// Numerical optimisers and a small matrix library on row-major arrays of doubles.
//
// NelderMeadSimplexMethod minimises a function of n variables from a regular simplex; the method
// of multipliers (augmented Lagrangian) minimises under inequality constraints g(x) <= 0 and
// equality constraints h(x) = 0 with the simplex method for its inner problems. All state is
// module-level: one minimisation runs at a time, and every call builds and frees its own arrays.
//
// Matrices: an n x m matrix is n rows of m doubles stored row after row. The text routines read
// and write with one conversion ("%lf" until matrixprintformat changes it); no separator is added,
// so a conversion that ends in a space is needed to read values back.
#pragma once

#include <cstdio>

using SimplexObjective = double (*)(int n, double* x);
using SimplexConstraints = void (*)(int n, double* x, int count, double* out);

// Minimises objective from x (the best vertex on return, its value in *best); edge is the initial
// simplex edge, limit the iteration limit, tolerance the variance of the values at which it stops.
// One "convergence judge" line per iteration goes to standard output. Returns that variance.
double NelderMeadSimplexMethod(int n, SimplexObjective objective, double* x, double edge, double* best,
                               int limit, double tolerance);
double MultiplierMethodSimplex(int n, SimplexObjective objective, int nineq, SimplexConstraints inequalities,
                               int ncond, SimplexConstraints conditions, double* x, double edge, int limit,
                               double tolerance);
void MultiplierMethodSimplexSetConsts(int innerLimit, double innerTolerance);
// The augmented Lagrangian of the current multiplier state at x.
double function_l(int n, double* x);

void vectorcopy(int n, double* dst, const double* src);
double vectorvector(int n, const double* a, const double* b);
void scalarvector(int n, double* dst, double s, const double* src);
void vectoradd(int n, double* dst, const double* a, const double* b);
void vectorsub(int n, double* dst, const double* a, const double* b);
void matrixvector(int n, int m, double* y, const double* a, const double* x);
void matrixrowvector(int n, int m, double* dst, const double* a, int row);
void matrixcolumnvector(int n, int m, double* dst, const double* a, int column);
void matrixcopy(int n, int m, double* dst, const double* src);
void matrixunit(int n, double* a);
void matrixadd(int n, int m, double* c, const double* a, const double* b);
void matrixsub(int n, int m, double* c, const double* a, const double* b);
// c (n x m) = a (n x l) . b (l x m).
void matrixmatrix(int n, int m, int l, double* c, const double* a, const double* b);
void matrixrowscalar(int n, int m, double* a, int row, double s);
void matrixrowexchange(int n, int m, double* a, int r1, int r2);
void matrixrowadd(int n, int m, double* a, int r1, double s, int r2);
void matrixrowaddtwo(int na, int nb, int m, double* a, const double* b, int r1, double s, int r2);
// The row in [first, end) with the largest absolute value in the column (the first on ties).
void matrixsearchcolumnmaxabs(int n, int m, const double* a, int column, int first, int end, int* row,
                              double* value);
// Gauss-Jordan: out = inverse of a (n x n); a is destroyed. At a pivot not above the threshold the
// elimination stops and out holds the partial result.
void matrixinverse(int n, double* out, double* a, double threshold);
void vectorfprint(std::FILE* f, int n, const double* v);
void matrixfprint(std::FILE* f, int n, int m, const double* a);
// Return the number of values read.
int vectorfscan(std::FILE* f, int n, double* v);
int matrixfscan(std::FILE* f, int n, int m, double* a);
// Allocates n x m doubles (free with std::free) and reads them; null without memory.
int matrixallocfscan(std::FILE* f, int n, int m, double** out);
void matrixprintformat(const char* conversion);
