// Lists in messages, cut short: "a, b, c and 3,574 more".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tbhost {

// A count with thousands separated by commas: 3574 -> "3,574".
std::string countText(std::size_t count);

// The first shown items joined by separator, then " and N more" when there
// are more.
std::string shortList(const std::vector<std::string>& items, std::size_t shown,
                      const std::string& separator = ", ");

}  // namespace tbhost
