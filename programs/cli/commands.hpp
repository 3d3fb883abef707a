// commands.hpp - the subcommands, each returning the exit status.
#pragma once

#include "options.hpp"
#include "coherence_options.hpp"

namespace kcli {

// The one series of a dataset, or a failure saying how to choose one.
const std::vector<double>& one_series(const dataset& d);

int run_denoise(const denoise_options& o);
int run_transform(const transform_options& o);
int run_reconstruct(const reconstruct_options& o);
int run_scalogram(const scalogram_options& o);
int run_packets(const packets_options& o);
int run_wavelets(const wavelets_options& o);
int run_coherence(const coherence_options& o);

}  // namespace kcli
