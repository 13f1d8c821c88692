// The records that a body's children hand to it, in the order of the model's child table.
#pragma once

#include "numerics/isa.h"

FIGURES_ISA_BEGIN

// The records that a body's children hand to it, read by index from the array of every body's
// scratch: the member `member` of bodies[i] for each child i, in
// the order of the index list [first, last).
template <typename Record, typename Scratch>
class ChildRecords {
 public:
  ChildRecords(const Scratch* bodies, const int* first, const int* last, Record Scratch::*member)
      : bodies_(bodies), first_(first), last_(last), member_(member) {}

  class Iterator {
   public:
    Iterator(const Scratch* bodies, const int* at, Record Scratch::*member)
        : bodies_(bodies), at_(at), member_(member) {}
    const Record* operator*() const { return &(bodies_[*at_].*member_); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const Scratch* bodies_;
    const int* at_;
    Record Scratch::*member_;
  };
  Iterator begin() const { return {bodies_, first_, member_}; }
  Iterator end() const { return {bodies_, last_, member_}; }

 private:
  const Scratch* bodies_;
  const int* first_;
  const int* last_;
  Record Scratch::*member_;
};

FIGURES_ISA_END
