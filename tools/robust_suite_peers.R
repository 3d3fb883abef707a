# The R peers of the robustness suite (tools/robust_suite_peers.py runs it):
#   Rscript robust_suite_peers.R waveslim|wavethresh IN OUT
# IN holds doubles (little-endian): rows, n, then rows x n noisy signals and
# rows x n clean ones, row by row. OUT receives a table of the mean squared
# error of every row (lines) under every setting of the peer's grid (columns,
# named in the header line).
args <- commandArgs(trailingOnly = TRUE)
peer <- args[1]
con <- file(args[2], "rb")
head <- readBin(con, "double", 2, endian = "little")
rows <- head[1]; n <- head[2]
noisy <- matrix(readBin(con, "double", rows * n, endian = "little"), nrow = rows, byrow = TRUE)
clean <- matrix(readBin(con, "double", rows * n, endian = "little"), nrow = rows, byrow = TRUE)
close(con)

settings <- list()
if (peer == "waveslim") {
  suppressPackageStartupMessages(library(waveslim))
  # d4 = db2, la8 = sym4, la16 = sym8. (hybrid.thresh is left out: its search
  # takes 0.3 s a signal of 4096 samples with energy at the finest scale, and
  # the same rule is PyWavelets' "sure" setting here.)
  for (wf in c("d4", "la8", "la16")) for (J in 3:6) {
    if (n / 2^J < 16) next
    local({
      wf <- wf; J <- J
      settings[[sprintf("%s J=%d universal hard", wf, J)]] <<- function(x)
        idwt(universal.thresh(dwt(x, wf, J, "periodic"), J, hard = TRUE))
      settings[[sprintf("%s J=%d universal soft", wf, J)]] <<- function(x)
        idwt(universal.thresh(dwt(x, wf, J, "periodic"), J, hard = FALSE))
      settings[[sprintf("%s J=%d sure soft", wf, J)]] <<- function(x)
        idwt(sure.thresh(dwt(x, wf, J, "periodic"), J, hard = FALSE))
      settings[[sprintf("%s J=%d modwt universal soft", wf, J)]] <<- function(x)
        imodwt(universal.thresh.modwt(modwt(x, wf, J, "periodic"), J, hard = FALSE))
    })
  }
} else if (peer == "wavethresh") {
  suppressPackageStartupMessages(library(wavethresh))
  filters <- list(db4 = list(4, "DaubExPhase"), sym8 = list(8, "DaubLeAsymm"))
  for (fname in names(filters)) for (k in 3:6) {
    local({
      fnum <- filters[[fname]][[1]]; fam <- filters[[fname]][[2]]; k <- k
      lev <- function(w) (nlevelsWT(w) - k):(nlevelsWT(w) - 1)
      dec <- function(x) wd(x, filter.number = fnum, family = fam)
      settings[[sprintf("%s finest %d sure by level", fname, k)]] <<- function(x) {
        w <- dec(x); wr(threshold(w, levels = lev(w), policy = "sure", by.level = TRUE))
      }
      settings[[sprintf("%s finest %d universal soft", fname, k)]] <<- function(x) {
        w <- dec(x); wr(threshold(w, levels = lev(w), policy = "universal", type = "soft"))
      }
      settings[[sprintf("%s finest %d universal hard", fname, k)]] <<- function(x) {
        w <- dec(x); wr(threshold(w, levels = lev(w), policy = "universal", type = "hard"))
      }
      settings[[sprintf("%s finest %d cv", fname, k)]] <<- function(x) {
        w <- dec(x); wr(threshold(w, levels = lev(w), policy = "cv", type = "soft"))
      }
    })
  }
} else {
  stop("unknown peer ", peer)
}

out <- matrix(NA_real_, nrow = rows, ncol = length(settings))
for (i in seq_len(rows)) {
  for (j in seq_along(settings)) {
    y <- tryCatch(suppressWarnings(settings[[j]](noisy[i, ])), error = function(e) NULL)
    if (!is.null(y) && length(y) == n && all(is.finite(y))) out[i, j] <- mean((y - clean[i, ])^2)
  }
}
colnames(out) <- names(settings)
write.table(out, args[3], sep = "\t", row.names = FALSE, quote = FALSE)
