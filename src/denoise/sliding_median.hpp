// The median of the last W values of a sequence, kept up to date value by
// value in O(log W) per value and fixed memory: the lower half of the values
// sits in a max-heap and the upper half in a min-heap (the lower one holds
// the extra value of an odd count). Every value has a slot of a ring of W in
// arrival order, and every slot knows where its value is in its heap, so the
// oldest value is replaced where it stands instead of searched for.
#pragma once

#include <cstddef>
#include <vector>

namespace korvane::detail {

class SlidingMedian {
 public:
  explicit SlidingMedian(int window);

  // Adds v; once W values are held, the oldest one leaves.
  void push(double v);
  // The median of the values held, equal to the one median_magnitude gives
  // for them (NaN when none is held). With NaN among the values the heaps'
  // order is not defined and neither is the result (the stream refuses NaN).
  double median() const;
  std::size_t size() const { return static_cast<std::size_t>(count_); }
  int window() const { return window_; }
  void clear();
  // Doubles and ints the object keeps (its memory does not depend on how
  // many values went through it).
  std::size_t footprint() const { return place_.size() + 2 * (low_.size() + high_.size()); }

 private:
  struct Node {
    double value;
    int slot;
  };
  void set_low(int i, Node n);
  void set_high(int i, Node n);
  void low_up(int i);
  void low_down(int i);
  void high_up(int i);
  void high_down(int i);
  void push_low(Node n);
  void push_high(Node n);
  Node pop_low();
  Node pop_high();

  int window_;
  int count_ = 0;
  int oldest_ = 0;  // slot of the oldest value once the ring is full
  int nlow_ = 0, nhigh_ = 0;
  std::vector<int> place_;  // slot -> index in low_ (>= 0) or ~index in high_
  std::vector<Node> low_, high_;
};

}  // namespace korvane::detail
