#pragma once

#include <array>
#include <cstddef>

namespace kinemo {

// Fixed array addressed from 1, the way axes (1..10) and labels (1..60) are numbered
// everywhere in the data files and on the sheet. Out-of-range access is a programming error.
template <class T, std::size_t N>
struct Array1 {
    std::array<T, N> v{};

    constexpr T& operator[](int i) { return v[static_cast<std::size_t>(i - 1)]; }
    constexpr const T& operator[](int i) const { return v[static_cast<std::size_t>(i - 1)]; }
    static constexpr int size() { return static_cast<int>(N); }
    auto begin() { return v.begin(); }
    auto end() { return v.end(); }
    auto begin() const { return v.begin(); }
    auto end() const { return v.end(); }
    friend bool operator==(const Array1& a, const Array1& b) { return a.v == b.v; }
    friend bool operator!=(const Array1& a, const Array1& b) { return a.v != b.v; }
};

}  // namespace kinemo
