"""Discrete wavelets (the library's filter table, or a filter bank of one's
own) and continuous wavelets, with PyWavelets' names and properties."""

import re
import warnings

import numpy as np

from .. import _core
from .._wavelets import _info

__all__ = ["Wavelet", "ContinuousWavelet", "DiscreteContinuousWavelet", "wavelist", "families",
           "orthogonal_filter_bank", "qmf", "orthfilt"]

_FAMILIES = [("haar", "Haar"), ("db", "Daubechies"), ("sym", "Symlets"), ("coif", "Coiflets"),
             ("bior", "Biorthogonal"), ("rbio", "Reverse biorthogonal"),
             ("dmey", "Discrete Meyer (FIR Approximation)"), ("gaus", "Gaussian"), ("mexh", "Mexican hat wavelet"),
             ("morl", "Morlet wavelet"), ("cgau", "Complex Gaussian wavelets"), ("shan", "Shannon wavelets"),
             ("fbsp", "Frequency B-Spline wavelets"), ("cmor", "Complex Morlet wavelets")]
_FAMILY_NAME = dict(_FAMILIES)
_DISCRETE = ("haar", "db", "sym", "coif", "bior", "rbio", "dmey")
_CONTINUOUS = ["cgau%d" % i for i in range(1, 9)] + ["cmor", "fbsp"] + ["gaus%d" % i for i in range(1, 9)] + \
              ["mexh", "morl", "shan"]
_SYMMETRY = {"haar": "asymmetric", "db": "asymmetric", "sym": "near symmetric", "coif": "near symmetric",
             "bior": "symmetric", "rbio": "symmetric", "dmey": "symmetric"}


def families(short=True):
    """The wavelet families: short names ("db", ...) or, with short=False, long ones."""
    return [s if short else l for s, l in _FAMILIES]


def _discrete_names():
    return list(_core.wavelet_names())


def _family_key(name):
    m = re.match(r"([a-z]+)", name)
    return m.group(1) if m else name


def _sort_key(name):
    numbers = [float(v) for v in re.findall(r"\d+(?:\.\d+)?", name)]
    return (_family_key(name), numbers)


def wavelist(family=None, kind="all"):
    """The names of the built-in wavelets, of one `family` if given; `kind` is
    'all', 'continuous' or 'discrete'."""
    if kind not in ("all", "continuous", "discrete"):
        raise ValueError("Unrecognized value for `kind`: %s" % kind)
    names = []
    if kind in ("all", "discrete") or family is not None:
        names += _discrete_names()
    if kind in ("all", "continuous") or family is not None:
        names += _CONTINUOUS
    # (A family's names whatever the kind, as PyWavelets lists them.)
    if family is not None:
        if family not in _FAMILY_NAME:
            raise ValueError("Invalid short family name '%s'." % family)
        names = [n for n in names if _family_key(n) == family]
    return sorted(names, key=_sort_key)


def _as_filter(f, what):
    a = np.asarray(f, dtype=np.float64)
    if a.ndim != 1 or a.size == 0:
        raise ValueError("%s must be a non-empty 1-D sequence of numbers" % what)
    return a


def _is_orthogonal(dec_lo, dec_hi, rec_lo, rec_hi):
    n = len(dec_lo)
    if len(rec_lo) != n or n % 2:
        return False
    if not (np.allclose(rec_lo, dec_lo[::-1]) and np.allclose(rec_hi, dec_hi[::-1])):
        return False
    c = np.correlate(dec_lo, dec_lo, "full")
    mid = n - 1
    shifts = c[mid::2]
    return bool(np.isclose(shifts[0], 1.0) and np.allclose(shifts[1:], 0.0, atol=1e-8))


def _cascade(lo, hi, level, gain):
    """Values of the refinable function of `lo` and the wavelet of `hi` on the
    grid of step 2^-level, by `level` upsampling-and-filtering steps."""
    def spread(f, step):
        out = np.zeros((len(f) - 1) * step + 1)
        out[::step] = f
        return out

    if 1 <= level <= 30 and len(lo) and len(hi):
        return _core.pywt_cascade(lo, hi, int(level), float(gain))
    phi = np.array([1.0])
    for j in range(level - 1):
        phi = np.convolve(phi, spread(lo, 2 ** j)) * gain
    step = 2 ** (level - 1)
    return np.convolve(phi, spread(lo, step)) * gain, np.convolve(phi, spread(hi, step)) * gain


class Wavelet(object):
    """A discrete wavelet: Wavelet(name) for a built-in one (wavelist(kind='discrete')),
    or Wavelet(name, filter_bank=...) from four filters [dec_lo, dec_hi, rec_lo, rec_hi]
    (or an object with a `filter_bank` attribute)."""

    def __init__(self, name="", filter_bank=None):
        if filter_bank is None:
            if not isinstance(name, str):
                raise TypeError("Wavelet name must be a string.")
            key = name.lower()
            if key in _CONTINUOUS or _family_key(key) in ("cmor", "shan", "fbsp", "gaus", "cgau", "mexh", "morl"):
                raise ValueError("Wavelet name '%s' is not a discrete wavelet; use ContinuousWavelet" % name)
            try:
                info = _info(key)
            except ValueError:
                raise ValueError("Unknown wavelet name '%s', check wavelist() for the list of available builtin "
                                 "wavelets." % name) from None
            self.name = key
            self._builtin = True
            bank = [np.array(info[k], dtype=np.float64) for k in ("dec_lo", "dec_hi", "rec_lo", "rec_hi")]
            family = _family_key(key)
            self._set_bank(bank)
            self.short_family_name = family
            self.family_name = _FAMILY_NAME[family]
            self.orthogonal = bool(info["orthogonal"])
            self.biorthogonal = True
            self.symmetry = _SYMMETRY[family]
            numbers = re.findall(r"\d+", key)
            if family == "haar":
                self.number, psi, phi = 0, 1, 0
            elif family in ("db", "sym"):
                self.number = int(numbers[0])
                psi, phi = self.number, 0
            elif family == "coif":
                self.number = int(numbers[0])
                psi, phi = 2 * self.number, 2 * self.number - 1
            elif family in ("bior", "rbio"):
                self.number = int("".join(numbers))
                psi, phi = int(numbers[0]), int(numbers[1])
            else:
                self.number, psi, phi = 0, None, None
            self.vanishing_moments_psi = psi
            self.vanishing_moments_phi = phi
        else:
            if hasattr(filter_bank, "filter_bank"):
                filter_bank = filter_bank.filter_bank
            try:
                bank = list(filter_bank)
            except TypeError:
                raise TypeError("filter_bank must be a sequence of four filters, or an object with a "
                                "filter_bank attribute") from None
            if len(bank) != 4:
                raise ValueError("Expected filter bank with 4 filters, got %d" % len(bank))
            block = None
            try:
                same = len({len(f) for f in bank}) == 1
            except TypeError:
                same = False
            if same:
                try:
                    # four filters of one length in one conversion (the usual bank)
                    block = np.array(bank, dtype=np.float64)
                except (TypeError, ValueError):
                    pass
            if block is not None and block.ndim == 2 and block.shape[1] > 0 and block.shape[1] % 2 == 0:
                self.name = name
                self._builtin = False
                block.flags.writeable = False
                self._bank = tuple(block)
                # the library's form of the bank, made here once (see _utils.library_wavelet)
                form = (str(name or "user"),) + self._bank if np.isfinite(block).all() else None
                self.__dict__["_library_form"] = (self._bank, str(name or "user"), form)
            else:
                bank = [_as_filter(f, "every filter of filter_bank") for f in bank]
                n = max(len(f) for f in bank)
                if n % 2:
                    n += 1
                # Filters of odd or unequal length are zero-padded at the end to one even
                # length (as PyWavelets pads an odd bank).
                bank = [np.concatenate([f, np.zeros(n - len(f))]) if len(f) < n else f for f in bank]
                self.name = name
                self._builtin = False
                self._set_bank(bank)
            self.short_family_name = ""
            self.family_name = ""
            # Unknown until the caller says otherwise (the attributes may be set).
            self.orthogonal = False
            self.biorthogonal = False
            self.symmetry = "unknown"
            self.number = None
            self.vanishing_moments_psi = 0
            self.vanishing_moments_phi = 0

    def _set_bank(self, bank):
        self._bank = tuple(np.array(f, dtype=np.float64) for f in bank)
        for f in self._bank:
            f.flags.writeable = False

    # The filters, as lists (PyWavelets gives lists).
    dec_lo = property(lambda self: self._bank[0].tolist())
    dec_hi = property(lambda self: self._bank[1].tolist())
    rec_lo = property(lambda self: self._bank[2].tolist())
    rec_hi = property(lambda self: self._bank[3].tolist())
    dec_len = property(lambda self: len(self._bank[0]))
    rec_len = property(lambda self: len(self._bank[2]))

    @property
    def filter_bank(self):
        """(dec_lo, dec_hi, rec_lo, rec_hi)."""
        return (self.dec_lo, self.dec_hi, self.rec_lo, self.rec_hi)

    @property
    def inverse_filter_bank(self):
        """The bank of the inverse wavelet: (rec_lo[::-1], rec_hi[::-1], dec_lo[::-1], dec_hi[::-1])."""
        return (self.rec_lo[::-1], self.rec_hi[::-1], self.dec_lo[::-1], self.dec_hi[::-1])

    def get_filters_coeffs(self):
        return self.filter_bank

    def get_reverse_filters_coeffs(self):
        return self.inverse_filter_bank

    def wavefun(self, level=8):
        """Approximations of the scaling and wavelet functions by the cascade
        algorithm: (phi, psi, x) for an orthogonal wavelet, (phi_d, psi_d,
        phi_r, psi_r, x) for a biorthogonal one."""
        level = int(level)
        if level < 1:
            raise ValueError("level must be at least 1, got %d" % level)
        F = self.dec_len
        p = 2 ** level
        gain = np.sqrt(2.0)
        dec_lo, dec_hi, rec_lo, rec_hi = self._bank
        if F == 2:
            # Two taps: the box and the Haar step, one sample wider at each end.
            n = p + 2
            phi, psi = _cascade(rec_lo, rec_hi, level, gain)
            x = np.arange(n) / p
            if self.orthogonal:
                return [_fit(phi, n), _fit(psi, n), x]
            phi_d, psi_d = _cascade(dec_lo[::-1], dec_hi[::-1], level, gain)
            return [_fit(phi_d, n), _fit(psi_d, n), _fit(phi, n), _fit(psi, n), x]
        if self.orthogonal:
            phi, psi = _cascade(rec_lo, rec_hi, level, gain)
            n = (F - 1) * p + 1
            phi = _fit(phi, n)
            psi = _fit(psi, n)
            x = np.linspace(0.0, F - 1, n)
            return [phi, psi, x]
        n = (F - 1) * p
        phi_d, psi_d = _cascade(dec_lo[::-1], dec_hi[::-1], level, gain)
        phi_r, psi_r = _cascade(rec_lo, rec_hi, level, gain)
        if self._builtin and self.short_family_name in ("bior", "rbio") and self.name[4] not in "15":
            # The table's sign convention for these wavelet functions.
            psi_d, psi_r = -psi_d, -psi_r
        x = np.arange(n) / p
        return [_fit(phi_d, n), _fit(psi_d, n), _fit(phi_r, n), _fit(psi_r, n), x]

    def __eq__(self, other):
        if not isinstance(other, Wavelet):
            return NotImplemented
        return self.name == other.name and all(np.array_equal(a, b) for a, b in zip(self._bank, other._bank))

    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r

    def __hash__(self):
        return hash(self.name)

    def __len__(self):
        return self.dec_len

    def __reduce__(self):
        if self._builtin:
            return (Wavelet, (self.name,))
        return (Wavelet, (self.name, [f.tolist() for f in self._bank]))

    def __repr__(self):
        return "Wavelet(name=%r, filter_bank=%r)" % (self.name, self.filter_bank)

    def __str__(self):
        return ("Wavelet %s\n  Family name:    %s\n  Short name:     %s\n  Filters length: %d\n"
                "  Orthogonal:     %s\n  Biorthogonal:   %s\n  Symmetry:       %s\n  DWT:            True\n"
                "  CWT:            False" % (self.name, self.family_name, self.short_family_name, self.dec_len,
                                             self.orthogonal, self.biorthogonal, self.symmetry))


def _fit(v, n):
    """`v` cut or zero-padded at its end to n values, with a leading zero."""
    out = np.zeros(n)
    body = v[:n - 1]
    out[1:1 + len(body)] = body
    return out


def orthogonal_filter_bank(scaling_filter):
    """The orthogonal filter bank (dec_lo, dec_hi, rec_lo, rec_hi) of a scaling filter of even length."""
    s = np.asarray(scaling_filter, dtype=np.float64)
    if s.ndim != 1 or len(s) % 2:
        raise ValueError("`scaling_filter` length has to be even.")
    rec_lo = np.sqrt(2) * s / np.sum(s)
    dec_lo = rec_lo[::-1]
    rec_hi = qmf(rec_lo)
    dec_hi = rec_hi[::-1]
    return (dec_lo, dec_hi, rec_lo, rec_hi)


orthfilt = orthogonal_filter_bank


def qmf(filt):
    """The quadrature mirror filter of `filt`."""
    filt = np.asarray(filt)
    qm = filt[::-1].copy()
    qm[1::2] = -qm[1::2]
    return qm


# --- continuous wavelets ---------------------------------------------------

_CONTINUOUS_BOUNDS = {"morl": (-8.0, 8.0), "mexh": (-8.0, 8.0), "gaus": (-5.0, 5.0), "cgau": (-5.0, 5.0),
                      "shan": (-20.0, 20.0), "fbsp": (-20.0, 20.0), "cmor": (-8.0, 8.0)}


class ContinuousWavelet(object):
    """A continuous wavelet by name: morl, mexh, gaus1..8, cgau1..8, and the
    parametrised cmorB-C, shanB-C, fbspM-B-C (bandwidth B, centre frequency C,
    spline order M)."""

    def __init__(self, name="", dtype=np.float64):
        if not isinstance(name, str):
            raise TypeError("Wavelet name must be a string.")
        key = name.lower()
        family = _family_key(key)
        if family not in _CONTINUOUS_BOUNDS:
            raise ValueError("Unknown wavelet name '%s', check wavelist() for the list of available builtin "
                             "wavelets." % name)
        self.name = key
        self.short_family_name = family
        self.family_name = _FAMILY_NAME[family]
        self.dt = np.dtype(dtype)
        self.lower_bound, self.upper_bound = _CONTINUOUS_BOUNDS[family]
        self.center_frequency = None
        self.bandwidth_frequency = None
        self.fbsp_order = None
        self.orthogonal = False
        self.biorthogonal = False
        self.complex_cwt = family in ("cgau", "shan", "fbsp", "cmor")
        self.family_number = 0
        self.number = 0
        rest = key[len(family):]
        if family in ("gaus", "cgau"):
            if not rest.isdigit() or not 1 <= int(rest) <= 8:
                raise ValueError("Unknown wavelet name '%s', check wavelist() for the list of available builtin "
                                 "wavelets." % name)
            self.family_number = self.number = int(rest)
            order = self.number
            if family == "gaus":
                self.symmetry = "symmetric" if order % 2 == 0 else "anti-symmetric"
            else:
                self.symmetry = "symmetric" if order % 2 == 0 else "anti-symmetric"
        elif family in ("morl", "mexh"):
            if rest:
                raise ValueError("Unknown wavelet name '%s', check wavelist() for the list of available builtin "
                                 "wavelets." % name)
            self.symmetry = "symmetric"
        else:
            self.symmetry = "asymmetric"
            defaults = {"shan": (0.5, 1.0, None), "cmor": (1.0, 0.5, None), "fbsp": (1.0, 0.5, 2)}[family]
            b, c, m = defaults
            if rest:
                parts = rest.split("-")
                try:
                    values = [float(p) for p in parts]
                except ValueError:
                    raise ValueError("Unknown wavelet name '%s': the parameters are %s" %
                                     (name, "M-B-C" if family == "fbsp" else "B-C")) from None
                if family == "fbsp":
                    if len(values) != 3:
                        raise ValueError("Wavelet name '%s': fbsp takes three parameters, fbspM-B-C" % name)
                    m, b, c = int(values[0]), values[1], values[2]
                else:
                    if len(values) != 2:
                        raise ValueError("Wavelet name '%s': %s takes two parameters, %sB-C" % (name, family, family))
                    b, c = values
            else:
                warnings.warn("Wavelets from the family %s, without parameters specified in the name are "
                              "deprecated. The name should take the form %s where B and C are floats "
                              "representing the bandwidth frequency and center frequency, respectively."
                              % (family, "fbspM-B-C" if family == "fbsp" else family + "B-C"), FutureWarning)
            self.bandwidth_frequency = b
            self.center_frequency = c
            if family == "fbsp":
                self.fbsp_order = m

    def wavefun(self, level=8, length=None):
        """(psi, x): the wavelet on 2^level points between its bounds (or `length` points)."""
        n = 2 ** int(level) if length is None else int(length)
        x = np.linspace(self.lower_bound, self.upper_bound, n)
        psi = _psi(self, x)
        if self.dt.kind == "f" and not self.complex_cwt:
            psi = psi.astype(self.dt)
        elif self.complex_cwt:
            psi = psi.astype(np.result_type(self.dt, np.complex64))
        return [psi, x.astype(self.dt if self.dt.kind == "f" else np.float64)]

    def __reduce__(self):
        return (ContinuousWavelet, (self.name, self.dt))

    def __repr__(self):
        return "ContinuousWavelet(%r)" % self.name

    def __str__(self):
        s = ("ContinuousWavelet %s\n  Family name:    %s\n  Short name:     %s\n  Symmetry:       %s\n"
             "  DWT:            False\n  CWT:            True\n  Complex CWT:    %s" %
             (self.name, self.family_name, self.short_family_name, self.symmetry, self.complex_cwt))
        return s


def _hermite_gauss(order, x, complex_=False):
    """The order-th derivative of exp(-x^2) (times exp(-i x) if complex), normalised to unit energy."""
    from numpy.polynomial import polynomial as P
    # d/dx [p(x) exp(g(x))] = (p' + p g') exp(g), g = -x^2 (- i x)
    p = np.array([1.0 + 0j])
    gprime = np.array([-1j if complex_ else 0.0, -2.0])
    for _ in range(order):
        p = P.polyadd(P.polyder(p), P.polymul(p, gprime))
    exponent = -x ** 2 + (-1j * x if complex_ else 0)
    v = P.polyval(x, p) * np.exp(exponent)
    # normalisation by the exact energy on a fine grid over the whole support
    t = np.linspace(-12, 12, 200001)
    e = np.abs(P.polyval(t, p) * np.exp(-t ** 2 + (-1j * t if complex_ else 0))) ** 2
    norm = np.sqrt(np.trapz(e, t))
    v = v / norm
    return v if complex_ else v.real


def _psi(w, x):
    f = w.short_family_name
    if f == "morl":
        return np.exp(-x ** 2 / 2) * np.cos(5 * x)
    if f == "mexh":
        return 2 / (np.sqrt(3) * np.pi ** 0.25) * (1 - x ** 2) * np.exp(-x ** 2 / 2)
    if f == "gaus":
        # The family's sign: the derivative's, flipped for orders 2, 3, 6 and 7.
        return _hermite_gauss(w.number, x) * (-1.0 if w.number % 4 in (2, 3) else 1.0)
    if f == "cgau":
        return _hermite_gauss(w.number, x, complex_=True)
    B, C = w.bandwidth_frequency, w.center_frequency
    if f == "shan":
        return np.sqrt(B) * np.sinc(B * x) * np.exp(2j * np.pi * C * x)
    if f == "fbsp":
        M = w.fbsp_order
        return np.sqrt(B) * np.sinc(B * x / M) ** M * np.exp(2j * np.pi * C * x)
    if f == "cmor":
        return 1 / np.sqrt(np.pi * B) * np.exp(-x ** 2 / B) * np.exp(2j * np.pi * C * x)
    raise ValueError(w.name)


def DiscreteContinuousWavelet(name="", filter_bank=None):
    """A Wavelet for a discrete name or a filter bank, a ContinuousWavelet for a continuous name."""
    if filter_bank is not None:
        return Wavelet(name, filter_bank)
    if not isinstance(name, str):
        raise TypeError("Wavelet name must be a string.")
    key = name.lower()
    if _family_key(key) in _CONTINUOUS_BOUNDS:
        return ContinuousWavelet(key)
    return Wavelet(key)
