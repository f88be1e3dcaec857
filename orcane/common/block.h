#pragma once

#include <cstddef>
#include <type_traits>

namespace orcane {

// A borrowed view of samples laid out in rows: where they start and how far apart the rows are. It knows no size.
template <class T>
struct Block {
  T* data = nullptr;
  ptrdiff_t stride = 0;  // in elements

  constexpr T& operator()(ptrdiff_t x, ptrdiff_t y) const { return data[y * stride + x]; }
  constexpr T* Row(ptrdiff_t y) const { return data + y * stride; }

  // The view that starts at (x, y) of this one.
  constexpr Block At(ptrdiff_t x, ptrdiff_t y) const { return {data + y * stride + x, stride}; }

  // Every second row, beginning with row `parity`.
  constexpr Block Field(int parity) const { return {Row(parity), 2 * stride}; }

  template <class Const, class = std::enable_if_t<std::is_same_v<Const, const T>>>
  constexpr operator Block<Const>() const {
    return {data, stride};
  }
};

}  // namespace orcane
