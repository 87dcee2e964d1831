/*
 * Solves the least squares problem of a design matrix A and a right side l in four interchangeable
 * ways, and gives elements of the inverse of AᵀA. Factor has to succeed first, since Solve,
 * InverseTimes and PrepareInverse all work from the factors it stores; PrepareInverse then has to
 * run before Inverse is asked for elements. When a weak unknown is found, Factor returns false and
 * puts its column in bad. The dense solvers keep the whole inverse, while the sparse one computes
 * only the elements on the pattern of its factor and solves for others on demand.
 */
#include "kvkiegy2/gkfsolve.h"

#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace kv::gkf {

namespace {

// The dense methods serve small networks: their whole inverse is cheap.
struct DenseInverse : Solver {
  // Filled by PrepareInverse and not refreshed by a later Factor, so it has to be prepared again
  // after each factorisation.
  Mat Qd;
  void PrepareInverse() override {
    const Eigen::Index n = Size();
    // The inverse times the identity is the inverse itself, so each dense method only has to
    // supply InverseTimes and Size.
    Qd = InverseTimes(Mat::Identity(n, n));
  }
  double Inverse(int i, int j) override { return Qd(i, j); }
  virtual Eigen::Index Size() const = 0;
};

struct SvdSolver : DenseInverse {
  Eigen::Index Size() const override { return svd->matrixV().rows(); }
  std::unique_ptr<Eigen::BDCSVD<Mat>> svd;
  bool Factor(const SpMat& A, int& bad) override {
    svd = std::make_unique<Eigen::BDCSVD<Mat>>(Mat(A), Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Vec& s = svd->singularValues();
    if (s.size() == 0) return true;
    // Singular values come in descending order, so the last over the first measures how near A is
    // to losing rank. The equality also rejects a matrix of zeros, where both sides are 0.
    if (s(s.size() - 1) <= s(0) * 1e-10) {
      // the unknown with the largest share in the weakest direction
      Eigen::Index i = 0;
      svd->matrixV().col(s.size() - 1).cwiseAbs().maxCoeff(&i);
      bad = static_cast<int>(i);
      return false;
    }
    return true;
  }
  Vec Solve(const SpMat&, const Vec& l) override { return svd->solve(l); }
  // With A = U S Vᵀ the inverse of AᵀA is V S⁻² Vᵀ, so U is not needed. Factor has refused
  // singular values near zero, which keeps the reciprocals finite.
  Mat InverseTimes(const Mat& rhs) override {
    const Mat& V = svd->matrixV();
    const Vec inv2 = svd->singularValues().cwiseAbs2().cwiseInverse();
    return V * (inv2.asDiagonal() * (V.transpose() * rhs));
  }
};

struct QrSolver : DenseInverse {
  Eigen::Index Size() const override { return R.cols(); }
  std::unique_ptr<Eigen::HouseholderQR<Mat>> qr;
  Mat R;
  bool Factor(const SpMat& A, int& bad) override {
    qr = std::make_unique<Eigen::HouseholderQR<Mat>>(Mat(A));
    const Eigen::Index n = A.cols();
    // Only the upper triangle is R; below it Eigen keeps the Householder vectors. Taking n rows
    // requires at least as many observations as unknowns.
    R = qr->matrixQR().topRows(n).triangularView<Eigen::Upper>();
    const double big = R.diagonal().cwiseAbs().maxCoeff();
    // A small diagonal element means that column i nearly depends on the columns before it, so bad
    // names the first such unknown in column order.
    for (Eigen::Index i = 0; i < n; ++i)
      if (std::fabs(R(i, i)) <= big * 1e-10) {
        bad = static_cast<int>(i);
        return false;
      }
    return true;
  }
  // Q is orthogonal, so the least squares answer comes from R x = the first n elements of Qᵀl,
  // without forming AᵀA.
  Vec Solve(const SpMat&, const Vec& l) override {
    const Eigen::Index n = R.cols();
    const Vec qtl = (qr->householderQ().transpose() * l).head(n);
    return R.triangularView<Eigen::Upper>().solve(qtl);
  }
  // AᵀA = RᵀR, so two triangular solves apply its inverse: first with Rᵀ, then with R.
  Mat InverseTimes(const Mat& rhs) override {
    const Mat y = R.transpose().triangularView<Eigen::Lower>().solve(rhs);
    return R.triangularView<Eigen::Upper>().solve(y);
  }
};

struct CholSolver : DenseInverse {
  Eigen::LLT<Mat> llt;
  Eigen::Index Size() const override { return llt.matrixLLT().rows(); }
  bool Factor(const SpMat& A, int& bad) override {
    const Mat N = Mat(A.transpose() * A);
    llt.compute(N);
    // A failed decomposition leaves bad as the caller set it; only the pivot test below names an
    // unknown.
    if (llt.info() != Eigen::Success) return false;
    const Mat& L = llt.matrixLLT();
    // L(i, i) squared is what remains of N(i, i) once the earlier unknowns are eliminated. The
    // limit is relative to the unknown's own diagonal, so differing units do not matter: for N(i,
    // i) = 4e6 a remainder up to 4e-6 is refused.
    for (Eigen::Index i = 0; i < N.rows(); ++i)
      if (L(i, i) * L(i, i) <= N(i, i) * 1e-12) {
        bad = static_cast<int>(i);
        return false;
      }
    return true;
  }
  Vec Solve(const SpMat& A, const Vec& l) override { return llt.solve(A.transpose() * l); }
  Mat InverseTimes(const Mat& rhs) override { return llt.solve(rhs); }
};

struct SparseSolver : Solver {
  Eigen::SimplicialLDLT<SpMat, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt;
  bool Factor(const SpMat& A, int& bad) override {
    const SpMat N = A.transpose() * A;
    ldlt.compute(N);
    if (ldlt.info() != Eigen::Success) return false;
    // D is in the permuted order: row k of the factor is unknown i with P(i) = k
    const Vec D = ldlt.vectorD();
    const auto& P = ldlt.permutationP();
    const Vec diag = N.diagonal();
    Eigen::VectorXi inv(P.size());
    for (Eigen::Index i = 0; i < P.size(); ++i) inv(P.indices()(i)) = static_cast<int>(i);
    for (Eigen::Index k = 0; k < D.size(); ++k) {
      const int i = inv(k);
      // The negated comparison also refuses a NaN, which a plain <= would let through.
      if (!(D(k) > diag(i) * 1e-12)) {
        bad = i;
        return false;
      }
    }
    return true;
  }
  Vec Solve(const SpMat& A, const Vec& l) override { return ldlt.solve(A.transpose() * l); }
  Mat InverseTimes(const Mat& rhs) override { return ldlt.solve(rhs); }

  // The elements of Z = (L D Lᵀ)⁻¹ on the pattern of L (Takahashi's recurrence), from the last
  // column back: Z(i, j) = -Σ_k L(k, j) Z(i, k) over the pattern of column j, and
  // Z(j, j) = 1 / D(j) - Σ_k L(k, j) Z(k, j). The pattern of a column is a clique of the filled
  // graph, so every Z(i, k) it asks for is already on the pattern; the work is that of the
  // factorisation.
  std::vector<Eigen::Index> colStart;
  std::vector<int> rowIdx;
  std::vector<double> lval, zval, zdiag;
  std::vector<int> perm;
  std::unordered_map<int, Vec> extra;  // columns solved for a pair off the pattern (not expected)
  void PrepareInverse() override {
    const SpMat& L = ldlt.matrixL().nestedExpression();
    const Eigen::Index n = L.cols();
    // Column j of L occupies colStart[j] up to but not including colStart[j + 1] in rowIdx, lval
    // and zval. The unit diagonal is left out, and the diagonal of Z has its own array.
    colStart.assign(static_cast<size_t>(n) + 1, 0);
    rowIdx.clear();
    lval.clear();
    for (Eigen::Index j = 0; j < n; ++j) {
      for (SpMat::InnerIterator it(L, j); it; ++it)
        if (it.row() > j) {
          rowIdx.push_back(static_cast<int>(it.row()));
          lval.push_back(it.value());
        }
      colStart[static_cast<size_t>(j) + 1] = static_cast<Eigen::Index>(rowIdx.size());
    }
    const Vec D = ldlt.vectorD();
    zval.assign(lval.size(), 0);
    zdiag.assign(static_cast<size_t>(n), 0);
    // mark holds the last column whose pattern contained a row, so it needs no clearing between
    // columns; where is valid only if mark equals j.
    std::vector<Eigen::Index> mark(static_cast<size_t>(n), -1), where(static_cast<size_t>(n), 0);
    std::vector<double> acc;
    // Each column needs the Z of the later ones. For D = (4, 2) and L(1, 0) = 0.5, column 1 gives
    // Z(1, 1) = 0.5; column 0 then gives Z(1, 0) = -0.5 * 0.5 = -0.25 and Z(0, 0) = 0.25 + 0.5 *
    // 0.25 = 0.375.
    for (Eigen::Index j = n - 1; j >= 0; --j) {
      const Eigen::Index s = colStart[static_cast<size_t>(j)], e = colStart[static_cast<size_t>(j) + 1];
      acc.assign(static_cast<size_t>(e - s), 0);
      for (Eigen::Index p = s; p < e; ++p) {
        mark[static_cast<size_t>(rowIdx[static_cast<size_t>(p)])] = j;
        where[static_cast<size_t>(rowIdx[static_cast<size_t>(p)])] = p - s;
      }
      for (Eigen::Index p = s; p < e; ++p) {
        const int k = rowIdx[static_cast<size_t>(p)];
        const double lkj = lval[static_cast<size_t>(p)];
        acc[static_cast<size_t>(p - s)] -= lkj * zdiag[static_cast<size_t>(k)];
        // Column k holds only rows below k, so each pair of rows is met once and has to serve both
        // of its sums.
        for (Eigen::Index q = colStart[static_cast<size_t>(k)]; q < colStart[static_cast<size_t>(k) + 1]; ++q) {
          const int rr = rowIdx[static_cast<size_t>(q)];
          if (mark[static_cast<size_t>(rr)] != j) continue;
          const double z = zval[static_cast<size_t>(q)];
          const Eigen::Index w = where[static_cast<size_t>(rr)];
          acc[static_cast<size_t>(w)] -= lkj * z;                                  // Z(r, j) by L(k, j) Z(r, k)
          acc[static_cast<size_t>(p - s)] -= lval[static_cast<size_t>(s + w)] * z;  // Z(k, j) by L(r, j) Z(k, r)
        }
      }
      double dj = 1.0 / D(j);
      for (Eigen::Index p = s; p < e; ++p) {
        zval[static_cast<size_t>(p)] = acc[static_cast<size_t>(p - s)];
        dj -= lval[static_cast<size_t>(p)] * acc[static_cast<size_t>(p - s)];
      }
      zdiag[static_cast<size_t>(j)] = dj;
    }
    const auto& P = ldlt.permutationP();
    perm.assign(static_cast<size_t>(P.size()), 0);
    for (Eigen::Index i = 0; i < P.size(); ++i) perm[static_cast<size_t>(i)] = P.indices()(i);
    // Columns cached from an earlier factorisation would be wrong for this one.
    extra.clear();
  }
  // i and j are in the caller's order and are mapped to the factor's. Z is symmetric, so the pair
  // is looked up in the lower triangle, in the column of the smaller index.
  double Inverse(int i, int j) override {
    const int a = perm[static_cast<size_t>(i)], b = perm[static_cast<size_t>(j)];
    if (a == b) return zdiag[static_cast<size_t>(a)];
    const int lo = std::min(a, b), hi = std::max(a, b);
    const auto first = rowIdx.begin() + colStart[static_cast<size_t>(lo)],
               last = rowIdx.begin() + colStart[static_cast<size_t>(lo) + 1];
    // The binary search relies on ascending rows within each column.
    const auto it = std::lower_bound(first, last, hi);
    if (it != last && *it == hi) return zval[static_cast<size_t>(it - rowIdx.begin())];
    auto col = extra.find(j);
    if (col == extra.end()) {
      // The solve applies the permutation itself, so this column is built, cached and read in the
      // caller's order.
      Vec e = Vec::Zero(static_cast<Eigen::Index>(perm.size()));
      e(j) = 1;
      col = extra.emplace(j, ldlt.solve(e)).first;
    }
    return col->second(i);
  }
};

}  // namespace

// Any number other than 1, 2 or 3 selects the singular value decomposition. The caller owns the
// solver, which has no factors yet.
std::unique_ptr<Solver> MakeSolver(int alg) {
  switch (alg) {
    case 1: return std::make_unique<QrSolver>();
    case 2: return std::make_unique<CholSolver>();
    case 3: return std::make_unique<SparseSolver>();
    default: return std::make_unique<SvdSolver>();
  }
}

}  // namespace kv::gkf
