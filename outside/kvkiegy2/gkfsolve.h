// Internal to the engine: the solvers of the normal equations, one for each method of the
// adjustment.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <memory>

namespace kv::gkf {

using SpMat = Eigen::SparseMatrix<double>;
using Mat = Eigen::MatrixXd;
using Vec = Eigen::VectorXd;

struct Solver {
  virtual ~Solver() = default;
  // Factorises for design matrix A (normalised rows); false when the normal matrix is singular,
  // with the unknown (reduced index) that showed it when known.
  virtual bool Factor(const SpMat& A, int& badIndex) = 0;
  // Least-squares correction for absolute terms l.
  virtual Vec Solve(const SpMat& A, const Vec& l) = 0;
  // N⁻¹ · rhs.
  virtual Mat InverseTimes(const Mat& rhs) = 0;
  // Makes elements of N⁻¹ available to Inverse (after Factor).
  virtual void PrepareInverse() = 0;
  // (N⁻¹)(i, j), reduced indices; i and j appear together in an observation row or are equal.
  virtual double Inverse(int i, int j) = 0;
};

// The solver of method alg (1 QR, 2 Cholesky, 3 sparse Cholesky, else svd).
std::unique_ptr<Solver> MakeSolver(int alg);

}  // namespace kv::gkf
