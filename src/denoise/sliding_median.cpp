#include "denoise/sliding_median.hpp"

#include <limits>

namespace korvane::detail {

SlidingMedian::SlidingMedian(int window)
    : window_(window),
      place_(static_cast<std::size_t>(window)),
      low_(static_cast<std::size_t>(window / 2 + 1)),
      high_(static_cast<std::size_t>(window / 2 + 1)) {}

void SlidingMedian::clear() { count_ = oldest_ = nlow_ = nhigh_ = 0; }

void SlidingMedian::set_low(int i, Node n) {
  low_[static_cast<std::size_t>(i)] = n;
  place_[static_cast<std::size_t>(n.slot)] = i;
}

void SlidingMedian::set_high(int i, Node n) {
  high_[static_cast<std::size_t>(i)] = n;
  place_[static_cast<std::size_t>(n.slot)] = ~i;
}

// The max-heap of the lower half.
void SlidingMedian::low_up(int i) {
  const Node n = low_[static_cast<std::size_t>(i)];
  while (i > 0) {
    const int parent = (i - 1) / 2;
    const Node p = low_[static_cast<std::size_t>(parent)];
    if (!(p.value < n.value)) break;
    set_low(i, p);
    i = parent;
  }
  set_low(i, n);
}

void SlidingMedian::low_down(int i) {
  const Node n = low_[static_cast<std::size_t>(i)];
  for (;;) {
    int child = 2 * i + 1;
    if (child >= nlow_) break;
    if (child + 1 < nlow_ &&
        low_[static_cast<std::size_t>(child)].value < low_[static_cast<std::size_t>(child + 1)].value)
      ++child;
    const Node c = low_[static_cast<std::size_t>(child)];
    if (!(n.value < c.value)) break;
    set_low(i, c);
    i = child;
  }
  set_low(i, n);
}

// The min-heap of the upper half.
void SlidingMedian::high_up(int i) {
  const Node n = high_[static_cast<std::size_t>(i)];
  while (i > 0) {
    const int parent = (i - 1) / 2;
    const Node p = high_[static_cast<std::size_t>(parent)];
    if (!(n.value < p.value)) break;
    set_high(i, p);
    i = parent;
  }
  set_high(i, n);
}

void SlidingMedian::high_down(int i) {
  const Node n = high_[static_cast<std::size_t>(i)];
  for (;;) {
    int child = 2 * i + 1;
    if (child >= nhigh_) break;
    if (child + 1 < nhigh_ &&
        high_[static_cast<std::size_t>(child + 1)].value < high_[static_cast<std::size_t>(child)].value)
      ++child;
    const Node c = high_[static_cast<std::size_t>(child)];
    if (!(c.value < n.value)) break;
    set_high(i, c);
    i = child;
  }
  set_high(i, n);
}

void SlidingMedian::push_low(Node n) {
  set_low(nlow_, n);
  low_up(nlow_++);
}

void SlidingMedian::push_high(Node n) {
  set_high(nhigh_, n);
  high_up(nhigh_++);
}

SlidingMedian::Node SlidingMedian::pop_low() {
  const Node top = low_[0];
  if (--nlow_ > 0) {
    set_low(0, low_[static_cast<std::size_t>(nlow_)]);
    low_down(0);
  }
  return top;
}

SlidingMedian::Node SlidingMedian::pop_high() {
  const Node top = high_[0];
  if (--nhigh_ > 0) {
    set_high(0, high_[static_cast<std::size_t>(nhigh_)]);
    high_down(0);
  }
  return top;
}

void SlidingMedian::push(double v) {
  if (count_ < window_) {
    // Filling: the new value goes to the half it belongs to, then the
    // halves are balanced (nlow_ = nhigh_ or nhigh_ + 1).
    const Node n{v, count_++};
    if (nlow_ == 0 || !(low_[0].value < v))
      push_low(n);
    else
      push_high(n);
    if (nlow_ > nhigh_ + 1)
      push_high(pop_low());
    else if (nhigh_ > nlow_)
      push_low(pop_high());
    return;
  }
  // Full: the newest value takes the oldest one's slot. When it belongs to
  // the same half, it takes the old value's place there and is sifted; when
  // it belongs to the other half, that half's top crosses over into the
  // old value's place (it is above, or below, everything it joins, so it
  // only rises) and the new value takes the top it left. The halves keep
  // their sizes.
  const int slot = oldest_;
  oldest_ = oldest_ + 1 == window_ ? 0 : oldest_ + 1;
  const int at = place_[static_cast<std::size_t>(slot)];
  if (at >= 0) {
    if (nhigh_ > 0 && high_[0].value < v) {
      set_low(at, high_[0]);
      low_up(at);
      set_high(0, Node{v, slot});
      high_down(0);
    } else {
      set_low(at, Node{v, slot});
      low_up(at);
      low_down(place_[static_cast<std::size_t>(slot)]);
    }
  } else {
    const int i = ~at;
    if (v < low_[0].value) {
      set_high(i, low_[0]);
      high_up(i);
      set_low(0, Node{v, slot});
      low_down(0);
    } else {
      set_high(i, Node{v, slot});
      high_up(i);
      high_down(~place_[static_cast<std::size_t>(slot)]);
    }
  }
}

double SlidingMedian::median() const {
  if (count_ == 0) return std::numeric_limits<double>::quiet_NaN();
  if (nlow_ > nhigh_) return low_[0].value;
  return (low_[0].value + high_[0].value) / 2.0;
}

}  // namespace korvane::detail
