"""The signal extension modes, named and numbered as PyWavelets names them."""

import warnings

__all__ = ["Modes"]

_NUMBERS = {"zero": 0, "symmetric": 1, "constant": 2, "smooth": 3, "periodic": 4, "periodization": 5,
            "reflect": 6, "antisymmetric": 7, "antireflect": 8}
_NAMES = {v: k for k, v in _NUMBERS.items()}
# The old names PyWavelets still takes, with a DeprecationWarning.
_ALIASES = {"sym": "symmetric", "per": "periodization", "zpd": "zero", "cpd": "constant", "sp1": "smooth",
            "ppd": "periodic"}


def _renamed(old):
    new = _ALIASES[old]
    warnings.warn("{} has been renamed to {} and will be unavailable in a future version of pywt.".format(old, new),
                  DeprecationWarning, stacklevel=4)
    return new


class _ModesType(type):
    def __getattr__(cls, name):
        if name in _ALIASES:
            return _NUMBERS[_renamed(name)]
        raise AttributeError(name)


class Modes(object, metaclass=_ModesType):
    """Signal extension modes at the two ends of a signal.

    zero          0  0 | x1 x2 ... xn | 0 0
    constant      x1 x1 | x1 x2 ... xn | xn xn
    symmetric     x2 x1 | x1 x2 ... xn | xn xn-1   (half-sample reflection)
    reflect       x3 x2 | x1 x2 ... xn | xn-1 xn-2 (whole-sample reflection)
    periodic      xn-1 xn | x1 x2 ... xn | x1 x2
    smooth        linear extrapolation from the two end samples
    antisymmetric -x2 -x1 | x1 x2 ... xn | -xn -xn-1
    antireflect   2x1-x3 2x1-x2 | x1 x2 ... xn | 2xn-xn-1 2xn-xn-2
    periodization periodic, with the fewest coefficients (ceil(n / 2) a band);
                  an odd signal first gets its last sample repeated.
    """

    zero = 0
    symmetric = 1
    constant = 2
    smooth = 3
    periodic = 4
    periodization = 5
    reflect = 6
    antisymmetric = 7
    antireflect = 8

    modes = ["zero", "constant", "symmetric", "periodic", "smooth", "periodization", "reflect", "antisymmetric",
             "antireflect"]

    @classmethod
    def from_object(cls, mode):
        """The mode's number from its name or number."""
        if isinstance(mode, int) and not isinstance(mode, bool):
            if mode not in _NAMES:
                raise ValueError("Invalid mode.")
            return mode
        if not isinstance(mode, str):
            raise TypeError("attribute name must be string, not '%s'" % type(mode).__name__)
        name = _renamed(mode) if mode in _ALIASES else mode
        if name not in _NUMBERS:
            raise ValueError("Unknown mode name '%s'." % mode)
        return _NUMBERS[name]


class _DeprecatedMODES(object):
    """Modes under its old name."""

    def __getattr__(self, name):
        warnings.warn("MODES has been renamed to Modes and will be removed in a future version of pywt.",
                      DeprecationWarning, stacklevel=2)
        return getattr(Modes, name)


MODES = _DeprecatedMODES()


def mode_name(mode):
    """The mode's name, from a name (ours or PyWavelets') or a number."""
    return _NAMES[Modes.from_object(mode)]
