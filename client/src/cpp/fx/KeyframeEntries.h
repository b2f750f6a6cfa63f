#pragma once
// Walking the entries that a keyframe table holds under one name.

#include <string>
#include <vector>

namespace GameClient {

// Strong copies of the entries under one name: what a walk over them calls out on may erase or add
// entries of the table.
template <class Table>
std::vector<typename Table::mapped_type> entriesOf(const Table& table, const std::string& name) {
    std::vector<typename Table::mapped_type> entries;
    const auto range = table.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) entries.push_back(it->second);
    return entries;
}

} // namespace GameClient
