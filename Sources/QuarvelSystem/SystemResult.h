#pragma once

#include <expected>

namespace quarvel {

// The outcome of one system call: the value, or the errno it failed with.
template <class T>
using SystemResult = std::expected<T, int>;

}  // namespace quarvel
