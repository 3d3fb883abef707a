#!/usr/bin/python3
"""The robustness suite of the denoisers: korvane's methods and the peers at
their best single setting, over 25 signal families (tools/robust_suite_signals.py),
lengths, SNRs (sd(signal) / sigma, sigma = 1), white and AR(1) noise and
seeded replicates.

    tools/robust_suite.py --quick                  # korvane only, under a minute
    tools/robust_suite.py --quick --held-out       # other seeds and parameter draws
    tools/robust_suite.py                          # everything, peers included (slow; cached)
    tools/robust_suite.py --n 1024 4096 --snr 3 7 --noise white --peers pywt,wavethresh

What it reports, per signal-cell (family, n, SNR, noise) and per cell (n, SNR,
noise: all families together): the mean squared error of each method over the
replicates, the noisy input's, the ratio to the best peer, and the number of
families where a method's output is worse than the noisy input.

A peer's "best single setting" is, in each cell, the one setting of its grid
(wavelet, levels, rule) with the least mean MSE over all the cell's families;
the best peer of a cell is the peer whose best single setting has the least
mean MSE there. The per-signal oracle (the best setting for each family
alone) is shown beside it. Peer results are cached in build/robust_suite_cache (or
--cache); --quick and --no-peer-runs use what is cached and run none. The
peers' best settings for the --quick cells (suite and held-out seeds) are kept
in tools/robust_suite_reference.json, so --quick shows the ratios anywhere.

The korvane package is the one built in build/release/python (or --build, or
whatever PYTHONPATH already provides).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import robust_suite_signals as signals  # noqa: E402

QUICK_FAMILIES = ["blocks", "bumps", "heavisine", "doppler", "piecewise_polynomial", "high_sine", "linear_chirp",
                  "two_tone_chirp", "sum_of_oscillations", "ecg", "speech", "vibration"]
PEERS = ["pywt", "skimage", "waveslim", "wavethresh"]
# The seeds of the suite's own cells and of the held-out runs.
SUITE_SEED = 29
HELD_OUT_SEED = 1_000_003


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true",
                   help="12 families, n = 1024 and 4096, SNR 3 and 7, white and AR(1) noise, 3 replicates, korvane only "
                        "(peers from the cache if there)")
    p.add_argument("--held-out", action="store_true",
                   help="other noise seeds and every family's parameters drawn (not the suite's canonical signals)")
    p.add_argument("--seed", type=int, help="the base seed (default %d; %d with --held-out)" % (SUITE_SEED, HELD_OUT_SEED))
    p.add_argument("--families", nargs="+", help="families (default all; --list shows them)")
    p.add_argument("--n", nargs="+", type=int, help="lengths, powers of 2 (default 1024 4096 16384 65536)")
    p.add_argument("--snr", nargs="+", type=float, help="SNRs sd(signal)/sigma (default 1 3 7 10)")
    p.add_argument("--noise", nargs="+", choices=["white", "ar1"], help="noise kinds (default white ar1)")
    p.add_argument("--reps", type=int, help="replicates per signal-cell (default 20)")
    p.add_argument("--methods", help="korvane methods, comma-separated, or 'all' (default: all of korvane.denoise.methods())")
    p.add_argument("--peers", help="peers, comma-separated, or 'none' (default %s; with --quick only what is cached)" % ",".join(PEERS))
    p.add_argument("--no-peer-runs", action="store_true", help="use cached peer results only")
    p.add_argument("--cache", default=os.path.join(ROOT, "build", "robust_suite_cache"), help="peer results cache (default build/robust_suite_cache)")
    p.add_argument("--build", default=os.path.join(ROOT, "build", "release"), help="the build tree whose package to use")
    p.add_argument("--workers", type=int, default=4, help="threads for korvane's batches and processes for the peers")
    p.add_argument("--tool", action="store_true",
                   help="also run the default through the korvane tool (one replicate per signal-cell) and check "
                        "that it gives what the package gives")
    p.add_argument("--write-reference", action="store_true",
                   help="keep this run's peer bests per cell in tools/robust_suite_reference.json (what --quick "
                        "compares with where the peers' cache is not at hand)")
    p.add_argument("--json", help="write every figure to this file")
    p.add_argument("--markdown", help="write the tables as Markdown to this file")
    p.add_argument("--per-signal", action="store_true", help="print the per-signal table too")
    p.add_argument("--list", action="store_true", help="list the families and exit")
    a = p.parse_args(argv)
    if a.quick:
        a.families = a.families or QUICK_FAMILIES
        a.n = a.n or [1024, 4096]
        a.snr = a.snr or [3.0, 7.0]
        a.reps = a.reps or 3
    a.families = a.families or list(signals.FAMILIES)
    a.n = a.n or [1024, 4096, 16384, 65536]
    a.snr = a.snr or [1.0, 3.0, 7.0, 10.0]
    a.noise = a.noise or ["white", "ar1"]
    a.reps = a.reps or 20
    a.peers = PEERS if a.peers is None else [x for x in a.peers.split(",") if x and x != "none"]
    for f in a.families:
        if f not in signals.FAMILIES:
            p.error("unknown family %r; the families are %s" % (f, ", ".join(signals.FAMILIES)))
    for n in a.n:
        if n < 64 or n & (n - 1):
            p.error("a length is a power of 2 of at least 64 (wavethresh needs powers of 2), got %d" % n)
    for peer in a.peers:
        if peer not in PEERS:
            p.error("unknown peer %r; the peers are %s" % (peer, ", ".join(PEERS)))
    if a.seed is None:
        a.seed = HELD_OUT_SEED if a.held_out else SUITE_SEED
    return a


def import_korvane(build):
    try:
        import korvane  # noqa: F401  (PYTHONPATH may name one)
    except ImportError:
        sys.path.insert(0, os.path.join(build, "python"))
        try:
            import korvane  # noqa: F401
        except ImportError as e:
            sys.exit("robust_suite: cannot import korvane from %s/python (%s): build it first "
                     "(cmake --build build/release --target korvane_python)" % (build, e))
    import korvane.denoise
    return korvane


# ---- the cells ------------------------------------------------------------------------------------------------------


def cell_data(family, n, snr, noise, reps, seed, held_out):
    """The clean signal and `reps` noisy copies of a signal-cell, the same for every method."""
    fid = signals.family_id(family)
    params = np.random.default_rng([seed, fid, 7]) if held_out else None
    x = signals.clean(family, n, snr, params)
    rng = np.random.default_rng([seed, fid, n, int(round(snr * 1000)), 1 if noise == "ar1" else 0])
    return x, x[None, :] + signals.noise(noise, n, rng, reps)


def mse(estimate, x):
    """Mean over the replicates of each replicate's mean squared error."""
    return float(np.mean((np.asarray(estimate) - x[None, :]) ** 2))


def cell_key(family, n, snr, noise):
    return "%s|%d|%g|%s" % (family, n, snr, noise)


# ---- korvane --------------------------------------------------------------------------------------------------------


def run_korvane(args, korvane, methods, cells):
    kd = korvane.denoise
    out = {m: {} for m in methods}
    noisy_mse = {}
    seconds = {m: 0.0 for m in methods}
    for (family, n, snr, noise) in cells:
        x, y = cell_data(family, n, snr, noise, args.reps, args.seed, args.held_out)
        key = cell_key(family, n, snr, noise)
        noisy_mse[key] = mse(y, x)
        for m in methods:
            t0 = time.perf_counter()
            est = kd.denoise(y, method=m, workers=args.workers)
            seconds[m] += time.perf_counter() - t0
            out[m][key] = mse(est, x)
    return out, noisy_mse, seconds


def check_tool(args, korvane, cells):
    """The default through the korvane tool, on the first replicate of each signal-cell: the largest difference to
    the package's output, relative to the signal's sd."""
    tool = os.path.join(args.build, "bin", "korvane")
    if not os.path.exists(tool):
        sys.exit("robust_suite: --tool: no %s" % tool)
    worst = 0.0
    with tempfile.TemporaryDirectory() as d:
        for (family, n, snr, noise) in cells:
            x, y = cell_data(family, n, snr, noise, 1, args.seed, args.held_out)
            src, dst = os.path.join(d, "in.txt"), os.path.join(d, "out.txt")
            np.savetxt(src, y[0], fmt="%.17g")
            subprocess.run([tool, "denoise", "-q", src, "-o", dst], check=True)
            via_tool = np.loadtxt(dst)
            via_package = korvane.denoise.denoise(y[0])
            worst = max(worst, float(np.max(np.abs(via_tool - via_package))) / snr)
    return worst


# ---- peers ----------------------------------------------------------------------------------------------------------


def peer_results(args, cells):
    """{peer: {cell key: {setting: mse}}} from the cache, running what is missing unless told not to."""
    if not args.peers:
        return {}
    import robust_suite_peers as peers
    return peers.results(args.peers, cells, args.reps, args.seed, args.held_out, args.cache,
                         run=not (args.no_peer_runs or args.quick), processes=args.workers)


def best_single_settings(peer_mse, cell_group):
    """For one peer and one cell (its signal-cell keys): the setting with the least mean MSE over the families, and
    the per-family oracle's MSEs. None if a signal-cell is missing."""
    if any(k not in peer_mse for k in cell_group):
        return None
    settings = set.intersection(*(set(peer_mse[k]) for k in cell_group))
    if not settings:
        return None
    best = min(sorted(settings), key=lambda s: np.mean([peer_mse[k][s] for k in cell_group]))
    return {"setting": best, "mse": {k: peer_mse[k][best] for k in cell_group},
            "oracle": {k: min(peer_mse[k].values()) for k in cell_group}}


# ---- the summary ----------------------------------------------------------------------------------------------------


REFERENCE = os.path.join(HERE, "robust_suite_reference.json")


def reference_key(args, n, snr, noise):
    """The peers' best single settings of a cell, as kept in the reference file, are for these families, replicates
    and seeds only."""
    return "%d|%g|%s|reps %d|seed %d%s|%s" % (n, snr, noise, args.reps, args.seed, "|held out" if args.held_out else "",
                                              ",".join(args.families))


def load_reference():
    if os.path.exists(REFERENCE):
        with open(REFERENCE) as f:
            return json.load(f)
    return {}


def cell_bests(args, peers, reference, n, snr, noise):
    """Each peer's best single setting in a cell: from the peer results at hand, else from the reference file."""
    group = [cell_key(f, n, snr, noise) for f in args.families]
    best = {}
    for peer, res in peers.items():
        b = best_single_settings(res, group)
        if b is not None:
            best[peer] = b
    for peer, b in reference.get(reference_key(args, n, snr, noise), {}).items():
        if peer in args.peers and peer not in best:
            best[peer] = {"setting": b["setting"], "mse": {cell_key(f, n, snr, noise): v for f, v in b["mse"].items()},
                          "oracle": {cell_key(f, n, snr, noise): v for f, v in b["oracle"].items()}}
    return group, best


def summarise(args, methods, kv, noisy, peers, reference):
    cells = {}
    bests = {}
    for n in args.n:
        for snr in args.snr:
            for noise in args.noise:
                group, best = cell_bests(args, peers, reference, n, snr, noise)
                bests[(n, snr, noise)] = best
                best_peer = min(best, key=lambda p: np.mean(list(best[p]["mse"].values()))) if best else None
                c = {"n": n, "snr": snr, "noise": noise, "noisy_mse": float(np.mean([noisy[k] for k in group])),
                     "peers": {p: {"setting": b["setting"], "mean_mse": float(np.mean(list(b["mse"].values())))}
                               for p, b in best.items()},
                     "best_peer": best_peer, "methods": {}}
                for m in methods:
                    mm = [kv[m][k] for k in group]
                    row = {"mean_mse": float(np.mean(mm)),
                           "worse_than_noisy": [k.split("|")[0] for k in group if kv[m][k] > noisy[k]]}
                    if best_peer:
                        ref = best[best_peer]["mse"]
                        ratios = [kv[m][k] / ref[k] for k in group]
                        row["ratio_to_best_peer"] = row["mean_mse"] / float(np.mean(list(ref.values())))
                        row["max_signal_ratio"] = float(np.max(ratios))
                        row["worst_signal"] = group[int(np.argmax(ratios))].split("|")[0]
                        row["geomean_signal_ratio"] = float(np.exp(np.mean(np.log(ratios))))
                    c["methods"][m] = row
                cells["%d|%g|%s" % (n, snr, noise)] = c
    per_signal = {}
    for k in noisy:
        family, n, snr, noise = k.split("|")
        row = {"noisy_mse": noisy[k], "methods": {m: kv[m][k] for m in methods}, "peers": {}}
        for peer, b in bests[(int(n), float(snr), noise)].items():
            row["peers"][peer] = {"cell_setting_mse": b["mse"][k], "oracle_mse": b["oracle"][k]}
        per_signal[k] = row
    return cells, per_signal, bests


def write_reference(args, bests):
    """Adds this run's best single settings per cell to the reference file (what --quick shows without the peers'
    cache)."""
    ref = load_reference()
    for (n, snr, noise), best in bests.items():
        if best:
            ref[reference_key(args, n, snr, noise)] = {
                peer: {"setting": b["setting"], "mse": {k.split("|")[0]: v for k, v in b["mse"].items()},
                       "oracle": {k.split("|")[0]: v for k, v in b["oracle"].items()}} for peer, b in best.items()}
    with open(REFERENCE, "w") as f:
        json.dump(ref, f, indent=0, sort_keys=True)
        f.write("\n")


def fmt(v, width=7):
    if v is None:
        return "-".rjust(width)
    if v >= 1000:
        return ("%.0f" % v).rjust(width)
    return ("%.3g" % v).rjust(width)


def tables(args, methods, cells, per_signal):
    """The text tables (also valid Markdown)."""
    lines = []
    default = methods[0]
    lines.append("Cells: n, SNR, noise; %d families, %d replicates, seed %d%s." % (
        len(args.families), args.reps, args.seed, ", held out (parameters drawn)" if args.held_out else ""))
    lines.append("MSE = mean over families of the mean over replicates; ratio = method's MSE / best peer's "
                 "(best single setting per cell); worse = families worse than the noisy input.")
    lines.append("")
    head = "| n | SNR | noise | noisy | best peer (its setting) | peer MSE | %s MSE | ratio | worst family (ratio) | worse |" % default
    lines += [head, "|---:|---:|---|---:|---|---:|---:|---:|---|---:|"]
    for c in cells.values():
        bp = c["best_peer"]
        r = c["methods"][default]
        lines.append("| %d | %g | %s | %s | %s | %s | %s | %s | %s | %d/%d |" % (
            c["n"], c["snr"], c["noise"], fmt(c["noisy_mse"]),
            ("%s %s" % (bp, c["peers"][bp]["setting"])) if bp else "-",
            fmt(c["peers"][bp]["mean_mse"]) if bp else fmt(None), fmt(r["mean_mse"]),
            fmt(r.get("ratio_to_best_peer")),
            ("%s (%.3g)" % (r["worst_signal"], r["max_signal_ratio"])) if "worst_signal" in r else "-",
            len(r["worse_than_noisy"]), len(args.families)))
    lines.append("")
    with_peers = any(c["best_peer"] for c in cells.values())
    lines.append("Every method: %s / families worse than the noisy input." % (
        "ratio of the mean MSE to the best peer's" if with_peers else "mean MSE"))
    lines.append("")
    lines.append("| n | SNR | noise |" + "".join(" %s |" % m for m in methods))
    lines.append("|---:|---:|---|" + "---:|" * len(methods))
    for c in cells.values():
        line = "| %d | %g | %s |" % (c["n"], c["snr"], c["noise"])
        for m in methods:
            r = c["methods"][m]
            v = r.get("ratio_to_best_peer") if with_peers else r["mean_mse"]
            line += " %s / %d |" % (fmt(v, 1), len(r["worse_than_noisy"]))
        lines.append(line)
    lines.append("")
    # The totals of the headline figures.
    total = len(cells) * len(args.families)
    for m in methods:
        worse = sum(len(c["methods"][m]["worse_than_noisy"]) for c in cells.values())
        ratios = [c["methods"][m].get("ratio_to_best_peer") for c in cells.values()]
        ratios = [r for r in ratios if r is not None]
        lines.append("%-12s worse than the noisy input in %d of %d signal-cells%s" % (
            m, worse, total, "; ratio to the best peer %.3g-%.3g over the cells" % (min(ratios), max(ratios))
            if ratios else ""))
    lines.append("")
    worst = [(k.split("|")[0], c) for k, c in cells.items()]
    lines.append("Families worse than the noisy input under %s, per cell:" % default)
    for _, c in worst:
        w = c["methods"][default]["worse_than_noisy"]
        if w:
            lines.append("  n=%d SNR %g %s: %s" % (c["n"], c["snr"], c["noise"], ", ".join(w)))
    if args.per_signal:
        lines.append("")
        head = "| family | n | SNR | noise | noisy |" + "".join(" %s |" % m for m in methods) + \
            "".join(" %s | %s oracle |" % (p, p) for p in args.peers)
        lines += [head, "|---|---:|---:|---|---:|" + "---:|" * (len(methods) + 2 * len(args.peers))]
        for k, r in per_signal.items():
            family, n, snr, noise = k.split("|")
            line = "| %s | %s | %s | %s | %s |" % (family, n, snr, noise, fmt(r["noisy_mse"]))
            line += "".join(" %s |" % fmt(r["methods"][m]) for m in methods)
            for p in args.peers:
                pr = r["peers"].get(p)
                line += " %s | %s |" % (fmt(pr and pr["cell_setting_mse"]), fmt(pr and pr["oracle_mse"]))
            lines.append(line)
    return "\n".join(lines)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.list:
        for name, f in signals.FAMILIES.items():
            print("%-22s %s" % (name, " ".join(f.__doc__.split("\n\n")[0].split())))
        return 0
    korvane = import_korvane(args.build)
    all_methods = korvane.denoise.methods()
    if args.methods in (None, "all"):
        methods = all_methods
    else:
        methods = [m for m in args.methods.split(",") if m]
        for m in methods:
            if m not in all_methods:
                sys.exit("robust_suite: unknown method %r; korvane's are %s" % (m, ", ".join(all_methods)))
    cells = [(f, n, snr, noise) for n in args.n for snr in args.snr for noise in args.noise for f in args.families]
    t0 = time.perf_counter()
    kv, noisy, seconds = run_korvane(args, korvane, methods, cells)
    t_korvane = time.perf_counter() - t0
    peers = peer_results(args, cells)
    summary, per_signal, bests = summarise(args, methods, kv, noisy, peers, load_reference())
    if args.write_reference:
        write_reference(args, bests)
    text = "korvane %s from %s\n\n" % (korvane.__version__, os.path.dirname(korvane.__file__)) + \
        tables(args, methods, summary, per_signal)
    print(text)
    print("\nkorvane: %.1f s (%s)" % (t_korvane, ", ".join("%s %.1f s" % (m, s) for m, s in seconds.items())))
    if args.tool:
        print("the tool's default against the package's: largest difference %.3g of the signal's sd"
              % check_tool(args, korvane, cells))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"arguments": {k: v for k, v in vars(args).items()}, "korvane_version": korvane.__version__,
                       "cells": summary, "signals": per_signal}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
