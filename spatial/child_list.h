// Ordered list of non-owning pointers to the records a body's children hand to it.
#pragma once

#include "numerics/isa.h"

constexpr int kMaxChildren = 4;

FIGURES_ISA_BEGIN

template <typename T>
class ChildList {
 public:
  // Empties the list.
  void create() { count_ = 0; }

  // Adds a record's address at the end. Returns false, leaving the list unchanged, when full.
  bool append(const T* record) {
    if (count_ == kMaxChildren) return false;
    items_[count_++] = record;
    return true;
  }

  // Walk first to last.
  const T* const* begin() const { return items_; }
  const T* const* end() const { return items_ + count_; }
  int size() const { return count_; }
  const T* operator[](int i) const { return items_[i]; }

 private:
  const T* items_[kMaxChildren] = {};
  int count_ = 0;
};

// The records that a body's children hand to it, read by index from the array of every body's
// scratch (a model whose tree is data): the member `member` of bodies[i] for each child i, in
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
