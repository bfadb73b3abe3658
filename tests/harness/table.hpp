// Tables of cases: each row is one case, named for the test that it makes.
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>

namespace harness {

// A row of a table of cases. Its name names the test and is what a failure prints of it.
// A row type derives from it, so that the row begins with its name: {"Name", fields...}.
struct Named {
    // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions): a row's first field
    constexpr Named(const char* rowName) : name(rowName) {}
    const char* name;
};
template <std::derived_from<Named> Row> void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
// Names a parameterised test after its row, or its rows joined when they are combined.
inline constexpr auto byName = [](const auto& info) {
    if constexpr (std::derived_from<std::decay_t<decltype(info.param)>, Named>) {
        return std::string(info.param.name);
    } else {
        return std::apply([](const auto&... rows) { return (std::string(rows.name) + ...); },
                          info.param);
    }
};

} // namespace harness
