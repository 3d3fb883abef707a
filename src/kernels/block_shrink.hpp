// Block thresholding (Cai and Silverman, 2001) on one level of
// coefficients. A coefficient is kept in proportion to the energy of its
// neighbourhood: it is multiplied by (1 - bound / S^2)_+, S^2 the sum of
// squares over the neighbourhood, bound = lambda L sigma^2 for L
// neighbourhood values of noise level sigma.
//
// The level is a chain of coefficients whose neighbours lie `stride` apart,
// circularly over the block: stride 1 for a decimated level, 2^j for level
// j of an undecimated transform, whose coefficients t, t + 2^j, ... form
// one decimated sequence. work holds block.size() values (two such arrays
// for neigh_block).
#pragma once

#include <cstddef>
#include <span>

namespace korvane::detail {

// NeighCoeff: S^2 = x[i - stride]^2 + x[i]^2 + x[i + stride]^2 (L = 3).
void neigh_coeff(std::span<double> block, std::size_t stride, double bound, std::span<double> work);

// NeighBlock: blocks of L0 chain neighbours, each extended by L1 on both
// sides (L = L0 + 2 L1 values) for S^2; the factor of a block applies to its
// L0 coefficients. With stride 1 the blocks start at 0, L0, 2 L0, ... (the
// last may be shorter; its bound takes its own length). With a larger
// stride every coefficient takes the mean of the factors of the L0 blocks
// that hold it, one for each block phase, which keeps the rule shift
// invariant. bound is lambda L sigma^2 for the full length L.
void neigh_block(std::span<double> block, std::size_t stride, int L0, int L1, double bound, std::span<double> work,
                 std::span<double> work2);

}  // namespace korvane::detail
