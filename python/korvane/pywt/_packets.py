"""Wavelet packets in 1-D, 2-D and n-D with PyWavelets' node interface:
nodes by path ('ad', 'hv', ...), lazily decomposed, set, deleted,
reconstructed, listed by level in natural or frequency order, pickled."""

from itertools import product

import numpy as np

from ._dwt import dwt, dwt_max_level, dwtn, idwt, idwtn
from ._modes import mode_name
from ._utils import as_data, as_wavelet, check_axes

__all__ = ["BaseNode", "Node", "Node2D", "NodeND", "WaveletPacket", "WaveletPacket2D", "WaveletPacketND"]


def _gray_order(names, level):
    """Paths of one level in frequency order (Gray code over 'a'/'d')."""
    a, d = names
    graycode = ["a", "d"] if True else []
    for _ in range(level - 1):
        graycode = ["a" + p for p in graycode] + ["d" + p for p in graycode[::-1]]
    table = {"a": a, "d": d}
    return ["".join(table[c] for c in p) for p in graycode]


class BaseNode(object):
    """A node of a packet tree: its data, path, level and subnodes."""

    PART_LEN = 1
    PARTS = ()

    def __init__(self, parent, data, node_name):
        self.parent = parent
        if parent is not None:
            self.wavelet = parent.wavelet
            self.mode = parent.mode
            self.level = parent.level + 1
            self._maxlevel = parent.maxlevel
            self.path = parent.path + node_name
            self.axes = getattr(parent, "axes", None)
        else:
            self.wavelet = None
            self.mode = None
            self.path = ""
            self.level = 0
            self._maxlevel = None
        self.node_name = node_name
        self._data_ = None
        self.data = data
        self._subnodes = {}

    # data: an array, or None for an empty node
    @property
    def data(self):
        return self._data_

    @data.setter
    def data(self, value):
        if value is not None and not isinstance(value, np.ndarray) and (
                self.parent is not None or not isinstance(value, (list, tuple))):
            # (A tree's root keeps a list or tuple as it was given.)
            value = np.asarray(value)
        self._data_ = value
        if value is not None:
            # What a reconstruction of this node is cut to.
            self._data_shape = np.shape(value)
        elif not hasattr(self, "_data_shape"):
            self._data_shape = None

    @property
    def maxlevel(self):
        if self._maxlevel is not None:
            return self._maxlevel
        return self._evaluate_maxlevel()

    def _evaluate_maxlevel(self, evaluate_from="parent"):
        if self.parent is not None:
            return self.parent.maxlevel
        return None

    @property
    def node_name(self):
        return self._node_name

    @node_name.setter
    def node_name(self, v):
        self._node_name = v

    @property
    def is_empty(self):
        return self.data is None

    @property
    def has_any_subnode(self):
        return any(self._subnodes.get(p) is not None for p in self.PARTS)

    def _validate_node_name(self, part):
        if part not in self.PARTS:
            raise ValueError("Subnode name must be in [%s], not '%s'." % (", ".join("'%s'" % p for p in self.PARTS),
                                                                         part))

    def _create_subnode(self, part, data=None, overwrite=True):
        self._validate_node_name(part)
        if not overwrite and self._subnodes.get(part) is not None:
            return self._subnodes[part]
        node = self._node_class(self, data, part)
        self._subnodes[part] = node
        return node

    def get_subnode(self, part, decompose=True):
        self._validate_node_name(part)
        sub = self._subnodes.get(part)
        if sub is None and decompose and not self.is_empty:
            self.decompose()
            sub = self._subnodes.get(part)
        return sub

    def _split_path(self, path):
        if isinstance(path, (tuple, list)):
            parts = list(path)
        else:
            if not isinstance(path, str):
                raise TypeError("Invalid path parameter type - expected string but got %s." % type(path))
            n = self.PART_LEN
            if len(path) % n:
                raise ValueError("Invalid path: '%s' is not made of %d-letter node names" % (path, n))
            parts = [path[i:i + n] for i in range(0, len(path), n)]
        return parts

    def __getitem__(self, path):
        parts = self._split_path(path)
        if self.maxlevel is not None and len(parts) > self.maxlevel - self.level:
            raise IndexError("Path length is out of range.")
        if not parts:
            return self
        node = self.get_subnode(parts[0], True)
        if node is None:
            raise IndexError("Node at path '%s' does not exist (the node it branches from is empty)" % (path,))
        return node[parts[1:]] if len(parts) > 1 else node

    def __setitem__(self, path, data):
        parts = self._split_path(path)
        if self.maxlevel is not None and len(parts) + self.level > self.maxlevel:
            raise IndexError("Path length is out of range.")
        if not parts:
            raise ValueError("the path of a subnode is not empty")
        if len(parts) == 1:
            if isinstance(data, BaseNode):
                data = data.data
            existing = self._subnodes.get(parts[0])
            if existing is not None:
                # A node keeps its subnodes when it is given new data.
                existing.data = data
            else:
                self._create_subnode(parts[0], data)
            return
        sub = self._subnodes.get(parts[0])
        if sub is None:
            sub = self._create_subnode(parts[0], None)
        sub[parts[1:]] = data

    def __delitem__(self, path):
        node = self[path]
        parent = node.parent
        if parent is not None:
            parent._subnodes[node.node_name] = None
        node.parent = None

    def _below_max(self):
        return self.maxlevel is None or self.level < self.maxlevel

    def _get_node(self, part):
        """The subnode `part` as it is (None if not made yet)."""
        return self._subnodes.get(part)

    def decompose(self):
        """Splits the node into its subnodes (returns them)."""
        if self._below_max():
            return self._decompose()
        raise ValueError("Maximum decomposition level reached.")

    def reconstruct(self, update=False):
        """The node's data rebuilt from its subnodes (its own data for a leaf);
        with update=True the node keeps it."""
        if not self.has_any_subnode:
            return self.data
        return self._reconstruct(update)

    def _cut(self, rec):
        return _trim(rec, getattr(self, "_data_shape", None))

    def _subnode_data(self, part):
        node = self._subnodes.get(part)
        if node is None:
            return None
        return node.reconstruct()

    def get_leaf_nodes(self, decompose=False):
        result = []

        def collect(node):
            if node.maxlevel is not None and node.level == node.maxlevel and not node.is_empty:
                result.append(node)
                return False
            if not decompose and not node.has_any_subnode:
                result.append(node)
                return False
            return True

        self.walk(collect, decompose=decompose)
        return result

    def walk(self, func, args=(), kwargs=None, decompose=True):
        """func(node, *args, **kwargs) over the nodes, parents first; a false
        result stops the descent below that node."""
        if kwargs is None:
            kwargs = {}
        if func(self, *args, **kwargs) and self._below_max():
            for part in self.PARTS:
                sub = self.get_subnode(part, decompose)
                if sub is not None:
                    sub.walk(func, args, kwargs, decompose)

    def walk_depth(self, func, args=(), kwargs=None, decompose=True):
        """As walk, children first."""
        if kwargs is None:
            kwargs = {}
        if self._below_max():
            for part in self.PARTS:
                sub = self.get_subnode(part, decompose)
                if sub is not None:
                    sub.walk_depth(func, args, kwargs, decompose)
        func(self, *args, **kwargs)

    def __str__(self):
        return self.path + ": " + str(self.data)

    def __repr__(self):
        return "<%s %r>" % (type(self).__name__, self.path)


class Node(BaseNode):
    """A node of a 1-D packet tree: subnodes 'a' and 'd'."""

    A, D = "a", "d"
    PARTS = ("a", "d")
    PART_LEN = 1
    a = property(lambda self: self._get_node("a"), doc="The approximation subnode, if made.")
    d = property(lambda self: self._get_node("d"), doc="The detail subnode, if made.")

    @property
    def _node_class(self):
        return Node

    def _decompose(self):
        if self.is_empty:
            data_a, data_d = None, None
        else:
            data_a, data_d = dwt(self.data, self.wavelet, self.mode, axis=self.axis)
        self._create_subnode("a", data_a)
        self._create_subnode("d", data_d)
        return self._subnodes["a"], self._subnodes["d"]

    @property
    def axis(self):
        node = self
        while node.parent is not None:
            node = node.parent
        return getattr(node, "_axis", -1)

    def _reconstruct(self, update):
        a = self._subnode_data("a")
        d = self._subnode_data("d")
        if a is None and d is None:
            raise ValueError("Node is a leaf node and cannot be reconstructed from subnodes.")
        rec = idwt(a, d, self.wavelet, self.mode, axis=self.axis)
        rec = self._cut(rec)
        if update:
            self.data = rec
        return rec


class Node2D(BaseNode):
    """A node of a 2-D packet tree: subnodes 'a' (LL), 'h', 'v' and 'd'."""

    LL, HL, LH, HH = "a", "h", "v", "d"
    PARTS = ("a", "h", "v", "d")
    PART_LEN = 1
    a = property(lambda self: self._get_node("a"))
    h = property(lambda self: self._get_node("h"))
    v = property(lambda self: self._get_node("v"))
    d = property(lambda self: self._get_node("d"))

    @property
    def _node_class(self):
        return Node2D

    def _axes(self):
        node = self
        while node.parent is not None:
            node = node.parent
        return getattr(node, "_axes2", (-2, -1))

    def _decompose(self):
        if self.is_empty:
            parts = {p: None for p in self.PARTS}
        else:
            c = dwtn(self.data, self.wavelet, self.mode, self._axes())
            parts = {"a": c["aa"], "h": c["da"], "v": c["ad"], "d": c["dd"]}
        for p in self.PARTS:
            self._create_subnode(p, parts[p])
        return tuple(self._subnodes[p] for p in self.PARTS)

    def _reconstruct(self, update):
        data = {k: self._subnode_data(p) for k, p in (("aa", "a"), ("da", "h"), ("ad", "v"), ("dd", "d"))}
        if all(v is None for v in data.values()):
            raise ValueError("Node is a leaf node and cannot be reconstructed from subnodes.")
        rec = idwtn(data, self.wavelet, self.mode, self._axes())
        rec = self._cut(rec)
        if update:
            self.data = rec
        return rec

    def expand_2d_path(self, path):
        expanded_paths = {"a": "aa", "h": "da", "v": "ad", "d": "dd"}
        return ("".join(expanded_paths[p][0] for p in path), "".join(expanded_paths[p][1] for p in path))


class NodeND(BaseNode):
    """A node of an n-D packet tree: subnodes named by the band keys ('aa', 'ad', ...)."""

    @property
    def _node_class(self):
        return NodeND

    def _root(self):
        node = self
        while node.parent is not None:
            node = node.parent
        return node

    @property
    def PARTS(self):
        return self._root()._parts

    @property
    def PART_LEN(self):
        return self._root()._ndim_t

    def _decompose(self):
        root = self._root()
        if self.is_empty:
            parts = {p: None for p in self.PARTS}
        else:
            parts = dwtn(self.data, self.wavelet, self.mode, root._axes_nd)
        for p in self.PARTS:
            self._create_subnode(p, parts[p])
        return tuple(self._subnodes[p] for p in self.PARTS)

    def _reconstruct(self, update):
        data = {p: self._subnode_data(p) for p in self.PARTS}
        if all(v is None for v in data.values()):
            raise ValueError("Node is a leaf node and cannot be reconstructed from subnodes.")
        rec = idwtn(data, self.wavelet, self.mode, self._root()._axes_nd)
        rec = self._cut(rec)
        if update:
            self.data = rec
        return rec


def _trim(rec, shape):
    if rec is None or shape is None:
        return rec
    if rec.shape != tuple(shape):
        rec = rec[tuple(slice(s) for s in shape)]
    return rec


class WaveletPacket(Node):
    """A 1-D wavelet packet tree of `data` along `axis`, `maxlevel` deep
    (default: dwt_max_level of the length)."""

    def __init__(self, data, wavelet, mode="symmetric", maxlevel=None, axis=-1):
        super().__init__(None, data, "")
        self.wavelet = as_wavelet(wavelet)
        self.mode = mode_name(mode)
        self._axis = axis
        if data is not None:
            self.data = data   # kept as given; the transforms choose their dtype
            data = as_data(data)
            if data.ndim == 0:
                raise ValueError("data must be at least 1-D")
            self.data_size = data.shape
            if maxlevel is None:
                maxlevel = dwt_max_level(data.shape[axis], self.wavelet.dec_len)
        else:
            self.data_size = None
        self._maxlevel = maxlevel

    @property
    def maxlevel(self):
        if self._maxlevel is None and self.data is not None:
            # A tree made without data takes its depth from the data it gets later.
            return dwt_max_level(np.shape(self.data)[self._axis], self.wavelet.dec_len)
        return self._maxlevel

    @maxlevel.setter
    def maxlevel(self, v):
        self._maxlevel = v

    def reconstruct(self, update=True):
        """The signal rebuilt from the tree (cut to the original shape); kept
        as the root's data if `update`."""
        if self.has_any_subnode:
            data = super().reconstruct(update=False)
            data = _trim(data, self.data_size)
            if update:
                self.data = data
            return data
        return self.data

    def get_level(self, level, order="natural", decompose=True):
        """The nodes of one level, in 'natural' (path) or 'freq' (frequency) order."""
        if order not in ("natural", "freq"):
            raise ValueError("Invalid order name - %s." % order)
        if self.maxlevel is not None and level > self.maxlevel:
            raise ValueError("The level cannot be greater than the maximum decomposition level value (%d)"
                             % self.maxlevel)
        result = []

        def collect(node):
            if node.level == level:
                result.append(node)
                return False
            return True

        self.walk(collect, decompose=decompose)
        if order == "freq":
            by_path = {n.path: n for n in result}
            result = [by_path[p] for p in _gray_order(("a", "d"), level) if p in by_path] if level else result
        return result


class WaveletPacket2D(Node2D):
    """A 2-D wavelet packet tree over `axes`."""

    def __init__(self, data, wavelet, mode="smooth", maxlevel=None, axes=(-2, -1)):
        super().__init__(None, data, "")
        self.wavelet = as_wavelet(wavelet)
        self.mode = mode_name(mode)
        self._axes2 = tuple(axes)
        if data is not None:
            given = data
            data = as_data(data)
            if data.ndim < 2:
                raise ValueError("WaveletPacket2D requires data with at least 2 dimensions.")
            self.data = given
            self.data_size = data.shape
            if maxlevel is None:
                maxlevel = min(dwt_max_level(data.shape[a], self.wavelet.dec_len) for a in self._axes2)
        else:
            self.data_size = None
        self._maxlevel = maxlevel

    @property
    def maxlevel(self):
        if self._maxlevel is None and self.data is not None:
            shape = np.shape(self.data)
            return min(dwt_max_level(shape[a], self.wavelet.dec_len) for a in self._axes2)
        return self._maxlevel

    @maxlevel.setter
    def maxlevel(self, v):
        self._maxlevel = v

    def reconstruct(self, update=True):
        if self.has_any_subnode:
            data = _trim(super().reconstruct(update=False), self.data_size)
            if update:
                self.data = data
            return data
        return self.data

    def get_level(self, level, order="natural", decompose=True):
        """The nodes of one level: a list in 'natural' order, or in 'freq'
        order a 2^level x 2^level list of lists (rows: vertical frequency)."""
        if order not in ("natural", "freq"):
            raise ValueError("Invalid order name - %s." % order)
        if self.maxlevel is not None and level > self.maxlevel:
            raise ValueError("The level cannot be greater than the maximum decomposition level value (%d)"
                             % self.maxlevel)
        result = []

        def collect(node):
            if node.level == level:
                result.append(node)
                return False
            return True

        self.walk(collect, decompose=decompose)
        if order == "natural":
            return result
        graycode = _gray_order(("a", "d"), level) if level else [""]
        nodes = {}
        for node in result:
            row, col = self.expand_2d_path(node.path)
            nodes[(row, col)] = node
        return [[nodes[(r, c)] for c in graycode if (r, c) in nodes] for r in graycode]


class WaveletPacketND(NodeND):
    """An n-D wavelet packet tree over `axes` (default all); nodes are named
    by the band keys of dwtn ('aa', 'ad', ... for two axes)."""

    def __init__(self, data, wavelet, mode="smooth", maxlevel=None, axes=None):
        data = None if data is None else as_data(data)
        if data is not None:
            if data.ndim < 1:
                raise ValueError("data must be at least 1-D")
            self._axes_nd = check_axes(axes, data.ndim)
        else:
            if axes is None:
                raise ValueError("axes must be given when data is None")
            self._axes_nd = tuple(axes)
        self._ndim_t = len(self._axes_nd)
        self._parts = tuple("".join(p) for p in product("ad", repeat=self._ndim_t))
        super().__init__(None, data, "")
        self.wavelet = as_wavelet(wavelet)
        self.mode = mode_name(mode)
        if data is not None:
            self.data_size = data.shape
            if maxlevel is None:
                maxlevel = min(dwt_max_level(data.shape[a], self.wavelet.dec_len) for a in self._axes_nd)
        else:
            self.data_size = None
        self._maxlevel = maxlevel
        self.axes = self._axes_nd
        self.ndim_transform = self._ndim_t

    @property
    def maxlevel(self):
        if self._maxlevel is None and self.data is not None:
            shape = np.shape(self.data)
            return min(dwt_max_level(shape[a], self.wavelet.dec_len) for a in self._axes_nd)
        return self._maxlevel

    @maxlevel.setter
    def maxlevel(self, v):
        self._maxlevel = v

    def reconstruct(self, update=True):
        if self.has_any_subnode:
            data = _trim(super().reconstruct(update=False), self.data_size)
            if update:
                self.data = data
            return data
        return self.data

    def get_level(self, level, decompose=True):
        """The nodes of one level, in natural (path) order."""
        if self.maxlevel is not None and level > self.maxlevel:
            raise ValueError("The level cannot be greater than the maximum decomposition level value (%d)"
                             % self.maxlevel)
        result = []

        def collect(node):
            if node.level == level:
                result.append(node)
                return False
            return True

        self.walk(collect, decompose=decompose)
        return result
