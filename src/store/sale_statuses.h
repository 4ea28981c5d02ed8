// The point-of-sale's invoice statuses (nfce.status) that decide what a sale sends to Scanntech.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace monitor {

/** A sale in one of these statuses is uploaded as a sale. */
inline constexpr std::array<std::string_view, 3> kValidSaleStatuses = {
    "Transmitida", "Conting\u00eancia", "Fechado"};

/** A sale in one of these was cancelled: once the sale itself is accepted, its cancellation
 *  goes too. */
inline constexpr std::array<std::string_view, 4> kCancelledSaleStatuses = {
    "Cancelada", "Inutilizada", "Conting\u00eancia Inut.", "Cancelado"};

bool IsValidSaleStatus(std::string_view status) noexcept;
bool IsCancelledSaleStatus(std::string_view status) noexcept;

/** The statuses as SQL literals for an `in (...)` list: 'Transmitida', 'Contingência', ... */
template <std::size_t N>
std::string SqlLiterals(const std::array<std::string_view, N>& statuses) {
    std::string list;
    for (const std::string_view status : statuses) {
        if (!list.empty()) list += ", ";
        list += '\'';
        for (const char c : status) list += c == '\'' ? std::string("''") : std::string(1, c);
        list += '\'';
    }
    return list;
}

}  // namespace monitor
