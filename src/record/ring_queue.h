#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace aud {

// A first-in first-out queue in one array used round and round: a reader
// that takes in and hands on one report after another reuses the same few
// places, where a deque of large elements allocates and frees one for each.
// An element handed on stays in its place, moved from, until the place is
// taken again; the array doubles when it is full.
template <typename T>
class RingQueue {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    // The i-th element from the front.
    T& operator[](std::size_t i) { return places_[(front_ + i) & (places_.size() - 1)]; }
    T& front() { return (*this)[0]; }

    // A new element at the back, made afresh.
    T& emplace_back()
    {
        T& place = take_back();
        place = T();
        return place;
    }
    // A value put at the back: anything a T is assigned from, assigned to
    // the place as it stands.
    template <typename U>
    void push_back(U&& value)
    {
        take_back() = std::forward<U>(value);
    }

    void pop_front()
    {
        front_ = (front_ + 1) & (places_.size() - 1);
        --size_;
    }

private:
    T& take_back()
    {
        if (size_ == places_.size()) {
            grow();
        }
        ++size_;
        return (*this)[size_ - 1];
    }

    void grow()
    {
        std::vector<T> places(places_.empty() ? 8 : 2 * places_.size());
        for (std::size_t i = 0; i < size_; ++i) {
            places[i] = std::move((*this)[i]);
        }
        places_ = std::move(places);
        front_ = 0;
    }

    std::vector<T> places_;  // a power of two of them, or none
    std::size_t front_ = 0;
    std::size_t size_ = 0;
};

}  // namespace aud
